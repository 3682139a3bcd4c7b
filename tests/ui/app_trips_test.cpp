// Trips as a user drives them: the stations a log passed in their window right after the import
// and from the log list, taking the checked ones in one step that undo reverts, the rings on the
// map, a click that moves the map, the gap setting; and the nearby list of untaken stations.
#include <QApplication>
#include <QDateTime>
#include <QProgressDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/world.hpp"
#include "support/temp_dir.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {
namespace {

using test::cells;
using test::Window;

// Chooses the import from the menu and waits for it to end: the logs are read on the import worker.
void import_chosen(Window& w) {
    w.choose({"ファイル"}, "GPSログを読み込む...(GPX / CSV)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.app->findChild<QProgressDialog*>("track_import"); }, 20000));
}

// The fixture's stations lie on the meridian 139° at 35° + (id mod 100) × 0.01°; each gets a
// square area a hundredth of a degree across around it.
void write_areas(const Window& w, const std::vector<int>& ids) {
    core::Json polygons = core::Json::object();
    for (int id : ids) {
        const double lat = 35.0 + id % 100 * 0.01, r = 0.005;
        polygons[std::to_string(id)] = {{139 - r, lat - r}, {139 + r, lat - r}, {139 + r, lat + r}, {139 - r, lat + r}};
    }
    core::write_file_atomic(w.folder.paths.VORONOI_JSON, core::dump_json({{"polygons", polygons}}));
}

// A CSV log northward along the meridian, a point at each latitude, times ten minutes apart
// from 07:00 (without a zone: the computer's own time).
std::string csv_log(const std::vector<double>& lats, double lon = 139.0) {
    std::string out = "時刻,緯度,経度\n";
    for (size_t i = 0; i < lats.size(); ++i)
        out += "2024/05/06 07:" + std::to_string(i) + "0:00," + std::to_string(lats[i]) + "," + std::to_string(lon) + "\n";
    return out;
}

struct TripWindowTest : ::testing::Test {
    pitamaru::test::TempDir logs;
    Window w{{{1, "一"}, {2, "二"}, {3, "三"}, {4, "四"}}};

    TripWindowTest() { write_areas(w, {1, 2, 3, 4}); }

    void import(const std::string& name, const std::string& text) {
        w.dialogs.files = {{logs.write(name, text).string()}};
        import_chosen(w);
    }
    QWidget* trip() const { return w.app->findChild<QWidget*>("trip_window"); }
    QTreeWidget* rows() const { return trip()->findChild<QTreeWidget*>(); }
    std::vector<Qt::CheckState> checks() const {
        std::vector<Qt::CheckState> out;
        for (int i = 0; i < rows()->topLevelItemCount(); ++i) out.push_back(rows()->topLevelItem(i)->checkState(0));
        return out;
    }
};

TEST_F(TripWindowTest, ListsThePassedStationsRightAfterTheImportAndTakesTheCheckedOnesInOneStep) {
    w.store->set_visited({2}, true);
    // From inside 一 to inside 三 in one stride: 二 lies between the points, 四 is not reached.
    import("ride.csv", csv_log({35.008, 35.032}));
    ASSERT_NE(trip(), nullptr);
    EXPECT_EQ(trip()->windowTitle().toStdString(), "このログで通った駅 - ride");
    EXPECT_EQ(cells(rows()), (std::vector<std::vector<std::string>>{
                                 {"1", "一", "東京都", "", "5/6 07:00", "路線不明"},
                                 {"2", "二", "東京都", "●", "5/6 07:02", "路線不明"},  // 7/24 of the way
                                 {"3", "三", "東京都", "", "5/6 07:07", "路線不明"},
                             }));
    EXPECT_EQ(checks(), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
    EXPECT_EQ(w.map().trip_ids, (std::unordered_set<store::StationId>{1, 2, 3}));

    test::click(*trip(), "チェックした駅を取得済みにする");
    EXPECT_EQ(w.store->visited, (std::unordered_set<store::StationId>{1, 2, 3}));
    EXPECT_EQ(w.hint(), bulk_done(2, true));
    EXPECT_EQ(cells(rows())[0][3], "●");

    // one step back, by Ctrl+Z in the trip window itself: the two it took, and not 二, which
    // was taken before
    EXPECT_EQ(w.menu({"編集"})->actions().front()->text().toStdString(), "元に戻す: rideで通った 2 駅を取得済みに");
    trip()->activateWindow();
    QApplication::setActiveWindow(trip());
    QTest::keyClick(rows(), Qt::Key_Z, Qt::ControlModifier);
    test::settle();
    EXPECT_EQ(w.store->visited, (std::unordered_set<store::StationId>{2}));
    EXPECT_EQ(cells(rows())[0][3], "");

    test::close_window(*trip());
    EXPECT_TRUE(w.map().trip_ids.empty());
}

TEST_F(TripWindowTest, TakesOnlyWhatIsStillCheckedAndSaysWhenNothingIs) {
    import("walk.csv", csv_log({35.008, 35.018, 35.028}));
    ASSERT_NE(trip(), nullptr);
    rows()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    test::click(*trip(), "チェックした駅を取得済みにする");
    EXPECT_EQ(w.store->visited, (std::unordered_set<store::StationId>{1, 3}));

    test::click(*trip(), "チェックを外す");
    test::click(*trip(), "チェックした駅を取得済みにする");
    EXPECT_EQ(w.dialogs.last("info")->text, "チェックした駅の中に、まだ取得していない駅は無いぬん。");
    test::click(*trip(), "すべてチェック");
    test::click(*trip(), "チェックした駅を取得済みにする");
    EXPECT_EQ(w.store->visited, (std::unordered_set<store::StationId>{1, 2, 3}));
}

TEST_F(TripWindowTest, AClickOnARowShowsItsStationOnTheMap) {
    import("walk.csv", csv_log({35.008, 35.028}));
    ASSERT_NE(trip(), nullptr);
    QTreeWidgetItem* third = rows()->topLevelItem(2);
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rows()->visualItemRect(third).center());
    test::settle();
    EXPECT_EQ(w.map().selected, 3);
    const auto [x, y] = core::lonlat_to_world(35.03, 139.0);
    EXPECT_NEAR(w.map().cx, x, 1e-9);
    EXPECT_NEAR(w.map().cy, y, 1e-9);
    EXPECT_NE(w.hint().find("三"), std::string::npos);
}

TEST(TripSettings, ASegmentLongerThanTheGapPassesNothingBetweenItsEnds) {
    const struct {
        core::Json settings;
        std::vector<std::string> names;
    } cases[] = {
        {core::Json::object(), {"一", "二", "三"}},            // 2.7 km: within the default 5 km
        {{{"trip_gap_km", 2}}, {"一", "三"}},                  // a gap
        {{{"trip_gap_km", "2"}}, {"一", "二", "三"}},          // not a number: the default
        {{{"trip_gap_km", -1}}, {"一", "二", "三"}},           // not a distance: the default
    };
    for (const auto& c : cases) {
        Window w({{1, "一"}, {2, "二"}, {3, "三"}}, c.settings);
        write_areas(w, {1, 2, 3});
        pitamaru::test::TempDir logs;
        w.dialogs.files = {{logs.write("ride.csv", csv_log({35.008, 35.032})).string()}};
        import_chosen(w);
        auto* trip = w.app->findChild<QWidget*>("trip_window");
        ASSERT_NE(trip, nullptr) << c.settings.dump();
        std::vector<std::string> names;
        for (const auto& row : cells(trip->findChild<QTreeWidget*>())) names.push_back(row[1]);
        EXPECT_EQ(names, c.names) << c.settings.dump();
    }
}

TEST_F(TripWindowTest, TheLogListOpensTheTripOfTheSelectedLogAndSaysWhenItPassedNothing) {
    import("far.csv", csv_log({36.5, 36.6}, 141.0));  // off every area: no window after the import
    EXPECT_EQ(trip(), nullptr);
    EXPECT_EQ(w.dialogs.last("info")->text, "「far」で通った駅は見つからなかったぬん。\nどの駅の領域にも入らないログみたいぬん。");
    import("walk.csv", csv_log({35.008, 35.018}));
    test::close_window(*trip());

    w.choose({"ファイル"}, "GPSログの一覧...");
    QWidget* list = w.app->findChild<QWidget*>("tracks_window");
    test::select_rows(*list, {1});
    test::click(*list, "通った駅...");
    ASSERT_NE(trip(), nullptr);
    EXPECT_EQ(cells(rows()).size(), 2u);
    // a second trip replaces the first
    test::click(*list, "通った駅...");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(test::windows_named(*w.app, "trip_window").size(), 1u);
    EXPECT_EQ(w.map().trip_ids.size(), 2u);
}

TEST(TripOverTheSea, FollowsTheSeaSettingOfTheAreas) {
    // 一's area reaches two degrees out to sea; the log lies 1.5° east of it, where the area is
    // drawn only while the areas are painted over the sea.
    Window w({{1, "一"}});
    core::Json ring = {{137.0, 33.0}, {141.0, 33.0}, {141.0, 37.0}, {137.0, 37.0}};
    core::write_file_atomic(w.folder.paths.VORONOI_JSON, core::dump_json({{"polygons", {{"1", ring}}}}));
    pitamaru::test::TempDir logs;
    w.dialogs.files = {{logs.write("sea.csv", csv_log({35.0, 35.01}, 140.5)).string()}};
    import_chosen(w);
    ASSERT_NE(w.app->findChild<QWidget*>("trip_window"), nullptr);

    w.click("\u3000└ 海の上まで塗る（空白を作らない）");  // off: areas kept near their stations
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.app->findChild<QWidget*>("trip_window"), nullptr);
    EXPECT_EQ(w.dialogs.last("info")->text, "「sea」で通った駅は見つからなかったぬん。\nどの駅の領域にも入らないログみたいぬん。");
    EXPECT_TRUE(w.map().trip_ids.empty());
}

TEST(TripWithoutAreas, TheImportDoesNotBuildTheAreasAndTheListSaysWhyItCannot) {
    Window w({{1, "一"}});
    pitamaru::test::TempDir logs;
    w.dialogs.files = {{logs.write("walk.csv", csv_log({35.008, 35.012})).string()}};
    import_chosen(w);
    EXPECT_EQ(w.app->findChild<QWidget*>("trip_window"), nullptr);
    EXPECT_EQ(w.dialogs.shown.size(), 2u);  // the file chooser and the report, no more

    w.choose({"ファイル"}, "GPSログの一覧...");
    QWidget* list = w.app->findChild<QWidget*>("tracks_window");
    test::select_rows(*list, {0});
    test::click(*list, "通った駅...");
    ASSERT_NE(w.dialogs.last("error"), nullptr);
    EXPECT_TRUE(w.dialogs.last("error")->text.starts_with("領域データを作れなかったぬん: ")) << w.dialogs.last("error")->text;
    EXPECT_EQ(w.app->findChild<QWidget*>("trip_window"), nullptr);
}

TEST(NearbyWindow, ListsTheNearestUntakenStationsOfTheSelectedOneAndFollowsTheRecords) {
    Window w({{1, "一"}, {2, "二"}, {3, "三"}, {4, "四"}, {5, "五"}});
    w.store->set_visited({2}, true);
    w.choose({"表示"}, "近くの未取得駅...");
    EXPECT_EQ(w.dialogs.last("info")->text, "一覧か地図で駅をひとつ選んでほしいぬん。");

    w.select_row(0);  // 一
    w.choose({"表示"}, "近くの未取得駅...");
    QWidget* near = w.app->findChild<QWidget*>("nearby_window");
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->windowTitle().toStdString(), "近くの未取得駅 - 一");
    EXPECT_EQ(cells(*near), (std::vector<std::vector<std::string>>{
                                {"1", "三", "東京都", "2.22 km", "路線不明"},
                                {"2", "四", "東京都", "3.34 km", "路線不明"},
                                {"3", "五", "東京都", "4.45 km", "路線不明"},
                            }));

    // taking one on the map takes it off the list
    w.app->findChild<map::MapView*>()->on_pick(*w.store->by_id.at(3), true);
    test::settle();
    EXPECT_EQ(cells(*near).front()[1], "四");

    auto* list = near->findChild<QTreeWidget*>();
    QTreeWidgetItem* last = list->topLevelItem(1);
    const QPoint at = list->visualItemRect(last).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    test::settle();
    EXPECT_EQ(w.map().selected, 5);

    w.store->set_visited({1, 3, 4, 5}, true);
    w.app->findChild<map::MapView*>()->on_pick(*w.store->by_id.at(2), true);  // 二 untaken again
    test::settle();
    EXPECT_EQ(cells(*near).size(), 1u);
    w.app->findChild<map::MapView*>()->on_pick(*w.store->by_id.at(2), true);
    test::settle();
    EXPECT_TRUE(cells(*near).empty());
    EXPECT_EQ(near->findChild<QLabel*>()->text().toStdString(), "アプリ版では、もう取得していない駅は無いぬん。ぜんぶ取ったぬん！");
}

}  // namespace
}  // namespace pitamaru::ui
