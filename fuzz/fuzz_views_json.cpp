// views.json, the saved pictures of the map, as the window reads it at start: every view it keeps
// must show (its name, place, zoom and menu entry), lie on the map, and read back the same after
// the window writes the list again.
#include <cmath>
#include <cstdlib>

#include "core/paths.hpp"
#include "fuzz_support.hpp"
#include "map/view/view.hpp"
#include "ui/saved_views.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    static const core::Paths paths = core::Paths::in(fuzz::scratch());
    fuzz::put(paths.VIEWS_JSON, fuzz::bytes(data, size));
    const core::Json views = ui::read_views(paths, map::MIN_ZOOM, map::MAX_ZOOM);
    if (!views.is_array()) std::abort();
    for (const auto& v : views) {
        ui::view_label(v);
        const double lat = v["lat"].get<double>(), lon = v["lon"].get<double>(), zoom = v["zoom"].get<double>();
        if (!(std::abs(lat) <= 90.0 && std::abs(lon) <= 180.0 && zoom >= map::MIN_ZOOM && zoom <= map::MAX_ZOOM))
            std::abort();
        // the menu's own edits: replacing a view and taking it away
        if (ui::with_view(views, v).empty() || !ui::without_view(views, ui::view_name(v))) std::abort();
    }
    ui::write_views(paths, views);
    if (ui::read_views(paths, map::MIN_ZOOM, map::MAX_ZOOM) != views) std::abort();
    return 0;
}
