// Moving the view for the main window: onto one station, around a set of stations, or back to
// the whole of Japan.
#include <algorithm>
#include <cmath>

#include "map/view/map_view.hpp"

namespace pitamaru::map {

namespace {

constexpr double FIT_MARGIN = 0.85;     // share of the canvas the fitted stations may fill
constexpr double FIT_MIN_EXTENT = 1e-06;  // one station, or several at one spot
constexpr double FIT_MIN_ZOOM = 3.5;

}  // namespace

void MapView::focus_station(const store::Station& station, std::optional<double> z) {
    cx = station.wx;
    cy = station.wy;
    if (z) zoom = *z;  // taken as given: the caller chose it
    selected = station.id;
    schedule();
}

void MapView::fit_bounds(const std::vector<const store::Station*>& stations) {
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any = false;
    for (const store::Station* s : stations) {
        if (!s) continue;
        if (!any) {
            min_x = max_x = s->wx;
            min_y = max_y = s->wy;
            any = true;
            continue;
        }
        min_x = std::min(min_x, s->wx);
        max_x = std::max(max_x, s->wx);
        min_y = std::min(min_y, s->wy);
        max_y = std::max(max_y, s->wy);
    }
    if (any) fit_box({min_x, min_y, max_x, max_y});
}

void MapView::fit_box(const WorldBox& box, double max_zoom) {
    // The canvas in logical pixels: the zoom gives 256 × 2^zoom of them per world unit.
    const auto [dw, dh] = size();
    const double w = dw / scale(), h = dh / scale();
    const double dx = std::max(FIT_MIN_EXTENT, box.max_x - box.min_x);
    const double dy = std::max(FIT_MIN_EXTENT, box.max_y - box.min_y);
    const double z = std::min(std::log2(w * FIT_MARGIN / (dx * 256)), std::log2(h * FIT_MARGIN / (dy * 256)));
    zoom = std::clamp(z, FIT_MIN_ZOOM, max_zoom);
    cx = (box.max_x + box.min_x) / 2;
    cy = (box.max_y + box.min_y) / 2;
    schedule();
}

void MapView::reset_view() {
    zoom = START_ZOOM;
    std::tie(cx, cy) = core::lonlat_to_world(START_LAT, START_LON);
    schedule();
}

}  // namespace pitamaru::map
