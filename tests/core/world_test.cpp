/*
 * Checks the projection between latitude and longitude and a world square whose x runs east and y
 * runs south, with 0, 0 at its middle. Latitude is clamped on the way in, so only positions inside
 * the limit survive the round trip. A separate function brings raw positions into range before
 * use, with the wider limit of 90 degrees.
 */
#include "core/world.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pitamaru::core {
namespace {

TEST(World, ProjectsWithClampedLatitudeAndUnwrappedLongitude) {
    // Longitude 200 gives (200 + 180) / 360 = 1.0556, past the right edge and not wrapped. A
    // tolerance of 0 asks for the exact double.
    const struct {
        double lat, lon, x, y, tol;
    } cases[] = {
        {0, 0, 0.5, 0.5, 0},
        {90, 0, 0.5, 0.0000363, 1e-7},
        {-90, 0, 0.5, 0.9999637, 1e-7},
        {85.05, 180, 1.0, 0.0000363, 1e-7},
        {0, -180, 0.0, 0.5, 0},
        {0, 200, 1.0555555555555556, 0.5, 1e-12},
    };
    for (const auto& c : cases) {
        auto [x, y] = lonlat_to_world(c.lat, c.lon);
        EXPECT_NEAR(x, c.x, c.tol) << c.lat << "," << c.lon;
        EXPECT_NEAR(y, c.y, c.tol) << c.lat << "," << c.lon;
    }
}

TEST(World, RoundTripsPositionsAndClampsPoles) {
    auto [x, y] = lonlat_to_world(35.681236, 139.767125);
    auto [lat, lon] = world_to_lonlat(x, y);
    EXPECT_NEAR(lat, 35.681236, 1e-9);
    EXPECT_NEAR(lon, 139.767125, 1e-9);

    for (double pole : {89.9, -90.0}) {
        auto [px, py] = lonlat_to_world(pole, 10);
        EXPECT_NEAR(world_to_lonlat(px, py).first, pole > 0 ? 85.05 : -85.05, 1e-9);
    }
}

TEST(World, PositionsFromFilesAreBroughtOntoTheGlobe) {
    // Out-of-range values stop at the nearest limit: longitude 200 becomes 180, not -160. NaN has
    // no nearest limit and becomes 0.
    const struct {
        double lat, lon, on_lat, on_lon;
    } cases[] = {
        {35.68, 139.77, 35.68, 139.77},
        {-90, 180, -90, 180},
        {95, 200, 90, 180},
        {-1e308, -1e308, -90, -180},
        {std::nan(""), 139.77, 0, 139.77},
        {35.68, -HUGE_VAL, 35.68, -180},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onto_world(c.lat, c.lon), (std::pair{c.on_lat, c.on_lon})) << c.lat << "," << c.lon;
}

}  // namespace
}  // namespace pitamaru::core
