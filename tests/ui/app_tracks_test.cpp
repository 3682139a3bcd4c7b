// The GPS log dialogs as a user drives them: importing several files with a report, fitting the map
// to a track, and the list window's show/hide, move, import and remove.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <filesystem>
#include <optional>

#include "app_window.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/world.hpp"
#include "map/logs/track_store.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"
#include "ui/app.hpp"
#include "ui/track_list_window.hpp"

namespace pitamaru::ui {
namespace {

namespace fs = std::filesystem;
using test::Window;

const std::string FILTERS = "GPSログ (*.gpx *.csv);;GPX (*.gpx);;CSV (*.csv);;すべて (*.*)";
const std::string NO_POINTS = "位置の点が見つからないぬん（GPXかCSVを選んでほしいぬん）";

std::string gpx(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
           "<trk><trkseg>" + body + "</trkseg></trk></gpx>\n";
}

std::string trkpt(double lat, double lon, const std::string& time = "") {
    return "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\">" +
           (time.empty() ? "" : "<time>" + time + "</time>") + "</trkpt>";
}

// Logs the tests choose from: a timed GPX walk in Tokyo, a CSV ride in Osaka, files that do not import.
struct Logs {
    pitamaru::test::TempDir dir;
    std::string walk = (dir.write("walk.gpx", gpx(trkpt(35.68, 139.76, "2024-05-06T07:08:09Z") +
                                                  trkpt(35.69, 139.70) + trkpt(35.66, 139.72))))
                           .string();
    std::string ride = dir.write("ride.csv", "lat,lon\n34.70,135.49\n34.50,135.20\n").string();
    std::string empty = dir.write("empty.gpx", gpx("")).string();
    std::string broken = dir.write("broken.gpx", "<gpx><trk>").string();
};

using test::cells;
using test::click;

// The logs as the data folder keeps them, as the next start reads them.
std::vector<tracks::Track> saved_tracks(const Window& w) {
    map::TrackStore saved(w.folder.paths);
    saved.load_all();
    saved.wait_loaded();
    return saved.tracks;
}

tracks::Track track(const Window& w, const std::string& name) {
    for (const auto& t : saved_tracks(w))
        if (t.name == name) return t;
    throw std::runtime_error("no track " + name);
}

// The import's progress window while it runs.
QProgressDialog* import_bar(const Window& w) { return w.app->findChild<QProgressDialog*>("track_import"); }

// Waits for the import under way to end (its progress window goes with it).
void wait_imported(const Window& w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !import_bar(w); }, 120000));
}

void start_import(Window& w, const std::vector<std::string>& files) {
    w.dialogs.files = {files};
    w.choose({"ファイル"}, "GPSログを読み込む...(GPX / CSV)");
}

void import_logs(Window& w, const std::vector<std::string>& files) {
    start_import(w, files);
    wait_imported(w);
}

// A timed GPX log of `points` track points: tens of megabytes for hundreds of thousands.
std::string big_gpx(std::size_t points) {
    std::string body;
    body.reserve(points * 100);
    for (std::size_t i = 0; i < points; ++i)
        body += fmt::format("<trkpt lat=\"{:.7f}\" lon=\"{:.7f}\"><time>2024-05-06T{:02}:{:02}:{:02}Z</time></trkpt>\n",
                            35.0 + static_cast<double>(i) * 1e-6, 139.0 + static_cast<double>(i % 1000) * 1e-5,
                            i / 3600 % 24, i / 60 % 60, i % 60);
    return gpx(body);
}

// The regular files under the tracks folder.
std::vector<std::string> files_in_tracks(const Window& w) {
    std::vector<std::string> out;
    if (fs::exists(w.folder.paths.TRACKS_DIR))
        for (const auto& e : fs::recursive_directory_iterator(w.folder.paths.TRACKS_DIR))
            if (e.is_regular_file()) out.push_back(core::path_to_utf8(e.path().filename()));
    return out;
}

void show_list(Window& w) { w.choose({"ファイル"}, "GPSログの一覧..."); }

QWidget* list_window(const Window& w) { return w.app->findChild<QWidget*>("tracks_window"); }

void select_row(const QWidget* window, int row) { test::select_rows(*window, {row}); }

