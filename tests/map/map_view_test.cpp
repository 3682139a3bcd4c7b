// The map canvas as a shown widget under real pointer and wheel events: clicks against drags,
// the double-click sequence, picking, zooming about the pointer, fitting the view, and the
// coalescing, skipping and failure rules of its renders.
#include "map/view/map_view.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/world.hpp"
#include "map/frame/palette.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

using store::StationId;

constexpr int W = 400;
constexpr int H = 300;
// (200, 150), a whole pixel because both sizes are even. A station put there by centre_on() has
// exact integer offsets to the pointer positions below.
const QPoint MIDDLE{W / 2, H / 2};

// The default position is the point open() looks at, so {1} alone is a station in the middle of
// the canvas. An empty name becomes "駅" and the id when the file is written.
struct Place {
    StationId id;
    double lat = 35.0;
    double lon = 139.0;
    std::string name = "";
    std::string attr = "";
};

// stations.json with the stations where the test wants them.
void write_stations(const test::TempDir& dir, const std::vector<Place>& places) {
    core::Json list = core::Json::array();
    for (const auto& p : places)
        list.push_back({{"id", p.id},
                        {"name", p.name.empty() ? "駅" + std::to_string(p.id) : p.name},
                        {"kana", ""},
                        {"lat", p.lat},
                        {"lon", p.lon},
                        {"pref", "東京都"},
                        {"routes", core::Json::array()},
                        {"operators", core::Json::array()},
                        {"closed", 0},
                        {"attr", p.attr}});
    core::write_file_atomic(dir / "stations.json", core::dump_json({{"stations", list}}, core::JSON_SPACED));
}

using Picks = std::vector<std::pair<StationId, bool>>;

// The view works on the store by reference and the store on files in dir. Members are destroyed in
// reverse order, so the view goes first and the directory last; keep this order of declaration.
class MapViewTest : public ::testing::Test {
protected:
    // A shown W × H canvas looking at (35.0, 139.0) at the given zoom.
    void open(const std::vector<Place>& places, double zoom = 12.0) {
        // The file has to be there before the store opens, since the stations the tests look up by
        // id come from it.
        write_stations(dir, places);
        store = std::make_unique<store::Store>(core::Paths::in(dir.path()));
        store->open();
        // Each pick is recorded with its flag: false for a plain click, true for a request to
        // toggle the station. The second callback counts cleared selections.
        view = std::make_unique<MapView>(
            nullptr, *store, [this](const store::Station& s, bool toggle) { picks.emplace_back(s.id, toggle); },
            [this] { ++clears; });
        view->resize(W, H);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->zoom = zoom;
        std::tie(view->cx, view->cy) = core::lonlat_to_world(35.0, 139.0);
        // Drains the renders that showing and sizing the widget asked for, so that a test starts
        // with nothing pending and a stable render count.
        settle();
    }

    // Lets every render asked for so far run.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !view->pending(); }, 10000)); }

    // Puts the station exactly at the middle of the canvas.
    void centre_on(StationId id) {
        // cx and cy are in the same world units as wx and wy, so copying them is enough. Setting
        // the fields asks for no frame; tests that need one call schedule().
        view->cx = station(id).wx;
        view->cy = station(id).wy;
    }

    const store::Station& station(StationId id) const { return *store->by_id.at(id); }

    // Computed from the view as it is now, so the result follows every pan and zoom made since the
    // last call.
    QPointF at(StationId id) const {
        const View v = view->view();
        return {v.screen_x(station(id).wx, v._wp()), v.screen_y(station(id).wy, v._wp())};
    }

