// Pixels of whole frames on small stores: colours, sizes, rings, drawing order, legend, labels
// and the selection.
#include "map/frame/renderer.hpp"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/world.hpp"
#include "label_pixels.hpp"
#include "map/land/land_layer.hpp"
#include "map/frame/palette.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

struct Place {
    store::StationId id;
    double lat, lon;
    int closed = 0;
    std::string attr = "";
    std::string name = "";
};

// A store whose stations stand where the test puts them.
struct Scene {
    test::TempDir dir;
    std::unique_ptr<store::Store> store;
    Renderer renderer;
    View view;
    DisplayOptions opt;
    QImage frame;
    FrameStats stats;

    explicit Scene(const std::vector<Place>& places, double zoom = 9.0) {
        core::Json list = core::Json::array();
        for (const auto& p : places)
            list.push_back({{"id", p.id}, {"name", p.name.empty() ? "駅" + std::to_string(p.id) : p.name},
                            {"lat", p.lat}, {"lon", p.lon}, {"pref", "東京都"}, {"closed", p.closed}, {"attr", p.attr}});
        core::write_file_atomic(dir / "stations.json", core::dump_json({{"stations", list}}, core::JSON_SPACED));
        store = std::make_unique<store::Store>(core::Paths::in(dir.path()));
        store->open();
        view.zoom = zoom;
        std::tie(view.cx, view.cy) = core::lonlat_to_world(35.3, 139.3);
        view.w = 400;
        view.h = 300;
        // station 1 sits on a pixel centre, so that its centre pixel is fully inside its dot
        const auto* first = store->by_id.at(places.front().id);
        view.cx = first->wx - 0.5 / view._wp();
        view.cy = first->wy - 0.5 / view._wp();
    }
    void render() { stats = renderer.render(frame, *store, view, opt); }
    // The screen position of a station.
    QPointF at(store::StationId id) const {
        const auto* s = store->by_id.at(id);
        return {view.screen_x(s->wx, view._wp()), view.screen_y(s->wy, view._wp())};
    }
    QRgb pixel(QPointF p) const { return frame.pixel(static_cast<int>(p.x()), static_cast<int>(p.y())) | 0xFF000000; }
    QRgb centre(store::StationId id) const { return pixel(at(id)); }
};

TEST(Renderer, DotColourBySideModeAndDimming) {
    const struct {
        const char* what;
        Emphasis emphasis;
        ColourMode mode;
        bool taken, dim, highlighted;
        std::string attr;
        QRgb colour;
    } cases[] = {
        {"not taken, emphasised", Emphasis::unvisited, ColourMode::visit, false, false, false, "", C_UNVISITED_HI},
        {"taken, other side", Emphasis::unvisited, ColourMode::visit, true, false, false, "", C_VISITED_BASE},
        {"taken, emphasised", Emphasis::visited, ColourMode::visit, true, false, false, "", C_VISITED_HI},
        {"not taken, other side", Emphasis::visited, ColourMode::visit, false, false, false, "", C_UNVISITED_BASE},
        {"attribute, emphasised", Emphasis::unvisited, ColourMode::attr, false, false, false, "eco", 0xFF78DC82},
        {"attribute, other side", Emphasis::unvisited, ColourMode::attr, true, false, false, "heat", 0xFF924642},
        {"no attribute, emphasised", Emphasis::unvisited, ColourMode::attr, false, false, false, "", 0xFFAFAFB9},
        {"unknown attribute", Emphasis::unvisited, ColourMode::attr, false, false, false, "odd", C_UNVISITED_HI},
        {"dimmed, emphasised side", Emphasis::unvisited, ColourMode::visit, false, true, false, "", C_DIM},
        {"dimmed, other side", Emphasis::unvisited, ColourMode::visit, true, true, false, "", C_DIM},
        {"highlighted while dimming", Emphasis::unvisited, ColourMode::visit, false, true, true, "", C_UNVISITED_HI},
    };
    for (const auto& c : cases) {
        Scene sc({{1, 35.3, 139.3, 0, c.attr}, {2, 35.4, 139.4}});
        if (c.taken) sc.store->set_visited({1}, true);
        std::unordered_set<store::StationId> highlight{c.highlighted ? 1 : 2};
        sc.opt = {&highlight, c.dim, c.emphasis, c.mode, std::nullopt};
        sc.render();
        EXPECT_EQ(sc.centre(1), c.colour) << c.what;
    }
    Scene empty({{1, 35.3, 139.3}});
    std::unordered_set<store::StationId> none;
    // dimming with nothing matched dims nothing
    empty.opt = {&none, true, Emphasis::unvisited, ColourMode::visit, std::nullopt};
    empty.render();
    EXPECT_EQ(empty.centre(1), C_UNVISITED_HI);
}

