// The shared store and main() of the map benchmarks.
#include "bench_map.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>

#include "bench_data.hpp"
#include "core/world.hpp"

namespace pitamaru::bench {

store::Store* realistic_store() {
    static const std::unique_ptr<store::Store> s = []() -> std::unique_ptr<store::Store> {
        const test::TempDir* built = built_dataset();
        if (!built) return nullptr;
        auto st = std::make_unique<store::Store>(core::Paths::in(built->path()));
        st->open();
        std::vector<store::StationId> ids;
        for (size_t i = 0; i < st->stations.size(); i += 3) ids.push_back(st->stations[i].id);
        st->set_visited(ids, true);
        return st;
    }();
    return s.get();
}

map::VoronoiLayer* realistic_areas() {
    static const std::unique_ptr<map::VoronoiLayer> areas = []() -> std::unique_ptr<map::VoronoiLayer> {
        store::Store* st = realistic_store();
        if (!st) return nullptr;
        auto layer = std::make_unique<map::VoronoiLayer>(st->paths);
        if (!layer->ensure_loaded(*st)) return nullptr;
        return layer;
    }();
    return areas.get();
}

int run_with_qt(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // widgets too: the pick benchmark needs a canvas
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

map::View canvas_view(double zoom, double lat, double lon, double scale) {
    map::View view;
    view.zoom = zoom;
    std::tie(view.cx, view.cy) = core::lonlat_to_world(lat, lon);
    view.w = static_cast<int>(std::lround(980 * scale));
    view.h = static_cast<int>(std::lround(830 * scale));
    view.scale = scale;
    return view;
}

}  // namespace pitamaru::bench