    // Only the vertical angle delta is set; the pixel delta stays null. sendEvent() delivers
    // directly, so the view has handled the step when this returns.
    void wheel(QPointF pos, int delta) {
        QWheelEvent e(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }

    test::TempDir dir;
    std::unique_ptr<store::Store> store;
    std::unique_ptr<MapView> view;
    Picks picks;
    int clears = 0;
};

// ---- pointer -------------------------------------------------------------------------------

TEST_F(MapViewTest, ThreePixelsIsStillAClickFourIsAPan) {
    open({{1}});
    const struct {
        const char* what;
        // The whole path matters, not just its end: "4 right and back" ends where it began and
        // still is no click. The limit is not the straight-line distance either, as (-3, 3) is
        // about 4.24 pixels away and still clicks.
        std::vector<QPoint> moves;  // pointer offsets from the press, in order
        bool click;
        QPoint pan;  // how far the map follows the pointer
    } cases[] = {
        {"3 right", {{3, 0}}, true, {3, 0}},
        {"3 left and down", {{-3, 3}}, true, {-3, 3}},
        {"4 right", {{4, 0}}, false, {4, 0}},
        {"4 up", {{0, -4}}, false, {0, -4}},
        {"4 right and back", {{4, 0}, {0, 0}}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picks.clear();
        view->selected.reset();
        // The case before has panned the map, so the station is brought back under the press
        // point.
        centre_on(1);
        // wp is the number of pixels per world unit. Panning leaves the zoom alone, so the value
        // taken here still holds after the drag.
        const double cx0 = view->cx, cy0 = view->cy, wp = view->_wp();

        QTest::mousePress(view.get(), Qt::LeftButton, {}, MIDDLE);
        for (const QPoint& m : c.moves) QTest::mouseMove(view.get(), MIDDLE + m);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, MIDDLE + c.moves.back());

        // The map follows the pointer, so the centre moves the other way: 3 pixels to the right
        // lower cx by 3 / wp. This holds for clicks too, as even a move below the limit pans.
        EXPECT_DOUBLE_EQ(view->cx, cx0 - c.pan.x() / wp);
        EXPECT_DOUBLE_EQ(view->cy, cy0 - c.pan.y() / wp);
        // The station moved with the map, so it lies under the release point.
        EXPECT_EQ(picks, (c.click ? Picks{{1, false}} : Picks{}));
        EXPECT_EQ(view->selected, c.click ? std::optional<StationId>(1) : std::nullopt);
    }
}

// The first release picks with false, the double-click with true, and the release that ends it
// picks with false again.
TEST_F(MapViewTest, DoubleClickIsClickToggleClick) {
    open({{1}});
    // The toolkit delivers the second press before the double-click; a bare double-click must
    // behave the same.
    for (const bool second_press : {true, false}) {
        SCOPED_TRACE(second_press ? "with second press" : "double-click only");
        picks.clear();
        centre_on(1);
        const double cx0 = view->cx;

        QTest::mousePress(view.get(), Qt::LeftButton, {}, MIDDLE);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, MIDDLE);
        if (second_press) QTest::mousePress(view.get(), Qt::LeftButton, {}, MIDDLE);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, MIDDLE);
        // No drag after the double-click: moving does not pan and the release is a click.
        QTest::mouseMove(view.get(), MIDDLE + QPoint(10, 0));
        // The map has not moved, so the station is 10 pixels from this release, still within the
        // pick distance of 16.
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, MIDDLE + QPoint(10, 0));

        EXPECT_EQ(picks, (Picks{{1, false}, {1, true}, {1, false}}));
        EXPECT_EQ(view->selected, 1);
        // Compared exactly, because the centre must not be touched at all, not merely come back to
        // nearly the same value.
        EXPECT_EQ(view->cx, cx0);
    }
}

