// The station area layer on small hand-made voronoi.json files: what is loaded and skipped, the
// clamp, the read and build failures, loading once, and the pixels of the overlay (colours,
// outlines, the box, compositing, and the picture left alone when nothing is drawn).
#include "map/areas/voronoi_layer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/paths.hpp"
#include "core/world.hpp"
#include "map/land/land_layer.hpp"
#include "map/frame/palette.hpp"
#include "map/frame/renderer.hpp"
#include "pipeline/area_thinning.hpp"
#include "pipeline/builder.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

namespace fs = std::filesystem;
using store::StationId;

struct Place {
    StationId id;
    double lat = 35.0;
    double lon = 139.0;
    std::string attr = "";
};

void write_stations(const test::TempDir& dir, const std::vector<Place>& places) {
    core::Json list = core::Json::array();
    for (const auto& p : places)
        list.push_back({{"id", p.id}, {"name", "駅" + std::to_string(p.id)}, {"lat", p.lat}, {"lon", p.lon},
                        {"pref", "東京都"}, {"attr", p.attr}});
    core::write_file_atomic(dir / "stations.json", core::dump_json({{"stations", list}}, core::JSON_SPACED));
}

// A square ring of half-width r degrees around (lat, lon), first point repeated at the end as the
// builder writes a ring taken from the dataset.
std::string square(double lat, double lon, double r = 0.1) {
    core::Json ring = core::Json::array();
    const double corners[][2] = {{lon - r, lat - r}, {lon + r, lat - r}, {lon + r, lat + r}, {lon - r, lat + r},
                                 {lon - r, lat - r}};
    for (const auto& c : corners) ring.push_back({c[0], c[1]});
    return core::dump_json(ring, core::JSON_COMPACT);
}

// voronoi.json with the entries (key, ring as JSON text) in this order.
std::string voronoi_text(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = "{\"count\":" + std::to_string(entries.size()) + ",\"polygons\":{";
    for (size_t i = 0; i < entries.size(); ++i)
        out += (i ? ",\"" : "\"") + entries[i].first + "\":" + entries[i].second;
    return out + "}}";
}

QPointF world(double lat, double lon) {
    const auto [x, y] = core::lonlat_to_world(lat, lon);
    return {x, y};
}

std::vector<StationId> ids_of(const VoronoiLayer& layer) {
    std::vector<StationId> ids;
    for (const auto& a : layer.polys) ids.push_back(a.id);
    return ids;
}

// A store with stations where the test wants them, a layer on its folder, and a 400 × 300 view
// at zoom 8 centred on (35, 139), where 0.1° of longitude is about 18 pixels.
struct Areas {
    test::TempDir dir;
    std::unique_ptr<store::Store> store;
    std::unique_ptr<VoronoiLayer> layer;
    View view;
    DisplayOptions opt;
    QImage frame;

    explicit Areas(const std::vector<Place>& places) {
        write_stations(dir, places);
        store = std::make_unique<store::Store>(core::Paths::in(dir.path()));
        store->open();
        layer = std::make_unique<VoronoiLayer>(store->paths);
        view.zoom = 8.0;
        std::tie(view.cx, view.cy) = core::lonlat_to_world(35.0, 139.0);
        view.w = 400;
        view.h = 300;
    }
    void write_areas(const std::vector<std::pair<std::string, std::string>>& entries) const {
        dir.write("voronoi.json", voronoi_text(entries));
    }
    bool load() { return layer->ensure_loaded(*store); }
    int draw(const OverAreas& over = {}) {
        frame = QImage(view.w, view.h, QImage::Format_RGB32);
        frame.fill(C_BG);
        return layer->_draw_areas(frame, view, *store, opt, over);
    }
    QPointF at(double lat, double lon) const {
        const auto [x, y] = core::lonlat_to_world(lat, lon);
        return {view.screen_x(x, view._wp()), view.screen_y(y, view._wp())};
    }
    QRgb pixel(QPointF p) const { return frame.pixel(static_cast<int>(p.x()), static_cast<int>(p.y())); }
};

// What a colour with alpha becomes over the dark background.
QRgb over_bg(QRgb rgba) {
    const int a = qAlpha(rgba);
    auto mix = [a](int c, int bg) { return static_cast<int>(std::lround((c * a + bg * (255 - a)) / 255.0)); };
    return qRgb(mix(qRed(rgba), qRed(C_BG)), mix(qGreen(rgba), qGreen(C_BG)), mix(qBlue(rgba), qBlue(C_BG)));
}

// Equal up to the rounding of premultiplied compositing.
bool same_colour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

std::string hex(QRgb c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06x", c & 0xFFFFFFu);
    return buf;
}

// ---- loading -----------------------------------------------------------------------------------

TEST(VoronoiLayer, LoadsRingsAsWorldPointsInFileOrder) {
    Areas sc({{1, 35.0, 139.0}, {2, 36.0, 140.0}});
    sc.write_areas({{"2", "[[139.9,35.9],[140.1,35.9],[140,36.2]]"}, {"1", square(35.0, 139.0)}});
    ASSERT_TRUE(sc.load()) << sc.layer->error;
    EXPECT_TRUE(sc.layer->loaded);
    EXPECT_TRUE(sc.layer->error.empty());
    ASSERT_EQ(ids_of(*sc.layer), (std::vector<StationId>{2, 1}));

    const AreaRecord& a = sc.layer->polys[0];
    ASSERT_EQ(a.ring.size(), 3u);
    EXPECT_EQ(a.ring[0], world(35.9, 139.9));
    EXPECT_EQ(a.ring[1], world(35.9, 140.1));
    EXPECT_EQ(a.ring[2], world(36.2, 140.0));  // an integer coordinate is a number too
    // y grows southwards: the north-most point has the smallest y
    EXPECT_DOUBLE_EQ(a.min_x, world(36.0, 139.9).x());
    EXPECT_DOUBLE_EQ(a.max_x, world(36.0, 140.1).x());
    EXPECT_DOUBLE_EQ(a.min_y, world(36.2, 140.0).y());
    EXPECT_DOUBLE_EQ(a.max_y, world(35.9, 140.0).y());
    EXPECT_EQ(sc.layer->polys[1].ring.size(), 5u);  // the repeated first point is kept
}

