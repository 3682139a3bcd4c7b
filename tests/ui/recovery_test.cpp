#include "ui/recovery.hpp"

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "scripted_dialogs.hpp"
#include "store/backups.hpp"
#include "store_fixture.hpp"

namespace pitamaru::ui {
namespace {

namespace fs = std::filesystem;
using store::test::damage;
using store::test::files_in;
using store::test::Folder;
using test::ScriptedDialogs;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A record with copies of two days, each made after the day's first change: 05-01 holds one
// station in ソラポ版, 05-02 three in アプリ版 and one in ソラポ版. Then the record file is damaged.
struct DamagedFolder : Folder {
    fs::path newest = paths.BACKUPS_DIR / "pitalog-2024-05-02.db";
    fs::path older = paths.BACKUPS_DIR / "pitalog-2024-05-01.db";

    explicit DamagedFolder(size_t at = 0, std::string_view bytes = "not a database!!") {
        master({{1, "東京"}, {2, "新宿"}, {3, "渋谷"}});
        {
            auto s = open();
            s->today = [] { return std::string("2024-05-01"); };
            s->set_edition("sorapo");
            s->set_visited({3}, true);
            s->set_edition("app");
            s->set_visited({1}, true);
            s->today = [] { return std::string("2024-05-02"); };
            s->set_visited({2, 3}, true);
        }
        damage(paths.DB_PATH, at, bytes);
    }
};

TEST(Recovery, ASoundOrMissingRecordAsksNothing) {
    Folder f;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(recover_damaged_database(f.paths, dialogs));
    f.master({{1, "東京"}});
    f.open();
    EXPECT_TRUE(recover_damaged_database(f.paths, dialogs));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(Recovery, YesPutsTheNewestBackupInPlaceAndKeepsTheDamagedFile) {
    const struct {
        const char* what;
        size_t at;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"header", 0, "not a database!!", "（file is not a database）"},
        {"table page", 4096, std::string(4096, 'x'), "（database disk image is malformed）"},
    };
    for (const auto& c : cases) {
        DamagedFolder f(c.at, c.bytes);
        const std::string damaged = core::read_file(f.paths.DB_PATH);
        ScriptedDialogs dialogs;
        dialogs.yes_no = {true};
        EXPECT_TRUE(recover_damaged_database(f.paths, dialogs)) << c.what;

        const auto* ask = dialogs.last("ask");
        ASSERT_TRUE(ask) << c.what;
        EXPECT_TRUE(has(ask->text, "記録データベースが壊れているぬん" + std::string(c.reason))) << ask->text;
        EXPECT_TRUE(has(ask->text, core::path_to_utf8(f.paths.DB_PATH))) << ask->text;
        EXPECT_TRUE(has(ask->text, "2024-05-02 のバックアップに戻すぬん？\n取得済み アプリ版 3  ソラポ版 1")) << ask->text;

        EXPECT_EQ(core::read_file(f.paths.DB_PATH), core::read_file(f.newest)) << c.what;
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(f.dir.path()))
            if (e.path().filename().string().starts_with("pitalog.db.damaged-")) aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u) << c.what;
        EXPECT_EQ(core::read_file(aside[0]), damaged) << c.what;
        const auto* info = dialogs.last("info");
        ASSERT_TRUE(info) << c.what;
        EXPECT_TRUE(has(info->text, aside[0].filename().string())) << info->text;

        auto s = f.open();  // the start goes on as usual
        EXPECT_EQ(s->visited.size(), 3u) << c.what;
    }
}

TEST(Recovery, ADamagedBackupIsPassedOverForTheNextOne) {
    DamagedFolder f;
    damage(f.newest, 0, "not a database!!");
    ScriptedDialogs dialogs;
    dialogs.yes_no = {true};
    EXPECT_TRUE(recover_damaged_database(f.paths, dialogs));
    ASSERT_TRUE(dialogs.last("ask"));
    EXPECT_TRUE(has(dialogs.last("ask")->text, "2024-05-01 のバックアップに戻すぬん？\n取得済み アプリ版 0  ソラポ版 1"))
        << dialogs.last("ask")->text;
    EXPECT_EQ(core::read_file(f.paths.DB_PATH), core::read_file(f.older));
}

TEST(Recovery, NoOrNoUsableBackupEndsTheStartAndChangesNothing) {
    const struct {
        const char* what;
        bool backups_damaged;
        const char* kind;  // the box shown
        const char* says;
    } cases[] = {
        {"the user says no", false, "ask", "「いいえ」なら何も変えずに終わるぬん。"},
        {"every backup damaged", true, "error", "使えるバックアップが見つからなかったぬん。"},
    };
    for (const auto& c : cases) {
        DamagedFolder f;
        if (c.backups_damaged)
            for (const auto& b : {f.newest, f.older}) damage(b, 0, "not a database!!");
        const auto before = files_in(f.dir.path());
        ScriptedDialogs dialogs;
        EXPECT_FALSE(recover_damaged_database(f.paths, dialogs)) << c.what;
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.shown[0].kind, c.kind) << c.what;
        EXPECT_TRUE(has(dialogs.shown[0].text, c.says)) << dialogs.shown[0].text;
        EXPECT_TRUE(has(dialogs.shown[0].text, core::path_to_utf8(f.paths.DB_PATH))) << dialogs.shown[0].text;
        EXPECT_EQ(files_in(f.dir.path()), before) << c.what;
    }
}

}  // namespace
}  // namespace pitamaru::ui
