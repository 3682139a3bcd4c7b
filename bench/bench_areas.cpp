// The station area layer on the realistic dataset, canvas 980 × 830: whole frames with every area
// of the starting view drawn (also over the land, as offline), and 東京 at zoom 10 with outlines;
// the area layer's own part of the starting frame, the whole work of the layer on one thread at
// three zooms, and loading voronoi.json. Set PITAMARU_FRAME_DIR to a folder to also save the
// frames as PNG files.
#include <benchmark/benchmark.h>


#include <cstdlib>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "map/land/land_layer.hpp"
#include "map/frame/renderer.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "store/store.hpp"

namespace {

using namespace pitamaru;

struct Scene {
    store::Store* store = nullptr;      // shared, see bench_map
    map::VoronoiLayer* areas = nullptr;  // likewise
    std::unique_ptr<map::Renderer> renderer;
    QImage frame;
};

Scene* scene() {
    static std::unique_ptr<Scene> s = []() -> std::unique_ptr<Scene> {
        map::VoronoiLayer* areas = bench::realistic_areas();
        if (!areas) return nullptr;
        auto sc = std::make_unique<Scene>();
        sc->store = bench::realistic_store();
        sc->areas = areas;
        sc->renderer = std::make_unique<map::Renderer>();
        return sc;
    }();
    return s.get();
}

void frame(benchmark::State& state, double zoom, double lat, double lon, const char* png, bool land = false) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found or its areas not loaded");
        return;
    }
    const map::View view = bench::canvas_view(zoom, lat, lon);
    map::DisplayOptions opt;
    map::FrameLayers layers;
    layers.areas = [&](QImage& img, const map::View& v, const map::OverAreas& over) {
        return sc->areas->_draw_areas(img, v, *sc->store, opt, over);
    };
    if (land)
        layers.land = [](QImage& f, const map::View& v, int row0, int row1) { return map::_draw_land(f, v, row0, row1); };
    map::FrameStats stats;
    for (auto _ : state) stats = sc->renderer->render(sc->frame, *sc->store, view, opt, layers);
    state.counters["areas"] = stats.areas;
    if (const char* dir = std::getenv("PITAMARU_FRAME_DIR")) sc->frame.save(QString(dir) + "/" + png);
}

void BM_FrameWithAreasStartingView(benchmark::State& state) {
    frame(state, map::START_ZOOM, map::START_LAT, map::START_LON, "areas_start.png");
}
void BM_FrameWithAreasTokyoZoom10(benchmark::State& state) { frame(state, 10.0, 35.681, 139.767, "areas_tokyo.png"); }
// As the program draws it offline, the land under the areas.
void BM_FrameWithAreasAndLandStartingView(benchmark::State& state) {
    frame(state, map::START_ZOOM, map::START_LAT, map::START_LON, "areas_land_start.png", true);
}
BENCHMARK(BM_FrameWithAreasStartingView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithAreasAndLandStartingView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithAreasTokyoZoom10)->Unit(benchmark::kMillisecond);

// The area layer alone: overlay, every polygon, compositing.
void draw(benchmark::State& state, const map::View& view, size_t threads) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found or its areas not loaded");
        return;
    }
    map::DisplayOptions opt;
    QImage img(view.w, view.h, QImage::Format_RGB32);
    int drawn = 0;
    const size_t kept = sc->areas->fill_threads;
    sc->areas->fill_threads = threads;
    for (auto _ : state) {
        img.fill(0xFF0D1117);
        drawn = sc->areas->_draw_areas(img, view, *sc->store, opt);
    }
    sc->areas->fill_threads = kept;
    state.counters["areas"] = drawn;
}
void BM_DrawAreasStartingView(benchmark::State& state) {
    draw(state, bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON), 0);
}
BENCHMARK(BM_DrawAreasStartingView)->Unit(benchmark::kMillisecond);
// One thread's work with outlines (東京 at zoom 8.5, where the zoom walk's areas cost the most),
// and without (the starting view): what each frame asks of the processors in all.
void BM_DrawAreasOneThread(benchmark::State& state) {
    const double zoom = state.range(0) / 10.0;
    draw(state,
         zoom >= 8 ? bench::canvas_view(zoom, 35.681, 139.767)
                   : bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON),
         1);
}
BENCHMARK(BM_DrawAreasOneThread)->Arg(51)->Arg(85)->Arg(140)->Unit(benchmark::kMillisecond);

// Reading, clamping and converting the whole voronoi.json, as when the layer is switched on.
void load(benchmark::State& state, double max_deg) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found or its areas not loaded");
        return;
    }
    map::VoronoiLayer layer(sc->store->paths);
    layer.max_deg = max_deg;
    for (auto _ : state) {
        layer.loaded = false;
        if (!layer.ensure_loaded(*sc->store)) state.SkipWithError(layer.error.c_str());
    }
    state.counters["areas"] = static_cast<double>(layer.polys.size());
    size_t vertices = 0;
    for (const auto& a : layer.polys) vertices += a.ring.size();
    state.counters["vertices"] = static_cast<double>(vertices);
}
void BM_EnsureLoaded(benchmark::State& state) { load(state, 0.0); }
void BM_EnsureLoadedClamped(benchmark::State& state) { load(state, map::VoronoiLayer::CLAMP_DEG); }
BENCHMARK(BM_EnsureLoaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnsureLoadedClamped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
