#include "core/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

CommandLine parse(std::vector<const char*> args, bool takes_data = true) {
    args.insert(args.begin(), "pitamaru");
    return parse_command_line(static_cast<int>(args.size()), args.data(), takes_data);
}

TEST(CommandLine, ReadsTheProgramsOptionsAndLeavesTheToolkitsAlone) {
    using A = CommandLine::Action;
    const struct {
        std::vector<const char*> args;
        bool takes_data;
        A action;
        const char* data;  // the folder --data named, or nullptr
    } cases[] = {
        {{}, true, A::run, nullptr},
        {{"--help"}, true, A::help, nullptr},
        {{"-h"}, false, A::help, nullptr},
        {{"--data", "/tmp/記録", "--version"}, true, A::version, "/tmp/記録"},
        {{"--data", "/tmp/記録"}, true, A::run, "/tmp/記録"},
        {{"--data=/tmp/記録"}, true, A::run, "/tmp/記録"},
        {{"-platform", "offscreen", "-style", "fusion"}, true, A::run, nullptr},  // the toolkit's
        {{"--data"}, true, A::error, nullptr},
        {{"--data="}, true, A::error, nullptr},
        {{"--data", "/tmp"}, false, A::error, nullptr},  // a tool has no data option
        {{"--verbose"}, true, A::error, nullptr},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.args, c.takes_data);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.data.has_value(), c.data != nullptr) << what;
        if (c.data && line.data) {
            EXPECT_EQ(*line.data, path_from_utf8(c.data)) << what;
        }
        EXPECT_EQ(line.error.empty(), c.action != A::error) << what;
    }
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