// The track's box on the screen as fractions of the map's width and height, and its centre's
// distance from the map's centre in pixels.
struct OnScreen {
    double fx, fy, off;
};
OnScreen on_screen(const Window& w, const tracks::Track& t) {
    const auto b = tracks::TrackList::bounds(t);
    const map::MapView& m = w.map();
    const auto [mw, mh] = m.size();
    const double wp = 256.0 * std::exp2(m.zoom);
    const double off = std::hypot(((b.min_x + b.max_x) / 2 - m.cx) * wp, ((b.min_y + b.max_y) / 2 - m.cy) * wp);
    return {(b.max_x - b.min_x) * wp / mw, (b.max_y - b.min_y) * wp / mh, off};
}

// How many of the map's pixels are in the track's colour, once the map is drawn anew.
int track_pixels(const Window& w, const std::string& name) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.map().pending(); }, 10000));
    const tracks::TrackColor c = track(w, name).color;
    const QImage& frame = w.map().frame();
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) n += frame.pixel(x, y) == qRgb(c[0], c[1], c[2]);
    return n;
}

TEST(ImportTrack, ReportsEveryFileAndFitsTheLastImported) {
    Logs logs;
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::string report;
        std::optional<std::string> fitted;
    } cases[] = {
        {"last file unusable",
         {logs.walk, logs.ride, logs.empty},
         "2 本のログを読み込んだぬん:\n   walk  3 点  2024-05-06\n   ride  2 点\n\n読めなかったもの:\n   empty.gpx: " +
             NO_POINTS,
         "ride"},
        {"only unusable files",
         {logs.empty, logs.broken},
         "\n読めなかったもの:\n   empty.gpx: " + NO_POINTS + "\n   broken.gpx: 読めなかったぬん: ",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w({{1, "東京"}});
        const double zoom = w.map().zoom, cx = w.map().cx, cy = w.map().cy;
        import_logs(w, c.files);

        const auto* open = w.dialogs.last("open");
        ASSERT_TRUE(open);
        EXPECT_EQ(open->title, "GPSログを選ぶぬん（GPX / CSV）");
        EXPECT_EQ(open->text, FILTERS);
        const auto* info = w.dialogs.last("info");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, "GPSログ");
        EXPECT_TRUE(info->text.starts_with(c.report)) << info->text;
        if (c.fitted) {
            EXPECT_EQ(info->text, c.report);
            const OnScreen s = on_screen(w, track(w, *c.fitted));
            EXPECT_LT(s.off, 1.0);
            EXPECT_NEAR(std::max(s.fx, s.fy), 0.85, 1e-9);
            EXPECT_EQ(saved_tracks(w).size(), 2u);
        } else {
            EXPECT_EQ(w.map().zoom, zoom);
            EXPECT_EQ(w.map().cx, cx);
            EXPECT_EQ(w.map().cy, cy);
            EXPECT_TRUE(saved_tracks(w).empty());
        }
    }
}

TEST(ImportTrack, ListThatCannotBeSavedIsReportedAndNothingStays) {
    Logs logs;
    Window w({{1, "東京"}});
    fs::create_directory(w.folder.paths.TRACKS_JSON);  // no list file can take its place
    const double zoom = w.map().zoom;
    import_logs(w, {logs.walk});
    const auto* info = w.dialogs.last("info");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->text.starts_with("\n読めなかったもの:\n   walk.gpx: ログの一覧を保存できなかったぬん: "))
        << info->text;
    EXPECT_EQ(w.map().zoom, zoom);  // nothing to fit to
    EXPECT_FALSE(fs::exists(w.folder.paths.TRACKS_DIR / "walk.gpx"));
    show_list(w);
    EXPECT_TRUE(w.dialogs.last("ask"));  // no log to list: an import is offered instead
    EXPECT_FALSE(list_window(w));
}

