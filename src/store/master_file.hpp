// Reading the station master file stations.json into station-table rows, and finding its
// source tag, which tells a rebuilt file of the same origin from one of another origin.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace pitamaru::store {

// One row of the station table as the import writes it (extra is always 0).
struct MasterRow {
    std::int64_t id = 0;
    std::string name, kana, en;
    double lat = 0, lon = 0;
    std::string pref, lines, operators, railway;
    std::int64_t closed = 0;
    std::string attr;
};

// Parses the whole file. Throws StoreError: the stop message naming the tools when the file is
// missing, or a message naming the file and the fault when it is unreadable or lacks a required
// member. Nothing is changed anywhere when it throws.
std::vector<MasterRow> read_master_file(const std::filesystem::path& path);
// Whether read_master_file takes the file.
bool master_reads(const std::filesystem::path& path);

// Inserts the rows with the station insert statement; the caller holds the transaction.
void insert_master_rows(Db& db, const std::vector<MasterRow>& rows);

// The first "source": "…" string member within the file's first 500 characters, or "".
std::string master_source_tag(const std::filesystem::path& path);

// The message shown when stations.json is missing: which tools make it.
std::string missing_master_message(const std::filesystem::path& path);

}  // namespace pitamaru::store
