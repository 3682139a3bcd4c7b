// The station data maintenance dialogs as a user drives them: re-import, the list's context menu,
// sending stations to the exclusion list and back, the extra stations window, the migration report.
#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include <QFontMetrics>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "app_window.hpp"
#include "core/atomic_file.hpp"
#include "ui/app.hpp"
#include "ui/excluded_window.hpp"
#include "ui/extra_stations_window.hpp"
#include "ui/status_texts.hpp"
#include "ui/update_check.hpp"

namespace pitamaru::ui {
namespace {

using test::Spec;
using test::Window;

// Starts with two line breaks because the test puts the count and the station names in front of
// it. The question asked from the extra stations window is worded differently and does not use
// this tail.
const std::string EXCLUDE_TAIL =
    "\n\n地図と一覧からは消えるけど、excluded_stations.json に退避されるぬん。\n"
    "「ファイル → 除外した駅を見る/戻す...」でいつでも戻せるぬん。";

// Numbers below ten get a leading zero so that, up to 99 stations, order by name is also order by
// id: 駅02 comes before 駅10. The tests select rows from the top and expect the names in that order.
std::vector<Spec> numbered(int n) {
    std::vector<Spec> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, (i < 10 ? "駅0" : "駅") + std::to_string(i)});
    return out;
}

using test::cells;
using test::click;
using test::select_rows;

// Looks by object name among everything the app owns and gives null when there is none, so the
// tests use it both to reach an open window and to show that none was opened or that it is gone.
QWidget* window_named(const App& app, const char* name) { return app.findChild<QWidget*>(name); }

QMenu* station_menu(const Window& w) { return test::part<QMenu>(*w.app, "station_menu"); }

// The list's context menu entry, as a click on it does.
void exclude_selected(Window& w) {
    // Triggers the entry without opening the menu, so the selection is just what the test made it.
    // A question comes up while this runs, so the answer has to be put into dialogs.yes_no
    // beforehand.
    test::entry(station_menu(w), "選んだ駅を除外リストに送る...")->trigger();
    w.settle();
}

// Row numbers come out in ascending order however the rows were selected, so the result compares
// directly with a written list.
std::vector<int> selected_rows(const QTreeWidget* tree) {
    std::vector<int> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isSelected()) out.push_back(i);
    return out;
}