// A click beside all stations drops the selection. on_clear is called only if there was one to
// drop, and may be unset.
TEST_F(MapViewTest, ClickOnEmptyMap) {
    open({{1}});
    const struct {
        const char* what;
        std::optional<StationId> selected;
        bool with_on_clear;
        int clears;
    } cases[] = {
        {"nothing selected", std::nullopt, true, 0},
        {"selection cleared", 1, true, 1},
        {"selection cleared, no on_clear", 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picks.clear();
        clears = 0;
        centre_on(1);
        view->selected = c.selected;
        // Nothing sets the callback again, so the case without it has to stay the last one.
        if (!c.with_on_clear) view->on_clear = nullptr;
        // With earlier requests drained, a pending render at the end can only come from the click.
        settle();

        // 100 pixels from the only station, far outside the pick distance of 16.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, MIDDLE + QPoint(100, 0));

        EXPECT_EQ(picks, Picks{});
        EXPECT_EQ(clears, c.clears);
        EXPECT_EQ(view->selected, std::nullopt);
        EXPECT_TRUE(view->pending()) << "a click always redraws";
    }
}

TEST_F(MapViewTest, RightPressFlipsTheStationOrDoesNothing) {
    // At zoom 12 a thousandth of a degree of latitude is about 3.6 pixels here, so station 2 lies
    // just above station 1 and both are within reach of one press.
    open({{1}, {2, 35.001}});
    centre_on(1);
    view->selected = 2;
    settle();

    QTest::mousePress(view.get(), Qt::RightButton, {}, MIDDLE + QPoint(100, 0));
    QTest::mouseRelease(view.get(), Qt::RightButton, {}, MIDDLE + QPoint(100, 0));
    EXPECT_EQ(picks, Picks{});
    EXPECT_EQ(view->selected, 2);
    // Unlike a left click on the empty map, a right press there keeps the selection and asks for
    // no frame.
    EXPECT_FALSE(view->pending()) << "nothing to redraw";

    // About 2.2 pixels from station 1 and 3.3 from station 2. The nearer one is picked, although
    // the other is selected.
    QTest::mousePress(view.get(), Qt::RightButton, {}, MIDDLE + QPoint(2, -1));
    QTest::mouseRelease(view.get(), Qt::RightButton, {}, MIDDLE + QPoint(2, -1));
    EXPECT_EQ(picks, (Picks{{1, true}}));
    EXPECT_EQ(view->selected, 1);
    EXPECT_TRUE(view->pending());
}

// Only the sign of the delta counts, with zero taken as outward. A step is 0.35 and the zoom stays
// within 3.5 and 15: from 14.9 a step up would give 15.25 and stops at 15, from 3.6 a step down
// would give 3.25 and stops at 3.5.
TEST_F(MapViewTest, WheelZoomsOneStepAboutThePointer) {
    open({{1}});
    const struct {
        const char* what;
        double zoom;
        int delta;
        double after;
    } cases[] = {
        {"up", 8.0, 120, 8.35},
        {"up, large delta is one step", 8.0, 960, 8.35},
        {"up to the top", 14.9, 120, 15.0},
        {"up at the top", 15.0, 120, 15.0},
        {"down", 5.1, -120, 4.75},
        {"no delta zooms out", 5.1, 0, 4.75},
        {"down to the bottom", 3.6, -120, 3.5},
        {"down at the bottom", 3.5, -1, 3.5},
    };
    // Off the middle on both axes. With the pointer in the middle, a zoom that ignored it would
    // pass as well.
    const QPointF pointer(310, 70);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        view->zoom = c.zoom;
        centre_on(1);
        const double cx0 = view->cx, cy0 = view->cy;
        // The world point under the pointer before the step, which has to be under it afterwards
        // too.
        const auto [wx, wy] = view->to_world(pointer.x(), pointer.y());

        wheel(pointer, c.delta);

        EXPECT_DOUBLE_EQ(view->zoom, c.after);
        const auto [wx2, wy2] = view->to_world(pointer.x(), pointer.y());
        // At zoom 15 the world is 8,388,608 pixels wide, so this tolerance is less than a
        // ten-thousandth of a pixel.
        EXPECT_NEAR(wx2, wx, 1e-12);
        EXPECT_NEAR(wy2, wy, 1e-12);
        // At a limit the zoom stays as it was, and the centre must then be bit for bit the same,
        // with no rounding from a recomputation.
        if (c.after == c.zoom) {
            EXPECT_EQ(view->cx, cx0);
            EXPECT_EQ(view->cy, cy0);
        }
        // A frame is asked for even when the step changed nothing.
        EXPECT_TRUE(view->pending());
    }
}

TEST_F(MapViewTest, NearestIsStrictlyWithin16Pixels) {
    // Station 2 is about 178 pixels away at this zoom, so it never competes for a pick.
    open({{1}, {2, 35.05}});
    centre_on(1);
    const struct {
        double dx, dy;
        bool found;
    } cases[] = {
        {15.9, 0, true}, {16, 0, false}, {0, -15.9, true}, {0, -16, false},
        {11.3, 11.3, true},     // 255.38 squared pixels
        {11.32, -11.32, false},  // 256.28
    };
    for (const auto& c : cases) {
        const store::Station* s = view->nearest(MIDDLE.x() + c.dx, MIDDLE.y() + c.dy);
        // 0 stands for no station found.
        EXPECT_EQ(s ? s->id : 0, c.found ? 1 : 0) << c.dx << ", " << c.dy;
    }
    // The third argument replaces the default distance of 16: 20 pixels would be too far without
    // it.
    EXPECT_EQ(view->nearest(MIDDLE.x() + 20, MIDDLE.y(), 20.5)->id, 1) << "a wider radius";

    // Dimmed stations are picked like any other, and the pointer goes through the same test.
    view->dim_others = true;
    // Station 1 is not among the highlighted ones, so it is the dimmed one in the clicks that
    // follow.
    view->highlight_ids = {2};
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, MIDDLE + QPoint(16, 0));
    EXPECT_EQ(picks, Picks{});
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, MIDDLE + QPoint(15, 0));
    EXPECT_EQ(picks, (Picks{{1, false}}));
}

// Stations 3 and 5 share one position and are equally far from any point. Station 3 has the lower
// id and comes first in the file, so neither of these decides the tie.
TEST_F(MapViewTest, NearestTieGoesToTheFirstInStoreOrder) {
    // The store orders by name, so station 5 "あ" comes before station 3 "い".
    open({{3, 35.0, 139.0, "い"}, {5, 35.0, 139.0, "あ"}, {7, 35.01, 139.0, "う"}});
    ASSERT_EQ(store->stations.front().id, 5);
    centre_on(5);
    // 5 pixels from both stations, while station 7 is about 33 pixels away and out of reach.
    EXPECT_EQ(view->nearest(MIDDLE.x() + 4, MIDDLE.y() - 3)->id, 5);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, MIDDLE);
    EXPECT_EQ(picks, (Picks{{5, false}}));
}

