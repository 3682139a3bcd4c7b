#include "core/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

constexpr Takes WINDOW{.data = true, .toolkit = true};
constexpr Takes FETCHER{.data = true, .force = true};
constexpr Takes NOTHING{};

CommandLine parse(std::vector<const char*> args, Takes takes) {
    args.insert(args.begin(), "pitamaru");
    return parse_command_line(static_cast<int>(args.size()), args.data(), takes);
}

TEST(CommandLine, ReadsTheProgramsOptionsAndLeavesTheToolkitsAlone) {
    using A = CommandLine::Action;
    const struct {
        std::vector<const char*> args;
        Takes takes;
        A action;
        const char* data;  // the folder --data named, or nullptr
    } cases[] = {
        {{}, WINDOW, A::run, nullptr},
        {{"--help"}, WINDOW, A::help, nullptr},
        {{"-h"}, NOTHING, A::help, nullptr},
        {{"--data", "/tmp/記録", "--version"}, WINDOW, A::version, "/tmp/記録"},
        {{"--data", "/tmp/記録"}, WINDOW, A::run, "/tmp/記録"},
        {{"--data=/tmp/記録"}, FETCHER, A::run, "/tmp/記録"},
        {{"-platform", "offscreen", "-style", "fusion"}, WINDOW, A::run, nullptr},  // the toolkit's
        {{"--platform", "offscreen", "-geometry", "800x600+0+0", "-reverse"}, WINDOW, A::run, nullptr},
        {{"-style=fusion", "-qwindowtitle", "記録 つき", "--data", "/d"}, WINDOW, A::run, "/d"},
        {{"-platform", "offscreen"}, FETCHER, A::error, nullptr},  // a tool has no toolkit
        {{"--data"}, WINDOW, A::error, nullptr},
        {{"--data="}, WINDOW, A::error, nullptr},
        {{"--data", "/tmp"}, NOTHING, A::error, nullptr},
        {{"--verbose"}, WINDOW, A::error, nullptr},
        {{"--reverse-it"}, WINDOW, A::error, nullptr},
        // a word that is no option: a folder meant for --data, a typo, left-over text
        {{"/home/hanako/mydata"}, WINDOW, A::error, nullptr},
        {{"-platform", "offscreen", "stray"}, WINDOW, A::error, nullptr},
        {{"stray"}, FETCHER, A::error, nullptr},
        {{"--force", "stray"}, FETCHER, A::error, nullptr},
        {{"-"}, NOTHING, A::error, nullptr},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.args, c.takes);
        std::string what;
        for (const char* a : c.args) what += std::string(a) + " ";
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.data.has_value(), c.data != nullptr) << what;
        if (c.data && line.data) {
            EXPECT_EQ(*line.data, path_from_utf8(c.data)) << what;
        }
        EXPECT_EQ(line.error.empty(), c.action != A::error) << what;
    }
    // A folder without --data is told how to be given.
    EXPECT_EQ(parse({"mydata"}, WINDOW).error, "わからない言葉ぬん: mydata（フォルダを使うなら --data mydata と書いてほしいぬん）");
    EXPECT_EQ(parse({"stray"}, NOTHING).error, "わからない言葉ぬん: stray");
}

TEST(CommandLine, KnowsWhenTheToolkitIsToldItsScreen) {
    EXPECT_FALSE(parse({"-style", "fusion"}, WINDOW).toolkit_display);
    EXPECT_TRUE(parse({"-platform", "offscreen"}, WINDOW).toolkit_display);
    EXPECT_TRUE(parse({"-platform=offscreen"}, WINDOW).toolkit_display);
    EXPECT_TRUE(parse({"-display", ":1"}, WINDOW).toolkit_display);
}

TEST(CommandLine, AToolIsToldItsFolder) {
    CommandLine line = parse({"--data", "/tmp/駅"}, FETCHER);
    EXPECT_EQ(tool_folder(line).path, path_from_utf8("/tmp/駅"));
    EXPECT_EQ(folder_line(tool_folder(line)), "データフォルダ: /tmp/駅");
    EXPECT_EQ(folder_line({"/home/hanako/pitamaru", true}),
              "データフォルダ: /home/hanako/pitamaru（このプログラムの横には置けないので、ぴたまると同じフォルダを使うぬん）");
}

TEST(CommandLine, TheFolderItNamesComesBeforeTheEnvironment) {
    test::ScopedEnv env("PITAMARU_DATA", "/tmp/from-env");
    EXPECT_EQ(data_dir(), fs::path("/tmp/from-env"));
    use_data_dir(path_from_utf8("/tmp/コマンド"));
    EXPECT_EQ(data_dir(), path_from_utf8("/tmp/コマンド"));
    use_data_dir({});  // as it was for the tests after this one
    EXPECT_EQ(data_dir(), fs::path("/tmp/from-env"));
}

}  // namespace
}  // namespace pitamaru::core
