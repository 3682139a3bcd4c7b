// What is left near a station: the untaken stations of the current edition nearest to it, by
// the distance on the globe.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "store/store.hpp"

namespace pitamaru::ui {

// How many the list shows.
inline constexpr std::size_t NEARBY_COUNT = 20;

struct NearbyStation {
    const store::Station* station;
    double km;  // great-circle distance
};

class NearbyIndex {
public:
    // Over the store's station table as it is now: made again after the table changes.
    explicit NearbyIndex(const store::Store& store);

    // Nearest first, a tie going to the smaller station id; `from` itself is left out, closed
    // stations count like any other.
    std::vector<NearbyStation> nearest_untaken(const store::Store& store, const store::Station& from,
                                               std::size_t count = NEARBY_COUNT) const;

    // Whether the index was made from this table (its size and stations, as far as cheaply told).
    bool fits(const store::Store& store) const;

private:
    // Each station on the unit sphere, in table order: the chord between two orders the stations
    // as the great circle does, at a few multiplications a station.
    std::vector<std::array<double, 3>> unit_;
    std::vector<store::StationId> ids_;
};

}  // namespace pitamaru::ui