TEST(Exclude, AsksWithTwelveNamesAtMostThenMovesTheStations) {
    // Thirteen and twelve stand on either side of the limit: 13 selected gives the first twelve
    // names and "...", 12 gives the same names without the dots. The third case declines, so its
    // 13 rows stay and its null hint means the default one.
    const struct {
        int selected;
        bool yes;
        const char* names;
        int rows_left;
        const char* hint;
    } cases[] = {
        {13, true, "駅01、駅02、駅03、駅04、駅05、駅06、駅07、駅08、駅09、駅10、駅11、駅12...", 0,
         "13 駅を除外リストに送ったぬん"},
        {12, true, "駅01、駅02、駅03、駅04、駅05、駅06、駅07、駅08、駅09、駅10、駅11、駅12", 1,
         "12 駅を除外リストに送ったぬん"},
        {2, false, "駅01、駅02", 13, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // A new window for each case, since the stations excluded in one case would be missing in
        // the next.
        Window w(numbered(13));
        for (int i = 0; i < c.selected; ++i) w.list()->topLevelItem(i)->setSelected(true);
        w.dialogs.yes_no = {c.yes};
        exclude_selected(w);
        // Null when no such question was asked. The assertion after it leaves the test before the
        // pointer is used.
        const auto* ask = w.dialogs.last("ask");
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->title, "確認");
        EXPECT_EQ(ask->text, std::to_string(c.selected) + " 駅を除外リストに送るぬん。\n\n" + c.names + EXCLUDE_TAIL);
        EXPECT_EQ(w.dialogs.defaults.back(), Dialogs::Default::no);  // Return does not exclude
        EXPECT_EQ(static_cast<int>(w.rows().size()), c.rows_left);
        // The rows only show that the stations left the list. This shows that they arrived in the
        // exclusion list, or that none did after a no.
        EXPECT_EQ(static_cast<int>(w.store->excluded.entries.size()), c.yes ? c.selected : 0);
        EXPECT_EQ(w.hint(), c.hint ? c.hint : std::string(HINT_DEFAULT));
        if (c.yes) {
            // Excluded stations leave the total as well: 12 of 13 excluded gives "全国 0 / 1 駅".
            EXPECT_NE(w.status().find("全国 0 / " + std::to_string(c.rows_left) + " 駅"), std::string::npos);
        }
    }

    // nothing selected: no question
    Window w(numbered(2));
    // With an empty selection the entry does nothing at all; not even an information box may
    // appear.
    exclude_selected(w);
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST(TreeMenu, RightClickSelectsTheRowUnderThePointerOnlyWhenNeeded) {
    // The rows are given by index. The last two cases differ only in whether something is
    // selected: below the rows the menu needs a selection to act on, and without one it must stay
    // closed.
    const struct {
        const char* what;
        std::vector<int> before;
        int at;  // row under the pointer, -1 below the last row
        std::vector<int> after;
        bool menu;
    } cases[] = {
        {"unselected row replaces the selection", {0, 1}, 2, {2}, true},
        {"selected row keeps the selection", {0, 1}, 1, {0, 1}, true},
        {"below the rows with a selection", {1}, -1, {1}, true},
        {"below the rows without a selection", {}, -1, {}, false},
    };
    Window w({{1, "甲"}, {2, "乙"}, {3, "丙"}});
    QTreeWidget* tree = w.list();
    QWidget* viewport = tree->viewport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One window serves all the cases, so each starts by dropping the selection the case
        // before left.
        tree->clearSelection();
        for (int r : c.before) tree->topLevelItem(r)->setSelected(true);
        // A row is hit in its middle. The other point lies 4 pixels above the bottom edge, which
        // is below the last row as long as three rows do not fill the list.
        const QPoint at = c.at >= 0 ? tree->visualItemRect(tree->topLevelItem(c.at)).center()
                                    : QPoint(20, viewport->height() - 4);
        // the list's own handling of the button runs too: the click is not consumed
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        // QTest delivers the press and release straight to the widget, without the menu request
        // that the platform would add to a real right click, so that event is sent by hand with
        // both its local and its screen position.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
        EXPECT_EQ(selected_rows(tree), c.after);
        EXPECT_EQ(station_menu(w)->isVisible(), c.menu);
        // Closed again so that a menu left open by this case cannot pass for one opened by the
        // next.
        station_menu(w)->hide();
        w.settle();
    }
}

TEST(Excluded, EmptyListTellsHowToExclude) {
    Window w({{1, "東京"}});
    w.choose({"ファイル"}, "除外した駅を見る/戻す...");
    ASSERT_TRUE(w.dialogs.last("info"));
    EXPECT_EQ(w.dialogs.last("info")->title, "除外した駅");
    EXPECT_TRUE(w.dialogs.last("info")->text.starts_with("まだ除外した駅は無いぬん。\n\n"));
    // An empty exclusion list is answered with the box alone; no empty window opens behind it.
    EXPECT_FALSE(window_named(*w.app, "excluded_window"));
}

