// The GPS track overlay: a generated 100,000-point GPX log from 鹿児島 to 札幌, imported through
// TrackStore and drawn by the frame renderer as MapView draws it, canvas 980 × 830. Frames at the
// starting view and at 東京 zoom 12.5 (where the margin cut matters) on an empty station table,
// the same frame without the track for comparison, and with every station when the realistic
// dataset is there. Also reading the log back, as load_all does at every start.
#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>
#include <string>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "map/frame/renderer.hpp"
#include "tracks/track_files.hpp"
#include "map/logs/track_store.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace pitamaru;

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
        core::write_file_atomic(sc->gpx, bench::generated_gpx());
        sc->tracks = std::make_unique<map::TrackStore>(core::Paths::in(sc->data.path()));
        if (const tracks::AddResult r = sc->tracks->add(sc->gpx); !r) throw std::runtime_error(r.error);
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
    for (auto _ : state) benchmark::DoNotOptimize(n = tracks::read_points(sc.gpx).points.size());
    state.counters["points"] = static_cast<double>(n);
}
BENCHMARK(BM_ReadGpx100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
