// Reading and answering the command line.
#include "core/command_line.hpp"

#include <cstdio>

#include "core/app.hpp"
#include "core/paths.hpp"

namespace pitamaru::core {

namespace {

// The toolkit's options that take the next word as their value (QGuiApplication's and
// QApplication's, the X11 platform's among them); the toolkit reads them with one dash or two.
constexpr std::string_view TOOLKIT_VALUED[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "name", "geometry", "style", "stylesheet", "title",
};

bool _toolkit_valued(std::string_view name) {
    for (std::string_view option : TOOLKIT_VALUED)
        if (name == option) return true;
    return false;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, Takes takes) {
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
        if (takes.data && (arg == "--data" || arg.starts_with("--data="))) {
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
        if (takes.force && arg == "--force") {
            line.force = true;
            continue;
        }
        if (takes.toolkit && arg.starts_with("-") && arg.size() > 1) {
            const std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
            const std::string_view bare = name.substr(0, name.find('='));
            if (bare == "platform" || bare == "display") line.toolkit_display = true;
            if (_toolkit_valued(name)) {
                ++i;  // its value, whatever it looks like
                continue;
            }
            // Single-dash words are the toolkit's (-reverse, -style=fusion); a double dash only
            // for the toolkit's own names, so that a mistyped option of ours is told.
            if (!arg.starts_with("--") || _toolkit_valued(bare)) continue;
        }
        if (arg.starts_with("-") && arg.size() > 1) return fail("知らないオプションぬん: " + std::string(arg));
        if (takes.data)
            return fail("わからない言葉ぬん: " + std::string(arg) + "（フォルダを使うなら --data " + std::string(arg) +
                        " と書いてほしいぬん）");
        return fail("わからない言葉ぬん: " + std::string(arg));
    }
    return line;
}

ToolFolder tool_folder(const CommandLine& line) {
    if (line.data) return {*line.data, false};
    return tool_data_folder();
}

std::string folder_line(const ToolFolder& folder) {
    std::string text = "データフォルダ: " + path_to_utf8(folder.path);
    if (folder.instead) text += "（このプログラムの横には置けないので、ぴたまると同じフォルダを使うぬん）";
    return text;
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
