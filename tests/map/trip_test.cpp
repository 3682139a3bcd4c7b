// The stations a GPS log passed: hand-made areas for the ways a path meets them (between points,
// back and forth, gaps, a point alone), and the realistic dataset with its logs for the order
// around the 山手線, a train logging far apart checked against a dense walk, a jump across the
// sea and logs far from any railway.
#include "map/logs/trip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/world.hpp"
#include "tracks/track_files.hpp"
#include "tracks/track_prepared.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "pipeline/builder.hpp"
#include "store/store.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

namespace fs = std::filesystem;
using store::StationId;

// World squares of side S in a row along x (ids 1, 2, 3 from the west), about 300 m across in
// Japan's latitudes.
constexpr double X0 = 0.89, Y0 = 0.40, S = 1e-5;

AreaRecord square(StationId id, double x, double y) {
    AreaRecord a;
    a.id = id;
    a.ring = {{x, y}, {x + S, y}, {x + S, y + S}, {x, y + S}};
    a.min_x = x;
    a.min_y = y;
    a.max_x = x + S;
    a.max_y = y + S;
    return a;
}

// A point in the squares' units: (1.5, 0.5) is the middle of square 2.
WorldPoint at(double u, double v) { return {X0 + u * S, Y0 + v * S}; }

std::vector<StationId> ids(const std::vector<PassedStation>& passed) {
    std::vector<StationId> out;
    for (const auto& p : passed) out.push_back(p.id);
    return out;
}

