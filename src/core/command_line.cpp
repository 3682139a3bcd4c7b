// Reading and answering the command line.
#include "core/command_line.hpp"

#include <cstdio>

#include "core/app.hpp"
#include "core/paths.hpp"

namespace pitamaru::core {

CommandLine parse_command_line(int argc, const char* const* argv, bool takes_data, bool takes_force) {
    CommandLine line;
    const auto fail = [&](std::string text) {
        line.action = CommandLine::Action::error;
        line.error = std::move(text);
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        }
        if (takes_data && (arg == "--data" || arg.starts_with("--data="))) {
            std::string_view dir;
            if (arg == "--data") {
                if (i + 1 >= argc) return fail("--data のあとにフォルダを書いてほしいぬん");
                dir = argv[++i];
            } else {
                dir = arg.substr(7);
            }
            if (dir.empty()) return fail("--data のあとにフォルダを書いてほしいぬん");
            line.data = path_from_utf8(dir);
            continue;
        }
        if (takes_force && arg == "--force") {
            line.force = true;
            continue;
        }
        if (arg.starts_with("--")) return fail("知らないオプションぬん: " + std::string(arg));
        // single-dash options and other words are the toolkit's
    }
    return line;
}

std::string version_line(std::string_view program) {
    return std::string(program) + " " + std::string(APP_VERSION);
}

std::optional<int> answer_command_line(const CommandLine& line, std::string_view program, std::string_view about) {
    switch (line.action) {
    case CommandLine::Action::run:
        return std::nullopt;
    case CommandLine::Action::version:
        std::printf("%s\n", version_line(program).c_str());
        return 0;
    case CommandLine::Action::help:
        std::printf("%.*s", static_cast<int>(about.size()), about.data());
        return 0;
    case CommandLine::Action::error:
        std::fprintf(stderr, "%s\n\n%.*s", line.error.c_str(), static_cast<int>(about.size()), about.data());
        return 2;
    }
    return std::nullopt;
}

}  // namespace pitamaru::core