TEST(Excluded, ListsByPrefectureTextAndRestoresWhileStayingOpen) {
    // The first station's second route has no line name. Its cell further down reads 山手線/中央線, so a
    // nameless line is left out and leaves no double slash.
    Window w({{1, "東京", "東京都", "", 0, "", {{"JR東日本", "山手線"}, {"JR東日本", ""}, {"JR東日本", "中央線"}}},
              {2, "梅田", "大阪府"},
              {3, "神田"}});
    // Marked before the exclusion, so that the mark travels with the entry and can be seen first
    // in the window and later on the restored station.
    w.store->set_visited({1}, true);
    ASSERT_EQ(w.store->exclude_stations({1, 2}), 2);
    // an entry of an older file: taken as true, no prefecture, no time
    w.store->excluded.entries.push_back({{"id", 99}, {"name", "古い駅"}, {"routes", core::Json::array()}, {"visited", true}});
    // The store was changed directly and not through the app, so the app is started anew before
    // its menu is used.
    w.restart();

    w.choose({"ファイル"}, "除外した駅を見る/戻す...");
    QWidget* win = window_named(*w.app, "excluded_window");
    ASSERT_TRUE(win);
    EXPECT_EQ(win->windowTitle(), "除外した駅");
    EXPECT_EQ(win->size(), QSize(620, 560));
    const auto rows = cells(*win);
    // Stops here on a wrong count, because the lines below index the rows.
    ASSERT_EQ(rows.size(), 3u);
    // empty prefecture first, then 大阪府 before 東京都 by code point
    EXPECT_EQ(rows[0], (std::vector<std::string>{"古い駅", "", "-", "●", ""}));
    // The last cell is the time of the exclusion, which depends on the clock, so it is cut off
    // before comparing. Only its length is checked below: 10 for the date, 1 for the space and 8
    // for the time make 19.
    EXPECT_EQ((std::vector<std::string>(rows[1].begin(), rows[1].end() - 1)),
              (std::vector<std::string>{"梅田", "大阪府", "-", ""}));
    EXPECT_EQ((std::vector<std::string>(rows[2].begin(), rows[2].end() - 1)),
              (std::vector<std::string>{"東京", "東京都", "山手線/中央線", "●"}));
    EXPECT_EQ(rows[2][4].size(), 19u);  // "YYYY-MM-DD HH:MM:SS"

    click(*win, "選んだ駅を戻す");  // nothing selected
    // Without a selection the button neither restores anything nor writes a hint.
    EXPECT_EQ(cells(*win).size(), 3u);
    EXPECT_EQ(w.hint(), std::string(HINT_DEFAULT));

    // Rows 1 and 2 are 梅田 and 東京. The old entry in row 0 is not chosen and has to be the one that
    // remains.
    select_rows(*win, {1, 2});
    click(*win, "選んだ駅を戻す");
    EXPECT_EQ(w.hint(), "2 駅を戻したぬん");
    EXPECT_EQ(cells(*win), (std::vector<std::vector<std::string>>{{"古い駅", "", "-", "●", ""}}));
    // The main list takes the stations back while the window is still open, and puts them in their
    // sorted places, not at the end.
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"東京", "神田", "梅田"}));
    EXPECT_TRUE(w.store->visited.contains(1));

    // a change made elsewhere does not reach the open window
    w.select_row(1);
    w.dialogs.yes_no = {true};
    exclude_selected(w);
    // A second station has just gone to the exclusion list through the main list's menu, yet the
    // window still shows the single row from its last filling.
    EXPECT_EQ(cells(*win).size(), 1u);

    click(*win, "閉じる");
    w.settle();
    // A window that is closed with deleteLater can still be found until its DeferredDelete event
    // is handled. Those events are sent here so that the lookup after it sees the window gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window_named(*w.app, "excluded_window"));
}

TEST(Extra, EmptyWhenNoStationWasKept) {
    Window w({{1, "東京"}});
    w.choose({"ファイル"}, "駅データに無い駅を整理...");
    ASSERT_TRUE(w.dialogs.last("info"));
    EXPECT_EQ(w.dialogs.last("info")->title, "駅データに無い駅");
    EXPECT_EQ(w.dialogs.last("info")->text, "残っている駅は無いぬん。");
    EXPECT_FALSE(window_named(*w.app, "extra_window"));
}

