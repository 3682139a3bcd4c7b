// The two command-line tools as a user runs them: copied into a folder of their own, working on
// "data" beside themselves (or the user's folder where they may not write), with the bundled
// sample dataset as the download source; and the program's start before it has a window, and up to
// its first frame with each step marked.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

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
    const std::string folder = "データフォルダ: " + data.string() + "\n";
    ToolRun f = run(fetch, dir.path());
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(f.out.starts_with(folder + "1/3 kotorail_station.json をダウンロード中ぬん...\n")) << f.out;
    EXPECT_TRUE(f.out.ends_with("\ndone\n")) << f.out;
    for (const char* name : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"})
        EXPECT_GT(fs::file_size(data / name), 1000u) << name;

    ToolRun b = run(build, dir.path());
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(b.out.starts_with(folder + "路線と会社を読み込み中ぬん...\n")) << b.out;
    EXPECT_TRUE(b.out.ends_with("\n-> 347 駅\n")) << b.out;
    const core::Json stations = core::load_json(data / "stations.json", nullptr);
    EXPECT_EQ(stations["count"], 347);
    EXPECT_EQ(core::load_json(data / "voronoi.json", nullptr)["count"], 347);

    ToolRun again = run(fetch, dir.path());
    EXPECT_EQ(again.out, folder + "1/3 kotorail_station.json は取得済みぬん\n2/3 kotorail_line.json は取得済みぬん\n"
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
    EXPECT_FALSE(fs::exists(data)) << "the folder it made for nothing is gone";

    ToolRun b = run(build, dir.path());
    EXPECT_NE(b.status, 0);
    // the folder it looked in is named
    EXPECT_EQ(b.err, "駅のデータ(kotorail_station.json)が " + data.string() + " に無いぬん。\n");
    EXPECT_EQ(b.out, "データフォルダ: " + data.string() + "\n");

    // --data names the folder; parents it made are taken away with it
    ToolRun deep = run(fetch, dir.path(), "--data '" + (dir / "a" / "b").string() + "'");
    EXPECT_EQ(deep.status, 1);
    EXPECT_TRUE(deep.out.starts_with("データフォルダ: " + (dir / "a" / "b").string() + "\n")) << deep.out;
    EXPECT_FALSE(fs::exists(dir / "a"));
    // a folder that was there stays, empty or not
    fs::create_directories(data);
    EXPECT_EQ(run(fetch, dir.path()).status, 1);
    EXPECT_TRUE(fs::is_directory(data));
}

// The words as another user, so that root's right to write anywhere does not hide the case.
std::string as_other_user() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

// Where the tools may not write beside themselves (a system's program folder, a folder of
// another user), they use the user's data folder and say so; a folder they cannot make is told
// in the program's words, the system's own only on the "詳しく:" line.
TEST_F(Tools, WhereTheyCannotWriteTheyUseTheUsersFolderAndSaySo) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    if (geteuid() != 0) fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    const fs::path mine = dir / "mine";
    const auto as_user = [&](const fs::path& exe, const std::string& args) {
        const fs::path out = "/tmp/pitamaru-tools-" + std::to_string(getpid()) + ".out";
        const fs::path err = "/tmp/pitamaru-tools-" + std::to_string(getpid()) + ".err";
        const std::string cmd = "PITAMARU_DATA='" + mine.string() + "' " + as_other_user() + "'" + exe.string() +
                                "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int rc = std::system(cmd.c_str());
        ToolRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, core::read_file(out), core::read_file(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    };
    ToolRun b = as_user(build, "");
    EXPECT_EQ(b.status, 1);
    EXPECT_TRUE(b.out.starts_with("データフォルダ: " + mine.string() +
                                  "（このプログラムの横には置けないので、ぴたまると同じフォルダを使うぬん）\n"))
        << b.out;
    EXPECT_EQ(b.err, "駅のデータ(kotorail_station.json)が " + mine.string() + " に無いぬん。\n");
    EXPECT_FALSE(fs::exists(data));

    ToolRun f = as_user(fetch, "--data '" + (dir / "data").string() + "'");
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(f.err.starts_with("データフォルダ " + data.string() + " にファイルを書けなかったぬん。")) << f.err;
    const auto details = f.err.find("\n詳しく: ");
    ASSERT_NE(details, std::string::npos) << f.err;
    EXPECT_EQ(f.err.find("Permission denied"), f.err.find("Permission denied", details)) << f.err;
    EXPECT_FALSE(fs::exists(data));
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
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

// A word that is no option (a folder typed without --data, a typo) ends them with the help and
// status 2 before anything is touched; the toolkit's own options still reach it.
TEST_F(Tools, StrayWordsAreRefusedWithTheHelp) {
    const fs::path mydata = dir / "mydata";
    const struct {
        fs::path exe;
        std::string args;
    } runs[] = {{build, "stray"}, {fetch, "--force stray"}, {PROGRAM, "'" + mydata.string() + "'"},
                {PROGRAM, "-platform offscreen stray"}};
    for (const auto& r : runs) {
        ToolRun stray = run(r.exe, dir.path(), r.args);
        EXPECT_EQ(stray.status, 2) << r.args;
        EXPECT_EQ(stray.out, "") << r.args;
        EXPECT_TRUE(stray.err.starts_with("わからない言葉ぬん: ")) << stray.err;
        EXPECT_NE(stray.err.find("\n\n使い方: "), std::string::npos) << stray.err;
    }
    EXPECT_FALSE(fs::exists(mydata));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(run(PROGRAM, dir.path(), "-platform offscreen -style fusion --version").out, "pitamaru 1.0\n");
}

// Without a desktop session the program says so in Japanese and English and ends with status 1,
// before it makes its toolkit (which would abort) or touches its data folder.
TEST_F(Tools, WithoutADisplayTheProgramSaysWhatItNeeds) {
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PITAMARU_DATA='" + data.string() + "' ";
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const int rc = std::system((env + "'" + std::string(PROGRAM) + "' >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    const std::string text = core::read_file(err);
    EXPECT_TRUE(text.starts_with("ぴたまるはデスクトップの画面")) << text;
    EXPECT_NE(text.find("pitamaru needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set."), std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(data));
}

// Asked to, the program marks each step of its start on its error output, up to the main
// window's first painted frame, and ends there by itself: what the start benchmark times.
TEST_F(Tools, TheStartMarksEachStepUpToTheFirstFrame) {
    fs::create_directories(data);
    core::save_json(data / "settings.json",
                    core::Json{{"dataset_url", "file://" + fs::path(SAMPLE_DATASET).string() + "/"},
                               {"tile_url", "http://127.0.0.1:9"}});
    ASSERT_EQ(run(fetch, dir.path()).status, 0);
    ASSERT_EQ(run(build, dir.path()).status, 0);
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    const std::string env = "env PITAMARU_DATA='" + data.string() + "' XDG_RUNTIME_DIR='" + (dir / "runtime").string() +
                            "' QT_QPA_PLATFORM=offscreen PITAMARU_START_TRACE=1 PITAMARU_QUIT_AT_FIRST_FRAME=1 ";
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const int rc = std::system((env + "'" + std::string(PROGRAM) + "' >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    const std::string text = core::read_file(err);
    std::vector<std::string> steps;
    long long last = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string head, step;
        long long at = 0;
        if (!(words >> head >> step >> at) || head != "start:") continue;
        EXPECT_GE(at, last) << step;
        last = at;
        steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"main", "toolkit", "look", "folder", "store", "window", "shown", "paint",
                                               "painted"}))
        << text;
}

}  // namespace
}  // namespace pitamaru
