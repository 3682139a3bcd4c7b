// Data folder rule and the file names inside it.
#include "core/paths.hpp"

#include "core/app.hpp"
#include "core/platform.hpp"

namespace pitamaru::core {

fs::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path home_dir() { return platform::home(); }

fs::path exe_dir() {
    const fs::path exe = platform::executable();
    if (!exe.empty()) return exe.parent_path();
    std::error_code ec;
    return fs::current_path(ec);  // empty when even that is gone: the folder checks at start tell
}

fs::path user_data_dir() {
    if (auto v = platform::env("PITAMARU_DATA"); !v.empty()) return path_from_utf8(v);
    auto appdata = platform::env("APPDATA");
    fs::path base = appdata.empty() ? home_dir() : path_from_utf8(appdata);
    return base / path_from_utf8(APP_ID);
}

ToolFolder tool_data_folder() {
    const fs::path exe = exe_dir();
    const fs::path beside = exe / "data";
    std::error_code ec;
    const bool made = fs::is_directory(beside, ec);
    if (!exe.empty() && !platform::system_program_folder(exe) && platform::may_write_in(made ? beside : exe))
        return {beside, false};
    return {user_data_dir(), true};
}

fs::path tool_data_dir() { return tool_data_folder().path; }

namespace {
fs::path& _chosen_data_dir() {
    static fs::path chosen;
    return chosen;
}
}  // namespace

void use_data_dir(const fs::path& folder) { _chosen_data_dir() = folder; }

fs::path data_dir() {
    if (!_chosen_data_dir().empty()) return _chosen_data_dir();
#if defined(PITAMARU_PORTABLE)
    if (auto v = platform::env("PITAMARU_DATA"); !v.empty()) return path_from_utf8(v);
    return tool_data_dir();
#else
    return user_data_dir();
#endif
}

Paths Paths::in(const fs::path& data) {
    return Paths{
        .DATA = data,
        .DB_PATH = data / "pitalog.db",
        .DB_BACKUP = data / "pitalog.db.bak",
        .BACKUPS_DIR = data / "backups",
        .STATIONS_JSON = data / "stations.json",
        .VORONOI_JSON = data / "voronoi.json",
        .EXCLUDED_JSON = data / "excluded_stations.json",
        .SETTINGS_JSON = data / "settings.json",
        .VIEWS_JSON = data / "views.json",
        .TRACKS_JSON = data / "tracks.json",
        .TRACKS_DIR = data / "tracks",
        .TILES_DIR = data / "tiles",
    };
}

}  // namespace pitamaru::core