TEST(Renderer, DotSizesFollowTheZoomAndAreas) {
    const struct {
        double zoom;
        bool areas;
        DotSizes sizes;
    } cases[] = {
        {6.49, false, {1.0, 1.9, 0}}, {6.5, false, {1.7, 3.0, 1}}, {8.49, false, {1.7, 3.0, 1}},
        {8.5, false, {2.8, 4.4, 2}},  {5.0, true, {1.0, 1.6, 0}},  {9.0, true, {2.0, 3.0, 0}},
    };
    for (const auto& c : cases) {
        const DotSizes d = dot_sizes(c.zoom, c.areas);
        EXPECT_DOUBLE_EQ(d.r_base, c.sizes.r_base) << c.zoom;
        EXPECT_DOUBLE_EQ(d.r_hi, c.sizes.r_hi) << c.zoom;
        EXPECT_EQ(d.glow, c.sizes.glow) << c.zoom;
    }
    // On the picture: 3.5 pixels from the centre is inside the glow at 8.5 and background at 6.49.
    for (double zoom : {6.49, 8.5}) {
        Scene sc({{1, 35.3, 139.3}}, zoom);
        sc.render();
        const QRgb off = sc.pixel(sc.at(1) + QPointF(3.6, 0));
        EXPECT_EQ(off == C_BG, zoom < 8.5) << zoom;
    }
}

TEST(Renderer, ClosedStationIsARingFromRadius1_6) {
    const struct {
        const char* what;
        double zoom;
        bool taken;  // the default emphasis puts a taken station on the other side
        QRgb centre;
    } cases[] = {
        {"emphasised, radius 4.4: the glow shows through", 9.0, false, C_UNVISITED_HI_GLOW},
        {"other side, radius 2.8", 9.0, true, C_BG},
        {"emphasised, radius 1.9", 5.0, false, C_BG},
        {"other side, radius 1.0: a filled dot", 5.0, true, C_VISITED_BASE},
    };
    for (const auto& c : cases) {
        Scene sc({{1, 35.3, 139.3, 1}}, c.zoom);
        if (c.taken) sc.store->set_visited({1}, true);
        sc.render();
        EXPECT_EQ(sc.centre(1), c.centre) << c.what;
    }
    Scene open({{1, 35.3, 139.3, 0}}, 9.0);
    open.store->set_visited({1}, true);
    open.render();
    EXPECT_EQ(open.centre(1), C_VISITED_BASE);
}

TEST(Renderer, DimmedClosedStationIsARingToo) {
    // A dimmed station follows the dot rule of every other: at radius 2.8 a closed one is a ring,
    // on either side.
    for (bool taken : {false, true}) {
        Scene sc({{1, 35.3, 139.3, 1}, {2, 35.4, 139.4}}, 9.0);
        if (taken) sc.store->set_visited({1}, true);
        std::unordered_set<store::StationId> highlight{2};
        sc.opt = {&highlight, true, Emphasis::unvisited, ColourMode::visit, std::nullopt};
        sc.render();
        EXPECT_EQ(sc.centre(1), C_BG) << taken;
        EXPECT_NE(sc.pixel(sc.at(1) + QPointF(2.3, 0)), C_BG) << taken;  // the ring
    }
    // open, it stays a filled dot
    Scene open({{1, 35.3, 139.3, 0}, {2, 35.4, 139.4}}, 9.0);
    std::unordered_set<store::StationId> highlight{2};
    open.opt = {&highlight, true, Emphasis::unvisited, ColourMode::visit, std::nullopt};
    open.render();
    EXPECT_EQ(open.centre(1), C_DIM);
}