TEST(Extra, ListsKeptStationsAndSendsTheChosenOnesAway) {
    Window w({{1, "ゴーカート", "東京都"}, {2, "観覧車", "大阪府"}, {3, "コーヒーカップ", "東京都"}, {4, "東京"}});
    // The flag is set by SQL, behind the store's back, so load() has to follow before the store's
    // own lists know of it. Station 4 keeps its flag unset and must not appear in the window.
    w.store->conn->exec("UPDATE station SET extra=1 WHERE id IN (1,2,3)");
    w.store->load();
    w.store->set_visited({3}, true);
    w.restart();

    w.choose({"ファイル"}, "駅データに無い駅を整理...");
    QWidget* win = window_named(*w.app, "extra_window");
    ASSERT_TRUE(win);
    EXPECT_EQ(win->windowTitle(), "駅データに無い駅");
    EXPECT_EQ(win->size(), QSize(560, 520));
    // Ordered by prefecture, then by name, not by id: 大阪府 comes before 東京都, and コ before ゴ by code
    // point, so id 1 ends up last.
    EXPECT_EQ(cells(*win), (std::vector<std::vector<std::string>>{
                              {"観覧車", "大阪府", ""}, {"コーヒーカップ", "東京都", "●"}, {"ゴーカート", "東京都", ""}}));

    click(*win, "選んだ駅を除外リストに送る");  // nothing selected: no question
    EXPECT_FALSE(w.dialogs.last("ask"));

    // Rows 0 and 2 are 観覧車 and ゴーカート, with the visited station between them left out.
    select_rows(*win, {0, 2});
    w.dialogs.yes_no = {false};
    click(*win, "選んだ駅を除外リストに送る");
    ASSERT_TRUE(w.dialogs.last("ask"));
    EXPECT_EQ(w.dialogs.last("ask")->title, "確認");
    EXPECT_EQ(w.dialogs.last("ask")->text,
              "2 駅を除外リストに送るぬん。\nexcluded_stations.json に退避されるので、あとで戻せるぬん。");
    EXPECT_EQ(w.dialogs.defaults.back(), Dialogs::Default::no);
    // A no leaves the window and the exclusion list as they were.
    EXPECT_EQ(cells(*win).size(), 3u);
    EXPECT_TRUE(w.store->excluded.entries.empty());

    // The rows are not selected again: declining must leave the selection in place, or this click
    // would ask nothing.
    w.dialogs.yes_no = {true};
    click(*win, "選んだ駅を除外リストに送る");
    EXPECT_EQ(cells(*win), (std::vector<std::vector<std::string>>{{"コーヒーカップ", "東京都", "●"}}));
    EXPECT_EQ(w.store->excluded.entries.size(), 2u);
    // コーヒーカップ stays in the main list, because a kept station is an ordinary row there until it is
    // excluded.
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"コーヒーカップ", "東京"}));
    // The main window's hint is left alone on this path, unlike an exclusion from the list's
    // context menu.
    EXPECT_EQ(w.hint(), std::string(HINT_DEFAULT));
}

TEST(MigrationReport, FiveLinesWithoutKeptStationsAndTwentyNamesAtMost) {
    const std::string head = "駅データを国土数値情報(国土交通省)のものに入れ替えたぬん。\n\n";
    const std::string tail = "\n\n念のため pitalog.db.bak にバックアップを取ってあるぬん。";
    std::vector<std::string> kept;
    std::string twenty;
    // Builds 21 names, one more than the report lists, and beside them the first twenty joined
    // with 、 as the text should show them.
    for (int i = 1; i <= 21; ++i) {
        kept.push_back("駅" + std::to_string(i) + "(東京都)");
        if (i <= 20) twenty += (i > 1 ? "、" : "") + kept.back();
    }
    // Without kept stations the whole paragraph about them is missing. With 21 the count still
    // says 21, but twenty names and "..." follow; with exactly 20 there are no dots. The last
    // case's inner braces hold two iterators, which copy the first twenty names.
    const struct {
        std::vector<std::string> kept;
        std::string text;
    } cases[] = {
        {{}, head + "取得済みの記録: 5 件 -> 6 件に引き継いだぬん。" + tail},
        {kept, head + "取得済みの記録: 5 件 -> 6 件に引き継いだぬん。\n\n新しい駅データに無かった 21 駅は、記録を消さないよう\n"
                      "そのまま残してあるぬん(BRTに変わった区間・廃駅など):\n  " +
                   twenty + "..." + tail},
        {{kept.begin(), kept.begin() + 20},
         head + "取得済みの記録: 5 件 -> 6 件に引き継いだぬん。\n\n新しい駅データに無かった 20 駅は、記録を消さないよう\n"
                "そのまま残してあるぬん(BRTに変わった区間・廃駅など):\n  " +
             twenty + tail},
    };
    for (const auto& c : cases)
        EXPECT_EQ(migration_text(store::MigrationReport{5, 6, c.kept}, "pitalog.db.bak"), c.text);
}