TEST(PassedStations, FollowsThePathThroughTheAreas) {
    const std::vector<AreaRecord> areas = {square(1, X0, Y0), square(2, X0 + S, Y0), square(3, X0 + 2 * S, Y0)};
    const AreaIndex index(areas);
    const struct {
        const char* what;
        std::vector<WorldPoint> pts;
        double gap_km;
        std::vector<StationId> passed;
    } cases[] = {
        {"one segment over the middle area", {at(0.5, 0.5), at(2.5, 0.5)}, 5, {1, 2, 3}},
        {"the other way", {at(2.5, 0.5), at(0.5, 0.5)}, 5, {3, 2, 1}},
        {"there and back", {at(0.5, 0.5), at(1.5, 0.5), at(0.5, 0.6)}, 5, {1, 2, 1}},
        {"out of every area and back", {at(0.5, 0.5), at(0.5, 3), at(0.6, 0.5)}, 5, {1}},
        {"through a corner's tip", {at(0.5, 1.5), at(1.6, 0.4)}, 5, {2}},
        {"many points in one area", {at(0.1, 0.1), at(0.2, 0.2), at(0.3, 0.3), at(0.3, 0.3)}, 5, {1}},
        {"a gap passes nothing between its ends", {at(0.5, 0.5), at(2.5, 0.5)}, 0.3, {1, 3}},
        {"a point alone after a gap", {at(0.5, 0.5), at(1.5, 0.5), at(1.5, 500)}, 5, {1, 2}},
        {"a single point", {at(1.5, 0.5)}, 5, {2}},
        {"no area at all", {at(0.5, 5), at(2.5, 5)}, 5, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(passed_stations(c.pts, areas, index, c.gap_km)), c.passed) << c.what;
}

TEST(PassedStations, FollowsThePathInAndOutOfAnAreaThatIsNotConvex) {
    // A U (id 5) whose notch holds square 6: across the top, the path goes U, 6, U again.
    AreaRecord u;
    u.id = 5;
    for (const auto& [x, y] : std::vector<WorldPoint>{at(0, 2), at(3, 2), at(3, 4), at(2, 4), at(2, 3), at(1, 3),
                                                      at(1, 4), at(0, 4)})
        u.ring.emplace_back(x, y);
    std::tie(u.min_x, u.min_y) = at(0, 2);
    std::tie(u.max_x, u.max_y) = at(3, 4);
    const std::vector<AreaRecord> areas = {u, square(6, X0 + S, Y0 + 3 * S)};
    const AreaIndex index(areas);
    EXPECT_EQ(ids(passed_stations({at(0.5, 3.5), at(2.5, 3.5)}, areas, index)), (std::vector<StationId>{5, 6, 5}));
    EXPECT_EQ(ids(passed_stations({at(0.5, 2.5), at(2.5, 2.5)}, areas, index)), (std::vector<StationId>{5}));
}

TEST(PassedStations, SaysWhereEachAreaWasEntered) {
    const std::vector<AreaRecord> areas = {square(1, X0, Y0), square(2, X0 + S, Y0), square(3, X0 + 2 * S, Y0)};
    const auto passed = passed_stations({at(0.5, 0.5), at(0.5, 0.6), at(2.5, 0.6)}, areas, AreaIndex(areas));
    ASSERT_EQ(passed.size(), 3u);
    EXPECT_EQ(passed[0].point, 0u);
    EXPECT_EQ(passed[0].t, 0.0);
    EXPECT_EQ(passed[1].point, 1u);
    EXPECT_NEAR(passed[1].t, 0.25, 1e-9);  // from 0.5 to 2.5, the edge at 1
    EXPECT_NEAR(passed[2].t, 0.75, 1e-9);
}

TEST(PassedStations, MeasuresSegmentsOnTheGround) {
    // 東京 to 新宿 is about 6.2 km as the crow flies
    const auto tokyo = core::lonlat_to_world(35.681391, 139.766103);
    const auto shinjuku = core::lonlat_to_world(35.689729, 139.700464);
    EXPECT_NEAR(segment_km(tokyo, shinjuku), 6.0, 0.1);
}

// The realistic dataset: stations.json and voronoi.json built as the first run builds them.
struct Dataset {
    test::TempDir dir;
    std::unique_ptr<store::Store> store;
    std::unique_ptr<VoronoiLayer> layer;
};

Dataset* dataset() {
    static std::unique_ptr<Dataset> d = []() -> std::unique_ptr<Dataset> {
        const auto jp = test::shared_fixture("jp");
        if (!jp) return nullptr;
        auto out = std::make_unique<Dataset>();
        for (const char* f : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"})
            fs::copy_file(*jp / f, out->dir / f);
        pipeline::build(out->dir.path(), [](const std::string&) {});
        out->store = std::make_unique<store::Store>(core::Paths::in(out->dir.path()));
        out->store->open();
        out->layer = std::make_unique<VoronoiLayer>(out->store->paths);
        if (!out->layer->ensure_loaded(*out->store)) return nullptr;
        return out;
    }();
    return d.get();
}

#define DATASET_OR_SKIP(var)                                                          \
    Dataset* var = dataset();                                                        \
    if (!var) GTEST_SKIP() << "realistic dataset not found beside the clone: jp";

std::vector<WorldPoint> log_points(const fs::path& file) { return tracks::prepare_log(tracks::read_points(file).points).pts; }

std::vector<std::string> names(const Dataset& d, const std::vector<PassedStation>& passed) {
    std::vector<std::string> out;
    for (const auto& p : passed) out.push_back(d.store->by_id.at(p.id)->name);
    return out;
}

std::vector<PassedStation> passed(Dataset& d, const std::vector<WorldPoint>& pts, double max_deg,
                                  double gap_km = TRIP_GAP_KM) {
    if (d.layer->max_deg != max_deg) {
        d.layer->max_deg = max_deg;
        EXPECT_TRUE(d.layer->reload(*d.store));
    }
    return passed_stations(pts, d.layer->polys, d.layer->index(), gap_km);
}

TEST(PassedStationsRealistic, TheYamanoteWalkPassesTheLoopInOrder) {
    DATASET_OR_SKIP(d);
    PITAMARU_SHARED_FIXTURE_OR_SKIP(gpx, "gps/yamanote_walk.gpx");
    const auto got = names(*d, passed(*d, log_points(gpx), 0.0));
    // The two waypoints first (each alone between gaps), then the walk from 大崎 round the loop.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "東京");
    EXPECT_EQ(got[1], "新宿");
    const std::vector<std::string> loop = {
        "大崎", "五反田", "目黒",   "恵比寿", "渋谷",   "原宿",   "代々木", "新宿",   "新大久保", "高田馬場",
        "目白", "池袋",   "大塚",   "巣鴨",   "駒込",   "田端",   "西日暮里", "日暮里", "鶯谷",   "上野",
        "御徒町", "秋葉原", "神田", "東京",   "有楽町", "新橋",   "浜松町", "田町",   "高輪ゲートウェイ", "品川"};
    // Every station of the loop, in the loop's order, among the stations it passed on the way.
    std::vector<std::string> on_loop;
    for (size_t i = 2; i < got.size(); ++i)
        if (std::find(loop.begin(), loop.end(), got[i]) != loop.end() &&
            std::find(on_loop.begin(), on_loop.end(), got[i]) == on_loop.end())
            on_loop.push_back(got[i]);
    EXPECT_EQ(on_loop, loop);
}

TEST(PassedStationsRealistic, EveryKindOfLogReadsIntoATrip) {
    DATASET_OR_SKIP(d);
    // GPX waypoints and a track, a Shift_JIS CSV with a 時刻 column, a UTF-8 CSV with bad rows
    // round the 大阪環状線
    const struct {
        const char* file;
        const char* first;
        const char* also;
    } cases[] = {
        {"gps/yamanote_walk.gpx", "東京", "池袋"},
        {"gps/chuo_log_sjis.csv", "東京", "立川"},
        {"gps/plain_latlon.csv", "天王寺", "大阪"},
    };
    for (const auto& c : cases) {
        PITAMARU_SHARED_FIXTURE_OR_SKIP(file, c.file);
        const auto got = names(*d, passed(*d, log_points(file), 0.0));
        ASSERT_FALSE(got.empty()) << c.file;
        EXPECT_EQ(got.front(), c.first) << c.file;
        EXPECT_NE(std::find(got.begin(), got.end(), c.also), got.end()) << c.file;
    }
}

// Every area holding one of the samples, a metre or two apart along each segment: slow, and
// blind only to slivers narrower than the step, but it shares nothing with the walk under test.
std::vector<StationId> dense_walk(const std::vector<AreaRecord>& areas, const std::vector<WorldPoint>& pts) {
    const auto inside = [](const AreaRecord& a, double x, double y) {
        if (x < a.min_x || x > a.max_x || y < a.min_y || y > a.max_y) return false;
        bool in = false;
        for (size_t i = 0, j = a.ring.size() - 1; i < a.ring.size(); j = i++) {
            const QPointF &p = a.ring[i], &q = a.ring[j];
            if ((p.y() > y) != (q.y() > y) && x < (q.x() - p.x()) * (y - p.y()) / (q.y() - p.y()) + p.x()) in = !in;
        }
        return in;
    };
    std::vector<StationId> out;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const int steps = std::max(1, static_cast<int>(segment_km(pts[i], pts[i + 1]) * 1000 / 1.5));
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            const double x = pts[i].first + (pts[i + 1].first - pts[i].first) * t;
            const double y = pts[i].second + (pts[i + 1].second - pts[i].second) * t;
            for (const AreaRecord& a : areas)
                if (inside(a, x, y) && (out.empty() || out.back() != a.id)) out.push_back(a.id);
        }
    }
    return out;
}