TEST(VoronoiLayer, SkipsEntriesItCannotUse) {
    const struct {
        const char* what;
        std::string key;
        std::string ring;
    } cases[] = {
        {"a station not in the store", "99", square(35.5, 139.5)},
        {"a key that is not a number", "abc", square(35.0, 139.0)},
        {"a key with a fraction", "1.0", square(35.0, 139.0)},
        {"a key with a sign", "+1", square(35.0, 139.0)},
        {"a key with blanks", " 1", square(35.0, 139.0)},
        {"an empty key", "", square(35.0, 139.0)},
        {"a ring that is text", "1", "\"ring\""},
        {"a ring that is an object", "1", "{}"},
        {"an empty ring", "1", "[]"},
        {"a point with one number", "1", "[[139.0,35.0],[139.1]]"},
        {"a point with three numbers", "1", "[[139.0,35.0,0],[139.1,35.0,0],[139.0,35.1,0]]"},
        {"a point with a text number", "1", "[[139.0,\"35.0\"],[139.1,35.0],[139.0,35.1]]"},
        {"a point that is null", "1", "[[139.0,35.0],null,[139.0,35.1]]"},
    };
    for (const auto& c : cases) {
        Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.2}, {3, 35.0, 139.4}});
        // the good entries around the bad one still load, in their order
        sc.write_areas({{"3", square(35.0, 139.4)}, {c.key, c.ring}, {"2", square(35.0, 139.2)}});
        ASSERT_TRUE(sc.load()) << c.what << ": " << sc.layer->error;
        EXPECT_EQ(ids_of(*sc.layer), (std::vector<StationId>{3, 2})) << c.what;
    }
}

// A ring of `n` points around (lat, lon) at `radius` degrees, written with five decimals as the
// builder writes them (a staircase of 0.00001° steps); `wobble` moves every other point out.
std::string circle(size_t n, double lat, double lon, double radius, double wobble = 0.0) {
    std::string out = "[";
    char point[64];
    for (size_t i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(i % n) / static_cast<double>(n);
        const double r = radius + (i % 2 ? wobble : 0.0);
        std::snprintf(point, sizeof point, "%s[%.5f,%.5f]", i ? "," : "", lon + r * std::cos(a), lat + r * std::sin(a));
        out += point;
    }
    return out + "]";
}

TEST(VoronoiLayer, ARingOfTooManyPointsIsThinnedOrPassedOver) {
    // Such rings come from a file an older build wrote from a broken dataset: every frame went
    // through all their points.
    Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.2}, {3, 35.0, 139.4}});
    sc.write_areas({{"1", circle(200000, 35.0, 139.0, 0.01)},
                    {"2", circle(10000, 35.0, 139.2, 0.01, 0.001)},
                    {"3", square(35.0, 139.4)}});
    std::vector<std::string> log;
    ASSERT_TRUE(sc.layer->ensure_loaded(*sc.store, [&](const std::string& m) { log.push_back(m); }))
        << sc.layer->error;
    ASSERT_EQ(ids_of(*sc.layer), (std::vector<StationId>{1, 3}));
    const AreaRecord& thinned = sc.layer->polys[0];
    EXPECT_LE(thinned.ring.size(), pipeline::MAX_AREA_POINTS);
    EXPECT_EQ(thinned.ring.front(), thinned.ring.back());
    // Its bounds are the circle's, to within the tolerance.
    const double tolerance = world(35.0, 139.0 + pipeline::AREA_TOLERANCE_DEG).x() - world(35.0, 139.0).x();
    EXPECT_NEAR(thinned.min_x, world(35.0, 138.99).x(), tolerance);
    EXPECT_NEAR(thinned.max_x, world(35.0, 139.01).x(), tolerance);
    EXPECT_EQ(log, (std::vector<std::string>{"点が多すぎて描ききれない領域が 1 駅ぶんあったので、描かないでおいたぬん。"
                                             "voronoi.json を消して開き直すと、駅データから作り直すぬん。"}));
}

TEST(VoronoiLayer, ClampPullsFarVerticesBackToMaxDeg) {
    // The station stands at (35, 139); longitude differences count 0.81 times.
    const struct {
        const char* what;
        double max_deg;
        double lat, lon;          // the vertex in the file
        double want_lat, want_lon;
    } cases[] = {
        {"no clamp", 0.0, 40.0, 145.0, 40.0, 145.0},
        {"north, exactly at max_deg", 0.5, 35.5, 139.0, 35.5, 139.0},
        {"north, beyond", 0.5, 35.75, 139.0, 35.5, 139.0},
        {"east, exactly at max_deg after the longitude factor", 0.81, 35.0, 140.0, 35.0, 140.0},
        {"east, within only through the longitude factor", 0.9, 35.0, 140.0, 35.0, 140.0},
        {"east, beyond", 0.405, 35.0, 140.0, 35.0, 139.5},
        {"south-west, beyond, along the line to the station", 1.0, 33.4, 139.0 - 1.2 / 0.81, 34.2,
         139.0 - 0.6 / 0.81},
    };
    for (const auto& c : cases) {
        Areas sc({{1, 35.0, 139.0}});
        sc.layer->max_deg = c.max_deg;
        const std::string ring = "[[139.0,35.01],[" + core::dump_json(c.lon) + "," + core::dump_json(c.lat) +
                                 "],[139.01,35.0]]";
        sc.write_areas({{"1", ring}});
        ASSERT_TRUE(sc.load()) << c.what << ": " << sc.layer->error;
        ASSERT_EQ(sc.layer->polys.size(), 1u) << c.what;
        const auto& r = sc.layer->polys[0].ring;
        ASSERT_EQ(r.size(), 3u) << c.what;
        const QPointF want = world(c.want_lat, c.want_lon);
        if (c.want_lat == c.lat && c.want_lon == c.lon) {
            EXPECT_EQ(r[1], want) << c.what;  // not moved at all
        } else {
            EXPECT_NEAR(r[1].x(), want.x(), 1e-12) << c.what;
            EXPECT_NEAR(r[1].y(), want.y(), 1e-12) << c.what;
        }
        EXPECT_EQ(r[0], world(35.01, 139.0)) << c.what;  // near vertices stay where they are
        EXPECT_EQ(r[2], world(35.0, 139.01)) << c.what;
    }
}

