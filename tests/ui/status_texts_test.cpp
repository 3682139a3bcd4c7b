#include "ui/status_texts.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>

#include "db_trouble.hpp"
#include "store_fixture.hpp"
#include "ui/station_filter.hpp"

namespace pitamaru::ui {
namespace {

using store::test::Folder;
using store::test::Spec;

// 950 stations: 16 in 北海道 (one of them taken), the rest in 東京都; 123 taken in "app".
class StatusTexts : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Spec> specs;
        for (int i = 1; i <= 950; ++i) specs.push_back({i, "駅" + std::to_string(i), i <= 16 ? "北海道" : "東京都"});
        f.master(specs);
        s = f.open();
        std::vector<store::StationId> taken = {1};
        for (int i = 100; taken.size() < 123; ++i) taken.push_back(i);
        ASSERT_EQ(s->set_visited(taken, true), 123);
    }

    Folder f;
    std::unique_ptr<store::Store> s;
};

TEST_F(StatusTexts, StatusLineGivesTheNationalAndThePrefectureFigures) {
    const std::string whole = "[アプリ版]  全国 123 / 950 駅 (12.95%)   のこり 827 駅";
    EXPECT_EQ(status_line(*s, ALL), whole);
    // 1 of 16 is exactly 6.25, which rounds to the even digit.
    EXPECT_EQ(status_line(*s, "北海道"), whole + "      北海道 1 / 16 駅 (6.2%)   のこり 15 駅");
    EXPECT_EQ(status_line(*s, "東京都"), whole + "      東京都 122 / 934 駅 (13.1%)   のこり 812 駅");
    EXPECT_EQ(status_line(*s, "青森県"), whole + "      青森県 0 / 0 駅 (0.0%)   のこり 0 駅");
}

TEST_F(StatusTexts, PictureCaptionAndNameCarryTheEditionCountAndDate) {
    using namespace std::chrono;
    const year_month_day day = 2026y / 3 / 7;
    EXPECT_EQ(picture_caption(*s, day), "アプリ版  全国 123 / 950 駅 (12.95%)  2026年3月7日");
    EXPECT_EQ(picture_name(s->edition, day), "pitamaru_app_2026-03-07.png");
    s->set_edition("sorapo");
    EXPECT_EQ(picture_caption(*s, day), "ソラポ版  全国 0 / 950 駅 (0.00%)  2026年3月7日");
    EXPECT_EQ(picture_name(s->edition, day), "pitamaru_sorapo_2026-03-07.png");
}

TEST_F(StatusTexts, EditionLabelsFollowTheCurrentEdition) {
    EXPECT_EQ(window_title(*s), "ぴたまる - アプリ版");
    s->set_edition("sorapo");
    EXPECT_EQ(status_line(*s, ALL), "[ソラポ版]  全国 0 / 950 駅 (0.00%)   のこり 950 駅");
    EXPECT_EQ(window_title(*s), "ぴたまる - ソラポ版");

    s->edition = "other";  // a key the program does not know
    EXPECT_EQ(status_line(*s, ALL).substr(0, 5), "[?]  ");
    EXPECT_EQ(window_title(*s), "ぴたまる - ");
}

