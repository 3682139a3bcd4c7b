// The two command-line tools as a user runs them: copied into a folder of their own, working on
// "data" beside themselves, with the bundled sample dataset as the download source.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun run(const fs::path& exe, const fs::path& dir, const std::string& args = "") {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = "'" + exe.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, core::read_file(out), core::read_file(err)};
}

struct Tools : ::testing::Test {
    test::TempDir dir;
    fs::path fetch = dir / "fetch_kotorail_db";
    fs::path build = dir / "build_stations";
    fs::path data = dir / "data";

    void SetUp() override {
        fs::copy_file(FETCH_TOOL, fetch);
        fs::copy_file(BUILD_TOOL, build);
    }
};

TEST_F(Tools, FetchThenBuildTheSampleDatasetBesideThemselves) {
    fs::create_directories(data);
    core::save_json(data / "settings.json",
                    core::Json{{"dataset_url", "file://" + fs::path(SAMPLE_DATASET).string() + "/"}});
    ToolRun f = run(fetch, dir.path());
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(f.out.starts_with("1/3 kotorail_station.json をダウンロード中ぬん...\n")) << f.out;
    EXPECT_TRUE(f.out.ends_with("\ndone\n")) << f.out;
    for (const char* name : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"})
        EXPECT_GT(fs::file_size(data / name), 1000u) << name;

    ToolRun b = run(build, dir.path());
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(b.out.starts_with("路線と会社を読み込み中ぬん...\n")) << b.out;
    EXPECT_TRUE(b.out.ends_with("\n-> 347 駅\n")) << b.out;
    const core::Json stations = core::load_json(data / "stations.json", nullptr);
    EXPECT_EQ(stations["count"], 347);
    EXPECT_EQ(core::load_json(data / "voronoi.json", nullptr)["count"], 347);

    ToolRun again = run(fetch, dir.path());
    EXPECT_EQ(again.out, "1/3 kotorail_station.json は取得済みぬん\n2/3 kotorail_line.json は取得済みぬん\n"
                         "3/3 kotorail_company.csv は取得済みぬん\ndone\n");
    // --force: every file again, even though all are there
    ToolRun forced = run(fetch, dir.path(), "--force");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("3/3 kotorail_company.csv をダウンロード中ぬん..."), std::string::npos) << forced.out;
    EXPECT_EQ(forced.out.find("取得済み"), std::string::npos) << forced.out;
}

TEST_F(Tools, FailuresEndWithAMessageAndAnErrorStatus) {
    ToolRun f = run(fetch, dir.path());  // no data folder, no dataset address
    EXPECT_NE(f.status, 0);
    EXPECT_NE(f.err.find("dataset_url"), std::string::npos) << f.err;
    EXPECT_EQ(f.out.find("done"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(data));

    ToolRun b = run(build, dir.path());
    EXPECT_NE(b.status, 0);
    // the folder it looked in is named
    EXPECT_EQ(b.err, "駅のデータ(kotorail_station.json)が " + data.string() + " に無いぬん。\n");
    EXPECT_EQ(b.out, "");
}

// The program and the tools answer --help and --version and end, without a window and without
// touching a data folder; an option they do not know ends them with the help and status 2.
TEST_F(Tools, HelpVersionAndUnknownOptions) {
    const struct {
        fs::path exe;
        const char* name;
    } programs[] = {{PROGRAM, "pitamaru"}, {fetch, "fetch_kotorail_db"}, {build, "build_stations"}};
    for (const auto& p : programs) {
        ToolRun help = run(p.exe, dir.path(), "--help");
        EXPECT_EQ(help.status, 0) << p.name << help.err;
        EXPECT_TRUE(help.out.starts_with(std::string("使い方: ") + p.name)) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(run(p.exe, dir.path(), "-h").out, help.out) << p.name;

        ToolRun version = run(p.exe, dir.path(), "--version");
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, std::string(p.name) + " 1.0\n");

        ToolRun wrong = run(p.exe, dir.path(), "--frobnicate");
        EXPECT_EQ(wrong.status, 2) << p.name;
        EXPECT_EQ(wrong.out, "");
        EXPECT_TRUE(wrong.err.starts_with("知らないオプションぬん: --frobnicate\n\n使い方: ")) << wrong.err;
    }
    EXPECT_EQ(run(PROGRAM, dir.path(), "--data").status, 2);  // the folder is missing
    EXPECT_FALSE(fs::exists(data));
}

}  // namespace
}  // namespace pitamaru
