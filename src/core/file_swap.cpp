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

}  // namespace

FileSwap::FileSwap(fs::path aside) : aside_dir_(std::move(aside)) {}

FileSwap::~FileSwap() {
    if (!kept_) undo();
}

void FileSwap::move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec))
        throw FileError(path_to_utf8(from) + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
    Move m{from, to, {}};
    if (fs::exists(to, ec)) {
        fs::create_directories(aside_dir_, ec);
        // Numbered, so that two targets of the same name in different folders do not meet.
        m.aside = aside_dir_ / (std::to_string(moves_.size()) + "-" + path_to_utf8(to.filename()));
        _rename(to, m.aside);
    }
    try {
        _rename(from, to);
    } catch (...) {
        if (!m.aside.empty()) fs::rename(m.aside, to, ec);
        throw;
    }
    moves_.push_back(std::move(m));
}

fs::path FileSwap::aside_of(const fs::path& to) const {
    for (const Move& m : moves_)
        if (m.to == to) return m.aside;
    return {};
}

void FileSwap::undo() noexcept {
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
        std::error_code ec;
        fs::rename(it->to, it->from, ec);
        if (!it->aside.empty()) fs::rename(it->aside, it->to, ec);
    }
    moves_.clear();
}

}  // namespace pitamaru::core
