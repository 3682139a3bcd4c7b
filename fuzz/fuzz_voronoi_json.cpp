// voronoi.json as the area layer loads and paints it, over a store of the tiny dataset.
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <memory>

#include "fuzz_support.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "pipeline/builder.hpp"
#include "store/store.hpp"

namespace {

std::unique_ptr<pitamaru::store::Store> g_store;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace pitamaru;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    const auto folder = fuzz::scratch() / "data";
    std::filesystem::create_directories(folder);
    fuzz::put(folder / "kotorail_station.json", fuzz::tiny("station.json"));
    fuzz::put(folder / "kotorail_line.json", fuzz::tiny("line.json"));
    fuzz::put(folder / "kotorail_company.csv", fuzz::tiny("company.csv"));
    pipeline::build(folder, [](const std::string&) {});
    g_store = std::make_unique<store::Store>(core::Paths::in(folder));
    g_store->open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    fuzz::put(g_store->paths.VORONOI_JSON, fuzz::bytes(data, size));
    for (double max_deg : {0.0, map::VoronoiLayer::CLAMP_DEG}) {
        map::VoronoiLayer layer(g_store->paths);
        layer.max_deg = max_deg;
        if (!layer.ensure_loaded(*g_store)) continue;
        QImage frame(160, 120, QImage::Format_RGB32);
        map::View view;
        view.w = frame.width();
        view.h = frame.height();
        view.zoom = 7.0;
        view.cx = 0.8926;
        view.cy = 0.3650;
        layer._draw_areas(frame, view, *g_store, map::DisplayOptions{});
    }
    return 0;
}