TEST(VoronoiLayer, ReloadAppliesTheNewClamp) {
    Areas sc({{1, 35.0, 139.0}});
    sc.write_areas({{"1", "[[139.0,35.0],[139.0,37.0],[139.1,35.0]]"}});
    ASSERT_TRUE(sc.load());
    EXPECT_EQ(sc.layer->polys[0].ring[1], world(37.0, 139.0));

    sc.layer->max_deg = VoronoiLayer::CLAMP_DEG;
    EXPECT_TRUE(sc.load());  // loaded already: the new distance waits for reload
    EXPECT_EQ(sc.layer->polys[0].ring[1], world(37.0, 139.0));
    ASSERT_TRUE(sc.layer->reload(*sc.store));
    EXPECT_NEAR(sc.layer->polys[0].ring[1].y(), world(35.9, 139.0).y(), 1e-12);

    // a reload that cannot read the file leaves the layer unloaded, and nothing is drawn
    sc.dir.write("voronoi.json", "{");
    EXPECT_FALSE(sc.layer->reload(*sc.store));
    EXPECT_FALSE(sc.layer->loaded);
    EXPECT_EQ(sc.draw(), 0);
}

TEST(VoronoiLayer, ReadFailuresLeaveItUnloadedWithTheMessage) {
    const struct {
        const char* what;
        const char* content;  // nullptr: voronoi.json is a folder, which exists but cannot be read
        std::string error;
    } cases[] = {
        {"no polygons member", "{\"count\":0}", "領域データを読めなかったぬん: polygons が無いぬん"},
        {"polygons is a list", "{\"count\":0,\"polygons\":[]}", "領域データを読めなかったぬん: polygons が無いぬん"},
        {"the top is a list", "[]", "領域データを読めなかったぬん: polygons が無いぬん"},
        {"broken JSON", "{\"count\":1,\"polygons\":{\"1\":[[139.0,35.0]", "領域データを読めなかったぬん: JSON として読めないぬん"},
        {"not UTF-8", "{\"count\":0,\"polygons\":{\"\xff\":[]}}", "領域データを読めなかったぬん: UTF-8 ではないぬん"},
        {"unreadable", nullptr, "領域データを読めなかったぬん: "},
    };
    for (const auto& c : cases) {
        Areas sc({{1, 35.0, 139.0}});
        if (c.content)
            sc.dir.write("voronoi.json", c.content);
        else
            fs::create_directory(sc.dir / "voronoi.json");
        EXPECT_FALSE(sc.load()) << c.what;
        EXPECT_FALSE(sc.layer->loaded) << c.what;
        if (c.content)
            EXPECT_EQ(sc.layer->error, c.error) << c.what;
        else
            EXPECT_TRUE(sc.layer->error.starts_with(c.error) && sc.layer->error.size() > c.error.size())
                << c.what << ": " << sc.layer->error;
        EXPECT_TRUE(fs::exists(sc.dir / "voronoi.json")) << c.what << ": a file that is there is not rebuilt";

        // the next call starts again from the beginning
        fs::remove_all(sc.dir / "voronoi.json");
        sc.write_areas({{"1", square(35.0, 139.0)}});
        EXPECT_TRUE(sc.load()) << c.what << ": " << sc.layer->error;
        EXPECT_EQ(sc.layer->polys.size(), 1u) << c.what;
    }
}

TEST(VoronoiLayer, SecondEnsureLoadedDoesNotReadAgain) {
    Areas sc({{1, 35.0, 139.0}});
    sc.write_areas({{"1", square(35.0, 139.0)}});
    ASSERT_TRUE(sc.load());
    sc.dir.write("voronoi.json", "not JSON");
    EXPECT_TRUE(sc.load());
    EXPECT_TRUE(sc.layer->error.empty());
    EXPECT_EQ(sc.layer->polys.size(), 1u);
    fs::remove(sc.dir / "voronoi.json");
    std::vector<std::string> messages;
    EXPECT_TRUE(sc.layer->ensure_loaded(*sc.store, [&](const std::string& m) { messages.push_back(m); }));
    EXPECT_TRUE(messages.empty());  // nor builds it
}

TEST(VoronoiLayer, BuildsTheAreasWhenTheFileIsMissing) {
    const fs::path sample(SAMPLE_DATASET);
    test::TempDir dir;
    fs::copy_file(sample / "out/main/station.json", dir / "kotorail_station.json");
    fs::copy_file(sample / "out/main/line.json", dir / "kotorail_line.json");
    fs::copy_file(sample / "src/company.csv", dir / "kotorail_company.csv");
    pipeline::build(dir.path(), [](const std::string&) {});  // the store's stations.json
    fs::remove(dir / "voronoi.json");
    store::Store store(core::Paths::in(dir.path()));
    store.open();

    VoronoiLayer layer(store.paths);
    std::vector<std::string> messages;
    ASSERT_TRUE(layer.ensure_loaded(store, [&](const std::string& m) { messages.push_back(m); })) << layer.error;
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], "領域データを作っているぬん...");
    EXPECT_EQ(messages[1], "路線と会社を読み込み中ぬん...");  // the builder reports through the same log
    ASSERT_TRUE(fs::exists(dir / "voronoi.json"));
    const core::Json built = core::load_json(dir / "voronoi.json", core::Json());
    EXPECT_EQ(layer.polys.size(), built.at("count").get<size_t>());
    EXPECT_EQ(layer.polys.size(), 347u);  // every station of the sample has an area

    // without a log the build is silent and still succeeds
    fs::remove(dir / "voronoi.json");
    VoronoiLayer quiet(store.paths);
    EXPECT_TRUE(quiet.ensure_loaded(store)) << quiet.error;
    EXPECT_EQ(quiet.polys.size(), 347u);
}

