// Moving files in and out of place by renames, each one undoable.
#include "core/file_swap.hpp"

#include <string>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"

namespace pitamaru::core {

namespace {

void _rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw FileError(path_to_utf8(from) + " → " + path_to_utf8(to) + ": " + ec.message());
}

bool _exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

bool undo_moves(const std::vector<FileMove>& moves) noexcept {
    bool whole = true;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        std::error_code ec;
        // The new file is in place when it has left where it came from.
        const bool new_in = _exists(it->to) && !_exists(it->from);
        if (it->aside.empty()) {
            if (new_in) fs::rename(it->to, it->from, ec);
            if (ec) whole = false;
            continue;
        }
        // Not aside: never moved there, or back already.
        if (!_exists(it->aside)) continue;
        if (new_in) fs::rename(it->to, it->from, ec);
        ec.clear();
        fs::rename(it->aside, it->to, ec);
        if (ec) whole = false;
    }
    return whole;
}

FileSwap::FileSwap(fs::path aside) : aside_dir_(std::move(aside)) {}

FileSwap::~FileSwap() {
    if (!kept_) undo();
}

void FileSwap::add(const fs::path& from, const fs::path& to) {
    FileMove m{from, to, {}};
    // Numbered, so that two targets of the same name in different folders do not meet.
    if (_exists(to)) m.aside = aside_dir_ / (std::to_string(moves_.size()) + "-" + path_to_utf8(to.filename()));
    moves_.push_back(std::move(m));
}

void FileSwap::run(const std::function<void(const FileMove&, bool in)>& after) {
    for (const FileMove& m : moves_) {
        if (!_exists(m.from))
            throw FileError(path_to_utf8(m.from) + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
        // A file that came to `to` after the plan would be overwritten by the rename, not kept.
        if (m.aside.empty() && _exists(m.to))
            throw FileError(path_to_utf8(m.to) + ": " + std::make_error_code(std::errc::file_exists).message());
        if (!m.aside.empty() && !_exists(m.to))
            throw FileError(path_to_utf8(m.to) + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
        if (!m.aside.empty()) {
            std::error_code ec;
            fs::create_directories(m.aside.parent_path(), ec);
            _rename(m.to, m.aside);
            if (after) after(m, false);
        }
        _rename(m.from, m.to);
        if (after) after(m, true);
    }
}

fs::path FileSwap::aside_of(const fs::path& to) const {
    for (const FileMove& m : moves_)
        if (m.to == to) return m.aside;
    return {};
}

bool FileSwap::undo() noexcept {
    const bool whole = undo_moves(moves_);
    moves_.clear();
    return whole;
}

}  // namespace pitamaru::core