TEST(StartNotices, ADamagedLogListIsToldOnceAfterStartAndEveryLogStays) {
    Logs logs;
    Window w({{1, "東京"}});
    import_logs(w, {logs.walk, logs.ride});
    // The walk was copied in first (file times of a fast import may tie).
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(w.folder.paths.TRACKS_DIR / "walk.gpx", now - std::chrono::hours(2));
    fs::last_write_time(w.folder.paths.TRACKS_DIR / "ride.csv", now - std::chrono::hours(1));
    core::write_file_atomic(w.folder.paths.TRACKS_JSON, "{\"tracks\": [");
    w.dialogs.shown.clear();
    w.restart();

    const auto told = [&] {
        return std::count_if(w.dialogs.shown.begin(), w.dialogs.shown.end(), [](const auto& s) {
            return s.kind == "info" && s.text.find("GPSログは tracks フォルダのコピーから並べ直したぬん") != std::string::npos;
        });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return told() > 0; }, 10000));
    const auto* info = w.dialogs.last("info");
    EXPECT_EQ(info->title, "ぴたまる");
    EXPECT_NE(info->text.find(core::path_to_utf8(w.folder.paths.TRACKS_JSON)), std::string::npos) << info->text;
    EXPECT_NE(info->text.find("tracks.json.broken-"), std::string::npos) << info->text;

    // The list made again gets the logs' dates once they are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return track(w, "walk").date == "2024-05-06"; }, 10000));
    show_list(w);
    ASSERT_TRUE(list_window(w));
    const auto rows = cells(*list_window(w));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "walk");
    EXPECT_EQ(rows[0][2], "2024-05-06");
    EXPECT_EQ(rows[1][1], "ride");
    EXPECT_EQ(told(), 1);
}

TEST(ImportTrack, CancelledChoiceDoesNothing) {
    Window w({{1, "東京"}});
    import_logs(w, {});
    EXPECT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].kind, "open");
}

TEST(FitTrack, ZoomStaysBetweenCountryAndStreetLevel) {
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> lat_lon;
        std::optional<double> zoom;  // nullopt: fitted to 85 % of the map
    } cases[] = {
        {"one short stretch", {{35.0, 139.0}, {35.0000001, 139.0000001}}, 14.0},
        {"the whole country", {{24.3, 123.0}, {45.5, 145.8}}, std::nullopt},
        {"round the world", {{-70.0, -170.0}, {70.0, 170.0}}, 3.5},
    };
    Window w({{1, "東京"}});
    pitamaru::test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string csv = "lat,lon\n";
        for (auto [lat, lon] : c.lat_lon) csv += fmt::format("{},{}\n", lat, lon);
        const std::string name = "log" + std::to_string(++n);
        const int frames = w.map().render_count();
        import_logs(w, {dir.write(name + ".csv", csv).string()});
        const OnScreen s = on_screen(w, track(w, name));
        EXPECT_LT(s.off, 1e-6);
        if (c.zoom)
            EXPECT_EQ(w.map().zoom, *c.zoom);
        else
            EXPECT_NEAR(std::max(s.fx, s.fy), 0.85, 1e-9);
        EXPECT_TRUE(w.map().pending() || w.map().render_count() > frames);
    }
}

TEST(ShowTracks, WithoutTracksOffersAnImportInstead) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        Window w({{1, "東京"}});
        w.dialogs.yes_no = {yes};
        show_list(w);
        ASSERT_TRUE(w.dialogs.last("ask"));
        EXPECT_EQ(w.dialogs.last("ask")->title, "GPSログ");
        EXPECT_EQ(w.dialogs.last("ask")->text,
                  "まだGPSログが無いぬん。\n\nスマホの記録アプリなどが書き出すGPXか、\n"
                  "緯度・経度の列があるCSVを読めるぬん。\n\nいま読み込むぬん？");
        EXPECT_EQ(w.dialogs.last("open") != nullptr, yes);
        EXPECT_FALSE(list_window(w));
    }
}

TEST(ShowTracks, ListsCountsWithSeparatorsAndColoursRows) {
    Logs logs;
    std::string big = "lat,lon\n";
    for (int i = 0; i < 12345; ++i) big += std::to_string(35.0 + i * 1e-5) + ",139.5\n";
    Window w({{1, "東京"}});
    import_logs(w, {logs.walk, logs.dir.write("big.csv", big).string()});
    EXPECT_NE(w.dialogs.last("info")->text.find("\n   big  12345 点"), std::string::npos);

    show_list(w);
    QWidget* win = list_window(w);
    ASSERT_TRUE(win);
    EXPECT_EQ(win->windowTitle(), "GPSログ");
    EXPECT_EQ(win->size(), QSize(560, 420));
    EXPECT_EQ(cells(*win), (std::vector<std::vector<std::string>>{{"●", "walk", "2024-05-06", "3"},
                                                                 {"●", "big", "-", "12,345"}}));
    const auto* list = win->findChild<QTreeWidget*>();
    EXPECT_EQ(list->topLevelItem(0)->foreground(1).color().name().toStdString(), "#ffd600");
    EXPECT_EQ(list->topLevelItem(1)->foreground(3).color().name().toStdString(), "#00e8b2");
    EXPECT_TRUE(list->topLevelItem(1)->textAlignment(3) & Qt::AlignRight);
}