TEST(VoronoiLayer, BuildFailureIsReported) {
    Areas sc({{1, 35.0, 139.0}});  // no dataset files in the folder
    std::vector<std::string> messages;
    EXPECT_FALSE(sc.layer->ensure_loaded(*sc.store, [&](const std::string& m) { messages.push_back(m); }));
    EXPECT_FALSE(sc.layer->loaded);
    EXPECT_EQ(sc.layer->error, "領域データを作れなかったぬん: 駅のデータ(kotorail_station.json)が " +
                                   core::path_to_utf8(sc.dir.path()) + " に無いぬん。");
    EXPECT_EQ(messages, std::vector<std::string>{"領域データを作っているぬん..."});
    EXPECT_FALSE(fs::exists(sc.dir / "voronoi.json"));
}

// ---- drawing -----------------------------------------------------------------------------------

TEST(VoronoiLayerDraw, AreaColourBySideModeAndDimming) {
    constexpr QRgb DIMMED = qRgba(60, 70, 90, 26);
    auto with_alpha = [](QRgb c, int a) { return qRgba(qRed(c), qGreen(c), qBlue(c), a); };
    const struct {
        const char* what;
        Emphasis emphasis;
        ColourMode mode;
        bool taken, dim, highlighted;
        std::string attr;
        QRgb colour;
    } cases[] = {
        {"not taken, emphasised", Emphasis::unvisited, ColourMode::visit, false, false, false, "", with_alpha(C_UNVISITED_HI, 92)},
        {"taken, other side", Emphasis::unvisited, ColourMode::visit, true, false, false, "", with_alpha(C_VISITED_HI, 22)},
        {"taken, emphasised", Emphasis::visited, ColourMode::visit, true, false, false, "", with_alpha(C_VISITED_HI, 92)},
        {"not taken, other side", Emphasis::visited, ColourMode::visit, false, false, false, "", with_alpha(C_UNVISITED_HI, 22)},
        {"attribute, emphasised", Emphasis::unvisited, ColourMode::attr, false, false, false, "eco", qRgba(120, 220, 130, 92)},
        {"attribute, other side", Emphasis::unvisited, ColourMode::attr, true, false, false, "heat", qRgba(255, 120, 110, 22)},
        {"attribute, taken and emphasised", Emphasis::visited, ColourMode::attr, true, false, false, "cool", qRgba(90, 180, 255, 92)},
        {"no attribute", Emphasis::unvisited, ColourMode::attr, false, false, false, "", qRgba(175, 175, 185, 92)},
        {"unknown attribute", Emphasis::unvisited, ColourMode::attr, false, false, false, "odd", with_alpha(C_UNVISITED_HI, 92)},
        {"dimmed, emphasised side", Emphasis::unvisited, ColourMode::visit, false, true, false, "", DIMMED},
        {"dimmed in attribute mode", Emphasis::unvisited, ColourMode::attr, false, true, false, "eco", DIMMED},
        {"highlighted while dimming", Emphasis::unvisited, ColourMode::visit, false, true, true, "", with_alpha(C_UNVISITED_HI, 92)},
    };
    for (const auto& c : cases) {
        Areas sc({{1, 35.0, 139.0, c.attr}, {2, 35.0, 139.2}});
        sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.2)}});
        ASSERT_TRUE(sc.load());
        if (c.taken) sc.store->set_visited({1}, true);
        std::unordered_set<StationId> highlight{c.highlighted ? 1 : 2};
        sc.opt = {&highlight, c.dim, c.emphasis, c.mode, std::nullopt};
        EXPECT_EQ(sc.draw(), 2) << c.what;
        const QRgb got = sc.pixel(sc.at(35.0, 139.0));
        EXPECT_TRUE(same_colour(got, over_bg(c.colour)))
            << c.what << ": " << hex(got) << " vs " << hex(over_bg(c.colour));
        EXPECT_EQ(sc.pixel(sc.at(35.0, 139.4)), C_BG | 0xFF000000) << c.what << ": outside every area";
    }
    // dimming with nothing matched dims nothing
    Areas sc({{1, 35.0, 139.0}});
    sc.write_areas({{"1", square(35.0, 139.0)}});
    ASSERT_TRUE(sc.load());
    std::unordered_set<StationId> none;
    sc.opt = {&none, true, Emphasis::unvisited, ColourMode::visit, std::nullopt};
    sc.draw();
    EXPECT_TRUE(same_colour(sc.pixel(sc.at(35.0, 139.0)), over_bg(with_alpha(C_UNVISITED_HI, 92))));
}