// ---- moving the view -----------------------------------------------------------------------

TEST_F(MapViewTest, FitBoundsFramesTheStations) {
    // Station 2 is due north of station 1, which leaves only the height to fit. Stations 3 and 4
    // lie near opposite corners of the world and push the fit to its lower limit.
    open({{1}, {2, 35.5}, {3, -60.0, -170.0}, {4, 70.0, 170.0}});
    const store::Station* s1 = &station(1);
    // A single station has no extent to fit and gets the fixed zoom 13.5. The whole world would
    // need a zoom below the lower limit: at 3.5 it is still about 2900 pixels wide, on a canvas of
    // 400.
    const struct {
        const char* what;
        std::vector<const store::Station*> stations;
        std::optional<double> zoom;  // absent: fitted to 85% of the canvas height
    } cases[] = {
        {"one station", {s1}, 13.5},
        {"one station among absent ones", {nullptr, s1, nullptr}, 13.5},
        {"two stations one above the other", {s1, &station(2)}, std::nullopt},
        {"the whole world", {&station(3), s1, &station(4)}, 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        view->selected = 1;
        // Each case starts from a zoom and centre that none of them expects, so a leftover value
        // cannot pass for a result.
        view->zoom = 7.0;
        centre_on(3);

        view->fit_bounds(c.stations);

        // World coordinates run from 0 to 1, so these starting values are outdone by the first
        // station, whichever it is.
        double min_x = 1, max_x = 0, min_y = 1, max_y = 0;
        for (const auto* s : c.stations) {
            // Null entries stand for absent stations and must not count towards the bounds.
            if (!s) continue;
            min_x = std::min(min_x, s->wx), max_x = std::max(max_x, s->wx);
            min_y = std::min(min_y, s->wy), max_y = std::max(max_y, s->wy);
        }
        // The centre is the middle of the bounds in world coordinates. That is not the mean
        // latitude, because the projection stretches towards the poles.
        EXPECT_DOUBLE_EQ(view->cx, (min_x + max_x) / 2);
        EXPECT_DOUBLE_EQ(view->cy, (min_y + max_y) / 2);
        if (c.zoom) {
            EXPECT_DOUBLE_EQ(view->zoom, *c.zoom);
        } else {
            // y grows downwards, so the northern station has the smaller one: the difference is
            // -0.85 × 300 = -255 pixels.
            EXPECT_NEAR(at(2).y() - at(1).y(), -0.85 * H, 1e-6);
            EXPECT_DOUBLE_EQ(at(1).x(), W / 2.0);
        }
        EXPECT_EQ(view->selected, 1) << "the selection stays";
        EXPECT_TRUE(view->pending());
    }
}

// A list holding only a null counts as empty. In both cases the view stays exactly as it was and
// no frame is asked for.
TEST_F(MapViewTest, FitBoundsWithoutStationsChangesNothing) {
    open({{1}});
    for (const auto& list : {std::vector<const store::Station*>{}, std::vector<const store::Station*>{nullptr}}) {
        const double zoom = view->zoom, cx = view->cx, cy = view->cy;
        view->fit_bounds(list);
        EXPECT_EQ(view->zoom, zoom);
        EXPECT_EQ(view->cx, cx);
        EXPECT_EQ(view->cy, cy);
        EXPECT_FALSE(view->pending()) << list.size();
    }
}

// Without a zoom the current one is kept. The values 16.0 and 2.0 lie outside the wheel's range of
// 3.5 to 15 on purpose.
TEST_F(MapViewTest, FocusStationCentresAndSelects) {
    open({{1}, {2, 36.0, 140.0}});
    const struct {
        std::optional<double> zoom;
        double after;
    } cases[] = {{std::nullopt, 6.0}, {10.5, 10.5}, {16.0, 16.0}, {2.0, 2.0}};  // given zooms are not clamped
    for (const auto& c : cases) {
        settle();
        view->zoom = 6.0;
        centre_on(1);
        view->selected = 1;

        view->focus_station(station(2), c.zoom);

        EXPECT_EQ(view->zoom, c.after);
        // The station sits in the middle whatever the zoom, so the centre is taken from the
        // station and not shifted relative to the old view.
        EXPECT_EQ(at(2), QPointF(W / 2.0, H / 2.0));
        EXPECT_EQ(view->selected, 2);
        EXPECT_TRUE(view->pending());
    }
}

TEST_F(MapViewTest, ResetViewKeepsTheSelection) {
    open({{1}});
    view->selected = 1;
    view->zoom = 12.0;
    view->reset_view();
    EXPECT_EQ(view->zoom, 5.1);
    // The view goes back to latitude 37.6 and longitude 137.5, the same place and zoom a new
    // canvas starts with.
    EXPECT_EQ(std::make_pair(view->cx, view->cy), core::lonlat_to_world(37.6, 137.5));
    EXPECT_EQ(view->selected, 1);
    EXPECT_TRUE(view->pending());
}

TEST_F(MapViewTest, StartingView) {
    open({{1}});
    // Never shown or sized, and built with an empty pick callback, so only the starting values of
    // the fields are seen.
    MapView fresh(nullptr, *store, {});
    EXPECT_EQ(fresh.zoom, 5.1);
    // The world x of longitude 137.5: (137.5 + 180) / 360 = 0.881944.
    EXPECT_NEAR(fresh.cx, 0.881944, 1e-6);
    EXPECT_NEAR(fresh.cy, 0.387135, 1e-6);
    EXPECT_EQ(fresh.emphasis, Emphasis::unvisited);
    EXPECT_EQ(fresh.mode, ColourMode::visit);
    EXPECT_TRUE(fresh.show_map);
    EXPECT_TRUE(fresh.show_tracks);
    EXPECT_FALSE(fresh.show_areas);
    EXPECT_FALSE(fresh.pending()) << "the first picture waits for a size or a request";
}

// This needs a canvas beside another widget in one window, so it does without the fixture.
TEST(MapViewFocus, CanvasNeverTakesTheKeyboardFocus) {
    test::TempDir dir;
    write_stations(dir, {{1}});
    store::Store store(core::Paths::in(dir.path()));
    store.open();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // The window owns its children and deletes them. It is declared after the store and so
    // destroyed before it, while the map's store still exists.
    auto* edit = new QLineEdit(&window);
    auto* map = new MapView(&window, store, {});
    layout->addWidget(edit);
    layout->addWidget(map, 1);
    window.resize(600, 300);
    window.show();
    // A widget reports hasFocus() only inside the active window, so activation has to come before
    // setFocus() is checked.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 10000));

    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(map, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(map->focusPolicy(), Qt::NoFocus);
}

// ---- renders -------------------------------------------------------------------------------

TEST_F(MapViewTest, RequestsWithinOneTickGiveOneRender) {
    open({{1}});
    const int before = view->render_count();
    // schedule() only marks that a frame is wanted; twenty calls before the event loop runs merge
    // into one render.
    for (int i = 0; i < 20; ++i) view->schedule();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() > before; }, 10000));
    settle();  // a second render would be asked for by now
    EXPECT_EQ(view->render_count(), before + 1);
}

