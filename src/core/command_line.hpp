// What a program's command line asks for: its own work, a word of help or its version. The
// program's options are long ones ("--data DIR" or "--data=DIR"); the window program also lets
// the toolkit's own options through (-platform, -style, ...), which the toolkit takes from the
// same line. Any other word is refused, so that a folder typed without --data is not ignored.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths.hpp"

namespace pitamaru::core {

struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    std::optional<std::filesystem::path> data;  // --data DIR, when the program takes it
    bool force = false;                         // --force, when the program takes it
    bool toolkit_display = false;               // -platform or -display: the toolkit is told its screen
    std::string error;                          // for Action::error, what was not understood
};

// Which options a program takes besides --help and --version.
struct Takes {
    bool data = false;     // --data DIR
    bool force = false;    // --force
    bool toolkit = false;  // the toolkit's single-dash options (the window program)
};

// Reads argv by what the program takes.
CommandLine parse_command_line(int argc, const char* const* argv, Takes takes);

// A command-line tool's data folder: the one --data names, else core::tool_data_folder().
ToolFolder tool_folder(const CommandLine& line);
// The line a tool prints first, so that the player knows where its files go.
std::string folder_line(const ToolFolder& folder);

// "ぴたまる 1.0" and the like: the program's name and version, for --version.
std::string version_line(std::string_view program);

// Prints what the command line asks for when it is not the program's own work: the help or the
// version to standard output, a mistake with the help to standard error. Returns the exit status
// then, or nullopt when the program is to go on. `about` is the help text without the options
// every program shares.
std::optional<int> answer_command_line(const CommandLine& line, std::string_view program, std::string_view about);

}  // namespace pitamaru::core