// What the layer keeps between frames follows every change: of the taken set (marking, undoing
// through the stored rows, switching the edition), of the colour choices, and of the store drawn.
TEST(VoronoiLayerDraw, ColoursFollowEveryChangeBetweenFrames) {
    Areas sc({{1, 35.0, 139.0, "eco"}, {2, 35.0, 139.2}});
    sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.2)}});
    ASSERT_TRUE(sc.load());
    sc.view.zoom = 7.5;
    const std::string app(store::DEFAULT_EDITION);
    std::vector<store::VisitRow> rows;
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"first frame", [] {}},
        {"taken", [&] { sc.store->set_visited({1}, true); }},
        {"undone", [&] {
             rows = sc.store->visit_rows(app, {1});
             sc.store->put_visit_rows(app, {1}, {});
         }},
        {"redone", [&] { sc.store->put_visit_rows(app, {1}, rows); }},
        {"another edition", [&] { sc.store->set_edition("sorapo"); }},
        {"back", [&] { sc.store->set_edition(app); }},
        {"taken side emphasised", [&] { sc.opt.emphasis = Emphasis::visited; }},
        {"attribute colours", [&] { sc.opt.mode = ColourMode::attr; }},
        {"taken and not again", [&] { sc.opt.mode = ColourMode::visit; }},
    };
    for (const auto& step : steps) {
        step.change();
        ASSERT_EQ(sc.draw(), 2) << step.what;
        VoronoiLayer fresh(sc.store->paths);
        ASSERT_TRUE(fresh.ensure_loaded(*sc.store));
        QImage expected(sc.view.w, sc.view.h, QImage::Format_RGB32);
        expected.fill(C_BG);
        fresh._draw_areas(expected, sc.view, *sc.store, sc.opt);
        EXPECT_TRUE(sc.frame == expected) << step.what;
    }

    // the same layer drawn for another store of the same stations, where nothing is taken
    const QPointF centre = sc.at(35.0, 139.0);
    sc.opt = {};
    sc.draw();
    const QRgb taken = sc.pixel(centre);
    Areas other({{1, 35.0, 139.0, "eco"}, {2, 35.0, 139.2}});
    sc.frame.fill(C_BG);
    EXPECT_EQ(sc.layer->_draw_areas(sc.frame, sc.view, *other.store, sc.opt), 2);
    EXPECT_NE(sc.pixel(centre), taken) << "another store";
}

TEST(VoronoiLayerDraw, OutlinesFromZoom8) {
    const QRgb edge = over_bg(qRgba(108, 130, 160, 140));
    const QRgb fill_a = over_bg(qRgba(94, 228, 255, 92)), fill_b = over_bg(qRgba(255, 122, 69, 22));
    for (double zoom : {7.99, 8.0}) {
        Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.2}});
        sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.2)}});
        ASSERT_TRUE(sc.load());
        sc.store->set_visited({2}, true);
        sc.view.zoom = zoom;
        ASSERT_EQ(sc.draw(), 2);
        // Across the shared edge at 139.1°, mid-height: the outline replaces the fill beneath it
        // in the overlay rather than being mixed with it.
        const QPointF shared = sc.at(35.0, 139.1);
        int edge_pixels = 0;
        for (int dx = -3; dx <= 3; ++dx) {
            const QRgb p = sc.pixel(shared + QPointF(dx, 0));
            edge_pixels += same_colour(p, edge);
            EXPECT_TRUE(same_colour(p, edge) || same_colour(p, fill_a) || same_colour(p, fill_b))
                << zoom << " " << dx << ": " << hex(p);
        }
        EXPECT_EQ(edge_pixels > 0, zoom >= 8.0) << zoom;
        // the outer edge too, and the insides keep their fills
        const QPointF west = sc.at(35.0, 138.9);
        edge_pixels = 0;
        for (int dx = -3; dx <= 3; ++dx) edge_pixels += same_colour(sc.pixel(west + QPointF(dx, 0)), edge);
        EXPECT_EQ(edge_pixels > 0, zoom >= 8.0) << zoom;
        EXPECT_TRUE(same_colour(sc.pixel(sc.at(35.0, 139.0)), fill_a)) << zoom;
        EXPECT_TRUE(same_colour(sc.pixel(sc.at(35.0, 139.2)), fill_b)) << zoom;
    }
}

TEST(VoronoiLayerDraw, NeighboursMeetWithoutGapOrMixedPixels) {
    // two areas sharing the edge at 139.1°, which falls inside a pixel
    Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.2}});
    sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.2)}});
    ASSERT_TRUE(sc.load());
    sc.store->set_visited({2}, true);
    sc.view.zoom = 7.5;  // no outlines
    ASSERT_EQ(sc.draw(), 2);
    const QRgb a = over_bg(qRgba(94, 228, 255, 92)), b = over_bg(qRgba(255, 122, 69, 22));
    const int y = static_cast<int>(sc.at(35.0, 139.1).y());
    const int x0 = static_cast<int>(sc.at(35.0, 139.0).x()), x1 = static_cast<int>(sc.at(35.0, 139.2).x());
    int seen_a = 0, seen_b = 0;
    for (int x = x0; x <= x1; ++x) {
        const QRgb p = sc.frame.pixel(x, y);
        EXPECT_TRUE(same_colour(p, a) || same_colour(p, b)) << x << ": " << hex(p);
        seen_a += same_colour(p, a);
        seen_b += same_colour(p, b);
    }
    EXPECT_GT(seen_a, 0);
    EXPECT_GT(seen_b, 0);
}

// Whatever the frame holds under the areas shows through every pixel as that pixel's colour
// allows: drawn over black the areas give their colour, over white how much shows through, and
// over a busy picture (runs of several colours, stripes, lone pixels) each pixel must mix accordingly;
// where no area lies the picture stays exactly as it was, beside an area's edge too.
TEST(VoronoiLayerDraw, EveryPixelOfThePictureUnderneathShowsThrough) {
    Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.2}});
    sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.2)}});
    ASSERT_TRUE(sc.load());
    sc.store->set_visited({2}, true);
    sc.view.zoom = 8.5;  // fills, outlines and the clear pixels round them
    const auto busy = [](int x, int y) {
        if ((x / 3 + y) % 5 == 0) return qRgb(x % 256, (7 * y) % 256, 77);
        if (x % 11 == 0) return qRgb(250, 250, 250);
        return (x / 40 + y / 30) % 2 ? qRgb(40, 90, 40) : C_BG;  // patches of land and sea
    };
    const auto drawn_over = [&](const std::function<QRgb(int, int)>& under) {
        QImage frame(sc.view.w, sc.view.h, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, under(x, y));
        EXPECT_EQ(sc.layer->_draw_areas(frame, sc.view, *sc.store, sc.opt), 2);
        return frame;
    };
    const QImage black = drawn_over([](int, int) { return qRgb(0, 0, 0); });
    const QImage white = drawn_over([](int, int) { return qRgb(255, 255, 255); });
    const QImage mixed = drawn_over(busy);
    int covered = 0, wrong = 0;
    for (int y = 0; y < mixed.height(); ++y)
        for (int x = 0; x < mixed.width(); ++x) {
            const QRgb c = black.pixel(x, y), through = white.pixel(x, y), d = busy(x, y), got = mixed.pixel(x, y);
            // nothing over black, and white within a level (no area colour is that faint)
            const bool bare =
                c == qRgb(0, 0, 0) && qRed(through) >= 254 && qGreen(through) >= 254 && qBlue(through) >= 254;
            covered += !bare;
            if (bare) {  // where no area lies, the picture stays exactly as it was
                if (got != d && ++wrong <= 5) ADD_FAILURE() << x << "," << y << ": " << hex(got) << " for " << hex(d);
                continue;
            }
            const auto expect = [](int c, int through, int d) { return c + d * (through - c) / 255.0; };
            const bool ok = std::abs(qRed(got) - expect(qRed(c), qRed(through), qRed(d))) <= 2 &&
                            std::abs(qGreen(got) - expect(qGreen(c), qGreen(through), qGreen(d))) <= 2 &&
                            std::abs(qBlue(got) - expect(qBlue(c), qBlue(through), qBlue(d))) <= 2;
            if (!ok && ++wrong <= 5) ADD_FAILURE() << x << "," << y << ": " << hex(got) << " over " << hex(d);
        }
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(wrong, 0);
}

