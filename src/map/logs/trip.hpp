// The stations a GPS log passed: where its path (its points and the straight segments between
// them, in world coordinates) enters the station areas exactly as the area layer draws them, in
// the order passed. A segment longer than the gap distance (a flight, a lost signal) passes
// nothing between its ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/areas/area_index.hpp"
#include "tracks/track_levels.hpp"
#include "store/station.hpp"

namespace pitamaru::map {

struct AreaRecord;

struct PassedStation {
    store::StationId id;
    std::size_t point;  // the log's point where the segment that entered the area begins
    double t;           // how far along that segment the path entered it, 0..1
};

// The default of settings.json's trip_gap_km.
inline constexpr double TRIP_GAP_KM = 5.0;

// The length on the ground, in km, of the straight world segment between two points (Mercator's
// scale at the segment's middle: exact to well under a metre for segments of some kilometres).
double segment_km(const WorldPoint& a, const WorldPoint& b);

// In the order passed; a station entered again right after itself (with no other station
// between) stays one row. `index` is the tree over `areas`.
std::vector<PassedStation> passed_stations(const std::vector<WorldPoint>& pts, const std::vector<AreaRecord>& areas,
                                           const AreaIndex& index, double gap_km = TRIP_GAP_KM);

}  // namespace pitamaru::map
