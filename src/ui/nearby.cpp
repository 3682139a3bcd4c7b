// A scan of the whole table with a small heap of the best so far: some ten microseconds for the
// ten thousand stations, so no tree is needed.
#include "ui/nearby.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "core/world.hpp"

namespace pitamaru::ui {

namespace {

// Finds the nearest stations by comparing straight chords between points on the unit sphere. The
// constructor does the trigonometry once per station; a query then needs it only for its origin
// and for turning the kept chords into kilometres. unit_, ids_ and the store's table run in
// parallel, so a position in one is used in the others, and fits should be asked before a query on
// a table that may have changed.
std::array<double, 3> _unit(double lat, double lon) {
    const double phi = lat * std::numbers::pi / 180, lambda = lon * std::numbers::pi / 180;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

double _chord2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// A chord c spans the angle 2·asin(c / 2). For opposite points chord2 is 4, giving asin(1) and
// half the circumference; min stops rounding from pushing the argument past 1, where asin gives
// NaN.
double _km(double chord2) { return 2 * core::EARTH_RADIUS_KM * std::asin(std::min(1.0, std::sqrt(chord2) / 2)); }

}  // namespace

NearbyIndex::NearbyIndex(const store::Store& store) {
    unit_.reserve(store.stations.size());
    ids_.reserve(store.stations.size());
    for (const store::Station& s : store.stations) {
        unit_.push_back(_unit(s.lat, s.lon));
        ids_.push_back(s.id);
    }
}

bool NearbyIndex::fits(const store::Store& store) const {
    if (store.stations.size() != ids_.size()) return false;
    return ids_.empty() || (store.stations.front().id == ids_.front() && store.stations.back().id == ids_.back());
}

std::vector<NearbyStation> NearbyIndex::nearest_untaken(const store::Store& store, const store::Station& from,
                                                        std::size_t count) const {
    const auto origin = _unit(from.lat, from.lon);
    struct Best {
        double d2;
        store::StationId id;
        std::size_t index;
        bool operator<(const Best& o) const { return std::tie(d2, id) < std::tie(o.d2, o.id); }
    };
    // A max-heap of the nearest so far: its top is the one the next nearer station replaces.
    std::vector<Best> heap;
    heap.reserve(count + 1);
    const std::size_t n = std::min(unit_.size(), store.stations.size());
    // The test on count also keeps heap.front() below from being read on an empty heap.
    for (std::size_t i = 0; i < n && count > 0; ++i) {
        const store::StationId id = ids_[i];
        const Best b{_chord2(origin, unit_[i]), id, i};
        // The cheap distance test comes first, so most far stations never cost a lookup in
        // visited.
        if (heap.size() == count && !(b < heap.front())) continue;
        if (id == from.id || store.visited.contains(id)) continue;
        heap.push_back(b);
        std::push_heap(heap.begin(), heap.end());
        // The heap holds count + 1 entries for a moment: with count 2 and squares 1 and 4 kept, a
        // 3 enters and the 4 leaves.
        if (heap.size() > count) {
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
    }
    std::sort_heap(heap.begin(), heap.end());
    std::vector<NearbyStation> out;
    out.reserve(heap.size());
    for (const Best& b : heap) out.push_back({&store.stations[b.index], _km(b.d2)});
    return out;
}

}  // namespace pitamaru::ui