TEST(MigrationReport, ShownAfterStartWhenTheSourceChanged) {
    store::test::Folder folder;
    folder.master({{1, "東京"}, {2, "遊園地"}});
    {
        // A first run with both stations visited. The block ends the store's life as well as
        // closing it, so the second opening starts from what is on disk.
        auto s = folder.open();
        s->set_visited({1, 2}, true);
        s->close();
    }
    // The new master names another source and lacks 遊園地. Opening the store over it is what
    // produces the report.
    folder.master({{1, "東京"}}, "another source");
    auto s = folder.open();
    ASSERT_TRUE(s->migration_report);
    test::ScriptedDialogs dialogs;
    // A fixed screen size keeps the app's layout independent of the machine the test runs on.
    screen_size() = [] { return std::pair{1920, 1080}; };
    App app(*s, dialogs, nullptr);
    app.show();
    // show() itself must not bring up the report. It comes once the event loop runs, which the
    // wait below does for up to ten seconds.
    EXPECT_FALSE(dialogs.last("info"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.last("info") != nullptr; }, 10000));
    EXPECT_EQ(dialogs.last("info")->title, "駅データの更新");
    // Two records before and two after: the mark on 遊園地 survives although the new master no longer
    // has the station.
    EXPECT_NE(dialogs.last("info")->text.find("取得済みの記録: 2 件 -> 2 件に引き継いだぬん。"), std::string::npos);
    // The line breaks on both sides show that the one kept station stands alone, with no second
    // name and no dots.
    EXPECT_NE(dialogs.last("info")->text.find("\n  遊園地(東京都)\n"), std::string::npos);
}

TEST(Reimport, ReadsTheMasterAgainAndOffersOperatorsOfAllPrefectures) {
    Window w({{1, "東京", "東京都", "", 0, "", {{"JR東日本", "山手線"}}, {"JR東日本"}},
              {2, "梅田", "大阪府", "", 0, "", {{"大阪メトロ", "御堂筋線"}}, {"大阪メトロ"}}});
    w.pick("pref", "大阪府");
    w.pick("operator", "大阪メトロ");
    // "(すべて)" and 大阪メトロ: the chosen prefecture has narrowed the operators, so JR東日本 is not
    // offered.
    ASSERT_EQ(w.choices("operator")->count(), 2);

    // Adds 難波 with an operator not seen before. Writing the file changes nothing in the app until
    // the menu entry reads it.
    store::test::write_master(w.folder.paths.STATIONS_JSON,
                              {{1, "東京", "東京都", "", 0, "", {{"JR東日本", "山手線"}}, {"JR東日本"}},
                               {2, "梅田", "大阪府", "", 0, "", {{"大阪メトロ", "御堂筋線"}}, {"大阪メトロ"}},
                               {3, "難波", "大阪府", "", 0, "", {{"南海電鉄", "南海本線"}}, {"南海電鉄"}}});
    w.choose({"ファイル"}, "駅データを再読み込み(stations.json)");  // declined
    EXPECT_EQ(w.dialogs.last("ask")->title, "確認");
    EXPECT_EQ(w.dialogs.last("ask")->text,
              "stations.json から駅データを入れ直すぬん。\n取得済みの記録はそのまま残るぬん。いいぬん？");
    // Still the old two: a declined question must leave the new file unread.
    EXPECT_EQ(w.store->stations.size(), 2u);

    w.dialogs.yes_no = {true};
    w.choose({"ファイル"}, "駅データを再読み込み(stations.json)");
    EXPECT_EQ(w.store->stations.size(), 3u);
    std::vector<std::string> ops;
    for (int i = 0; i < w.choices("operator")->count(); ++i)
        ops.push_back(w.choices("operator")->itemText(i).toStdString());
    // Although 大阪府 is still chosen, the box is refilled with the operators of the whole store:
    // three of them and "(すべて)" make the 4 checked below.
    std::vector<std::string> expected{"(すべて)"};
    for (const auto& o : w.store->all_operators()) expected.push_back(o);
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(ops.size(), 4u);
    // Both filters have to outlive the refill, or the user's view would change under them.
    EXPECT_EQ(w.choices("operator")->currentText().toStdString(), "大阪メトロ");
    EXPECT_EQ(w.choices("pref")->currentText().toStdString(), "大阪府");
    // 難波 is in the store now, but its operator is 南海電鉄, so the kept filter hides it.
    EXPECT_EQ(w.rows(), std::vector<std::string>{"梅田"});
    // The national count ignores the filters: 3 stations, though one row is shown.
    EXPECT_TRUE(w.status().starts_with("[アプリ版]  全国 0 / 3 駅"));
    EXPECT_FALSE(w.dialogs.last("error"));
}

