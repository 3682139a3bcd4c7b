// Following a log through the station areas: each segment's candidate areas come from the tree
// (asked again only when the path leaves the window of the last answer), and each candidate is
// cut where the segment crosses its ring, the pieces inside telling where the path entered it.
#include "map/logs/trip.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "map/areas/voronoi_layer.hpp"

namespace pitamaru::map {

namespace {

// The circumference of the sphere of Web Mercator, in km.
constexpr double EARTH_KM = 40075.016686;
// How far around a segment the tree is asked, in world units (about 1 km in Japan): the next
// segments of a walk or a train usually stay inside and reuse the answer.
constexpr double WINDOW = 1.0 / 32768;

// Even-odd rule, as the area layer fills its rings.
bool _inside(const std::vector<QPointF>& ring, double x, double y) {
    bool in = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double px = ring[i].x(), py = ring[i].y(), qx = ring[j].x(), qy = ring[j].y();
        if ((py > y) != (qy > y) && x < (qx - px) * (y - py) / (qy - py) + px) in = !in;
    }
    return in;
}

struct Event {
    double t;
    std::uint32_t place;
};

class Walk {
public:
    Walk(const std::vector<AreaRecord>& areas, const AreaIndex& index) : areas_(areas), index_(index) {}

    // The areas segment a→b (a point when a == b) enters, in the order entered.
    void segment(std::size_t point, const WorldPoint& a, const WorldPoint& b, std::vector<PassedStation>& out) {
        const WorldBox box{std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first),
                           std::max(a.second, b.second)};
        if (!(box.min_x >= window_.min_x && box.max_x <= window_.max_x && box.min_y >= window_.min_y &&
              box.max_y <= window_.max_y)) {
            const double pad = std::max(WINDOW, std::max(box.max_x - box.min_x, box.max_y - box.min_y));
            window_ = {box.min_x - pad, box.min_y - pad, box.max_x + pad, box.max_y + pad};
            places_.clear();
            index_.query(window_, places_);
            // file order, so that areas entered at the same place come in the layer's order
            std::sort(places_.begin(), places_.end());
            boxes_.clear();
            for (std::uint32_t p : places_) {
                const AreaRecord& r = areas_[p];
                boxes_.push_back({r.min_x, r.min_y, r.max_x, r.max_y});
            }
        }
        events_.clear();
        for (std::size_t k = 0; k < places_.size(); ++k) {
            const WorldBox& r = boxes_[k];
            if (r.max_x < box.min_x || r.min_x > box.max_x || r.max_y < box.min_y || r.min_y > box.max_y) continue;
            _enter(places_[k], a, b, box);
        }
        // A few events at most, in file order already: an insertion sort keeps that order for ties.
        for (std::size_t i = 1; i < events_.size(); ++i)
            for (std::size_t j = i; j > 0 && events_[j].t < events_[j - 1].t; --j) std::swap(events_[j], events_[j - 1]);
        for (const Event& e : events_) {
            const store::StationId id = areas_[e.place].id;
            if (!out.empty() && out.back().id == id) continue;
            out.push_back({id, point, e.t});
        }
    }

private:
    // Adds where the segment enters the area: the start of every stretch of it inside the ring.
    void _enter(std::uint32_t place, const WorldPoint& a, const WorldPoint& b, const WorldBox& box) {
        const std::vector<QPointF>& ring = areas_[place].ring;
        const std::size_t n = ring.size();
        if (n < 3) return;
        const double ax = a.first, ay = a.second;
        const double dx = b.first - ax, dy = b.second - ay;
        // Most areas are convex: a segment with both ends strictly inside every edge lies inside,
        // one with both ends strictly outside one edge misses the area. Ends on an edge's line,
        // and rings that are not convex, are cut as below.
        if (const int turn = index_.turn(place); turn != 0) {
            bool inside = true;
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const double px = ring[j].x(), py = ring[j].y();
                const double ex = ring[i].x() - px, ey = ring[i].y() - py;
                const double ca = turn * (ex * (ay - py) - ey * (ax - px));
                const double cb = turn * (ex * (b.second - py) - ey * (b.first - px));
                if (ca < 0 && cb < 0) return;
                inside = inside && ((ca > 0 && cb > 0) || (ex == 0 && ey == 0));
            }
            if (inside) {
                events_.push_back({0.0, place});
                return;
            }
        }
        const double mx = ax + dx / 2, my = ay + dy / 2;
        // One pass: where the segment crosses the edges, and whether its middle is inside.
        cuts_.clear();
        bool mid_in = false;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double px = ring[i].x(), py = ring[i].y(), qx = ring[j].x(), qy = ring[j].y();
            if ((py > my) != (qy > my) && mx < (qx - px) * (my - py) / (qy - py) + px) mid_in = !mid_in;
            if (std::max(px, qx) < box.min_x || std::min(px, qx) > box.max_x || std::max(py, qy) < box.min_y ||
                std::min(py, qy) > box.max_y)
                continue;
            const double ex = qx - px, ey = qy - py;
            const double denom = dx * ey - dy * ex;
            if (denom == 0) continue;  // parallel: the pieces' middles tell what it touches
            const double t = ((px - ax) * ey - (py - ay) * ex) / denom;
            const double u = ((px - ax) * dy - (py - ay) * dx) / denom;
            if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts_.push_back(t);
        }
        if (cuts_.empty()) {
            if (mid_in) events_.push_back({0.0, place});
            return;
        }
        std::sort(cuts_.begin(), cuts_.end());
        cuts_.push_back(1.0);
        double from = 0.0;
        bool was_in = false;
        for (double to : cuts_) {
            if (to <= from) continue;
            const double c = (from + to) / 2;
            const bool in = _inside(ring, ax + dx * c, ay + dy * c);
            if (in && !was_in) events_.push_back({from, place});
            was_in = in;
            from = to;
        }
    }

    const std::vector<AreaRecord>& areas_;
    const AreaIndex& index_;
    WorldBox window_{1, 1, 0, 0};  // holds nothing until the first question
    std::vector<std::uint32_t> places_;
    std::vector<WorldBox> boxes_;
    std::vector<double> cuts_;
    std::vector<Event> events_;
};

// Whether the segment is longer than the gap; the cheap bound first, since Mercator only ever
// stretches: a segment is never longer on the ground than its world length at the equator.
bool _is_gap(const WorldPoint& a, const WorldPoint& b, double gap_km) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double reach = gap_km / EARTH_KM;
    if (dx * dx + dy * dy <= reach * reach) return false;
    return segment_km(a, b) > gap_km;
}

}  // namespace

double segment_km(const WorldPoint& a, const WorldPoint& b) {
    const double world = std::hypot(b.first - a.first, b.second - a.second);
    const double mid_y = (a.second + b.second) / 2;
    return world * EARTH_KM / std::cosh(2 * std::numbers::pi * (0.5 - mid_y));
}

std::vector<PassedStation> passed_stations(const std::vector<WorldPoint>& pts, const std::vector<AreaRecord>& areas,
                                           const AreaIndex& index, double gap_km) {
    std::vector<PassedStation> out;
    if (index.empty()) return out;
    Walk walk(areas, index);
    bool covered = false;  // the point was the end of a segment followed through
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const bool follow = i + 1 < pts.size() && !_is_gap(pts[i], pts[i + 1], gap_km);
        if (follow)
            walk.segment(i, pts[i], pts[i + 1], out);
        else if (!covered)
            walk.segment(i, pts[i], pts[i], out);  // a point alone between gaps still counts
        covered = follow;
    }
    return out;
}

}  // namespace pitamaru::map