// The demo's address, and a folder of it picked at the first start (percent-encoded), are the
// sample's; any other address, a folder of that name on a server included, is not.
TEST_F(StatusTexts, TheTitleTellsTheSampleDatasetApart) {
    const struct {
        std::string_view url;
        bool sample;
    } cases[] = {
        {"file:///home/player/pitamaru/samples/dataset/", true},
        {"FILE:///C:/Users/%E3%81%82/pitamaru/samples/dataset/", true},
        {"file:///C:\\pitamaru\\samples\\dataset\\", true},
        {"file:///home/player/kotorail/", false},
        {"file:///home/player/samples/dataset/out/", false},
        {"https://example.org/samples/dataset/", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_sample_dataset(c.url), c.sample) << c.url;
    EXPECT_EQ(window_title(*s, true), "ぴたまる - アプリ版 - サンプルのデータ");
    EXPECT_EQ(window_title(*s, false), "ぴたまる - アプリ版");
}

TEST(StatusLine, RecordsOfVanishedStationsCountAsTaken) {
    // Visit rows may outlive their stations (a re-import that dropped them); the remainder then
    // goes below zero instead of wrapping round.
    Folder f;
    f.master({{1, "A"}, {2, "B"}});
    auto s = f.open();
    auto insert = s->conn->prepare(store::INSERT_VISIT);
    for (store::StationId id : {1, 7, 8, 9}) insert.run(id, "app");
    s->load_visits();
    EXPECT_EQ(status_line(*s, ALL), "[アプリ版]  全国 4 / 2 駅 (200.00%)   のこり -2 駅");
}

TEST_F(StatusTexts, EditionInfoCountsEveryEditionWithThousandsSeparators) {
    EXPECT_EQ(edition_info(*s), "アプリ版 123  ソラポ版 0");
    std::vector<store::StationId> all;
    for (const auto& st : s->stations) all.push_back(st.id);
    s->set_edition("sorapo");
    s->set_visited(all, true);
    EXPECT_EQ(edition_info(*s), "アプリ版 123  ソラポ版 950");

    std::vector<Spec> specs;
    for (int i = 1; i <= 1234; ++i) specs.push_back({i, "駅" + std::to_string(i)});
    Folder big;
    big.master(specs);
    auto b = big.open();
    std::vector<store::StationId> ids;
    for (const auto& st : b->stations) ids.push_back(st.id);
    b->set_visited(ids, true);
    EXPECT_EQ(edition_info(*b), "アプリ版 1,234  ソラポ版 0");
}

TEST(StatusLine, EmptyStoreShowsZeroPercent) {
    Folder f;
    f.master({});
    auto s = f.open();
    EXPECT_EQ(status_line(*s, ALL), "[アプリ版]  全国 0 / 0 駅 (0.00%)   のこり 0 駅");
}

TEST(StationInfo, NamesReadingAttributePrefectureLinesAndMark) {
    const auto station = [](std::string kana, std::string attr, int closed, std::vector<std::string> lines) {
        store::Station st;
        st.name = "X";
        st.kana = std::move(kana);
        st.pref = "北海道";
        st.attr = std::move(attr);
        st.closed = closed;
        st.lines = std::move(lines);
        return st;
    };
    const struct {
        store::Station st;
        bool taken;
        const char* info;
    } cases[] = {
        {station("", "", 1, {}), false, "X [-] 北海道 路線不明 - 廃駅 / 未取得"},
        {station("えっくす", "eco", 0, {"A線", "B線", "C線"}), true, "X(えっくす) [eco] 北海道 A線/B線/C線 - 取得済み"},
        {station("", "cool", 1, {"A線"}), true, "X [cool] 北海道 A線 - 廃駅 / 取得済み"},
        {station("", "heat", 0, {}), false, "X [heat] 北海道 路線不明 - 未取得"},
        {station("", "unknown", 0, {}), false, "X [-] 北海道 路線不明 - 未取得"},
        {station("", "other", 0, {}), false, "X [-] 北海道 路線不明 - 未取得"},
    };
    for (const auto& c : cases) EXPECT_EQ(station_info(c.st, c.taken), c.info);
}

TEST(BulkTexts, QuestionAndResultNameTheTargetState) {
    EXPECT_EQ(bulk_question(31, true), "31 駅をまとめて取得済みにするぬん。いいぬん？");
    EXPECT_EQ(bulk_question(9372, false), "9,372 駅をまとめて未取得にするぬん。いいぬん？");
    EXPECT_EQ(bulk_done(1234, true), "1,234 駅を取得済みにしたぬん");
    EXPECT_EQ(bulk_done(5, true), "5 駅を取得済みにしたぬん");
    EXPECT_EQ(bulk_done(0, false), "0 駅を未取得にしたぬん");
    EXPECT_EQ(areas_loaded(9372), "領域を読み込んだぬん（9372 駅ぶん）");
}

}  // namespace
TEST(StationNames, ThoseThatAppearTwiceCarryTheirPrefecture) {
    store::Station fuchu_tokyo, fuchu_hiroshima, kanda;
    fuchu_tokyo.name = fuchu_hiroshima.name = "府中";
    fuchu_tokyo.pref = "東京都";
    fuchu_hiroshima.pref = "広島県";
    kanda.name = "神田";
    kanda.pref = "東京都";
    EXPECT_EQ(names_told_apart({&fuchu_tokyo, &kanda, &fuchu_hiroshima}),
              (std::vector<std::string>{"府中（東京都）", "神田", "府中（広島県）"}));
    EXPECT_EQ(names_told_apart({&fuchu_tokyo, &kanda}), (std::vector<std::string>{"府中", "神田"}));
}

