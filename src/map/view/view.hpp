// The map's view: a fractional zoom and the world point at the canvas centre, with the
// conversions between world and screen that drawing and pointer handling share.
#pragma once
#include <cmath>
#include <utility>

#include "core/world.hpp"

namespace pitamaru::map {

inline constexpr double START_ZOOM = 5.1;
inline constexpr double START_LAT = 37.6;
inline constexpr double START_LON = 137.5;
// How far the map zooms out and in.
inline constexpr double MIN_ZOOM = 3.5;
inline constexpr double MAX_ZOOM = 15.0;

using core::WorldBox;
using core::WorldPoint;

struct View {
    double zoom = START_ZOOM;
    double cx = core::lonlat_to_world(START_LAT, START_LON).first;
    double cy = core::lonlat_to_world(START_LAT, START_LON).second;
    int w = 1;  // canvas size in pixels (device pixels)
    int h = 1;
    // Device pixels per logical pixel (the screen's scaling, 1.5 at 150 %). The map is drawn at
    // the device's resolution with the world and every size of the drawing rules (dot radii,
    // fonts, outlines, legend, label cells, pick distance) multiplied by it, so that a scaled
    // screen shows the picture of an unscaled one, only sharper.
    double scale = 1.0;

    // Pixels per world unit: 256 × 2^zoom logical pixels.
    double _wp() const { return 256.0 * std::exp2(zoom) * scale; }
    double screen_x(double wx, double wp) const { return (wx - cx) * wp + w / 2.0; }
    double screen_y(double wy, double wp) const { return (wy - cy) * wp + h / 2.0; }
    std::pair<double, double> to_world(double sx, double sy) const {
        const double wp = _wp();
        return {cx + (sx - w / 2.0) / wp, cy + (sy - h / 2.0) / wp};
    }
};

}  // namespace pitamaru::map
