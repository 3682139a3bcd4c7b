// What a program's command line asks for: its own work, a word of help or its version. The
// program's options are long ones ("--data DIR" or "--data=DIR"); single-dash options are left to
// the toolkit (-platform, -style, ...), which takes its own from the same line.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pitamaru::core {

struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    std::optional<std::filesystem::path> data;  // --data DIR, when the program takes it
    bool force = false;                         // --force, when the program takes it
    std::string error;                          // for Action::error, what was not understood
};

// Reads argv; `takes_data` and `takes_force` say whether --data and --force are among the
// program's options.
CommandLine parse_command_line(int argc, const char* const* argv, bool takes_data, bool takes_force = false);

// "ぴたまる 1.0" and the like: the program's name and version, for --version.
std::string version_line(std::string_view program);

// Prints what the command line asks for when it is not the program's own work: the help or the
// version to standard output, a mistake with the help to standard error. Returns the exit status
// then, or nullopt when the program is to go on. `about` is the help text without the options
// every program shares.
std::optional<int> answer_command_line(const CommandLine& line, std::string_view program, std::string_view about);

}  // namespace pitamaru::core