namespace {

using store::test::InTrouble;
using store::test::Trouble;

// Every line of a text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// A mark refused by SQLite for real is told in Japanese, after what did not happen: the cause, the
// next step, the folder or file, and SQLite's words with the statement only on the last line. The
// mark did not happen, in the taken set or in the file.
TEST(StoreErrorText, RealFailuresOfAMarkTellTheCauseAndTheNextStep) {
    const struct {
        Trouble trouble;
        const char* cause;
        const char* todo;  // part of the next step
        bool folder;       // the place named is the data folder, else the file
        const char* words; // SQLite's
    } cases[] = {
        {Trouble::read_only, "データフォルダに書き込めないぬん（読み取り専用かもしれないぬん）。", "読み取り専用を外すか権限を確かめて",
         true, "attempt to write a readonly database"},
        {Trouble::full, "ディスクがいっぱいで、記録を書き込めなかったぬん。", "ディスクの空きを作ってから、もう一度やってほしいぬん。",
         true, "database or disk is full"},
        {Trouble::locked, "記録のファイル（pitalog.db）を、ほかのプログラムが使っているぬん。",
         "ウイルス対策ソフト、ファイルを開いているほかのプログラムを閉じてから、もう一度やってほしいぬん。", false,
         "database is locked"},
        {Trouble::damaged, "記録のファイル（pitalog.db）が壊れているみたいぬん。",
         "起動のときにファイルを調べて、バックアップに戻すか、読めるだけの記録を取り出すかを聞くぬん", false,
         "database disk image is malformed"},
        {Trouble::moved, "記録のファイル（pitalog.db）が、開いている間に動かされたか消されたぬん。",
         "ファイルを元の場所に戻してから起動し直してほしいぬん", false, "attempt to write a readonly database"},
    };
    for (const auto& c : cases) {
        const std::string name = store::test::trouble_name(c.trouble);
        Folder f;
        std::vector<Spec> specs;
        for (store::StationId i = 1; i <= InTrouble::FULL_AFTER; ++i) specs.push_back({i, "駅" + std::to_string(i)});
        f.master(specs);
        auto s = f.open();
        std::string text;
        std::unordered_set<store::StationId> before;
        store::StationId next = 0;
        {
            InTrouble trouble(*s, c.trouble);
            next = trouble.next;
            before = s->visited;
            try {
                s->set_visited({next}, true);
                ADD_FAILURE() << name << ": the mark went through";
                continue;
            } catch (const store::StoreError& e) {
                text = store_error_text(e, change_failed("駅を取得済みに"));
            }
            EXPECT_EQ(s->visited, before) << name;
            if (c.trouble == Trouble::moved) {
                store::Db moved(trouble.moved_to(), store::Db::READ_ONLY);
                EXPECT_EQ(moved.query_int(("SELECT COUNT(*) FROM visit WHERE station_id=" + std::to_string(next)).c_str()), 0)
                    << name;
            }
        }
        if (c.trouble != Trouble::damaged && c.trouble != Trouble::moved) {
            EXPECT_TRUE(store::test::rows(*s, "SELECT station_id FROM visit WHERE station_id=" + std::to_string(next)).empty())
                << name;
        }

        const auto lines = lines_of(text);
        ASSERT_EQ(lines.size(), 5u) << text;
        EXPECT_EQ(lines[0], "「駅を取得済みに」はできなかったぬん。記録は前のままぬん。") << name;
        EXPECT_EQ(lines[1], c.cause) << name;
        EXPECT_NE(lines[2].find(c.todo), std::string::npos) << name << ": " << lines[2];
        EXPECT_EQ(lines[3], c.folder ? "フォルダの場所: " + core::path_to_utf8(f.paths.DATA)
                                     : "ファイルの場所: " + core::path_to_utf8(f.paths.DB_PATH))
            << name;
        EXPECT_TRUE(lines[4].starts_with(std::string("詳しく: ") + c.words + " (")) << name << ": " << lines[4];
        EXPECT_TRUE(lines[4].ends_with(")")) << name << ": " << lines[4];  // the statement
    }
}

// A data folder made read-only while the program runs: SQLite cannot make its rollback journal.
// Root writes anyway, so this runs only for an ordinary user (the table above covers root).
TEST(StoreErrorText, ADataFolderMadeReadOnlyIsToldAsSuch) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder; run as an ordinary user to see this";
    Folder f;
    f.master({{1, "東京"}});
    auto s = f.open();
    namespace fs = std::filesystem;
    fs::permissions(f.paths.DATA, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string text;
    try {
        s->set_visited({1}, true);
    } catch (const store::StoreError& e) {
        text = store_error_text(e);
    }
    fs::permissions(f.paths.DATA, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(s->visited.empty());
    EXPECT_TRUE(text.starts_with("データフォルダに書き込めないぬん（読み取り専用かもしれないぬん）。\n")) << text;
    EXPECT_NE(text.find("\nフォルダの場所: " + core::path_to_utf8(f.paths.DATA) + "\n"), std::string::npos) << text;
}

// The same for failures that cannot be made on demand, a file that does not open, and errors that
// are not SQLite's, which follow the lead with their own words.
TEST(StoreErrorText, OtherFailuresKeepSqlitesWordsForTheDetailLine) {
    Folder f;
    std::string missing;
    try {
        store::Db db(f.dir / "nowhere/pitalog.db", store::Db::READ_ONLY);
    } catch (const store::StoreError& e) {
        missing = store_error_text(e);
    }
    const std::string file = core::path_to_utf8(f.paths.DB_PATH);
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {missing, "記録のファイル（pitalog.db）を開けなかったぬん（フォルダに書き込めないか、フォルダが無くなったのかもしれないぬん）。\n"
                  "フォルダがあって書き込めるか（USBメモリやネットワークのドライブなら、つながっているか）を確かめてから、"
                  "もう一度やってほしいぬん。\n"
                  "フォルダの場所: " + core::path_to_utf8(f.dir / "nowhere") + "\n"
                  "詳しく: unable to open database file"},
        {store_error_text(store::StoreError("x", SQLITE_IOERR_WRITE, "disk I/O error (COMMIT)", file)),
         "記録のファイル（pitalog.db）を読み書きできなかったぬん。\n"
         "ウイルス対策ソフトや同期ツールがファイルをつかんでいるか、USBメモリやネットワークのドライブが外れたのかもしれないぬん。"
         "確かめてから、もう一度やってほしいぬん。\n"
         "ファイルの場所: " + file + "\n詳しく: disk I/O error (COMMIT)"},
        {store_error_text(store::StoreError("x", SQLITE_NOMEM, "out of memory", "")),
         "メモリが足りなくて、記録データベースを使えなかったぬん。\nほかのプログラムを閉じてから、もう一度やってほしいぬん。\n"
         "詳しく: out of memory"},
        {store_error_text(store::StoreError("x", SQLITE_ERROR, "no such table: visit (SELECT 1 FROM visit)", file), "前置き"),
         "前置き\n記録データベースでエラーが起きたぬん。\nもう一度やってみて、何度も出るならぴたまるを起動し直してほしいぬん。\n"
         "ファイルの場所: " + file + "\n詳しく: no such table: visit (SELECT 1 FROM visit)"},
        {store_error_text(store::StoreError("除外リストを保存できなかったぬん: 満杯"), "前置き"),
         "前置き\n除外リストを保存できなかったぬん: 満杯"},
        {store_error_text(std::runtime_error("ほかのエラーぬん")), "ほかのエラーぬん"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace

}  // namespace pitamaru::ui
