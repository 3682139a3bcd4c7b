// Spherical Web Mercator normalised to the unit square: x grows eastward from 0 at −180°,
// y southward from about 0 in the far north, 0.5 on the equator. Latitude comes first.
#pragma once
#include <utility>

namespace pitamaru::core {

// A point of the world square, (x, y).
using WorldPoint = std::pair<double, double>;

// A rectangle of the world, as the stations or a GPS log fill it.
struct WorldBox {
    double min_x, min_y, max_x, max_y;
};

// The latitude is clamped to ±85.05°; the longitude is neither wrapped nor clamped.
std::pair<double, double> lonlat_to_world(double lat, double lon);

// Returns (lat, lon) in degrees.
std::pair<double, double> world_to_lonlat(double x, double y);

// The nearest place on the globe: latitude within ±90°, longitude within ±180°; NaN reads as 0.
// For positions from files, which must land somewhere a frame can be drawn around.
std::pair<double, double> onto_world(double lat, double lon);

// The mean radius of the Earth.
inline constexpr double EARTH_RADIUS_KM = 6371.0088;

// The great-circle distance in km between two positions in degrees.
double globe_km(double lat1, double lon1, double lat2, double lon2);

}  // namespace pitamaru::core