TEST_F(MapViewTest, RequestDuringARenderGivesOneMore) {
    open({{1}});
    int calls = 0;
    view->layers.tiles = [&](QImage&, const View&) {
        // Asks only during the first call. Asking every time would make each render cause the
        // next, and settle() would never finish.
        if (++calls == 1) view->schedule();
        return 0;
    };
    const int before = view->render_count();
    view->schedule();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() == before + 2; }, 10000));
    settle();  // a third render would be asked for by now
    EXPECT_EQ(view->render_count(), before + 2);
    // One call for each render: the request from inside was put off until the running render had
    // ended, not started within it.
    EXPECT_EQ(calls, 2);
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        // false passes the event on to the widget; true would swallow the paint that is being
        // counted.
        return false;
    }
};

TEST_F(MapViewTest, FirstRequestAfterAQuietMomentIsDrawnAtOnce) {
    open({{1}});
    PaintCount painted;
    view->installEventFilter(&painted);
    QElapsedTimer quiet;  // started after the last render began, so never longer than since then
    quiet.start();
    // The second step comes after another quiet stretch, so drawing at once is not a privilege of
    // the very first request. Its opposite direction brings the zoom back.
    for (const int delta : {120, -120}) {
        // nothing asked for a while
        ASSERT_TRUE(QTest::qWaitFor([&] { return quiet.elapsed() > MapView::RENDER_INTERVAL_MS; }, 10000));
        const int before = view->render_count();
        const double zoom = view->zoom;
        wheel(QPointF(MIDDLE), delta);
        EXPECT_TRUE(view->pending());
        // one turn of the event loop, without waiting for anything
        QCoreApplication::processEvents();
        // One turn was enough, so the view did not wait out a full interval before drawing.
        EXPECT_EQ(view->render_count(), before + 1) << delta;
        EXPECT_FALSE(view->pending());
        EXPECT_NE(view->zoom, zoom);
        // Restarted after the render, so the measured quiet is at most the real one.
        quiet.start();
        // Read after the render, so only a paint delivered in the next turn of the event loop
        // counts.
        const int paints = painted.paints;
        QCoreApplication::processEvents();
        EXPECT_GT(painted.paints, paints) << "the new frame reaches the screen";
    }
}