TEST(ShowTracks, ListWindowTogglesMovesImportsAndRemoves) {
    Logs logs;
    Window w({{1, "東京"}});
    import_logs(w, {logs.walk});
    EXPECT_GT(track_pixels(w, "walk"), 0);
    show_list(w);
    w.settle();
    QWidget* win = list_window(w);
    ASSERT_TRUE(win);
    auto* list = win->findChild<QTreeWidget*>();

    click(*win, "表示/非表示");  // nothing selected
    EXPECT_TRUE(track(w, "walk").visible);

    // double-click hides, the button shows again; tracks.json follows
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);  // a double-click follows a press
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    w.settle();
    EXPECT_FALSE(track(w, "walk").visible);
    EXPECT_EQ(cells(*win)[0][0], "");
    EXPECT_EQ(core::load_json(w.folder.paths.TRACKS_JSON, nullptr)["tracks"][0]["visible"], false);
    EXPECT_EQ(track_pixels(w, "walk"), 0);
    select_row(win, 0);
    click(*win, "表示/非表示");
    EXPECT_TRUE(track(w, "walk").visible);
    EXPECT_EQ(cells(*win)[0][0], "●");
    EXPECT_GT(track_pixels(w, "walk"), 0);

    w.map().zoom = 5.0;
    select_row(win, 0);
    click(*win, "この軌跡へ移動");
    EXPECT_LT(on_screen(w, track(w, "walk")).off, 1.0);
    EXPECT_GT(w.map().zoom, 5.0);

    // an import from the list shows up in it once it is in
    w.dialogs.files = {{logs.ride}};
    click(*win, "読み込む...");
    wait_imported(w);
    EXPECT_EQ(cells(*win).size(), 2u);
    EXPECT_EQ(cells(*win)[1][1], "ride");

    select_row(win, 0);
    w.dialogs.yes_no = {false};
    click(*win, "消す");
    EXPECT_EQ(w.dialogs.last("ask")->title, "確認");
    EXPECT_EQ(w.dialogs.last("ask")->text, "「walk」を消すぬん。いいぬん？");
    EXPECT_EQ(w.dialogs.defaults.back(), Dialogs::Default::no);  // Return does not remove it
    EXPECT_EQ(cells(*win).size(), 2u);
    w.dialogs.yes_no = {true};
    click(*win, "消す");
    EXPECT_EQ(cells(*win), (std::vector<std::vector<std::string>>{{"●", "ride", "-", "2"}}));
    EXPECT_FALSE(fs::exists(w.folder.paths.TRACKS_DIR / "walk.gpx"));

    test::close_window(*win);
    EXPECT_FALSE(list_window(w));
}

TEST(ImportTrack, RealLogsImportTogether) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(yamanote, "gps/yamanote_walk.gpx");
    PITAMARU_SHARED_FIXTURE_OR_SKIP(chuo, "gps/chuo_log_sjis.csv");
    PITAMARU_SHARED_FIXTURE_OR_SKIP(osaka, "gps/plain_latlon.csv");
    Window w({{1, "東京"}});
    import_logs(w, {yamanote.string(), chuo.string(), osaka.string()});
    const std::string report = w.dialogs.last("info")->text;
    EXPECT_TRUE(report.starts_with("3 本のログを読み込んだぬん:\n   yamanote_walk  603 点  ")) << report;
    EXPECT_NE(report.find("\n   chuo_log_sjis  300 点\n"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\n   plain_latlon  50 点")) << report;
    const auto [lat, lon] = core::world_to_lonlat(w.map().cx, w.map().cy);
    EXPECT_NEAR(lat, 34.7, 0.1);  // the Osaka loop, imported last
    EXPECT_NEAR(lon, 135.5, 0.1);
}

TEST(ImportTrack, ABigLogIsReadWhileTheWindowGoesOn) {
    pitamaru::test::TempDir dir;
    const std::string big = dir.write("big.gpx", big_gpx(300000)).string();
    Window w({{1, "東京"}});
    int ticks = 0;  // the window's own timers go on while the log is read
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks += import_bar(w) != nullptr; });
    tick.start(1);
    const std::size_t shown = w.dialogs.shown.size();
    start_import(w, {big});

    QProgressDialog* bar = import_bar(w);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->windowModality(), Qt::NonModal);
    EXPECT_EQ(w.dialogs.shown.size(), shown + 1);  // the file was chosen, nothing reported yet
    int most = 0;
    QObject::connect(bar->findChild<QProgressBar*>(), &QProgressBar::valueChanged, [&](int v) { most = std::max(most, v); });
    // the map pans during the import
    const double cx = w.map().cx;
    const QPoint middle(w.map().width() / 2, w.map().height() / 2);
    QTest::mousePress(&w.map(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(&w.map(), middle + QPoint(40, 0));
    QTest::mouseRelease(&w.map(), Qt::LeftButton, {}, middle + QPoint(40, 0));
    EXPECT_LT(w.map().cx, cx);
    bool bar_over_report = true;  // the bar is gone from the screen once the report is up
    w.dialogs.while_info = [&] { bar_over_report = import_bar(w) && import_bar(w)->isVisible(); };
    wait_imported(w);

    EXPECT_FALSE(bar_over_report);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(most, 1000);  // every byte of the file was read
    const auto* info = w.dialogs.last("info");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text, "1 本のログを読み込んだぬん:\n   big  300000 点  2024-05-06");
    EXPECT_EQ(saved_tracks(w).size(), 1u);
}

