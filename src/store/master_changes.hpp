// What a new station master changes against the current one, station by station, so that the
// player sees it before anything is replaced.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "store/master_file.hpp"
#include "store/station.hpp"

namespace pitamaru::store {

// In the order the window lists them within a prefecture.
enum class Change { added, gone, renamed, moved, closed, reopened, lines };
inline constexpr std::size_t CHANGE_KINDS = 7;

// A station that moves less than this is the same place: positions are rounded differently
// from one edition of the dataset to the next.
inline constexpr double MOVED_METRES = 100.0;

struct StationChange {
    Change kind = Change::added;
    StationId id = 0;        // in the new master (in the current one for a station gone)
    std::string pref;
    std::string name;        // the new name (the current one for a station gone)
    std::string old_name;    // renamed: the current name
    std::vector<std::string> lines, old_lines;  // lines: the line names after and before
    double metres = 0;       // moved: how far
};

struct MasterChanges {
    // By prefecture (in their usual order, unknown ones last), then kind, then name and id.
    std::vector<StationChange> changes;
    std::array<int, CHANGE_KINDS> counts{};  // by kind
    int stations_before = 0, stations_after = 0;
};

// Stations are the same when their ids are; a station whose id changed is still recognised when
// its name key and prefecture are those of exactly one station gone and one added. A station can
// change in several ways at once (renamed and moved): each is one entry.
MasterChanges compare_masters(const std::vector<MasterRow>& now, const std::vector<MasterRow>& next);

}  // namespace pitamaru::store