TEST_F(MapViewTest, BurstOfRequestsRendersAtMostOncePer16Ms) {
    open({{1}});
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> starts;  // ns
    // The tile layer is asked once per render while the map is shown, which makes it a convenient
    // place to note the time of each frame.
    view->layers.tiles = [&](QImage&, const View&) {
        starts.push_back(clock.nsecsElapsed());
        return 0;
    };
    // Both of the view's frames made before the burst (a frame's first render at a size pays for
    // its memory before it reaches the layers), and only the burst's own frames counted.
    const int made = view->render_count();
    view->schedule();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() > made && !view->pending(); }, 10000));
    // Index of the first frame belonging to the burst; everything before it is warming up.
    const size_t first = starts.size();
    // wheel steps as fast as the event loop takes them, until four frames have been drawn
    int events = 0;
    const int before = view->render_count();
    // The bound on events ends the loop if no frame is ever drawn, so the test fails instead of
    // hanging.
    while (view->render_count() < before + 4 && events < 100000) {
        // Alternating steps keep the zoom between 12 and 12.35, away from the limits, so every
        // step changes the picture.
        wheel(QPointF(MIDDLE), events % 2 == 0 ? 120 : -120);
        ++events;
        QCoreApplication::processEvents();
    }
    settle();  // and the last step is drawn too
    // The checks below are worthless with too few frames, so the test stops here if the burst did
    // not give four.
    ASSERT_GE(starts.size(), first + 4);
    // More than two steps per frame on average: with five frames, at least eleven steps.
    EXPECT_GT(events, static_cast<int>(starts.size() - first) * 2) << "steps between frames are drawn together";
    // Starts at the burst's second frame, as the gap back to the warm-up says nothing about the
    // interval. The limit of 12 ms leaves 4 ms of play below 16.
    for (size_t i = first + 1; i < starts.size(); ++i)
        // Renders start 16 ms apart and the layer is reached a little after a render's start.
        // Frames drawn per step would be far closer.
        EXPECT_GE(starts[i] - starts[i - 1], 12'000'000) << "frames " << i - 1 << " and " << i;
}

// The smallest height drawn is 10 pixels. Below that the request is dropped without a render, the
// count stays, and the frame keeps its old size.
TEST_F(MapViewTest, TooSmallCanvasKeepsItsPictureUntilItGrows) {
    open({{1}});
    ASSERT_EQ(view->frame().size(), QSize(W, H));
    const int before = view->render_count();

    view->resize(W, 9);
    ASSERT_TRUE(view->pending()) << "the new size asks for a frame";
    // A dropped request is no longer pending either; otherwise this would wait until its timeout.
    settle();
    EXPECT_EQ(view->render_count(), before);
    EXPECT_EQ(view->frame().size(), QSize(W, H));

    view->resize(W, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() == before + 1; }, 10000));
    EXPECT_EQ(view->frame().size(), QSize(W, 10));
}

TEST_F(MapViewTest, CanvasShowsTheFrameAndTheBackgroundWhereThereIsNone) {
    const QRgb bg = QColor::fromRgb(C_BG).rgb();
    // The grab is brought to a 32-bit format without alpha, so that it can be compared with the
    // frame and with plain colours.
    auto shown = [&] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // before the first frame
    write_stations(dir, {{1}});
    // Built by hand because open() waits for the first render, and this part has to look at the
    // canvas before there is one.
    store = std::make_unique<store::Store>(core::Paths::in(dir.path()));
    store->open();
    view = std::make_unique<MapView>(nullptr, *store, [](const store::Station&, bool) {});
    view->resize(W, H);
    const QImage empty = shown();
    EXPECT_EQ(empty.pixel(0, 0), bg);
    EXPECT_EQ(empty.pixel(W - 1, H - 1), bg);

    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->zoom = 12.0;
    std::tie(view->cx, view->cy) = core::lonlat_to_world(35.0, 139.0);
    view->schedule();
    settle();
    // Compares every pixel: the canvas adds nothing of its own on top of the frame.
    EXPECT_EQ(shown(), view->frame());

    // grown, before the frame of the new size: the old frame and the background beside it
    const QImage old = view->frame();
    view->resize(W + 40, H);
    // Taken without running the event loop after the resize, so the frame for the new size has not
    // been drawn yet.
    const QImage grown = shown();
    EXPECT_EQ(grown.copy(0, 0, W, H), old);
    EXPECT_EQ(grown.pixel(W + 20, H / 2), bg);
}