TEST(VoronoiLayerDraw, LaterAreaInTheFileOwnsWhereAreasOverlap) {
    // Three squares in a row, each overlapping the next; the middle station is taken, so the
    // first and the last share a colour and the middle one has another.
    const QRgb edge = over_bg(qRgba(108, 130, 160, 140));
    const QRgb cyan = over_bg(qRgba(94, 228, 255, 92)), orange = over_bg(qRgba(255, 122, 69, 22));
    const struct {
        double zoom;
        double lon;  // along latitude 35, the view centred here
        int from, to;  // the pixels looked at, left and right of there
        QRgb colour;
        bool edge_seen;
    } cases[] = {
        // where the last two overlap, the last one's fill
        {7.5, 139.225, 0, 0, cyan, false},
        {10.0, 139.225, 0, 0, cyan, false},
        // the middle one's east side lies under the last one, outline and all
        {8.0, 139.25, -1, 1, cyan, false},
        {10.0, 139.25, -2, 2, cyan, false},
        {12.0, 139.25, -2, 2, cyan, false},
        // the last one's west side lies over the middle one
        {10.0, 139.2, -2, 0, orange, true},
        {12.0, 139.2, -2, 0, orange, true},
        // the middle one over the first, where the two colours are drawn in file order anyway
        {7.5, 139.075, 0, 0, orange, false},
    };
    for (const auto& c : cases) {
        Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.15}, {3, 35.0, 139.3}});
        sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.15)}, {"3", square(35.0, 139.3)}});
        ASSERT_TRUE(sc.load());
        sc.store->set_visited({2}, true);
        sc.view.zoom = c.zoom;
        std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(35.0, c.lon);
        ASSERT_GE(sc.draw(), 2);  // the first one leaves the view at zoom 12
        const QPointF at = sc.at(35.0, c.lon);
        int edge_pixels = 0;
        for (int dx = c.from; dx <= c.to; ++dx) {
            const QRgb p = sc.pixel(at + QPointF(dx, 0));
            if (same_colour(p, edge)) {
                ++edge_pixels;
                continue;
            }
            EXPECT_TRUE(same_colour(p, c.colour)) << c.zoom << " " << c.lon << " " << dx << ": " << hex(p);
        }
        EXPECT_EQ(edge_pixels > 0, c.edge_seen) << c.zoom << " " << c.lon;
    }
}

// 120 stations on a 12 × 10 lattice at the box's west edge, each with a square area of its own
// (some overlapping their neighbours), a third of them taken; the view on the box's edge.
struct Lattice : Areas {
    static std::vector<Place> places() {
        std::vector<Place> out;
        for (int i = 0; i < 120; ++i) out.push_back({i + 1, 39.0 + (i / 12) * 0.23, 112.3 + (i % 12) * 0.29});
        return out;
    }
    Lattice() : Areas(places()) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const Place& p : places())
            entries.emplace_back(std::to_string(p.id), square(p.lat, p.lon, 0.08 + ((p.id - 1) % 5) * 0.03));
        write_areas(entries);
        std::vector<StationId> taken;
        for (int i = 1; i <= 120; i += 3) taken.push_back(i);
        store->set_visited(taken, true);
        std::tie(view.cx, view.cy) = core::lonlat_to_world(40.1, 113.4);  // the box's west edge in view
    }
};

// The rows are split into bands, each listing and filling its areas on a thread of its own;
// overlapping areas, areas and outlines across band borders and the box come out the same, and
// every area is counted once, however the rows are split.
TEST(VoronoiLayerDraw, BandsOfRowsGiveTheSamePixels) {
    Lattice sc;
    ASSERT_TRUE(sc.load());
    for (double zoom : {7.5, 8.5}) {  // without and with outlines
        sc.view.zoom = zoom;
        sc.layer->fill_threads = 1;
        const int count = sc.draw();
        ASSERT_GT(count, 20);
        const QImage one = sc.frame;
        for (size_t threads : {2, 3, 4}) {
            sc.layer->fill_threads = threads;
            EXPECT_EQ(sc.draw(), count) << zoom << ": " << threads << " bands";  // each area counted once
            EXPECT_TRUE(sc.frame == one) << zoom << ": " << threads << " bands";
        }
    }
}

