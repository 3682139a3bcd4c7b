// Closing open station areas along the clip box.
#include "pipeline/area_closing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace pitamaru::pipeline {

// Checks how an open area line becomes a ring around its station. Points on the clip box have a
// position that starts at 0 in the south-west corner and grows by one per edge, anticlockwise.
// close_open_region walks from the line's end back to its start, forward or backward, adds the
// corners it passes and takes the ring that holds the station. PrintTo is outside the unnamed
// namespace so that gtest finds it through its argument's type.
void PrintTo(const LonLat& p, std::ostream* os) { *os << "(" << p.lon << ", " << p.lat << ")"; }

namespace {

// In rising perimeter position, 0 to 3.
const LonLat SW = BOX_CORNERS[0];
const LonLat SE = BOX_CORNERS[1];
const LonLat NE = BOX_CORNERS[2];
const LonLat NW = BOX_CORNERS[3];

TEST(AreaClosing, CornersSitAtTheirPerimeterPositions) {
    EXPECT_EQ(SW, (LonLat{112.0, 20.0}));
    EXPECT_EQ(SE, (LonLat{160.0, 20.0}));
    EXPECT_EQ(NE, (LonLat{160.0, 60.0}));
    EXPECT_EQ(NW, (LonLat{112.0, 60.0}));
}

// An edge counts as one unit whatever its length: longitude 120 on the 48-degree south edge gives
// 8 / 48 = 1/6, and latitude 30 on the 40-degree west edge, walked downwards, gives 3 + 30 / 40 =
// 3.75.
TEST(AreaClosing, PerimeterPositionWalksTheBoxAnticlockwise) {
    const struct {
        double lon, lat;
        std::optional<double> pos;
    } cases[] = {
        {112.0, 20.0, 0.0},
        {160.0, 20.0, 1.0},
        {160.0, 60.0, 2.0},
        {112.0, 60.0, 3.0},
        {136.0, 20.0, 0.5},
        {160.0, 40.0, 1.5},
        {136.0, 60.0, 2.5},
        {112.0, 40.0, 3.5},
        {136.0, 20.0000009, 0.5},  // within the tolerance
        {136.0, 20.00001, std::nullopt},
        {136.0, 40.0, std::nullopt},  // inside the box
        {120.0, 20.0, 1.0 / 6.0},
        {112.0, 30.0, 3.75},
        {170.0, 20.0, 58.0 / 48.0},  // not clamped to the edge
    };
    for (const auto& c : cases) {
        const auto pos = _perimeter_pos(c.lon, c.lat);
        // Stops the test on a mismatch, so both values exist when they are dereferenced below.
        ASSERT_EQ(pos.has_value(), c.pos.has_value()) << c.lon << ", " << c.lat;
        if (pos) {
            EXPECT_DOUBLE_EQ(*pos, *c.pos) << c.lon << ", " << c.lat;
        }
    }
    EXPECT_EQ(_perimeter_pos(136.0, 20.001, 0.01), 0.5);
}

// The end counts, the start does not: 1 to 3 gives NE and NW without SE. A walk past 4 goes on
// from 0, so 0.75 to 0.25 meets all four corners.
TEST(AreaClosing, CornersBetweenWalkForwardLeavingOutTheStart) {
    const struct {
        double a, b;
        std::vector<LonLat> corners;
    } cases[] = {
        {3.5, 0.5, {SW}},     {0.5, 3.5, {SE, NE, NW}}, {1.0, 3.0, {NE, NW}},
        {2.0, 2.0, {}},       {0.25, 0.75, {}},         {0.75, 0.25, {SE, NE, NW, SW}},
        {3.0, 1.0, {SW, SE}}, {-0.5, 0.5, {SW}},  // the remainder is never negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(_corners_between(c.a, c.b), c.corners) << c.a << " -> " << c.b;
}

// (5, 8) lies in the notch: a level ray to the right crosses two sides, an even number, so it is
// outside. From (2, 8) it crosses three.
TEST(AreaClosing, PointInRingUsesTheEvenOddRule) {
    const Ring square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A square with a notch cut into it from the top.
    const Ring notched{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
    const struct {
        const Ring* ring;
        double lon, lat;
        bool inside;
    } cases[] = {
        {&square, 5, 5, true},   {&square, 15, 5, false}, {&square, -1, 5, false},
        {&square, 5, 11, false}, {&notched, 2, 8, true},  {&notched, 5, 8, false},
        {&notched, 5, 2, true},  {&notched, 8, 8, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_point_in_ring(c.lon, c.lat, *c.ring), c.inside) << c.lon << ", " << c.lat;
    EXPECT_FALSE(_point_in_ring(1, 1, Ring{}));
}

// From the end of corner_line at 3.75 to its start at 1/6, forward meets SW at 4, backward meets
// NW, NE and SE. The cove ends at 0.375, ahead of its start, so backward passes no corner and
// forward all four.
TEST(AreaClosing, ClosesTowardsTheStation) {
    // From the south edge (1/6) to the west edge (3.75).
    const Ring corner_line{{120.0, 20.0}, {112.0, 30.0}};
    // Both ends on the south edge, the end further along than the start.
    const Ring cove{{120.0, 20.0}, {118.0, 25.0}, {130.0, 20.0}};
    const Ring end_off{{120.0, 20.0}, {130.0, 30.0}};
    const Ring start_off{{130.0, 30.0}, {120.0, 20.0}};
    const Ring empty;
    const struct {
        const char* what;
        const Ring* line;
        double slon, slat;
        std::optional<Ring> ring;
    } cases[] = {
        {"station by the south-west corner: forward", &corner_line, 113.0, 21.0,
         Ring{{120.0, 20.0}, {112.0, 30.0}, SW}},
        {"station on the far side: backward", &corner_line, 130.0, 40.0,
         Ring{{120.0, 20.0}, {112.0, 30.0}, NW, NE, SE}},
        {"station inside the cove: backward adds no corner", &cove, 125.0, 21.0,
         Ring{{120.0, 20.0}, {118.0, 25.0}, {130.0, 20.0}}},
        {"station outside the cove: forward runs round the box", &cove, 125.0, 30.0,
         Ring{{120.0, 20.0}, {118.0, 25.0}, {130.0, 20.0}, SE, NE, NW, SW}},
        {"station outside the box: neither", &corner_line, 170.0, 40.0, std::nullopt},
        {"end off the box", &end_off, 125.0, 21.0, std::nullopt},
        {"start off the box", &start_off, 125.0, 21.0, std::nullopt},
        {"no points", &empty, 125.0, 21.0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(close_open_region(*c.line, c.slon, c.slat), c.ring) << c.what;
}

// The ends lie 5e-7 off the box, and the ring keeps them as given.
TEST(AreaClosing, EndsWithinTheToleranceStillClose) {
    const Ring line{{120.0, 20.0000005}, {112.0000005, 30.0}};
    const auto ring = close_open_region(line, 113.0, 21.0);
    ASSERT_TRUE(ring);
    EXPECT_EQ(*ring, (Ring{line[0], line[1], SW}));
}

}  // namespace
}  // namespace pitamaru::pipeline
