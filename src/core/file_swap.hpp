// Several files put in place as one change: every file replaced is first moved aside, so that
// a failure in any later step, or a later start after the process died, can put all of them back.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

namespace pitamaru::core {

// One file put in place: the file at `to` goes to `aside` (empty: `to` was not there), then
// `from` takes its place. Two renames.
struct FileMove {
    std::filesystem::path from, to, aside;
    bool operator==(const FileMove&) const = default;
};

// Undoes whatever of `moves` was made, the last first, judged by where the files are now: a move
// never made, made half (its old file aside, the new one not yet in), or made whole. So it may
// replay moves written down before a process died, and run again after dying itself.
// Best effort: a step that fails does not stop the others; returns whether every old file is
// back in its place.
bool undo_moves(const std::vector<FileMove>& moves) noexcept;

class FileSwap {
public:
    // `aside` is a folder on the same volume as the targets (moves there are renames); it is made
    // when missing.
    explicit FileSwap(std::filesystem::path aside);
    // Puts everything back unless kept.
    ~FileSwap();
    FileSwap(const FileSwap&) = delete;
    FileSwap& operator=(const FileSwap&) = delete;

    // Plans moving `from` to `to` (where the file at `to` will go is decided now); nothing moves
    // until run(). The plan is what a journal writes down before the first move.
    void add(const std::filesystem::path& from, const std::filesystem::path& to);
    const std::vector<FileMove>& moves() const { return moves_; }
    // Makes the planned moves in order, calling `after` after each rename: with false once the
    // old file is aside, with true once the new one is in. Throws FileError (or what `after`
    // throws), the moves made so far staying until undo() or the destructor.
    void run(const std::function<void(const FileMove&, bool in)>& after = {});
    // Where the file that `to` held went; empty when there was none (or `to` was not moved to).
    std::filesystem::path aside_of(const std::filesystem::path& to) const;

    // The moves stay (aside_of still answers).
    void keep() { kept_ = true; }
    // Every move undone (undo_moves): the new files go back to where they came from and the old
    // ones to their places. Whether every old file is back.
    bool undo() noexcept;

private:
    std::filesystem::path aside_dir_;
    std::vector<FileMove> moves_;
    bool kept_ = false;
};

}  // namespace pitamaru::core