// What lies over the areas is worked out once, while the other bands fill, and drawn into every
// row exactly once after it, band by band, what lies under them before; a working out that fails
// lets the bands finish without drawing over them, and the next frame is whole again.
TEST(VoronoiLayerDraw, UnderAndOverTheAreasEveryRowOnceAfterTheFirst) {
    Lattice sc;
    ASSERT_TRUE(sc.load());
    sc.view.zoom = 8.5;
    std::mutex mutex;
    std::condition_variable reached;
    std::vector<std::pair<int, int>> unders, overs;
    size_t bands = 1;
    int firsts = 0;
    bool done_first = false, early = false, others_waited = true;
    OverAreas around;
    around.first = [&] {
        std::unique_lock lock(mutex);
        ++firsts;
        // the other bands reach their end first, each having drawn what lies under its areas
        others_waited = reached.wait_for(lock, std::chrono::seconds(30), [&] { return unders.size() + 1 >= bands; });
        done_first = true;
    };
    around.under = [&](int row0, int row1) {
        const std::lock_guard lock(mutex);
        unders.emplace_back(row0, row1);
        reached.notify_all();
    };
    around.over = [&](int row0, int row1) {
        const std::lock_guard lock(mutex);
        if (!done_first) early = true;
        overs.emplace_back(row0, row1);
    };
    const auto every_row_once = [&](std::vector<std::pair<int, int>> rows, const std::string& what) {
        std::sort(rows.begin(), rows.end());
        int next = 0;
        for (const auto& [row0, row1] : rows) {
            EXPECT_EQ(row0, next) << what;
            next = row1;
        }
        EXPECT_EQ(next, sc.view.h) << what;
    };
    const auto draw = [&](const OverAreas& with, size_t threads) {
        sc.layer->fill_threads = bands = threads;
        unders.clear();
        overs.clear();
        firsts = 0;
        done_first = early = false;
        return sc.draw(with);
    };
    for (size_t threads : {1, 2, 3, 4}) {
        const std::string what = std::to_string(threads) + " bands";
        ASSERT_GT(draw(around, threads), 20);
        every_row_once(unders, what + ", under");
        every_row_once(overs, what + ", over");
        EXPECT_EQ(firsts, 1) << what;
        EXPECT_FALSE(early) << what;
        EXPECT_TRUE(others_waited) << what;
    }

    OverAreas failing = around;
    failing.first = [] { throw std::runtime_error("placing"); };
    EXPECT_THROW(draw(failing, 3), std::runtime_error);
    EXPECT_TRUE(overs.empty());
    ASSERT_GT(draw(around, 3), 20);
    every_row_once(overs, "after a failed first");

    // nothing drawn: none
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(30.0, 150.0);
    EXPECT_EQ(draw(around, 2), 0);
    EXPECT_EQ(firsts, 0);
    EXPECT_TRUE(unders.empty());
    EXPECT_TRUE(overs.empty());
}

// The grid, the dots and the names drawn band by band on the areas' threads give the frame drawn
// after all the areas (as it is when a layer lies between them), however the rows are split, with
// and without names, at 100 % and 150 %.
TEST(VoronoiLayerDraw, WhatLiesUnderAndOverTheAreasDrawnBandByBandLooksTheSame) {
    Lattice sc;
    ASSERT_TRUE(sc.load());
    FrameLayers banded, after;
    banded.areas = [&](QImage& img, const View& v, const OverAreas& over) {
        return sc.layer->_draw_areas(img, v, *sc.store, sc.opt, over);
    };
    banded.land = [](QImage& f, const View& v, int row0, int row1) { return _draw_land(f, v, row0, row1); };
    after = banded;
    after.tracks = [](QPainter&, const View&) {};  // draws nothing, but lies between
    Renderer renderer;
    for (double scale : {1.0, 1.5}) {
        for (double zoom : {7.5, 10.0}) {
            sc.view.zoom = zoom;
            sc.view.scale = scale;
            QImage expected, got;
            sc.layer->fill_threads = 1;
            const FrameStats stats = renderer.render(expected, *sc.store, sc.view, sc.opt, after);
            ASSERT_GT(stats.areas, 0);
            ASSERT_GT(stats.land, 0);
            if (zoom >= LABEL_MIN_ZOOM) {
                ASSERT_GT(stats.labels, 0);
            }
            for (size_t threads : {1, 2, 3, 4}) {
                sc.layer->fill_threads = threads;
                renderer.render(got, *sc.store, sc.view, sc.opt, banded);
                EXPECT_TRUE(got == expected) << "zoom " << zoom << " at " << scale << ": " << threads << " bands";
            }
        }
    }
}

// An edge two areas share is outlined once, by the later one, where both are drawn: the pixels are
// those of every area outlining every edge of its own, at any zoom and screen scale, and when the
// later area's station has left the store the earlier one outlines the edge again.
TEST(VoronoiLayerDraw, SharedEdgesGiveThePixelsOfEveryEdgeOutlined) {
    // a 3 × 3 grid of cells from one lattice, so that neighbours hold the very same corners
    const double lats[] = {34.9, 35.1, 35.3, 35.5}, lons[] = {138.9, 139.1, 139.3, 139.5};
    std::vector<Place> places;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const StationId id = 3 * i + j + 1;
            places.push_back({id, (lats[i] + lats[i + 1]) / 2, (lons[j] + lons[j + 1]) / 2});
            core::Json ring = core::Json::array();
            for (const auto& [la, lo] : {std::pair{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}, {i, j}})
                ring.push_back({lons[lo], lats[la]});
            entries.emplace_back(std::to_string(id), core::dump_json(ring, core::JSON_COMPACT));
        }
    Areas sc(places);
    sc.write_areas(entries);
    ASSERT_TRUE(sc.load());
    sc.store->set_visited({2, 5, 9}, true);
    ASSERT_FALSE(sc.layer->polys[0].shared.empty());
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(35.2, 139.2);
    const auto same_as_every_edge_outlined = [&](const std::string& what) {
        for (const auto& [zoom, scale] : {std::pair{8.5, 1.0}, {10.0, 1.0}, {9.0, 1.5}, {11.0, 2.0}}) {
            sc.view.zoom = zoom;
            sc.view.scale = scale;
            sc.draw();
            const QImage linked = sc.frame;
            std::vector<std::vector<std::uint32_t>> kept;
            for (auto& a : sc.layer->polys) kept.push_back(std::exchange(a.shared, {}));
            sc.draw();
            for (size_t k = 0; k < kept.size(); ++k) sc.layer->polys[k].shared = kept[k];
            EXPECT_TRUE(sc.frame == linked) << what << ": zoom " << zoom << " at " << scale;
        }
    };
    same_as_every_edge_outlined("all drawn");
    ASSERT_EQ(sc.store->exclude_stations({5, 9}), 2);
    same_as_every_edge_outlined("the middle and a corner gone");
}