TEST(Reimport, MissingOrBrokenMasterShowsTheErrorAndChangesNothing) {
    // Three stages of failure: no file to open, text that breaks off in the middle, and valid JSON
    // that is a plain array instead of an object holding the stations.
    const struct {
        const char* what;
        const char* bytes;  // nullptr: the file is deleted
    } cases[] = {{"missing", nullptr}, {"not JSON", "{\"stations\": [ {\"id\": 1,"}, {"no list", "[1, 2]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w({{1, "東京"}, {2, "神田"}});
        w.store->set_visited({1}, true);
        if (c.bytes)
            core::write_file_atomic(w.folder.paths.STATIONS_JSON, c.bytes);
        else
            std::filesystem::remove(w.folder.paths.STATIONS_JSON);
        // Consent is given, so the failure happens in the import itself and not at the question.
        w.dialogs.yes_no = {true};
        w.choose({"ファイル"}, "駅データを再読み込み(stations.json)");
        const auto* error = w.dialogs.last("error");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->title, "ぴたまる");
        EXPECT_FALSE(error->text.empty());
        // The old data is checked in each place it lives: the store's memory, the rows on screen,
        // the database table and the visited marks. An import that cleared the table before
        // reading the file would fail here.
        EXPECT_EQ(w.store->stations.size(), 2u);
        EXPECT_EQ(w.rows(), (std::vector<std::string>{"東京", "神田"}));
        EXPECT_EQ(store::test::rows(*w.store, "SELECT count(*) FROM station"), std::vector<std::string>{"2"});
        EXPECT_TRUE(w.store->visited.contains(1));
    }
}

// A list window's columns are as wide as their headings and their longest texts (a long station
// name, the exclusion time), never narrower than the window asked for.
TEST(StationDataWindows, ColumnsShowTheirTextsWhole) {
    store::test::Folder folder;
    folder.master({{1, "南阿蘇水の生まれる里白水高原", "熊本県", "みなみあそみずのうまれるさとはくすいこうげん",
                    0, "", {{"南阿蘇鉄道", "高森線"}}},
                   {2, "東京"}});
    auto s = folder.open();
    ASSERT_EQ(s->exclude_stations({1, 2}), 2);
    test::ScriptedDialogs dialogs;
    ExcludedWindow window(*s, dialogs, nullptr);
    // Lets the pending layout work finish, so that the widths measured below are the final ones.
    test::settle();
    const auto* list = window.findChild<QTreeWidget*>();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Measured with the list's own font. The bare text width is a lower bound, since a cell also
    // has margins.
    const QFontMetrics fm(list->font());
    for (int c = 0; c < list->columnCount(); ++c) {
        EXPECT_GE(list->columnWidth(c), fm.horizontalAdvance(list->headerItem()->text(c))) << c;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_GE(list->columnWidth(c), fm.horizontalAdvance(list->topLevelItem(i)->text(c))) << c << ", " << i;
    }
    EXPECT_GE(list->columnWidth(4), 130);  // never narrower than asked
}