TEST_F(MapViewTest, FailedRenderKeepsThePictureAndLaterRendersWork) {
    open({{1}});
    // Areas are off by default, and a layer that is switched off is not asked and so could not
    // fail.
    view->show_areas = true;
    const struct {
        const char* layer;
        // Plain function pointers are enough, as none of these lambdas captures anything. The
        // inner ones spell out int because a body that only throws would be deduced to return
        // void.
        void (*fail)(FrameLayers&);
    } cases[] = {
        {"tiles", [](FrameLayers& l) { l.tiles = [](QImage&, const View&) -> int { throw std::runtime_error("tile"); }; }},
        {"areas", [](FrameLayers& l) { l.areas = [](QImage&, const View&, const OverAreas&) -> int { throw std::runtime_error("area"); }; }},
        {"tracks", [](FrameLayers& l) { l.tracks = [](QPainter&, const View&) { throw std::runtime_error("track"); }; }},
    };
    // Grows by one for each case, so the frame's size tells which render it came from: in the
    // first case it stays 400 wide after the failure and is 401 after the next render.
    int width = W;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        settle();
        const int before = view->render_count();
        const QSize shown = view->frame().size();

        c.fail(view->layers);
        view->resize(++width, H);
        settle();
        // Only completed renders are counted; one that throws leaves both the count and the frame
        // alone.
        EXPECT_EQ(view->render_count(), before);
        EXPECT_EQ(view->frame().size(), shown);

        // Takes the throwing layer out again, so the next render can succeed at the size that
        // failed.
        view->layers = {};
        view->schedule();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() == before + 1; }, 10000));
        EXPECT_EQ(view->frame().size(), QSize(width, H));
    }
}

// Standard error (the descriptor, so that every writer is caught) into a file while it lives.
class CapturedStderr {
public:
    CapturedStderr() {
        // Text buffered earlier belongs to the real standard error and must leave before the
        // descriptor is redirected.
        std::fflush(stderr);
        // Keeps the real standard error open under another number. A value of 0 or more also means
        // that the capture is running.
        saved_ = ::dup(2);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts standard error back when a test ends early and never calls lines().
    ~CapturedStderr() { _restore(); }
    // A copy would hold the same saved descriptor, and both objects would restore and close it.
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // The lines written so far that start with `start`; ends the capture.
    std::vector<std::string> lines(const std::string& start) {
        // Restoring flushes the stream first, so the file is complete when it is read.
        _restore();
        std::vector<std::string> out;
        std::istringstream in(core::read_file(path_));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(start)) out.push_back(line);
        return out;
    }

private:
    void _restore() {
        // Makes a second call harmless: the destructor runs this again after lines() has already
        // done it.
        if (saved_ < 0) return;
        // Flushed while descriptor 2 still points at the file, or the buffered text would come out
        // on the real standard error.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    // Declared before path_, whose initialiser uses it. Both are ready when the constructor body
    // opens the file.
    test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "stderr.txt";
    int saved_ = -1;
};

TEST_F(MapViewTest, FailedRenderIsWrittenToStandardErrorOncePerCause) {
    open({{1}});
    CapturedStderr err;
    // Five renders fail for two reasons, three times and then twice, and each reason is to be
    // written once.
    for (const char* why : {"tile server", "tile server", "tile server", "tile cache", "tile cache"}) {
        view->layers.tiles = [why](QImage&, const View&) -> int { throw std::runtime_error(why); };
        view->schedule();
        // Every failure has to happen before the next is set up; otherwise the requests would
        // merge into one render.
        settle();
    }
    const std::string said = "地図を描けなかったぬん（前の絵のままぬん）: ";
    // Lines with another beginning are filtered out, so other output on standard error does not
    // disturb the comparison.
    EXPECT_EQ(err.lines(said), (std::vector<std::string>{said + "tile server", said + "tile cache"}));
}

TEST_F(MapViewTest, LayersAreAskedOnlyWhenSwitchedOnAndSeeTheView) {
    open({{1}});
    // shown: whether the track layer has a log to draw
    const struct {
        bool map, areas, tracks, shown;
    } cases[] = {{true, false, true, true},
                 {false, true, false, true},
                 {true, true, true, true},
                 {false, false, false, false},
                 {true, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.map << c.areas << c.tracks << c.shown);
        // New lists for every case, so the layers that fill them are set anew as well.
        std::vector<View> tiles, land, areas, tracks;
        view->layers = {
            .tiles = [&](QImage&, const View& v) { tiles.push_back(v); return 0; },
            .land = [&](QImage&, const View& v, int, int) { land.push_back(v); return 0; },  // no tile pasted: always
            .areas = [&](QImage&, const View& v, const OverAreas&) { areas.push_back(v); return 0; },
            .tracks = [&](QPainter&, const View& v) { tracks.push_back(v); },
        };
        view->show_map = c.map;
        view->show_areas = c.areas;
        view->show_tracks = c.tracks;
        view->tracks_shown = [&] { return c.shown; };
        // Unlike what open() has set, so a layer given an outdated view would show up. The values
        // are copied and not computed, which allows exact comparison below.
        view->zoom = 9.25;
        std::tie(view->cx, view->cy) = std::make_pair(0.875, 0.4);
        view->schedule();
        settle();

        EXPECT_EQ(tiles.size(), c.map ? 1u : 0u);
        EXPECT_EQ(land.size(), 1u);
        EXPECT_EQ(areas.size(), c.areas ? 1u : 0u);
        // The track layer needs both its switch and a log to draw; the last case has the switch on
        // and still expects no call.
        EXPECT_EQ(tracks.size(), c.tracks && c.shown ? 1u : 0u);
        for (const auto* seen : {&tiles, &land, &areas, &tracks})
            for (const View& v : *seen) {
                EXPECT_EQ(v.zoom, 9.25);
                EXPECT_EQ(v.cx, 0.875);
                EXPECT_EQ(v.cy, 0.4);
                EXPECT_EQ(v.w, W);
                EXPECT_EQ(v.h, H);
            }
    }
}

TEST_F(MapViewTest, DisplayFieldsReachThePicture) {
    // The attribute is there for the one case that colours by attribute; the others colour by
    // visit and must ignore it.
    open({{1, 35.0, 139.0, "", "eco"}}, 9.0);
    centre_on(1);
    const struct {
        const char* what;
        bool taken;
        Emphasis emphasis;
        ColourMode mode;
        bool dim;
        QRgb dot;
    } cases[] = {
        {"not taken, emphasised", false, Emphasis::unvisited, ColourMode::visit, false, C_UNVISITED_HI},
        {"taken, other side", true, Emphasis::unvisited, ColourMode::visit, false, C_VISITED_BASE},
        {"taken, emphasised", true, Emphasis::visited, ColourMode::visit, false, C_VISITED_HI},
        {"not taken, other side", false, Emphasis::visited, ColourMode::visit, false, C_UNVISITED_BASE},
        {"attribute colours", false, Emphasis::unvisited, ColourMode::attr, false, attr_colors("eco")->hi},
        {"dimmed outside the matches", false, Emphasis::unvisited, ColourMode::visit, true, C_DIM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->set_visited({1}, c.taken);
        view->emphasis = c.emphasis;
        view->mode = c.mode;
        view->dim_others = c.dim;
        // Set in every case, although it leaves station 1 out: without dim_others the highlighted
        // ids must not change the dot.
        view->highlight_ids = {2};
        const int before = view->render_count();
        view->schedule();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() == before + 1; }, 10000));
        // The alpha bits are forced on, because the palette constants are opaque and the frame's
        // own alpha is of no interest.
        EXPECT_EQ(view->frame().pixel(MIDDLE) | 0xFF000000, c.dot);
    }
}

