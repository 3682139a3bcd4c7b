#include "ui/recovery.hpp"

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/number_format.hpp"
#include "scripted_dialogs.hpp"
#include "store/backups.hpp"
#include "store/salvage.hpp"
#include "store_fixture.hpp"
#include "table_pages.hpp"

namespace pitamaru::ui {
namespace {

namespace fs = std::filesystem;
using store::test::damage;
using store::test::files_in;
using store::test::Folder;
using test::ScriptedDialogs;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives a file the local time it was last written.
void written_at(const fs::path& file, int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 30;
    tm.tm_isdst = -1;
    const auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(sys));
}

// The files of the data folder set aside under a name beginning with `prefix`.
std::vector<fs::path> set_aside(const Folder& f, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(f.dir.path()))
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
}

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
        written_at(older, 2024, 5, 1, 8, 5);
        written_at(newest, 2024, 5, 2, 21, 14);
        damage(paths.DB_PATH, at, bytes);
    }
};

constexpr int TAKEN = 1500;

// A record of TAKEN stations, all taken, that never made a backup; then `hurt` damages it.
template <class Hurt>
void record_without_backups(Folder& f, Hurt hurt) {
    std::vector<store::test::Spec> specs;
    std::vector<store::StationId> ids;
    for (int i = 1; i <= TAKEN; ++i) {
        specs.push_back({i, "駅" + std::to_string(i)});
        ids.push_back(i);
    }
    f.master(specs);
    f.open()->set_visited(ids, true);
    fs::remove_all(f.paths.BACKUPS_DIR);
    hurt(f.paths.DB_PATH);
}

TEST(Recovery, ASoundOrMissingRecordAsksNothing) {
    Folder f;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(recover_damaged_database(f.paths, dialogs));
    // an empty file without backups is a first start too, and stays where it is
    const fs::path empty = f.dir.write("pitalog.db", "");
    EXPECT_TRUE(recover_damaged_database(f.paths, dialogs));
    EXPECT_TRUE(fs::exists(empty));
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
        {"header", 0, "not a database!!", "file is not a database"},
        {"table page", 4096, std::string(4096, 'x'), "database disk image is malformed"},
    };
    for (const auto& c : cases) {
        DamagedFolder f(c.at, c.bytes);
        const std::string damaged = core::read_file(f.paths.DB_PATH);
        ScriptedDialogs dialogs;
        dialogs.yes_no = {true};
        EXPECT_TRUE(recover_damaged_database(f.paths, dialogs)) << c.what;

        const auto* ask = dialogs.last("ask");
        ASSERT_TRUE(ask) << c.what;
        EXPECT_TRUE(has(ask->text, "記録データベースが壊れているぬん。\n")) << ask->text;
        EXPECT_TRUE(has(ask->text, "詳しく: " + std::string(c.reason))) << ask->text;
        EXPECT_TRUE(has(ask->text, core::path_to_utf8(f.paths.DB_PATH))) << ask->text;
        EXPECT_TRUE(has(ask->text, "2024-05-02 21:14 のバックアップに戻すぬん？\n取得済み アプリ版 3  ソラポ版 1\n"
                                   "このバックアップより後の変更は入っていないぬん。"))
            << ask->text;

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
    EXPECT_TRUE(has(dialogs.last("ask")->text, "2024-05-01 08:05 のバックアップに戻すぬん？\n取得済み アプリ版 0  ソラポ版 1"))
        << dialogs.last("ask")->text;
    EXPECT_EQ(core::read_file(f.paths.DB_PATH), core::read_file(f.older));
}

