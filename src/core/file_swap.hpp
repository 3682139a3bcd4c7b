// Several files put in place as one change: every file replaced is first moved aside, so that
// a failure in any later step can put all of them back as they were.
#pragma once
#include <filesystem>
#include <vector>

namespace pitamaru::core {

class FileSwap {
public:
    // `aside` is a folder on the same volume as the targets (moves there are renames); it is made
    // when missing.
    explicit FileSwap(std::filesystem::path aside);
    // Puts everything back unless kept.
    ~FileSwap();
    FileSwap(const FileSwap&) = delete;
    FileSwap& operator=(const FileSwap&) = delete;

    // Moves `from` to `to`, moving the file at `to` aside first. Throws FileError, having undone
    // this one move; the earlier ones stay until undo() or the destructor.
    void move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Where the file that `to` held went; empty when there was none (or `to` was not moved to).
    std::filesystem::path aside_of(const std::filesystem::path& to) const;

    // The moves stay (aside_of still answers).
    void keep() { kept_ = true; }
    // Every move undone, the last first: the new files go back to where they came from and the
    // old ones to their places. Best effort: a step that fails does not stop the others.
    void undo() noexcept;

private:
    struct Move {
        std::filesystem::path from, to, aside;  // aside empty: `to` was not there
    };
    std::filesystem::path aside_dir_;
    std::vector<Move> moves_;
    bool kept_ = false;
};

}  // namespace pitamaru::core
