// Whole frames with the background tiles, canvas 980 × 830 over 東京 at the fractional zoom 9.3
// (every visible tile rescaled in each frame), all tiles already in memory; the same frame
// without tiles, and the tile layer alone, for comparison. Set PITAMARU_FRAME_DIR to a folder to
// also save the frame as a PNG file.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "core/atomic_file.hpp"
#include "core/world.hpp"
#include "map/frame/renderer.hpp"
#include "map/tiles/tile_layer.hpp"
#include "net/http_client.hpp"
#include "store/store.hpp"
#include "support/http_server.hpp"

namespace {

using namespace pitamaru;
namespace fs = std::filesystem;

constexpr double ZOOM = 9.3;
constexpr double LAT = 35.681, LON = 139.767;

// Something like a pale map sheet: light paper with darker roads and blocks, so that decoding
// and scaling work on varied pixels.
std::string sheet_png(int seed) {
    QImage img(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool road = (x + seed * 13) % 37 < 3 || (y * 3 + x + seed) % 53 < 2;
            const int v = road ? 160 + (x ^ y) % 40 : 236 + ((x * 7 + y * 11 + seed) % 17);
            img.setPixel(x, y, qRgb(v, v, std::min(255, v + 4)));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct Scene {
    store::Store* store = nullptr;  // shared, see bench_map
    std::unique_ptr<map::Renderer> renderer;
    test::TempDir cache;
    net::CurlHttpClient http;  // before the layer, so that it outlives it
    std::unique_ptr<map::TileLayer> tiles;
    map::View view;
    QImage frame;
};

Scene* scene() {
    static std::unique_ptr<Scene> s = []() -> std::unique_ptr<Scene> {
        store::Store* st = bench::realistic_store();
        if (!st) return nullptr;
        auto sc = std::make_unique<Scene>();
        sc->store = st;
        sc->renderer = std::make_unique<map::Renderer>();

        sc->view.zoom = ZOOM;
        std::tie(sc->view.cx, sc->view.cy) = core::lonlat_to_world(LAT, LON);
        sc->view.w = 980;
        sc->view.h = 830;

        // The disk cache holds every tile of level 9 around the view; nothing is ever fetched
        // (the server address is a closed loopback port).
        const fs::path dir = sc->cache / "tiles";
        const std::string base = "http://127.0.0.1:" + std::to_string(test::HttpServer::closed_port());
        sc->tiles = std::make_unique<map::TileLayer>(dir, base, &sc->http);
        for (int x = 448; x <= 462; ++x)
            for (int y = 196; y <= 210; ++y) {
                const fs::path p = sc->tiles->_path(9, x, y);
                fs::create_directories(p.parent_path());
                core::write_file_atomic(p, sheet_png(x * 31 + y));
            }
        // Into memory once, as after the first frames of a session: the first frame asks the
        // workers, which read and decode them, and the next takes them in.
        QImage warm(sc->view.w, sc->view.h, QImage::Format_RGB32);
        sc->tiles->_draw_tiles(warm, sc->view);
        while (sc->tiles->downloading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sc->tiles->_draw_tiles(warm, sc->view);
        return sc;
    }();
    return s.get();
}

void frame(benchmark::State& state, bool with_tiles, const char* png) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    map::FrameLayers layers;
    if (with_tiles) layers.tiles = [sc](QImage& f, const map::View& v) { return sc->tiles->_draw_tiles(f, v); };
    map::DisplayOptions opt;
    map::FrameStats stats;
    for (auto _ : state) stats = sc->renderer->render(sc->frame, *sc->store, sc->view, opt, layers);
    state.counters["tiles"] = stats.tiles;
    if (with_tiles && stats.tiles == 0) state.SkipWithError("no tile drawn");
    if (sc->tiles->downloading() || sc->tiles->failures() > 0) state.SkipWithError("a tile was fetched");
    if (const char* dir = std::getenv("PITAMARU_FRAME_DIR")) sc->frame.save(QString(dir) + "/" + png);
}

void BM_FrameTokyoZoom9_3Tiles(benchmark::State& state) { frame(state, true, "tokyo_tiles.png"); }
void BM_FrameTokyoZoom9_3NoTiles(benchmark::State& state) { frame(state, false, "tokyo_grid.png"); }
BENCHMARK(BM_FrameTokyoZoom9_3Tiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameTokyoZoom9_3NoTiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The tile layer alone: the rescaling and pasting of the visible tiles.
void BM_TilesOnlyTokyoZoom9_3(benchmark::State& state) {
    Scene* sc = scene();
    if (!sc) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    QImage f(sc->view.w, sc->view.h, QImage::Format_RGB32);
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = sc->tiles->_draw_tiles(f, sc->view));
    state.counters["tiles"] = n;
}
BENCHMARK(BM_TilesOnlyTokyoZoom9_3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