TEST(Recovery, NoOrNoUsableBackupEndsTheStartAndChangesNothing) {
    const struct {
        const char* what;
        bool backups_damaged;
        std::vector<std::string> kinds;  // the boxes shown
        const char* says;                // by the last one
    } cases[] = {
        {"the user says no", false, {"ask"}, "「いいえ」なら何も変えずに終わるぬん。"},
        {"no usable backup, no to reading what can be read", true, {"ask", "info"},
         "新しく始めるなら、ぴたまるを終わらせたまま次のファイルを別の場所へ移してから、もう一度起動してほしいぬん。"},
    };
    for (const auto& c : cases) {
        DamagedFolder f;
        if (c.backups_damaged)
            for (const auto& b : {f.newest, f.older}) damage(b, 0, "not a database!!");
        const auto before = files_in(f.dir.path());
        ScriptedDialogs dialogs;
        EXPECT_FALSE(recover_damaged_database(f.paths, dialogs)) << c.what;
        ASSERT_EQ(dialogs.shown.size(), c.kinds.size()) << c.what;
        for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(dialogs.shown[i].kind, c.kinds[i]) << c.what;
        EXPECT_TRUE(has(dialogs.shown.back().text, c.says)) << dialogs.shown.back().text;
        EXPECT_TRUE(has(dialogs.shown.back().text, core::path_to_utf8(f.paths.DB_PATH))) << dialogs.shown.back().text;
        EXPECT_EQ(files_in(f.dir.path()), before) << c.what;
    }
}

TEST(Recovery, AnEmptyOrMissingRecordBesideBackupsIsOfferedTheNewest) {
    const struct {
        const char* what;
        bool empty;
        const char* says;
    } cases[] = {
        {"empty", true, "記録データベースが空っぽ（0 バイト）になっているぬん。"},
        {"missing", false, "記録データベースが見つからないぬん。"},
    };
    for (const auto& c : cases) {
        DamagedFolder f;
        if (c.empty)
            f.dir.write("pitalog.db", "");
        else
            fs::remove(f.paths.DB_PATH);
        ScriptedDialogs dialogs;
        dialogs.yes_no = {true};
        EXPECT_TRUE(recover_damaged_database(f.paths, dialogs)) << c.what;
        const auto* ask = dialogs.last("ask");
        ASSERT_TRUE(ask) << c.what;
        EXPECT_TRUE(has(ask->text, c.says)) << ask->text;
        EXPECT_TRUE(has(ask->text, "2024-05-02 21:14 のバックアップに戻すぬん？\n取得済み アプリ版 3  ソラポ版 1")) << ask->text;
        EXPECT_EQ(core::read_file(f.paths.DB_PATH), core::read_file(f.newest)) << c.what;
        const auto aside = set_aside(f, "pitalog.db.empty-");
        ASSERT_EQ(aside.size(), c.empty ? 1u : 0u) << c.what;
        if (c.empty) {
            EXPECT_EQ(core::read_file(aside[0]), "");
            EXPECT_TRUE(has(dialogs.last("info")->text, aside[0].filename().string())) << dialogs.last("info")->text;
        }
        EXPECT_EQ(f.open()->visited.size(), 3u) << c.what;
    }
}

TEST(Recovery, NoToAnEmptyOrMissingRecordStartsAfreshAndKeepsTheNewestBackupForGood) {
    for (const bool empty : {true, false}) {
        DamagedFolder f;
        if (empty)
            f.dir.write("pitalog.db", "");
        else
            fs::remove(f.paths.DB_PATH);
        const auto backups = files_in(f.paths.BACKUPS_DIR);
        ScriptedDialogs dialogs;
        EXPECT_TRUE(recover_damaged_database(f.paths, dialogs)) << empty;
        ASSERT_EQ(dialogs.shown.size(), 2u) << empty;
        EXPECT_TRUE(has(dialogs.shown[0].text, "「いいえ」なら空の記録で始めるぬん（バックアップはそのまま残すぬん）。"))
            << dialogs.shown[0].text;
        std::vector<fs::path> extra;
        for (const auto& e : fs::directory_iterator(f.paths.BACKUPS_DIR))
            if (!backups.contains(e.path().filename().string())) extra.push_back(e.path());
        ASSERT_EQ(extra.size(), 1u) << empty;
        EXPECT_EQ(core::read_file(extra[0]), core::read_file(f.newest));
        EXPECT_EQ(dialogs.shown[1].kind, "info");
        EXPECT_TRUE(has(dialogs.shown[1].text, "空の記録で始めるぬん。")) << dialogs.shown[1].text;
        EXPECT_TRUE(has(dialogs.shown[1].text, core::path_to_utf8(extra[0]))) << dialogs.shown[1].text;
        EXPECT_EQ(set_aside(f, "pitalog.db.empty-").size(), empty ? 1u : 0u);

        // A fresh record used for nine days keeps its own seven copies, and the kept one.
        auto s = f.open();
        EXPECT_TRUE(s->visited.empty());
        for (int day = 1; day <= 9; ++day) {
            s->today = [day] { return "2024-06-0" + std::to_string(day); };
            s->toggle(day % 3 + 1);
        }
        s->close();
        EXPECT_EQ(store::list_backups(f.paths.BACKUPS_DIR).size(), static_cast<size_t>(store::BACKUPS_KEPT));
        ASSERT_TRUE(fs::exists(extra[0])) << empty;
        EXPECT_EQ(store::edition_counts(extra[0]), (std::vector<std::pair<std::string, std::int64_t>>{{"app", 3}, {"sorapo", 1}}));
    }
}

