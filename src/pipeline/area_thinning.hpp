// The bound on a station area's points: a ring with more of them is thinned, as it is read, to
// within a fraction of a pixel at the map's closest zoom, and refused when even that leaves too many.
#pragma once
#include <cstddef>
#include <vector>

#include "pipeline/area_closing.hpp"

namespace pitamaru::pipeline {

// The most points a station area's ring may hold. The realistic dataset's largest ring has 24
// (an area is a cell of the stations' Voronoi diagram, a few dozen corners at most): 4,096 is far
// beyond any real area, and keeps one area's share of a frame to some microseconds where a ring
// of millions of points made every frame take half a second.
inline constexpr std::size_t MAX_AREA_POINTS = 4096;

// How far, in degrees, a thinned ring may pass from a point it leaves out: twice the step of the
// five decimals the areas are written with, so that a ring already written so (a staircase of
// such steps) thins too. At the map's closest zoom (15) that is at most two thirds of a pixel over
// Japan (45.5°N) and under one at the box's northern edge (60°N), and a few hundredths of a pixel
// at the zooms of a whole region: a thinned ring looks the same.
inline constexpr double AREA_TOLERANCE_DEG = 2e-5;

enum class AreaFit {
    kept,     // within the bound as it came, every point as it was
    thinned,  // thinned to within the bound
    refused,  // over the bound even thinned
};

// Takes a ring's points one by one into `out`: all of them when there are `count` ≤ `limit`,
// else only those the cone intersection (sector) method keeps within `tolerance`: from each point
// kept, the next ones are passed over as long as one straight segment from it passes within the
// tolerance of them all. The first and the last point stay; every point left out lies within
// the tolerance of the thinned line and the thinned line within it of the points. Linear in the
// points, and never more than `limit` + 1 of them held.
class AreaThinning {
public:
    AreaThinning(std::vector<LonLat>& out, std::size_t count, std::size_t limit = MAX_AREA_POINTS,
                 double tolerance = AREA_TOLERANCE_DEG);
    // False once the ring is over the limit even thinned: the rest need not be read.
    bool add(LonLat p);
    // Puts the last point in; what became of the ring. Refused, `out` holds part of it.
    AreaFit finish();

private:
    std::vector<LonLat>& out_;
    std::size_t begin_, limit_;
    bool thinning_;
    double eps_;
    std::size_t seen_ = 0;
    LonLat last_{}, anchor_{};
    // The wedge of directions from the anchor that pass within eps_ of every point since it, as
    // angles from the first such point's direction (never reaching a right angle: no wrapping).
    bool aimed_ = false;
    double ref_x_ = 0, ref_y_ = 0, lo_ = 0, hi_ = 0, reach_ = 0;

    bool _fits(LonLat p);
};

}  // namespace pitamaru::pipeline