TEST_F(MapViewTest, SelectionRingFollowsTheField) {
    open({{1}}, 9.0);
    centre_on(1);
    // The dot and its glow reach about 6.4 pixels from the centre, so 8 pixels below lies outside
    // them and shows bare background until the ring is drawn.
    const QPoint on_ring = MIDDLE + QPoint(0, 8);  // below the dot and its glow
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        view->selected = selected ? std::optional<StationId>(1) : std::nullopt;
        const int before = view->render_count();
        view->schedule();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() == before + 1; }, 10000));
        const QRgb px = view->frame().pixel(on_ring);
        const QRgb want = selected ? C_SELECT : C_BG;
        // The ring's edge may be smoothed; the colour is what matters.
        EXPECT_NEAR(qRed(px), qRed(want), 24);
        EXPECT_NEAR(qGreen(px), qGreen(want), 24);
        EXPECT_NEAR(qBlue(px), qBlue(want), 24);
    }
}

TEST_F(MapViewTest, TilePollRendersArrivalsOnlyWhileTheMapIsShown) {
    open({{1}});
    int taken = 0;
    bool arrived = true;
    view->take_tile_arrivals = [&] {
        ++taken;
        // Answers true once and false from then on, like a flag that is cleared by reading it.
        return std::exchange(arrived, false);
    };
    view->show_map = false;
    const int before = view->render_count();
    const int polls = view->poll_count();
    // Two polls, so that at least one ran entirely after the map was switched off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->poll_count() >= polls + 2; }, 10000));
    EXPECT_EQ(taken, 0) << "the flag stays for when the map is shown again";
    EXPECT_EQ(view->render_count(), before);

    view->show_map = true;
    // Nothing calls schedule() here; the poll alone has to find the arrival and ask for the frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->render_count() == before + 1; }, 10000));
    EXPECT_EQ(taken, 1);

    // The poll goes on; without new tiles it renders nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken == 2; }, 10000));
    EXPECT_FALSE(view->pending());
    EXPECT_EQ(view->render_count(), before + 1);
}

}  // namespace
}  // namespace pitamaru::map
