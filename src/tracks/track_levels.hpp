// A GPS log prepared for drawing: simplified forms for the zoom levels of the map, each within
// half a pixel of the log at its zoom, and boxes around short stretches so that a frame passes
// over whole stretches far off the screen at once. A frame then costs about what it shows, not
// every point ever logged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/world.hpp"

namespace pitamaru::tracks {

using core::WorldBox;
using core::WorldPoint;

// One zoom level: the points, as indices into the log's points, that draw the log within
// LEVEL_TOLERANCE_PX pixels at `zoom` and so at every lesser zoom.
struct TrackLevel {
    int zoom = 0;
    std::vector<std::uint32_t> idx;
};

// How far a simplified line may stray from the log, in pixels at its level's zoom.
inline constexpr double LEVEL_TOLERANCE_PX = 0.4;

// Levels for the integer zooms where the map shows fewer points than the log has, coarse first;
// past the finest one a frame draws every point.
std::vector<TrackLevel> simplify_levels(const std::vector<WorldPoint>& pts);

// The levels of one log with the boxes of their blocks, ready for frames.
class TrackShape {
public:
    // Points per box: a frame tests one box instead of that many points.
    static constexpr std::size_t BLOCK = 64;

    TrackShape() = default;
    // `levels` as simplify_levels gives them (or read back from the prepared file).
    TrackShape(const std::vector<WorldPoint>& pts, std::vector<TrackLevel> levels);

    // The level a frame of `wp` pixels per world unit draws: nullptr for every point.
    const TrackLevel* level_for(double wp) const;
    const std::vector<WorldBox>& boxes(const TrackLevel* level) const {
        return level ? level_boxes_[_at(level)] : point_boxes_;
    }
    // A level's points themselves, side by side: a frame reads them in order instead of
    // reaching all over the log.
    const std::vector<WorldPoint>& points(const TrackLevel& level) const { return level_points_[_at(&level)]; }
    const std::vector<TrackLevel>& levels() const { return levels_; }

private:
    std::size_t _at(const TrackLevel* level) const { return static_cast<std::size_t>(level - levels_.data()); }

    std::vector<TrackLevel> levels_;
    std::vector<std::vector<WorldPoint>> level_points_;
    std::vector<std::vector<WorldBox>> level_boxes_;
    std::vector<WorldBox> point_boxes_;
};

}  // namespace pitamaru::tracks
