// The words of the station data update: what changes in the station master, and what becomes of
// the player's records, as the update window lists them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "store/master_changes.hpp"
#include "store/store.hpp"

namespace pitamaru::ui {

// The kind of change as a column reads it ("駅名が変わる").
std::string_view change_label(store::Change kind);
// What changed, briefly: the old name, how far, the lines before and after; empty for new and
// gone stations.
std::string change_detail(const store::StationChange& change);
// The line over the lists: the station counts, then each kind's count.
std::string change_counts(const store::MasterChanges& changes);
// A distance as the player reads it: "350 m", "1.2 km".
std::string metres_text(double metres);

// What becomes of a taken station's records, as a cell of the list says it.
std::string fate_text(const store::RecordFate& fate);
// The editions a station is taken in, by their names ("アプリ版・ソラポ版").
std::string editions_text(const std::vector<std::string>& editions);

// A taken station the update touches: its records go elsewhere, or the station itself changes.
struct AffectedRecord {
    const store::RecordFate* fate;
    std::string what;  // the fate, and the station's change where its records stay
};
// In the order of `outcome.fates`.
std::vector<AffectedRecord> affected_records(const store::MasterOutcome& outcome, const store::MasterChanges& changes);

// The hint line after the player stopped an update's download.
inline constexpr std::string_view UPDATE_STOPPED = "駅データの更新をやめたぬん。今の駅データはそのままぬん";

// The hint line after an update.
std::string update_done_text(const store::MasterOutcome& outcome, int stations);

}  // namespace pitamaru::ui