TEST(Renderer, EmphasisedSideIsDrawnLast) {
    // Two stations at one spot; the first in store order is taken.
    for (Emphasis emphasis : {Emphasis::unvisited, Emphasis::visited}) {
        const bool emph_visited = emphasis == Emphasis::visited;
        Scene sc({{1, 35.3, 139.3, 0, "", "あ"}, {2, 35.3, 139.3, 0, "", "い"}});
        sc.store->set_visited({1}, true);
        sc.opt.emphasis = emphasis;
        sc.render();
        EXPECT_EQ(sc.centre(1), emph_visited ? C_VISITED_HI : C_UNVISITED_HI);
    }
}

TEST(Renderer, LegendHeightAndRowOrder) {
    for (int closed : {0, 1}) {
        for (Emphasis emphasis : {Emphasis::unvisited, Emphasis::visited}) {
            const bool emph_visited = emphasis == Emphasis::visited;
            Scene sc({{1, 35.3, 139.3, closed}, {2, 35.4, 139.4}});
            sc.opt.emphasis = emphasis;
            sc.render();
            const int h = sc.view.h;
            const int height = closed ? 78 : 56;
            const int top = h - height - 10;
            EXPECT_EQ(sc.pixel(QPointF(80, top + 3)), C_LEGEND_FILL) << closed;
            EXPECT_EQ(sc.pixel(QPointF(80, top - 3)), C_BG) << closed;
            // row 0 carries the large dot of the emphasised side
            EXPECT_EQ(sc.pixel(QPointF(26, top + 17)), emph_visited ? C_VISITED_HI : C_UNVISITED_HI);
            EXPECT_EQ(sc.pixel(QPointF(26 + 3, top + 17)), emph_visited ? C_VISITED_HI : C_UNVISITED_HI);
            EXPECT_EQ(sc.pixel(QPointF(26 + 3, top + 39)), C_LEGEND_FILL);  // the small dot of row 1
        }
    }
    Scene attr({{1, 35.3, 139.3, 0, "eco"}, {2, 35.4, 139.4, 0, "heat"}});
    attr.opt.mode = ColourMode::attr;
    attr.render();
    const int top = attr.view.h - 56 - 10;
    EXPECT_EQ(attr.pixel(QPointF(80, top + 3)), C_LEGEND_FILL);
    EXPECT_EQ(attr.pixel(QPointF(26, top + 17)), 0xFF78DC82);
    EXPECT_EQ(attr.pixel(QPointF(26, top + 39)), 0xFFFF786E);
}

// The legend, the stations' dots and their names are kept between frames: the same renderer draws
// what a fresh one would after every change (the legend's counts, the dots' colours, the stations
// and names drawn, the screen's scale).
TEST(Renderer, EachChangeBetweenFramesIsDrawn) {
    Scene sc({{1, 35.3, 139.3}, {2, 35.4, 139.4, 1, "eco"}});
    const struct {
        const char* what;
        std::function<void(Scene&)> change;
    } steps[] = {
        {"first frame", [](Scene&) {}},
        {"a station taken", [](Scene& s) { s.store->set_visited({1}, true); }},
        {"another one taken", [](Scene& s) { s.store->set_visited({2}, true); }},
        {"one given back", [](Scene& s) { s.store->set_visited({1}, false); }},
        {"taken side emphasised", [](Scene& s) { s.opt.emphasis = Emphasis::visited; }},
        {"attribute colours", [](Scene& s) { s.opt.mode = ColourMode::attr; }},
        {"a taller canvas", [](Scene& s) { s.view.h = 340; }},
        {"back to taken and not", [](Scene& s) { s.opt.mode = ColourMode::visit; }},
        {"names shown", [](Scene& s) { s.view.zoom = 10.0; }},
        {"at 150 %", [](Scene& s) { s.view.scale = 1.5; }},
        {"at 100 % again", [](Scene& s) { s.view.scale = 1.0; }},
        {"undone through the stored rows",
         [](Scene& s) { s.store->put_visit_rows(store::DEFAULT_EDITION, {2}, {}); }},
        {"another edition", [](Scene& s) { s.store->set_edition("sorapo"); }},
        {"taken there", [](Scene& s) { s.store->set_visited({1}, true); }},
        {"a station excluded", [](Scene& s) { s.store->exclude_stations({1}); }},
    };
    for (const auto& step : steps) {
        step.change(sc);
        sc.render();
        Renderer fresh;
        QImage expected;
        fresh.render(expected, *sc.store, sc.view, sc.opt);
        EXPECT_TRUE(sc.frame == expected) << step.what;
    }
}

