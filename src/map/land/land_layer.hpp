// The land outline drawn under the grid and the dots while no tile is drawn, so that the map
// reads as Japan offline: Natural Earth's land around Japan (public domain), simplified and
// bundled with the program by scripts/make-land-outline.py.
#pragma once
#include <QImage>
#include <QPointF>

#include <stdexcept>
#include <string_view>
#include <vector>

#include "map/view/view.hpp"

namespace pitamaru::map {

struct LandRing {
    std::vector<QPointF> points;  // world coordinates, closed implicitly
    std::vector<QPointF> coarse;  // the same without the points that zoomed out views cannot show
    WorldBox box;
};

struct LandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The rings of an outline file in the layout the script writes; LandError when it is not one.
std::vector<LandRing> read_land(std::string_view bytes);

// The bundled outline, read once.
const std::vector<LandRing>& bundled_land();

// Fills the rings of `land` that reach into the view in C_LAND, into rows row0 … row1 − 1 of
// the frame only (to the bottom when row1 is negative): separate rows may be filled on separate
// threads, each through an image of its own over the frame's pixels. Returns how many rings are
// drawn in the whole view.
int _draw_land(QImage& frame, const View& view, int row0 = 0, int row1 = -1,
               const std::vector<LandRing>& land = bundled_land());

}  // namespace pitamaru::map
