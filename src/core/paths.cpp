// Data folder rule and the file names inside it.
#include "core/paths.hpp"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/app.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace pitamaru::core {

namespace {

std::string _env(const char* name) {
#ifdef _WIN32
    std::wstring wname(name, name + std::strlen(name));
    const wchar_t* v = _wgetenv(wname.c_str());
    return v ? path_to_utf8(fs::path(v)) : std::string();
#else
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
#endif
}

}  // namespace

fs::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path home_dir() {
#ifdef _WIN32
    if (auto v = _env("USERPROFILE"); !v.empty()) return path_from_utf8(v);
    return path_from_utf8(_env("HOMEDRIVE") + _env("HOMEPATH"));
#else
    if (auto v = _env("HOME"); !v.empty()) return path_from_utf8(v);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::current_path();
#endif
}

fs::path exe_dir() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return fs::current_path();
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return fs::path(buf).parent_path();
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
#endif
}

fs::path tool_data_dir() { return exe_dir() / "data"; }

fs::path data_dir() {
    if (auto v = _env("PITAMARU_DATA"); !v.empty()) return path_from_utf8(v);
#if defined(PITAMARU_PORTABLE)
    return tool_data_dir();
#else
    auto appdata = _env("APPDATA");
    fs::path base = appdata.empty() ? home_dir() : path_from_utf8(appdata);
    return base / path_from_utf8(APP_ID);
#endif
}

Paths Paths::in(const fs::path& data) {
    return Paths{
        .DATA = data,
        .DB_PATH = data / "pitalog.db",
        .DB_BACKUP = data / "pitalog.db.bak",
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
