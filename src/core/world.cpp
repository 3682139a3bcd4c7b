// World coordinates of the map.
#include "core/world.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pitamaru::core {

namespace {
// Mercator's y runs to infinity at the poles. The limit keeps s below 1 in size, so that the
// division and the logarithm in lonlat_to_world stay finite.
constexpr double LAT_LIMIT = 85.05;
constexpr double DEG_TO_RAD = std::numbers::pi / 180.0;
constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
}  // namespace

std::pair<double, double> lonlat_to_world(double lat, double lon) {
    const double x = (lon + 180.0) / 360.0;
    const double s = std::sin(std::clamp(lat, -LAT_LIMIT, LAT_LIMIT) * DEG_TO_RAD);
    // On the equator s is 0, the logarithm of 1 is 0 and y is 0.5; northward the logarithm grows
    // and y falls.
    const double y = 0.5 - std::log((1.0 + s) / (1.0 - s)) / (4.0 * std::numbers::pi);
    return {x, y};
}

std::pair<double, double> world_to_lonlat(double x, double y) {
    const double lon = 360.0 * x - 180.0;
    const double lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * RAD_TO_DEG;
    return {lat, lon};
}

std::pair<double, double> onto_world(double lat, double lon) {
    // NaN is tested first because std::clamp would hand it back unchanged.
    const auto onto = [](double v, double limit) { return std::isnan(v) ? 0.0 : std::clamp(v, -limit, limit); };
    return {onto(lat, 90.0), onto(lon, 180.0)};
}

double globe_km(double lat1, double lon1, double lat2, double lon2) {
    // The haversine form: exact to the metre for stations a few metres apart.
    const double dphi = (lat2 - lat1) * DEG_TO_RAD, dlambda = (lon2 - lon1) * DEG_TO_RAD;
    const double a = std::pow(std::sin(dphi / 2), 2) +
                     std::cos(lat1 * DEG_TO_RAD) * std::cos(lat2 * DEG_TO_RAD) * std::pow(std::sin(dlambda / 2), 2);
    // For opposite points rounding can lift the root just above 1, where asin gives NaN; min
    // prevents that.
    return 2 * EARTH_RADIUS_KM * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace pitamaru::core
