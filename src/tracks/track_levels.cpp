// Douglas–Peucker once over the whole log, keeping for every point the tolerance below which it
// stays; each level then takes the points that stay at its tolerance.
#include "tracks/track_levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitamaru::tracks {

namespace {

// Levels for these zooms; the map zooms from 3.5 to 15, and at the finest zooms a log's points
// lie far apart on the screen anyway.
constexpr int COARSEST = 4;
constexpr int FINEST = 14;
// A level that keeps more than this share of the next finer one saves too little to be worth it.
constexpr double WORTH = 0.7;
// The log is simplified in stretches of this many points: the simplification's worst case grows
// with the square of a stretch, and the stretches' ends are kept at every level.
constexpr std::size_t STRETCH = 4096;
constexpr double KEEP = std::numeric_limits<double>::infinity();

double _wp(int zoom) { return 256.0 * std::exp2(zoom); }

// Squared distance of p from the segment a–b.
double _dist2(const WorldPoint& p, const WorldPoint& a, const WorldPoint& b) {
    const double vx = b.first - a.first, vy = b.second - a.second;
    const double wx = p.first - a.first, wy = p.second - a.second;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = wx - t * vx, dy = wy - t * vy;
    return dx * dx + dy * dy;
}

// For every point the (squared) tolerance up to which Douglas–Peucker keeps it: the distance
// that made it a split point, but never more than that of the split that led to it.
std::vector<double> _stay(const std::vector<WorldPoint>& pts) {
    const std::size_t n = pts.size();
    std::vector<double> stay(n, 0.0);
    struct Span {
        std::size_t a, b;
        double limit;
    };
    std::vector<Span> todo;
    for (std::size_t start = 0; start + 1 < n; start += STRETCH) {
        const std::size_t end = std::min(start + STRETCH, n - 1);
        stay[start] = stay[end] = KEEP;
        todo.push_back({start, end, KEEP});
        while (!todo.empty()) {
            const Span s = todo.back();
            todo.pop_back();
            if (s.b - s.a < 2) continue;
            std::size_t far = s.a + 1;
            double d_far = -1;
            for (std::size_t i = s.a + 1; i < s.b; ++i) {
                const double d = _dist2(pts[i], pts[s.a], pts[s.b]);
                if (d > d_far) {
                    d_far = d;
                    far = i;
                }
            }
            stay[far] = std::min(d_far, s.limit);
            todo.push_back({s.a, far, stay[far]});
            todo.push_back({far, s.b, stay[far]});
        }
    }
    if (n == 1) stay[0] = KEEP;
    return stay;
}

std::vector<WorldBox> _boxes(std::size_t count, auto&& point) {
    std::vector<WorldBox> out;
    out.reserve((count + TrackShape::BLOCK - 1) / TrackShape::BLOCK);
    for (std::size_t b = 0; b < count; b += TrackShape::BLOCK) {
        const WorldPoint& first = point(b);
        WorldBox box{first.first, first.second, first.first, first.second};
        for (std::size_t i = b + 1; i < std::min(count, b + TrackShape::BLOCK); ++i) {
            const WorldPoint& p = point(i);
            box.min_x = std::min(box.min_x, p.first);
            box.max_x = std::max(box.max_x, p.first);
            box.min_y = std::min(box.min_y, p.second);
            box.max_y = std::max(box.max_y, p.second);
        }
        out.push_back(box);
    }
    return out;
}

}  // namespace

std::vector<TrackLevel> simplify_levels(const std::vector<WorldPoint>& pts) {
    const std::vector<double> stay = _stay(pts);
    std::vector<TrackLevel> levels;
    std::size_t finer = pts.size();
    for (int z = FINEST; z >= COARSEST; --z) {
        const double tol = LEVEL_TOLERANCE_PX / _wp(z);
        TrackLevel level;
        level.zoom = z;
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (stay[i] > tol * tol) level.idx.push_back(static_cast<std::uint32_t>(i));
        if (static_cast<double>(level.idx.size()) > WORTH * static_cast<double>(finer)) {
            // Not kept, but a coarser level may still be worth having; it is compared with what
            // a frame would draw instead.
            continue;
        }
        finer = level.idx.size();
        levels.push_back(std::move(level));
    }
    std::reverse(levels.begin(), levels.end());
    return levels;
}

TrackShape::TrackShape(const std::vector<WorldPoint>& pts, std::vector<TrackLevel> levels)
    : levels_(std::move(levels)) {
    for (const TrackLevel& l : levels_) {
        std::vector<WorldPoint>& own = level_points_.emplace_back();
        own.reserve(l.idx.size());
        for (const std::uint32_t i : l.idx) own.push_back(pts[i]);
        level_boxes_.push_back(_boxes(own.size(), [&](std::size_t i) -> const WorldPoint& { return own[i]; }));
    }
    point_boxes_ = _boxes(pts.size(), [&](std::size_t i) -> const WorldPoint& { return pts[i]; });
}

const TrackLevel* TrackShape::level_for(double wp) const {
    // The coarsest level that is fine enough: its tolerance stays below LEVEL_TOLERANCE_PX.
    for (const TrackLevel& l : levels_)
        if (wp <= _wp(l.zoom) * (1 + 1e-9)) return &l;
    return nullptr;
}

}  // namespace pitamaru::tracks
