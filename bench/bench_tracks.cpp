// The GPS track overlay: a generated 100,000-point GPX log from 鹿児島 to 札幌, imported through
// TrackStore and drawn by the frame renderer as MapView draws it, canvas 980 × 830. Frames at the
// starting view and at 東京 zoom 12.5 (where the margin cut matters) on an empty station table,
// the same frame without the track for comparison, and with every station when the realistic
// dataset is there. Also reading the log back, as load_all does at every start.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "map/renderer.hpp"
#include "map/track_files.hpp"
#include "map/track_store.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace pitamaru;

constexpr int POINTS = 100000;

// A log along the main islands through their big cities, meandering a few kilometres either side
// of the straight legs, with GPS noise of some tens of metres and one point per second.
std::string generated_gpx() {
    const std::pair<double, double> cities[] = {
        {31.58, 130.55}, {32.79, 130.69}, {33.59, 130.42}, {33.88, 130.88}, {34.39, 132.46}, {34.66, 133.92},
        {34.70, 135.50}, {34.99, 135.76}, {35.17, 136.88}, {34.97, 138.39}, {35.68, 139.77}, {36.56, 139.88},
        {38.26, 140.88}, {39.70, 141.14}, {40.83, 140.73}, {41.77, 140.73}, {43.07, 141.35},
    };
    const size_t legs = std::size(cities) - 1;
    std::vector<double> length(legs);
    double total = 0;
    for (size_t i = 0; i < legs; ++i)
        total += length[i] = std::hypot(cities[i + 1].first - cities[i].first, cities[i + 1].second - cities[i].second);

    std::mt19937 rng(20240506);
    std::normal_distribution<double> noise(0.0, 0.0003);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>縦断</name><trkseg>\n";
    size_t leg = 0;
    double leg_start = 0;
    for (int i = 0; i < POINTS; ++i) {
        const double s = total * i / (POINTS - 1);
        while (leg + 1 < legs && s > leg_start + length[leg]) leg_start += length[leg++];
        const double t = std::min(1.0, (s - leg_start) / length[leg]);
        const auto [lat0, lon0] = cities[leg];
        const auto [lat1, lon1] = cities[leg + 1];
        const double dlat = lat1 - lat0, dlon = lon1 - lon0;
        const double wiggle = 0.05 * std::sin(s * 40.0) + 0.01 * std::sin(s * 310.0);
        const double lat = lat0 + t * dlat - wiggle * dlon / length[leg] + noise(rng);
        const double lon = lon0 + t * dlon + wiggle * dlat / length[leg] + noise(rng);
        char line[160];
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele>"
                      "<time>2024-05-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                      lat, lon, 20.0 + 10.0 * std::sin(s), 1 + i / 86400, i / 3600 % 24, i / 60 % 60, i % 60);
        out += line;
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

struct Scene {
    test::TempDir src;
    test::TempDir data;
    std::filesystem::path gpx;
    std::unique_ptr<map::TrackStore> tracks;
    std::unique_ptr<store::Store> empty;
    map::Renderer renderer;
    map::FrameLayers layers;
    QImage frame;
};

Scene& scene() {
    static std::unique_ptr<Scene> s = [] {
        auto sc = std::make_unique<Scene>();
        sc->gpx = sc->src.path() / "japan.gpx";
        core::write_file_atomic(sc->gpx, generated_gpx());
        sc->tracks = std::make_unique<map::TrackStore>(core::Paths::in(sc->data.path()));
        if (const map::AddResult r = sc->tracks->add(sc->gpx); !r) throw std::runtime_error(r.error);
        sc->empty = std::make_unique<store::Store>(core::Paths::in(sc->data.path()));
        map::TrackStore* ts = sc->tracks.get();
        sc->layers.tracks = [ts](QPainter& p, const map::View& v) { ts->_draw_tracks(p, v); };
        return sc;
    }();
    return *s;
}

void frame(benchmark::State& state, const map::View& view, bool with_track) {
    Scene& sc = scene();
    const map::FrameLayers none;
    for (auto _ : state) sc.renderer.render(sc.frame, *sc.empty, view, {}, with_track ? sc.layers : none);
    state.counters["points"] = static_cast<double>(sc.tracks->tracks.front().count);
}

void BM_FrameTrackStartingView(benchmark::State& state) {
    frame(state, bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON), true);
}
void BM_FrameNoTrackStartingView(benchmark::State& state) {
    frame(state, bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON), false);
}
void BM_FrameTrackTokyoZoom12_5(benchmark::State& state) { frame(state, bench::canvas_view(12.5, 35.681, 139.767), true); }
BENCHMARK(BM_FrameTrackStartingView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameNoTrackStartingView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTrackTokyoZoom12_5)->Unit(benchmark::kMillisecond);

// The whole picture a user sees: every station of the realistic dataset over the track.
void BM_FrameStationsAndTrackStartingView(benchmark::State& state) {
    const test::TempDir* built = bench::built_dataset();
    if (!built) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    Scene& sc = scene();
    store::Store* full = bench::realistic_store();
    const map::View view = bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON);
    for (auto _ : state) sc.renderer.render(sc.frame, *full, view, {}, sc.layers);
}
BENCHMARK(BM_FrameStationsAndTrackStartingView)->Unit(benchmark::kMillisecond);

// Reading the copied log again, as every start does.
void BM_ReadGpx100k(benchmark::State& state) {
    Scene& sc = scene();
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = map::read_points(sc.gpx).points.size());
    state.counters["points"] = static_cast<double>(n);
}
BENCHMARK(BM_ReadGpx100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
