// The box-edge walk that closes open station areas.
#include "pipeline/area_closing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pitamaru::pipeline {

namespace {

// Side lengths in degrees, 48 and 40; dividing by them gives each side one unit of position
// despite the unequal lengths.
constexpr double W = CLIP_BOX.x1 - CLIP_BOX.x0;
constexpr double H = CLIP_BOX.y1 - CLIP_BOX.y0;

// Floored remainder: never negative, so a walk that passes position 0 still measures forwards.
double _mod4(double x) { return x - 4.0 * std::floor(x / 4.0); }

}  // namespace

std::optional<double> _perimeter_pos(double lon, double lat, double eps) {
    const auto& b = CLIP_BOX;
    // The order of the tests makes a corner answer with its own corner position.
    if (std::abs(lat - b.y0) < eps) return (lon - b.x0) / W;
    if (std::abs(lon - b.x1) < eps) return 1.0 + (lat - b.y0) / H;
    if (std::abs(lat - b.y1) < eps) return 2.0 + (b.x1 - lon) / W;
    if (std::abs(lon - b.x0) < eps) return 3.0 + (b.y1 - lat) / H;
    return std::nullopt;
}

std::vector<LonLat> _corners_between(double a, double b) {
    // The wrap lets a walk cross the south-west corner: from 3.5 to 0.5 the span is 1, so corner 0
    // at distance 0.5 is met and corner 1 at 1.5 is not.
    const double span = _mod4(b - a);
    std::vector<std::pair<double, int>> met;
    for (int k = 0; k < 4; ++k) {
        const double d = _mod4(static_cast<double>(k) - a);
        if (d > 0.0 && d <= span) met.emplace_back(d, k);
    }
    // Corner numbers are not walking order: from 2.5 to 1.5 the distances put them as 3, 0, 1.
    std::sort(met.begin(), met.end());
    std::vector<LonLat> out;
    out.reserve(met.size());
    for (const auto& [d, k] : met) out.push_back(BOX_CORNERS[static_cast<size_t>(k)]);
    return out;
}

bool _point_in_ring(double lon, double lat, const Ring& ring) {
    bool inside = false;
    if (ring.empty()) return inside;
    size_t j = ring.size() - 1;  // the closing edge comes first
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto [xi, yi] = ring[i];
        const auto [xj, yj] = ring[j];
        // A vertex exactly at `lat` counts as below, so a crossing there is not counted twice;
        // level edges fail the test, which keeps the division below from being by zero.
        if ((yi > lat) != (yj > lat)) {
            const double x = (xj - xi) * (lat - yi) / (yj - yi) + xi;
            if (lon < x) inside = !inside;
        }
        j = i;
    }
    return inside;
}

std::optional<Ring> close_open_region(const Ring& line, double slon, double slat) {
    if (line.empty()) return std::nullopt;
    const auto a = _perimeter_pos(line.front().lon, line.front().lat);
    const auto b = _perimeter_pos(line.back().lon, line.back().lat);
    if (!a || !b) return std::nullopt;

    Ring forward = line;
    // The ring goes on from the line's last point, so the walk runs from `b` back to `a`.
    for (const LonLat& c : _corners_between(*b, *a)) forward.push_back(c);
    if (_point_in_ring(slon, slat, forward)) return forward;

    Ring backward = line;
    const auto corners = _corners_between(*a, *b);
    // Reversed to lead from the line's end down to its start: with a = 0.5 and b = 2.5 this
    // appends corners 2, 1, where forward took 3, 0.
    backward.insert(backward.end(), corners.rbegin(), corners.rend());
    if (_point_in_ring(slon, slat, backward)) return backward;
    return std::nullopt;
}

}  // namespace pitamaru::pipeline
