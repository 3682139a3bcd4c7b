// Where the records of each taken station are while a new station master comes in, followed
// through the migration, the exclusion list and the merge into closed stations: the player is
// told beforehand exactly what the store then does. Records that meet keep the earliest time.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "store/station.hpp"

namespace pitamaru::store {

// Of two times of a record (visited_at, "YYYY-MM-DD HH:MM:SS", which sorts as text), the one it
// was first taken at; an empty one is no time at all.
inline const std::string& earliest_time(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return std::min(a, b);
}

struct RecordTrail {
    std::map<StationId, std::vector<StationId>> at;  // taken station → the stations holding its records

    // The records of `from` are now on `to` (a migration).
    void moved(StationId from, std::vector<StationId> to) {
        if (auto it = at.find(from); it != at.end()) it->second = std::move(to);
    }
    // Every record held by `holder` is now on `by` (an extra station merged into a closed one).
    void replaced(StationId holder, StationId by) {
        for (auto& [taken, holders] : at)
            for (StationId& h : holders)
                if (h == holder) h = by;
        for (auto& [taken, holders] : at) {
            std::sort(holders.begin(), holders.end());
            holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
        }
    }
    // `holder` left the table for the exclusion list, its records with it.
    void dropped(StationId holder) {
        for (auto& [taken, holders] : at) std::erase(holders, holder);
    }
};

}  // namespace pitamaru::store