// The two station data windows on their own, as their opener sees them: rows and signals.
TEST(StationDataWindows, SayWhatChangedThroughTheirSignals) {
    store::test::Folder folder;
    folder.master({{1, "遊園地", "東京都"}, {2, "東京"}, {3, "観覧車", "大阪府"}});
    auto s = folder.open();
    // Stations 1 and 3 become kept stations; load() then brings the flag into the store's lists.
    s->conn->exec("UPDATE station SET extra=1 WHERE id IN (1,3)");
    s->load();
    test::ScriptedDialogs dialogs;

    ExtraStationsWindow extra(*s, dialogs, nullptr);
    // The spy has to exist before the click, as it records only signals sent after it was
    // connected.
    QSignalSpy excluded(&extra, &ExtraStationsWindow::excluded);
    // Row 1 is 遊園地 with id 1, because 観覧車 in 大阪府 sorts first.
    select_rows(extra, {1});
    dialogs.yes_no = {true};
    click(extra, "選んだ駅を除外リストに送る");
    EXPECT_EQ(excluded.count(), 1);
    EXPECT_EQ(cells(extra), (std::vector<std::vector<std::string>>{{"観覧車", "大阪府", ""}}));

    // Opened only now, after the exclusion, because this window does not follow changes made
    // elsewhere.
    ExcludedWindow window(*s, dialogs, nullptr);
    QSignalSpy restored(&window, &ExcludedWindow::restored);
    ASSERT_EQ(cells(window).size(), 1u);
    click(window, "選んだ駅を戻す");  // nothing selected
    // No signal for a click that restored nothing, so an opener does not refresh for no reason.
    EXPECT_EQ(restored.count(), 0);
    select_rows(window, {0});
    click(window, "選んだ駅を戻す");
    ASSERT_EQ(restored.count(), 1);
    EXPECT_EQ(restored.front().front().toInt(), 1);
    EXPECT_TRUE(cells(window).empty());
    // The station is back in the store itself, not merely gone from the window's rows.
    EXPECT_TRUE(s->by_id.contains(1));
}

// The hint line once it says something else than `before`, waiting for the question's thread.
std::string next_hint(Window& w, const std::string& before) {
    // The result of the wait is dropped on purpose: after 20 seconds without a change the old hint
    // is returned, and the caller's comparison fails showing that text. `before` must be the hint
    // at the time of the call, or this returns at once.
    static_cast<void>(QTest::qWaitFor([&] { return w.hint() != before; }, 20000));
    return w.hint();
}

// Whether the dataset changed since its download: asked from the menu, or at start when the user
// turned that on, by the files' status alone with the stamps kept from the download.
TEST(UpdateCheck, AsksWithTheKeptStampsAndSaysWhatItHeard) {
    pitamaru::test::HttpServer server;
    // Called again later to give the same three paths another ETag, as if the dataset had been
    // published anew.
    const auto stamp_files = [&](const std::string& etag) {
        for (const char* path : {"/out/main/station.json", "/out/main/line.json", "/src/company.csv"})
            server.route(path, {.body = std::string(2000, 'x'), .headers = {{"ETag", etag}}});
    };
    stamp_files("\"v1\"");
    // Keyed by the local file names, which differ from the paths on the server. The quotes belong
    // to an ETag's value, so they are kept inside the string.
    const core::Json stamps = {{"kotorail_station.json", {{"etag", "\"v1\""}, {"last_modified", ""}}},
                               {"kotorail_line.json", {{"etag", "\"v1\""}, {"last_modified", ""}}},
                               {"kotorail_company.csv", {{"etag", "\"v1\""}, {"last_modified", ""}}}};
    net::CurlHttpClient http;
    Window w({{1, "東京"}}, core::Json{{"dataset_url", server.base_url()}, {"dataset_stamps", stamps}}, &http);
    // Past the start's own question (1 s after start, when turned on): it would be under way, and
    // the menu's question below would not say it asks, or done, with its requests counted.
    ASSERT_TRUE(test::run_timers_due_within(1100));
    EXPECT_TRUE(server.requests().empty());  // nothing asked at start unless turned on

    const struct {
        std::string etag;
        std::string said;
    } cases[] = {{"\"v1\"", "駅データは最新のままぬん"}, {"\"v2\"", "データセットに新しい版があるぬん。「駅データを更新...」で入れ替えられるぬん"}};
    for (const auto& c : cases) {
        stamp_files(c.etag);
        w.choose({"ファイル"}, "更新があるか確かめる");
        // Checked without waiting: the menu entry must return while the question is still under
        // way, with the answer replacing this text later.
        EXPECT_EQ(w.hint(), "駅データの更新があるか確かめているぬん...");
        EXPECT_EQ(next_hint(w, "駅データの更新があるか確かめているぬん..."), c.said) << c.etag;
    }
    // Covers both rounds. The second still sends "v1" after the server moved to "v2", so asking
    // must not overwrite the stamps of the download; otherwise the news would be told only once.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "HEAD");
        EXPECT_EQ(r.headers.at("if-none-match"), "\"v1\"");
    }

    // At start, when asked for, and only to bring news.
    core::Json settings = core::load_json(w.folder.paths.SETTINGS_JSON, nullptr);
    settings["check_updates"] = true;
    core::save_json(w.folder.paths.SETTINGS_JSON, settings);
    w.restart();
    // The server still serves "v2", so there is news to tell, and it arrives without any use of
    // the menu.
    EXPECT_EQ(next_hint(w, w.hint()), "データセットに新しい版があるぬん。「駅データを更新...」で入れ替えられるぬん");

    // No address: nothing to ask.
    settings.erase("dataset_url");
    core::save_json(w.folder.paths.SETTINGS_JSON, settings);
    w.restart();
    w.choose({"ファイル"}, "更新があるか確かめる");
    // No wait is needed here, as the answer is given at once without a request.
    EXPECT_EQ(w.hint(), std::string(UPDATE_NO_ADDRESS));
}