TEST(Recovery, WithoutABackupWhatCanBeReadOfADamagedFileIsTakenAndCounted) {
    Folder f;
    size_t lost = 0;
    record_without_backups(f, [&](const fs::path& db) {
        const auto pages = store::test::leaf_pages(db, "visit");
        const auto& bad = pages.at(pages.size() / 2);
        lost = static_cast<size_t>(bad.rows);
        damage(db, bad.offset, std::string(bad.size, 'x'));
    });
    const std::string damaged = core::read_file(f.paths.DB_PATH);
    ScriptedDialogs dialogs;
    dialogs.yes_no = {true};
    EXPECT_TRUE(recover_damaged_database(f.paths, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(has(dialogs.shown[0].text, "使えるバックアップが見つからなかったぬん。")) << dialogs.shown[0].text;
    EXPECT_TRUE(has(dialogs.shown[0].text, "壊れたファイルから読めるだけの記録を取り出して")) << dialogs.shown[0].text;
    // The damaged page's records come back from the records' index, without their times.
    const size_t back = TAKEN;
    EXPECT_EQ(dialogs.shown[1].kind, "info");
    EXPECT_TRUE(has(dialogs.shown[1].text, "壊れたファイルから記録を " + core::group_thousands(static_cast<std::int64_t>(back)) +
                                               " 件取り出したぬん（アプリ版 " +
                                               core::group_thousands(static_cast<std::int64_t>(back)) + "  ソラポ版 0）。"))
        << dialogs.shown[1].text;
    EXPECT_TRUE(has(dialogs.shown[1].text, "うち " + std::to_string(lost) + " 件は取得した日時が読めなかった"))
        << dialogs.shown[1].text;
    EXPECT_TRUE(has(dialogs.shown[1].text, "足りない記録があれば付け直してほしいぬん")) << dialogs.shown[1].text;
    const auto aside = set_aside(f, "pitalog.db.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(core::read_file(aside[0]), damaged);
    EXPECT_EQ(f.open()->visited.size(), back);
}

TEST(Recovery, ADamagedFileWithNothingToReadNamesTheFileToMoveAway) {
    Folder f;
    record_without_backups(f, [](const fs::path& db) { damage(db, 0, "not a database!!"); });
    const auto before = files_in(f.dir.path());
    ScriptedDialogs dialogs;
    dialogs.yes_no = {true};
    EXPECT_FALSE(recover_damaged_database(f.paths, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "error");
    EXPECT_TRUE(has(dialogs.shown[1].text, "記録は 1 件も読めなかったぬん")) << dialogs.shown[1].text;
    EXPECT_TRUE(has(dialogs.shown[1].text, "別の場所へ移してから")) << dialogs.shown[1].text;
    EXPECT_TRUE(has(dialogs.shown[1].text, core::path_to_utf8(f.paths.DB_PATH))) << dialogs.shown[1].text;
    EXPECT_EQ(files_in(f.dir.path()), before);
}

}  // namespace
}  // namespace pitamaru::ui