TEST(Renderer, LabelsFromZoom9_6) {
    Scene sc({{1, 35.3, 139.3, 0, "", "東京"}, {2, 35.303, 139.3, 0, "", "神田"}});
    sc.view.zoom = 9.59;
    sc.render();
    EXPECT_EQ(sc.stats.labels, 0);
    sc.view.zoom = 9.6;
    sc.render();
    EXPECT_EQ(sc.stats.labels, 1);  // the two names collide at this zoom
    sc.view.zoom = 14;
    sc.render();
    EXPECT_EQ(sc.stats.labels, 2);
    // dimmed stations get no label
    std::unordered_set<store::StationId> highlight{1};
    sc.opt = {&highlight, true, Emphasis::unvisited, ColourMode::visit, std::nullopt};
    sc.render();
    EXPECT_EQ(sc.stats.labels, 1);
}

// The box of a label is the ink of its letters (without the outline), widened
// by 2 pixels left and right and 1 above and below; not the font's line, which is taller.
TEST(Renderer, LabelBoxIsTheInkOfTheNameWidened) {
    // The rows of one label's letters on the picture.
    Scene one({{1, 35.3, 139.3, 0, "", "東京"}}, 14);
    one.render();
    ASSERT_EQ(one.stats.labels, 1);
    const QPointF p = one.at(1);
    const QRect label(static_cast<int>(p.x()) + 7, static_cast<int>(p.y()) - 20, 60, 40);  // right of the dot and glow
    const auto [top, bottom] = test_pixels::ink_rows(one.frame, label);
    ASSERT_GE(top, 0);
    const int ink = bottom - top + 1;  // at least the height of the letters' ink
    const double line = QFontMetricsF(one.renderer.font_small()).height();
    ASSERT_GT(line + 2, ink + 3) << "the font's line is no taller than its ink: nothing to tell apart";

    // The same name on a station `gap` pixels straight below: its box clears the first one's
    // exactly when the gap is more than the ink's height and the 1-pixel margins.
    const auto* first = one.store->by_id.at(1);
    for (const auto& [gap, both] : {std::pair{ink + 3, true}, std::pair{ink - 1, false}}) {
        const double wp = one.view._wp();
        const auto [lat, lon] = core::world_to_lonlat(first->wx, first->wy + gap / wp);
        Scene two({{1, 35.3, 139.3, 0, "", "東京"}, {2, lat, lon, 0, "", "東京"}}, 14);
        two.render();
        EXPECT_EQ(two.stats.labels, both ? 2 : 1) << "gap " << gap << ", ink " << ink << ", line " << line;
        // the second name's letters, below the first one's
        const auto below = test_pixels::ink_rows(two.frame, QRect(label.left(), bottom + 1, label.width(), 40));
        EXPECT_EQ(below.first >= 0, both) << "gap " << gap;
    }
}

// The outline stroke of width 2 reaches 2 pixels outside the letters, so that a
// name stays legible over anything beneath it; here a red background.
TEST(Renderer, LabelOutlineReachesTwoPixelsOutsideTheLetters) {
    Scene sc({{1, 35.3, 139.3, 0, "", "東京駅前"}}, 14);
    FrameLayers red;
    red.tiles = [](QImage& f, const View&) {
        f.fill(0xFFFF0000);
        return 1;
    };
    sc.stats = sc.renderer.render(sc.frame, *sc.store, sc.view, sc.opt, red);
    ASSERT_EQ(sc.stats.labels, 1);
    const QPointF p = sc.at(1);
    const QRect label(static_cast<int>(p.x()) + 7, static_cast<int>(p.y()) - 20, 80, 40);
    const auto [letters, gaps] = test_pixels::outline_gaps(sc.frame, label, 2);
    EXPECT_GT(letters, 20);
    EXPECT_EQ(gaps, 0) << letters << " letter pixels";
}