TEST(UpdateCheck, AQuestionThatFailsIsToldInJapaneseByItsCause) {
    // One server plays two of the failures by path: under busy/ it answers 503, and under none/
    // nothing is routed.
    pitamaru::test::HttpServer server;
    for (const char* path : {"/out/main/station.json", "/out/main/line.json", "/src/company.csv"})
        server.route(std::string("/busy") + path, {.status = 503});
    net::CurlHttpClient http;
    const struct {
        std::string url;
        // A piece of the message that is particular to its cause: no answer from a port nobody
        // listens on, a server in trouble, and a file that is not there.
        const char* said;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(pitamaru::test::HttpServer::closed_port()) + "/", "返事が無かった"},
        {server.base_url() + "busy/", "調子が悪い"},
        {server.base_url() + "none/", "ファイルが無かった"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Window w({{1, "東京"}}, core::Json{{"dataset_url", c.url}}, &http);
        w.choose({"ファイル"}, "更新があるか確かめる");
        const std::string hint = next_hint(w, "駅データの更新があるか確かめているぬん...");
        EXPECT_NE(hint.find(c.said), std::string::npos) << hint;
        // The library's words come last, after "詳しく:", and nowhere before.
        const size_t details = hint.find("詳しく: ");
        ASSERT_NE(details, std::string::npos) << hint;
        // The part the user reads first. The setting's file and key names are the only Latin words
        // allowed in it, so the first occurrence of each is taken out before letters are counted.
        std::string before = hint.substr(0, details);
        for (const char* name : {"settings.json", "dataset_url"})
            if (const size_t at = before.find(name); at != std::string::npos) before.erase(at, std::strlen(name));
        // The bytes go in as unsigned char because isalpha is undefined for negative values, which
        // the bytes of Japanese text in UTF-8 can be where char is signed.
        EXPECT_EQ(std::count_if(before.begin(), before.end(), [](unsigned char ch) { return std::isalpha(ch); }), 0) << hint;
    }
}

TEST(Excluded, UnreadableListIsToldOnceAfterStart) {
    store::test::Folder folder;
    folder.master({{1, "東京"}, {2, "遊園地"}});
    // Written before the store is opened, since the opening is what reads the list and leaves the
    // notice that the app shows later.
    core::write_file_atomic(folder.paths.EXCLUDED_JSON, "{\"excluded\": [ broken");
    auto s = folder.open();
    test::ScriptedDialogs dialogs;
    screen_size() = [] { return std::pair{1920, 1080}; };
    App app(*s, dialogs, nullptr);
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.last("info") != nullptr; }, 10000));
    EXPECT_EQ(dialogs.last("info")->title, "ぴたまる");
    // Only the beginning is compared, because the name of the set-aside file goes on after
    // "broken-".
    EXPECT_TRUE(dialogs.last("info")->text.starts_with("除外リスト（excluded_stations.json）が JSON として読めなかったぬん。\n"
                                                      "元のファイルは、同じフォルダに excluded_stations.json.broken-"))
        << dialogs.last("info")->text;
    // The notice is taken out of the store once it has been shown, so it cannot be told a second
    // time.
    EXPECT_TRUE(s->notices.empty());
}

}  // namespace
}  // namespace pitamaru::ui