TEST(VoronoiLayerDraw, NothingDrawnLeavesThePictureAlone) {
    Areas sc({{1, 35.0, 139.0}, {2, 35.0, 141.0}});  // station 2 has no area
    sc.write_areas({{"1", square(35.0, 139.0)}});
    // the view sits on the box's west edge, far from the area: no box either
    sc.view.zoom = 6.0;
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(40.0, VoronoiLayer::BOX.west);

    QImage before(sc.view.w, sc.view.h, QImage::Format_RGB32);
    before.fill(C_BG);
    EXPECT_EQ(sc.draw(), 0);  // not loaded yet
    EXPECT_EQ(sc.frame, before);
    ASSERT_TRUE(sc.load());
    EXPECT_EQ(sc.draw(), 0);
    EXPECT_EQ(sc.frame, before);

    // Through the renderer: the frame is the one without the layer, dots at full size.
    Renderer renderer;
    FrameLayers layers;
    layers.areas = [&](QImage& img, const View& v, const OverAreas& over) {
        return sc.layer->_draw_areas(img, v, *sc.store, sc.opt, over);
    };
    sc.view.zoom = 9.0;
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(35.0, 141.0);
    QImage with, without;
    const FrameStats stats = renderer.render(with, *sc.store, sc.view, sc.opt, layers);
    renderer.render(without, *sc.store, sc.view, sc.opt);
    EXPECT_EQ(stats.areas, 0);
    EXPECT_EQ(with, without);
}

TEST(VoronoiLayerDraw, DrawnAreasShrinkTheDots) {
    Areas sc({{1, 35.0, 139.0}});
    sc.write_areas({{"1", square(35.0, 139.0)}});
    ASSERT_TRUE(sc.load());
    sc.view.zoom = 9.0;  // radius 4.4 with a glow of 2; with areas 3.0 and no glow
    // the station on a pixel centre
    sc.view.cx -= 0.5 / sc.view._wp();
    sc.view.cy -= 0.5 / sc.view._wp();
    Renderer renderer;
    FrameLayers layers;
    layers.areas = [&](QImage& img, const View& v, const OverAreas& over) {
        return sc.layer->_draw_areas(img, v, *sc.store, sc.opt, over);
    };
    QImage frame;
    const FrameStats stats = renderer.render(frame, *sc.store, sc.view, sc.opt, layers);
    EXPECT_EQ(stats.areas, 1);
    const QPointF centre = sc.at(35.0, 139.0);
    // (vertically: the grid line of latitude 35 runs through the station)
    auto pixel = [&](double dy) {
        return frame.pixel(static_cast<int>(centre.x()), static_cast<int>(centre.y() + dy));
    };
    EXPECT_EQ(pixel(0), C_UNVISITED_HI | 0xFF000000);
    // 4 pixels out lies inside the full-size dot, but beyond the shrunk one: the area shows there
    EXPECT_TRUE(same_colour(pixel(4.5), over_bg(qRgba(94, 228, 255, 92)))) << hex(pixel(4.5));
}

TEST(VoronoiLayerDraw, BoxOutlineWhenTheBoxReachesIntoTheCanvas) {
    const QRgb box = over_bg(qRgba(120, 140, 170, 110));
    // one area just inside the box's west edge, the view centred on that edge
    Areas sc({{1, 40.0, 112.5}});
    sc.write_areas({{"1", square(40.0, 112.5, 0.2)}});
    ASSERT_TRUE(sc.load());
    sc.view.zoom = 6.0;
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(40.0, VoronoiLayer::BOX.west);
    ASSERT_EQ(sc.draw(), 1);
    const QPointF edge = sc.at(41.0, VoronoiLayer::BOX.west);  // north of the area
    int box_pixels = 0;
    for (int dx = -2; dx <= 2; ++dx) box_pixels += same_colour(sc.pixel(edge + QPointF(dx, 0)), box);
    EXPECT_GE(box_pixels, 1);
    EXPECT_EQ(sc.pixel(edge + QPointF(-20, 0)), C_BG | 0xFF000000);  // outside the box: nothing
    EXPECT_EQ(sc.pixel(edge + QPointF(20, 0)), C_BG | 0xFF000000);   // inside, away from areas: nothing

    // a canvas wholly inside the box shows no outline: only area and background colours
    sc.view.zoom = 8.0;
    std::tie(sc.view.cx, sc.view.cy) = core::lonlat_to_world(40.0, 112.5);
    ASSERT_EQ(sc.draw(), 1);
    for (int y = 0; y < sc.view.h; y += 7)
        for (int x = 0; x < sc.view.w; x += 7) ASSERT_FALSE(same_colour(sc.frame.pixel(x, y), box)) << x << "," << y;
}

TEST(VoronoiLayerDraw, AreaOfAStationThatLeftTheStoreIsSkipped) {
    Areas sc({{1, 35.0, 139.0}, {2, 35.0, 139.2}});
    sc.write_areas({{"1", square(35.0, 139.0)}, {"2", square(35.0, 139.2)}});
    ASSERT_TRUE(sc.load());
    ASSERT_EQ(sc.draw(), 2);  // where each station stands in the table is remembered from here
    ASSERT_EQ(sc.store->exclude_stations({2}), 1);
    EXPECT_EQ(sc.draw(), 1);
    EXPECT_EQ(sc.pixel(sc.at(35.0, 139.2)), C_BG | 0xFF000000);
    EXPECT_FALSE(sc.pixel(sc.at(35.0, 139.0)) == (C_BG | 0xFF000000));
}

}  // namespace
}  // namespace pitamaru::map
