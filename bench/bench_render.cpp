// Whole frames of the map on the store loaded from the realistic dataset, canvas 980 × 830:
// the starting view (every station visible) and 東京 at zoom 12.5 with labels, at 100 % and on a
// 150 % screen (device pixel ratio 1.5, a frame of 1470 × 1245). Set PITAMARU_FRAME_DIR to a
// folder to also save the frames as PNG files. Also the nearest-station pick at the starting view.
#include <benchmark/benchmark.h>


#include <QBuffer>

#include <cstdlib>
#include <tuple>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "core/world.hpp"
#include "map/land/land_layer.hpp"
#include "map/view/map_view.hpp"
#include "map/frame/renderer.hpp"
#include "store/store.hpp"

namespace {

using namespace pitamaru;

struct Scene {
    store::Store* store = nullptr;  // shared, see bench_map
    std::unique_ptr<map::Renderer> renderer;
    QImage frame;
};

Scene* scene() {
    static std::unique_ptr<Scene> s = []() -> std::unique_ptr<Scene> {
        store::Store* st = bench::realistic_store();
        if (!st) return nullptr;
        auto sc = std::make_unique<Scene>();
        sc->store = st;
        sc->renderer = std::make_unique<map::Renderer>();
        return sc;
    }();
    return s.get();
}

void frame(benchmark::State& state, double zoom, double lat, double lon, const char* png, double scale = 1.0) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    const map::View view = bench::canvas_view(zoom, lat, lon, scale);
    map::DisplayOptions opt;
    map::FrameStats stats;
    for (auto _ : state) stats = sc->renderer->render(sc->frame, *sc->store, view, opt);
    state.counters["labels"] = stats.labels;
    if (const char* dir = std::getenv("PITAMARU_FRAME_DIR")) sc->frame.save(QString(dir) + "/" + png);
}

void BM_FrameStartingView(benchmark::State& state) { frame(state, map::START_ZOOM, map::START_LAT, map::START_LON, "start.png"); }
void BM_FrameTokyoZoom12_5(benchmark::State& state) { frame(state, 12.5, 35.681, 139.767, "tokyo.png"); }
void BM_FrameStartingViewDpr1_5(benchmark::State& state) {
    frame(state, map::START_ZOOM, map::START_LAT, map::START_LON, "start@1.5.png", 1.5);
}
void BM_FrameTokyoZoom12_5Dpr1_5(benchmark::State& state) { frame(state, 12.5, 35.681, 139.767, "tokyo@1.5.png", 1.5); }
BENCHMARK(BM_FrameStartingView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTokyoZoom12_5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStartingViewDpr1_5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTokyoZoom12_5Dpr1_5)->Unit(benchmark::kMillisecond);

// The land outline alone, filled into the starting view's frame as it is when no tile is drawn;
// and the whole frame with it, to set beside BM_FrameStartingView.
void BM_LandStartingView(benchmark::State& state) {
    const map::View view = bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON);
    QImage frame(view.w, view.h, QImage::Format_RGB32);
    int rings = 0;
    for (auto _ : state) rings = map::_draw_land(frame, view);
    state.counters["rings"] = rings;
}
BENCHMARK(BM_LandStartingView)->Unit(benchmark::kMicrosecond);

void BM_FrameStartingViewWithLand(benchmark::State& state) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    const map::View view = bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON);
    map::FrameLayers layers;
    layers.land = [](QImage& f, const map::View& v, int row0, int row1) { return map::_draw_land(f, v, row0, row1); };
    map::DisplayOptions opt;
    for (auto _ : state) sc->renderer->render(sc->frame, *sc->store, view, opt, layers);
    if (const char* dir = std::getenv("PITAMARU_FRAME_DIR")) sc->frame.save(QString(dir) + "/start_land.png");
}
BENCHMARK(BM_FrameStartingViewWithLand)->Unit(benchmark::kMillisecond);

// The map saved as a picture twice the size of a 1920 × 1080 canvas (3840 × 2160), with its
// caption, encoded as PNG, as "地図を画像で保存..." does it: the start view, and 東京 at zoom 12.5
// with labels. "Again" keeps the view's picture renderer between saves; "First" is the first save
// of a window (its picture renderer made, every label's name made on the spot).
void picture(benchmark::State& state, double zoom, double lat, double lon, bool first, const char* png) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    auto make = [&] {
        auto v = std::make_unique<map::MapView>(nullptr, *sc->store, [](const store::Station&, bool) {});
        v->resize(1920, 1080);
        v->zoom = zoom;
        std::tie(v->cx, v->cy) = core::lonlat_to_world(lat, lon);
        return v;
    };
    auto view = make();
    const QString caption = QStringLiteral("アプリ版  全国 3040 / 9434 駅 (32.22%)  2026年12月15日");
    QByteArray bytes;
    QImage image;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            view = make();
            state.ResumeTiming();
        }
        image = view->picture(2.0, caption);
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    state.counters["width"] = image.width();
    state.counters["height"] = image.height();
    state.counters["MB"] = bytes.size() / 1e6;
    if (const char* dir = std::getenv("PITAMARU_FRAME_DIR")) image.save(QString(dir) + "/" + png);
}
void BM_Picture2xStartingViewAgain(benchmark::State& state) {
    picture(state, map::START_ZOOM, map::START_LAT, map::START_LON, false, "picture_start.png");
}
void BM_Picture2xTokyoZoom12_5Again(benchmark::State& state) { picture(state, 12.5, 35.681, 139.767, false, "picture_tokyo.png"); }
void BM_Picture2xTokyoZoom12_5First(benchmark::State& state) { picture(state, 12.5, 35.681, 139.767, true, "picture_tokyo.png"); }
BENCHMARK(BM_Picture2xStartingViewAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture2xTokyoZoom12_5Again)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture2xTokyoZoom12_5First)->Unit(benchmark::kMillisecond);

// The station under the pointer at the starting view (every station on screen): a click.
void BM_NearestStartingView(benchmark::State& state) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    map::MapView view(nullptr, *sc->store, [](const store::Station&, bool) {});
    view.resize(980, 830);
    const store::Station* hit = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(hit = view.nearest(540.0, 465.0));
    if (!hit) state.SkipWithError("no station near the pointer");
}
BENCHMARK(BM_NearestStartingView)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
