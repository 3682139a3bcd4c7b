// The data folder's checks at start: its kind, a look inside, a probe write, the record file.
#include "core/folder_check.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/platform.hpp"

namespace pitamaru::core {

namespace {

std::string _told(std::string_view what, std::string_view todo, std::string_view place_name, const fs::path& place,
                  const std::string& detail) {
    std::string text = std::string(what) + "\n" + std::string(todo) + "\n" + std::string(place_name) + ": " +
                       path_to_utf8(place);
    if (!detail.empty()) text += "\n詳しく: " + detail;
    return text;
}

constexpr std::string_view FOLDER = "フォルダの場所";
constexpr std::string_view ENDING = "記録を付けられないので終わるぬん。";

bool _missing(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Writes and removes a small file of this process's own name: the only sure test of a folder's
// write permission (read-only media, access lists, a read-only mount all refuse it here).
std::error_code _probe_write(const fs::path& folder) {
    const fs::path probe = folder / (".pitamaru-write-check-" + std::to_string(platform::process_id()) + ".tmp");
    std::FILE* f = platform::open_file(probe, "wb");
    if (!f) return {errno, std::generic_category()};
    bool ok = std::fputc('\n', f) != EOF;
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    return ok ? std::error_code{} : std::error_code{err, std::generic_category()};
}

}  // namespace

std::optional<std::string> data_folder_problem(const Paths& paths) {
    const fs::path& dir = paths.DATA;
    std::error_code ec;
    const fs::file_status kind = fs::status(dir, ec);
    if (ec && !_missing(ec))
        return _told("データフォルダを開けないぬん（入る権限がないかもしれないぬん）。",
                     "フォルダの権限を確かめるか、--data で別のフォルダを選んでほしいぬん。", FOLDER, dir, ec.message());
    if (fs::exists(kind) && !fs::is_directory(kind))
        return _told("データフォルダの場所にフォルダではないファイルがあるぬん。",
                     "そのファイルを別の場所へ移すか、--data で別のフォルダを選んでほしいぬん。", FOLDER, dir, {});
    if (!fs::exists(kind)) fs::create_directories(dir, ec);
    if (ec)
        return _told("データフォルダを作れないぬん。",
                     "場所が正しいか、書き込める場所かを確かめてほしいぬん（--data で別のフォルダも選べるぬん）。",
                     FOLDER, dir, ec.message());
    // Entering is what the start needs first (the station master and the records are looked up in it).
    const fs::file_status record = fs::status(paths.DB_PATH, ec);
    if (ec && !_missing(ec))
        return _told("データフォルダを開けないぬん（入る権限がないかもしれないぬん）。",
                     "フォルダの権限を確かめるか、--data で別のフォルダを選んでほしいぬん。", FOLDER, dir, ec.message());
    if (const std::error_code written = _probe_write(dir))
        return _told("データフォルダに書き込めないぬん（読み取り専用かもしれないぬん）。",
                     std::string(ENDING) + "フォルダの読み取り専用を外すか、書き込める場所へ移してほしいぬん。", FOLDER,
                     dir, written.message());
    // The database would open read-only without a word and refuse the first mark.
    if (fs::is_regular_file(record)) {
        std::FILE* f = platform::open_file(paths.DB_PATH, "r+b");
        const std::error_code refused(f ? 0 : errno, std::generic_category());
        if (!f)
            return _told("記録ファイルに書き込めないぬん（読み取り専用かもしれないぬん）。",
                         std::string(ENDING) + "ファイルの読み取り専用を外してほしいぬん。", "ファイルの場所",
                         paths.DB_PATH, refused.message());
        std::fclose(f);
    }
    return std::nullopt;
}

}  // namespace pitamaru::core
