// Sort-tile-recursive packing: areas sorted into vertical slices by the centre's x and within a
// slice by the centre's y, packed FANOUT to a node, and the nodes grouped the same way upwards.
#include "map/areas/area_index.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "map/areas/voronoi_layer.hpp"

namespace pitamaru::map {

namespace {

bool _overlaps(const WorldBox& a, const WorldBox& b) {
    return a.max_x >= b.min_x && a.min_x <= b.max_x && a.max_y >= b.min_y && a.min_y <= b.max_y;
}

WorldBox _union(const WorldBox* boxes, std::size_t n) {
    WorldBox u = boxes[0];
    for (std::size_t i = 1; i < n; ++i) {
        u.min_x = std::min(u.min_x, boxes[i].min_x);
        u.min_y = std::min(u.min_y, boxes[i].min_y);
        u.max_x = std::max(u.max_x, boxes[i].max_x);
        u.max_y = std::max(u.max_y, boxes[i].max_y);
    }
    return u;
}

// See AreaIndex::turn. Every turn the same way (straight ones aside) and x turning back only
// twice: a ring that winds round more than once turns one way too, but goes back and forth more.
signed char _turn(const std::vector<QPointF>& ring) {
    // the closing point repeated at the end adds nothing
    std::size_t n = ring.size();
    while (n > 1 && ring[n - 1] == ring[0]) --n;
    if (n < 3) return 0;
    int sign = 0, x_turns = 0;
    double last_dx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& a = ring[i];
        const QPointF& b = ring[(i + 1) % n];
        const QPointF& c = ring[(i + 2) % n];
        const double cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        if (cross != 0) {
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign) return 0;
            sign = s;
        }
        const double dx = b.x() - a.x();
        if (dx != 0) {
            if (last_dx != 0 && (dx > 0) != (last_dx > 0)) ++x_turns;
            last_dx = dx;
        }
    }
    // the turn from the last stretch back into the first
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = ring[(i + 1) % n].x() - ring[i].x();
        if (dx == 0) continue;
        if ((dx > 0) != (last_dx > 0)) ++x_turns;
        break;
    }
    return x_turns <= 2 ? static_cast<signed char>(sign) : 0;
}

// Orders `order` (indices into `boxes`) so that runs of `fanout` lie close together.
void _tile(std::vector<std::uint32_t>& order, const std::vector<WorldBox>& boxes, std::size_t fanout) {
    const auto cx = [&](std::uint32_t i) { return boxes[i].min_x + boxes[i].max_x; };
    const auto cy = [&](std::uint32_t i) { return boxes[i].min_y + boxes[i].max_y; };
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return cx(a) != cx(b) ? cx(a) < cx(b) : a < b; });
    const std::size_t nodes = (order.size() + fanout - 1) / fanout;
    const std::size_t slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(nodes))));
    const std::size_t per_slice = slices * fanout;
    for (std::size_t s = 0; s < order.size(); s += per_slice) {
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), s + per_slice));
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(s), end,
                  [&](auto a, auto b) { return cy(a) != cy(b) ? cy(a) < cy(b) : a < b; });
    }
}

}  // namespace

AreaIndex::AreaIndex(const std::vector<AreaRecord>& areas) {
    if (areas.empty()) return;
    std::vector<WorldBox> all;
    all.reserve(areas.size());
    turns_.reserve(areas.size());
    for (const AreaRecord& a : areas) {
        all.push_back({a.min_x, a.min_y, a.max_x, a.max_y});
        turns_.push_back(_turn(a.ring));
    }
    std::vector<std::uint32_t> order(areas.size());
    std::iota(order.begin(), order.end(), 0u);
    _tile(order, all, FANOUT);
    for (std::uint32_t i : order) {
        boxes_.push_back(all[i]);
        places_.push_back(i);
    }
    // Each level's nodes keep the order of the level below, which is already tiled.
    const std::vector<WorldBox>* below = &boxes_;
    while (below->size() > 1) {
        Level level;
        for (std::size_t i = 0; i < below->size(); i += FANOUT)
            level.boxes.push_back(_union(below->data() + i, std::min<std::size_t>(FANOUT, below->size() - i)));
        levels_.push_back(std::move(level));
        below = &levels_.back().boxes;
    }
}

void AreaIndex::query(const WorldBox& box, std::vector<std::uint32_t>& out) const {
    if (boxes_.empty()) return;
    if (levels_.empty()) {
        if (_overlaps(boxes_[0], box)) out.push_back(places_[0]);
        return;
    }
    // Depth first from the root; a node is (level, index), level −1 being the areas themselves.
    struct Node {
        int level;
        std::uint32_t index;
    };
    Node stack[64 * FANOUT];
    int top = 0;
    const int root = static_cast<int>(levels_.size()) - 1;
    if (_overlaps(levels_[static_cast<std::size_t>(root)].boxes[0], box)) stack[top++] = {root, 0};
    while (top > 0) {
        const Node n = stack[--top];
        const std::vector<WorldBox>& children =
            n.level == 0 ? boxes_ : levels_[static_cast<std::size_t>(n.level - 1)].boxes;
        const std::uint32_t first = n.index * FANOUT;
        const std::uint32_t last = std::min<std::uint32_t>(first + FANOUT, static_cast<std::uint32_t>(children.size()));
        for (std::uint32_t c = first; c < last; ++c) {
            if (!_overlaps(children[c], box)) continue;
            if (n.level == 0)
                out.push_back(places_[c]);
            else
                stack[top++] = {n.level - 1, c};
        }
    }
}

}  // namespace pitamaru::map
