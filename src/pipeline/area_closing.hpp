// Closing the open station areas at the edges of the country: an open boundary line whose ends
// lie on the clip box is closed by walking the box edge in the direction that puts the station
// inside its own area. Plain degrees, longitude first.
#pragma once
#include <array>
#include <optional>
#include <vector>

namespace pitamaru::pipeline {

struct LonLat {
    double lon;
    double lat;
    bool operator==(const LonLat&) const = default;
};

// A closed sequence of points; the first point is not repeated at the end.
using Ring = std::vector<LonLat>;

struct ClipBox {
    double x0;  // west longitude
    double y0;  // south latitude
    double x1;  // east longitude
    double y1;  // north latitude
};

inline constexpr ClipBox CLIP_BOX{112.0, 20.0, 160.0, 60.0};

// South-west, south-east, north-east, north-west: corner k sits at perimeter position k.
inline constexpr std::array<LonLat, 4> BOX_CORNERS{{
    {CLIP_BOX.x0, CLIP_BOX.y0},
    {CLIP_BOX.x1, CLIP_BOX.y0},
    {CLIP_BOX.x1, CLIP_BOX.y1},
    {CLIP_BOX.x0, CLIP_BOX.y1},
}};

// Position 0..4 on the box edge, walked anticlockwise from the south-west corner (south edge
// 0..1, east 1..2, north 2..3, west 3..4); nullopt when the point is not within `eps` of an edge.
std::optional<double> _perimeter_pos(double lon, double lat, double eps = 1e-06);

// The corners met walking the edge from position a to b in increasing position, in that order:
// a corner exactly at a is left out, one exactly at b is included.
std::vector<LonLat> _corners_between(double a, double b);

// Even-odd rule with a ray towards increasing longitude.
bool _point_in_ring(double lon, double lat, const Ring& ring);

// The line's points followed by the box corners that close it around the station at
// (slon, slat); nullopt when an end is off the box or neither direction holds the station.
std::optional<Ring> close_open_region(const Ring& line, double slon, double slat);

}  // namespace pitamaru::pipeline