TEST(ImportTrack, StoppedOrClosedPartWayLeavesNothingAndOneRunsAtATime) {
    pitamaru::test::TempDir dir;
    const std::string big = dir.write("big.gpx", big_gpx(300000)).string();
    Logs logs;
    for (const char* how : {"やめる", "the window closes"}) {
        SCOPED_TRACE(how);
        Window w({{1, "東京"}});
        import_logs(w, {logs.walk});
        const std::string list = core::read_file(w.folder.paths.TRACKS_JSON);
        const auto files = files_in_tracks(w);
        w.dialogs.shown.clear();
        start_import(w, {big, logs.ride});
        ASSERT_TRUE(import_bar(w));

        // a second choice waits for the first to end, and is told so before any file is chosen
        w.dialogs.files = {{logs.ride}};
        w.choose({"ファイル"}, "GPSログを読み込む...(GPX / CSV)");
        ASSERT_EQ(w.dialogs.shown.size(), 2u);
        EXPECT_EQ(w.dialogs.shown[1].kind, "info");
        EXPECT_EQ(w.dialogs.shown[1].text, "いまGPSログを読み込んでいるところぬん。\n終わってから、もう一度選んでほしいぬん。");

        if (std::string(how) == "やめる") {
            click(*import_bar(w), "やめる");
            wait_imported(w);
            EXPECT_EQ(w.dialogs.shown.size(), 2u);  // nothing to report
            EXPECT_NE(w.hint().find("やめた"), std::string::npos) << w.hint();
            ASSERT_EQ(saved_tracks(w).size(), 1u);
        } else {
            w.app.reset();  // joins the import
        }
        EXPECT_EQ(core::read_file(w.folder.paths.TRACKS_JSON), list);
        EXPECT_EQ(files_in_tracks(w), files);
    }
}

TEST(TrackListWindow, AsksItsOpenerToMoveReadAndRedraw) {
    Logs logs;
    pitamaru::test::TempDir data;
    map::TrackStore tracks(core::Paths::in(data.path()));
    ASSERT_TRUE(tracks.add(logs.walk));
    test::ScriptedDialogs dialogs;
    TrackListWindow window(tracks, dialogs, nullptr);
    QSignalSpy changed(&window, &TrackListWindow::changed);
    QSignalSpy moved(&window, &TrackListWindow::move_asked);
    QSignalSpy asked(&window, &TrackListWindow::import_asked);

    for (const char* button : {"表示/非表示", "この軌跡へ移動", "消す"}) click(window, button);  // none selected
    EXPECT_EQ(changed.count() + moved.count(), 0);

    // the opener's import runs while the signal is handled; the list shows what it added
    QObject::connect(&window, &TrackListWindow::import_asked, [&] { tracks.add(logs.ride); });
    click(window, "読み込む...");
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(cells(window).size(), 2u);

    select_row(&window, 1);
    click(window, "この軌跡へ移動");
    EXPECT_EQ(moved.count(), 1);
    click(window, "表示/非表示");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tracks.tracks[1].visible);
    EXPECT_EQ(window.findChild<QTreeWidget*>()->selectedItems().size(), 1);  // still the same row
}

}  // namespace
}  // namespace pitamaru::ui
