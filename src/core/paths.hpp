// Where the data folder is and the names of the files inside it, each fixed for the whole run.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace pitamaru::core {

namespace fs = std::filesystem;

// The data folder: PITAMARU_DATA when set and not empty (tests, the demo run); otherwise, in the
// installed layout, APP_ID inside APPDATA (or the home folder when APPDATA is unset or empty),
// and in the portable layout the folder "data" beside the executable. Nothing is created here:
// the first code that writes into the folder makes it.
fs::path data_dir();
// The folder the command line names (--data), which data_dir() gives from then on, before
// PITAMARU_DATA; called once at start, before anything asks for the folder.
void use_data_dir(const fs::path& folder);

// The folder that holds the running executable.
fs::path exe_dir();

// The data folder of the installed layout: PITAMARU_DATA when set and not empty, else APP_ID
// inside APPDATA (or the home folder). The program's own and the tools' fallback.
fs::path user_data_dir();

// The command-line tools' data folder: "data" beside the executable where this user may write
// it (a build tree, an unpacked folder); the user's data folder when the tool lies in one of the
// system's program folders (/usr/bin) or in a folder this user cannot write.
struct ToolFolder {
    fs::path path;
    bool instead = false;  // the user's data folder, in place of "data" beside the tool
};
ToolFolder tool_data_folder();
fs::path tool_data_dir();  // tool_data_folder().path

// The user's home folder (HOME, USERPROFILE, or the account's entry).
fs::path home_dir();

// Paths are UTF-8 text everywhere in the program; these convert at the file-system edge so that
// Japanese folder names survive on Windows, where the narrow path encoding is the ANSI code page.
fs::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const fs::path& p);

// The files of one data folder.
struct Paths {
    fs::path DATA;
    fs::path DB_PATH;        // pitalog.db, the record database
    fs::path DB_BACKUP;      // pitalog.db.bak, taken before a station master migration
    fs::path BACKUPS_DIR;    // daily copies of the record database
    fs::path STATIONS_JSON;  // the station master
    fs::path VORONOI_JSON;   // station areas
    fs::path EXCLUDED_JSON;  // exclusion list
    fs::path SETTINGS_JSON;  // window and look settings, service addresses
    fs::path VIEWS_JSON;     // saved map views
    fs::path TRACKS_JSON;    // list of imported GPS logs
    fs::path TRACKS_DIR;     // copies of imported GPS logs
    fs::path TILES_DIR;      // cache of background map tiles

    static Paths in(const fs::path& data);
};

}  // namespace pitamaru::core
