// The station data update written down before it starts, a write-ahead journal of its file moves,
// so that a start after the program died half way either finishes it or puts everything back.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_swap.hpp"
#include "store/store.hpp"

namespace pitamaru::store {

// In the data folder: where an update is downloaded and built, and the journal beside it (not in
// it, so that removing the folder never takes the journal along).
inline constexpr std::string_view UPDATE_FOLDER = "station_update.tmp";
inline constexpr std::string_view UPDATE_JOURNAL = "station_update.journal";
// The meta entry the update's own transaction writes: the journal's token (found there at start,
// the records were taken over) and the migration's report, to be shown after such a start.
inline constexpr std::string_view UPDATE_DONE_KEY = "update_done";

struct UpdateJournal {
    std::string token;
    std::filesystem::path folder;       // the update's folder, removed once it is settled
    std::vector<core::FileMove> moves;  // the new files in place, the old ones aside
    // Renames once the records are taken over, each made when its file is still there: the old
    // stations.json and voronoi.json to ".bak", the database as it was to pitalog.db.bak.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> after;
    std::filesystem::path exclusions;  // a copy of the exclusion list as it was; empty: no list
    bool operator==(const UpdateJournal&) const = default;
};

// A journal that does not read as one, or names a file the update never moves: not acted on.
struct JournalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string new_update_token();

// The journal of the data folder `data`, its paths written relative to it (so that it still holds
// when the whole folder was moved). Written atomically. Throws StoreError.
void write_update_journal(const std::filesystem::path& data, const UpdateJournal& journal);
// Throws JournalError (also for a path outside `data`, the database, or a move of a file from
// outside the update's folder) and core::FileError when the file cannot be read.
UpdateJournal read_update_journal(const std::filesystem::path& data);

// The meta entry's value, and back; nullopt for a value that does not read.
std::string update_done_entry(const std::string& token, const std::optional<MigrationReport>& report);
struct UpdateDone {
    std::string token;
    std::optional<MigrationReport> report;
};
std::optional<UpdateDone> read_update_done(std::string_view entry);

// Whether the data folder holds a journal: an update cut short that the store's open() settles
// (until then, a stations.json that is missing may be one set aside by the update).
bool has_update_journal(const std::filesystem::path& data);

// Makes the renames of `after` whose file is still there, calling `step` after each; returns
// whether all of them are made.
bool make_after_renames(const UpdateJournal& journal, const std::function<void(std::string_view)>& step = {});

}  // namespace pitamaru::store