TEST(PassedStationsRealistic, ATrainLoggingFarApartPassesWhatADenseWalkFinds) {
    DATASET_OR_SKIP(d);
    PITAMARU_SHARED_FIXTURE_OR_SKIP(csv, "gps/chuo_log_sjis.csv");
    const auto pts = log_points(csv);
    for (double max_deg : {0.0, VoronoiLayer::CLAMP_DEG}) {
        const auto got = passed(*d, pts, max_deg);
        EXPECT_EQ(ids(got), dense_walk(d->layer->polys, pts)) << max_deg;
        const auto n = names(*d, got);
        EXPECT_EQ(n.front(), "東京");
        EXPECT_EQ(n.back(), "高尾");
        EXPECT_GT(n.size(), 24u);  // 中央線(快速) stops at 24 stations from 東京 to 高尾
    }
}

// A short stroll of ten points a hundred metres apart, eastward from (lat, lon).
std::vector<WorldPoint> stroll(double lat, double lon) {
    std::vector<WorldPoint> out;
    for (int i = 0; i < 10; ++i) out.push_back(core::lonlat_to_world(lat, lon + i * 0.0011));
    return out;
}

TEST(PassedStationsRealistic, AJumpAcrossTheSeaAddsNothingInTheGap) {
    DATASET_OR_SKIP(d);
    // 青森 to 函館 over the strait, as a ferry's log with the signal lost at sea
    const auto aomori = stroll(40.8286, 140.7300);
    const auto hakodate = stroll(41.7737, 140.7230);
    std::vector<WorldPoint> both = aomori;
    both.insert(both.end(), hakodate.begin(), hakodate.end());

    auto expected = ids(passed(*d, aomori, 0.0));
    for (StationId id : ids(passed(*d, hakodate, 0.0)))
        if (expected.back() != id) expected.push_back(id);
    EXPECT_EQ(ids(passed(*d, both, 0.0)), expected);
    EXPECT_EQ(names(*d, passed(*d, aomori, 0.0)).front(), "青森");
    EXPECT_EQ(names(*d, passed(*d, hakodate, 0.0)).front(), "函館");
    // followed straight over the strait instead, it crosses the areas between
    EXPECT_GT(passed(*d, both, 0.0, 1000).size(), expected.size());
}

TEST(PassedStationsRealistic, ALogFarFromAnyRailwayPassesNothing) {
    DATASET_OR_SKIP(d);
    const struct {
        const char* what;
        double lat, lon, max_deg;
        bool passes;
    } cases[] = {
        {"the Pacific, areas painted over the sea", 30.5, 150.0, 0.0, true},
        {"the Pacific, areas kept off the sea", 30.5, 150.0, VoronoiLayer::CLAMP_DEG, false},
        {"Hawaii, beyond every area", 21.3, -157.8, 0.0, false},
        {"Hawaii, beyond every area", 21.3, -157.8, VoronoiLayer::CLAMP_DEG, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!passed(*d, stroll(c.lat, c.lon), c.max_deg).empty(), c.passes) << c.what;
}

}  // namespace
}  // namespace pitamaru::map
