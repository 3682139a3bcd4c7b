// What SQLite can still read of a damaged record database, copied into a fresh one: the rows of
// visit, station and meta that read cleanly, reading around damaged pages by stretches of row ids,
// and the records whose rows were lost from the records' own index.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.hpp"

namespace pitamaru::store {

struct Salvage {
    std::int64_t records = 0;   // visit rows that came back
    std::int64_t untimed = 0;   // of them, records found only in the records' index: no time
    std::int64_t stations = 0;  // station rows that came back
    int unreadable = 0;         // stretches of rows passed over because they could not be read
    std::vector<std::pair<std::string, std::int64_t>> counts;  // records per edition, EDITION_KEYS order
};

// Reads what it can of `damaged` (never writing to it) into a new database at `target`, made
// under a temporary name and renamed. The station master's stamp is left out, so that the next
// open reads stations.json again and brings back station rows that were lost. Throws StoreError
// when `target` cannot be written.
Salvage salvage_database(const std::filesystem::path& damaged, const std::filesystem::path& target);

struct SalvageOutcome {
    Salvage found;
    std::filesystem::path aside;  // where the damaged file went; empty when nothing was put in place
};
// Salvages pitalog.db and, when at least one record came back, puts the fresh file in its place;
// the damaged file (with its journal) is set aside as pitalog.db.damaged-STAMP, never deleted.
// With no record read nothing changes. Throws StoreError; the damaged file is then where it was.
SalvageOutcome salvage_in_place(const core::Paths& paths, std::string_view stamp);

}  // namespace pitamaru::store
