// The record database's way back: a quick check that tells a damaged or empty file from a sound
// one, the daily copies in backups/ (SQLite's online backup, the last BACKUPS_KEPT days kept), and
// putting a copy back in place of a damaged or empty file, which is set aside and never deleted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "store/db.hpp"

namespace pitamaru::store {

inline constexpr int BACKUPS_KEPT = 7;

// What the check at start found in a database file.
struct Health {
    enum Kind {
        SOUND,
        MISSING,     // nothing there yet: a first start creates it
        EMPTY,       // zero bytes, as a power cut or a sync tool can leave it
        DAMAGED,     // SQLite says malformed or not a database
        UNREADABLE,  // cannot tell (locked, no permission): opening it says why
    };
    Kind kind = SOUND;
    std::string reason;  // SQLite's words, for DAMAGED and UNREADABLE
};

// Opens the file read-only and runs SQLite's quick check: changes nothing, not even a journal.
Health check_database(const std::filesystem::path& file);

// Records per edition in EDITION_KEYS order, 0 where there are none.
std::vector<std::pair<std::string, std::int64_t>> edition_counts(Db& db);
// The same of a closed file, opened read-only. Throws StoreError.
std::vector<std::pair<std::string, std::int64_t>> edition_counts(const std::filesystem::path& file);

// The local calendar day "YYYY-MM-DD" of now.
std::string local_day();

// backups/pitalog-YYYY-MM-DD.db.
std::filesystem::path daily_backup_path(const std::filesystem::path& dir, std::string_view day);

// Copies the open database into `target` through a temporary name, so that a copy cut short is
// never taken for a backup. Throws StoreError.
void backup_database(Db& from, const std::filesystem::path& target);

struct BackupFile {
    std::filesystem::path path;
    std::string day;   // "YYYY-MM-DD"
    std::string time;  // "YYYY-MM-DD HH:MM", local time the copy was last written
};
// The daily copies in `dir`, newest first.
std::vector<BackupFile> list_backups(const std::filesystem::path& dir);
// Removes all but the newest `keep` daily copies, and copies a crash cut short.
void prune_backups(const std::filesystem::path& dir, int keep = BACKUPS_KEPT);

// Sets the database (and a journal beside it, which belongs to it and would spoil what comes in)
// aside as pitalog.db.KIND-STAMP and renames the whole file `staged`, unless empty, into its
// place. Returns the name it was set aside as, empty when there was no database. Throws
// StoreError; the database is then where it was and `staged` is removed.
std::filesystem::path replace_database(const core::Paths& paths, const std::filesystem::path& staged,
                                       std::string_view kind, std::string_view stamp);

// Puts a copy of `backup` in place of the database, which is set aside as pitalog.db.KIND-STAMP
// ("damaged", "empty"; nothing is set aside when the file is missing). Returns the name it was
// set aside as, or empty. Throws StoreError; the database is then where it was.
std::filesystem::path restore_backup(const core::Paths& paths, const std::filesystem::path& backup,
                                     std::string_view stamp, std::string_view kind = "damaged");

// Copies `backup` under a name the daily copies never replace nor prune
// (pitalog-YYYY-MM-DD-kept-STAMP.db beside it): the record a fresh start leaves behind stays.
// Returns the copy's path. Throws StoreError.
std::filesystem::path keep_backup(const BackupFile& backup, std::string_view stamp);

}  // namespace pitamaru::store