// The names are laid out and their letters rasterised ahead of need on a worker thread; a name
// it has not reached is made on the spot. Either way the picture is the same, also for a name
// with a letter the label font lacks (drawn through the toolkit's text path).
TEST(Renderer, NamesPreparedAheadLookTheSameAsNamesMadeOnTheSpot) {
    const char* names[] = {"東京", "神田", "秋葉原", "御茶ノ水", "新日本橋", "大手町", "二重橋前", "日比谷", "有楽町",
                           "Ａ駅\uE000", "ＪＲ難波", "ヶ丘"};
    std::vector<Place> places;
    for (int i = 0; i < 240; ++i)
        places.push_back({i + 1, 35.3 + (i / 16) * 0.0011, 139.3 + (i % 16) * 0.0021, i % 7 == 0, "", names[i % 12]});
    Scene on_the_spot(places, 14);
    on_the_spot.render();  // labels at once: the worker has only just started
    Scene ahead(places, 14);
    ahead.view.zoom = 5;
    ahead.render();  // no labels: the worker prepares every name meanwhile
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.renderer.names_prepared(); }, 30000));
    ahead.view = on_the_spot.view;
    ahead.render();
    ASSERT_GT(on_the_spot.stats.labels, 20);
    EXPECT_EQ(ahead.stats.labels, on_the_spot.stats.labels);
    EXPECT_TRUE(ahead.frame == on_the_spot.frame);
}

TEST(Renderer, SelectionRingOnlyWithinTheMargin) {
    Scene sc({{1, 35.3, 139.3}});
    sc.opt.selected = 1;
    auto yellow_near_edge = [&] {
        const int y = static_cast<int>(sc.at(1).y());
        for (int x = sc.view.w - 3; x < sc.view.w; ++x)
            for (int dy = -10; dy <= 10; ++dy)
                if (qRed(sc.frame.pixel(x, y + dy)) > 120 && qBlue(sc.frame.pixel(x, y + dy)) < 60) return true;
        return false;
    };
    const double wp = sc.view._wp();
    for (const auto& [offset, ring] : {std::pair{7.5, true}, std::pair{8.5, false}}) {
        // the station this far right of the canvas edge
        sc.view.cx = sc.store->by_id.at(1)->wx - (sc.view.w / 2.0 + offset) / wp;
        sc.render();
        EXPECT_EQ(yellow_near_edge(), ring) << offset;
    }
    sc.opt.selected = 99;  // gone from the store: nothing, no error
    EXPECT_NO_THROW(sc.render());
}

TEST(Renderer, StationsOfATripAreRingedInItsColour) {
    Scene sc({{1, 35.3, 139.3}, {2, 35.3, 139.32}});
    const std::unordered_set<store::StationId> trip{1, 99};  // 99 has left the store: nothing, no error
    sc.opt.trip_ids = &trip;
    sc.opt.trip_color = qRgb(255, 0, 255);
    sc.render();
    // on the ring's radius (dot, glow and a gap) beside each station
    const double r = dot_sizes(9.0, false).r_hi + dot_sizes(9.0, false).glow + 2.5;
    const auto on_ring = [&](store::StationId id) { return sc.pixel(sc.at(id) + QPointF(r, 0)); };
    EXPECT_EQ(on_ring(1), qRgb(255, 0, 255));
    EXPECT_NE(on_ring(2), qRgb(255, 0, 255));
}

TEST(Renderer, GridWithoutTilesAndAttributionWithThem) {
    Scene sc({{1, 35.3, 139.3}}, 5.1);
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(37.5, 140);  // longitude 140 at the centre column
    sc.view.w = 401;
    FrameLayers layers;
    sc.stats = sc.renderer.render(sc.frame, *sc.store, sc.view, sc.opt, layers);
    bool grid = false;
    for (int x = 199; x <= 201; ++x) grid |= sc.pixel(QPointF(x, 20)) == C_GRID;
    EXPECT_TRUE(grid);
    layers.tiles = [](QImage& f, const View&) {
        f.fill(0xFF404040);
        return 1;
    };
    sc.stats = sc.renderer.render(sc.frame, *sc.store, sc.view, sc.opt, layers);
    EXPECT_EQ(sc.pixel(QPointF(200, 20)), 0xFF404040u);
    bool attribution = false;
    for (int x = sc.view.w - 98; x < sc.view.w; ++x)
        for (int y = sc.view.h - 20; y < sc.view.h - 5; ++y) attribution |= sc.frame.pixel(x, y) != 0xFF404040u;
    EXPECT_TRUE(attribution);
}

TEST(Renderer, LandUnderTheGridAndDotsOnlyWithoutTiles) {
    // The start view with a station in the mountains of 長野 and the grid line of longitude 140
    // crossing 福島.
    Scene sc({{1, 36.2, 138.0}}, START_ZOOM);
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(START_LAT, START_LON);
    sc.view.w = 980;
    sc.view.h = 830;
    auto screen = [&](double lat, double lon) {
        const auto [x, y] = core::lonlat_to_world(lat, lon);
        return QPointF(sc.view.screen_x(x, sc.view._wp()), sc.view.screen_y(y, sc.view._wp()));
    };
    FrameLayers layers;
    layers.land = [](QImage& f, const View& v, int row0, int row1) { return _draw_land(f, v, row0, row1); };
    // an area layer that draws no area leaves the land to the frame
    layers.areas = [](QImage&, const View&, const OverAreas&) { return 0; };
    sc.stats = sc.renderer.render(sc.frame, *sc.store, sc.view, sc.opt, layers);
    EXPECT_GT(sc.stats.land, 0);
    const struct {
        const char* where;
        double lat, lon;
        QRgb colour;
    } places[] = {
        {"北海道", 43.5, 142.5, C_LAND},  {"本州", 36.5, 139.5, C_LAND},   {"九州", 32.6, 131.0, C_LAND},
        {"四国", 33.7, 133.3, C_LAND},    {"太平洋", 33.0, 142.0, C_BG},   {"日本海", 39.0, 134.0, C_BG},
    };
    for (const auto& p : places) EXPECT_EQ(sc.pixel(screen(p.lat, p.lon)), p.colour) << p.where;
    EXPECT_NE(sc.pixel(screen(36.2, 138.0)), C_LAND);  // the station's dot over it
    const double x140 = screen(37.5, 140.0).x();
    bool grid_on_land = false;
    for (int x = static_cast<int>(x140) - 1; x <= static_cast<int>(x140) + 1; ++x)
        grid_on_land |= sc.pixel(QPointF(x, screen(37.5, 140.0).y())) == C_GRID;
    EXPECT_TRUE(grid_on_land);

    // under tiles no land: the tile shows through where the land would be
    int asked = 0;
    layers.tiles = [](QImage& f, const View&) {
        f.fill(0xFF404040);
        return 1;
    };
    layers.land = [&](QImage& f, const View& v, int row0, int row1) { return ++asked, _draw_land(f, v, row0, row1); };
    sc.stats = sc.renderer.render(sc.frame, *sc.store, sc.view, sc.opt, layers);
    EXPECT_EQ(sc.stats.land, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(sc.pixel(screen(36.5, 139.5)), 0xFF404040u);
    // a tile layer that pasted nothing (none arrived yet, or offline) leaves the land
    layers.tiles = [](QImage&, const View&) { return 0; };
    sc.stats = sc.renderer.render(sc.frame, *sc.store, sc.view, sc.opt, layers);
    EXPECT_GT(sc.stats.land, 0);
    EXPECT_EQ(sc.pixel(screen(36.5, 139.5)), C_LAND);
}

TEST(LandLayer, RefusesAFileThatIsNotAnOutline) {
    std::string good("PTLAND1\n");
    auto put = [](std::string& s, const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (double d : {120.0, 20.0, 150.0, 50.0}) put(good, d);
    put(good, std::uint32_t{1});
    put(good, std::uint32_t{3});
    for (std::uint16_t q : {0, 0, 65535, 0, 65535, 65535}) put(good, q);
    ASSERT_EQ(read_land(good).size(), 1u);
    EXPECT_EQ(read_land(good)[0].points.size(), 3u);

    std::string bad_box = good;
    const double west = 200;
    bad_box.replace(8, 8, reinterpret_cast<const char*>(&west), 8);
    std::string too_many = good;
    too_many[8 + 32 + 4] = 100;  // the ring claims 100 points
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another file", "\x89PNG\r\n\x1a\n"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a box off the globe", bad_box},
        {"more points than bytes", too_many},
    };
    for (const auto& c : cases) EXPECT_THROW(read_land(c.bytes), LandError) << c.what;
    EXPECT_FALSE(bundled_land().empty());
}

}  // namespace
}  // namespace pitamaru::map
