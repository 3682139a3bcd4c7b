// The program's model: the record database pitalog.db, the station table in memory (display
// order, index by id), the taken set of the current edition, the station master import and
// migration, and the exclusion list. Used from the UI thread only; every change is committed
// before the call returns.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/json_file.hpp"
#include "core/paths.hpp"
#include "store/db.hpp"
#include "store/master_file.hpp"
#include "store/station.hpp"

namespace pitamaru::store {

inline constexpr std::string_view SCHEMA =
    "CREATE TABLE IF NOT EXISTS station(id INTEGER PRIMARY KEY, name TEXT, kana TEXT, en TEXT,"
    "lat REAL, lon REAL, pref TEXT, lines TEXT, operators TEXT,railway TEXT, extra INTEGER DEFAULT 0, "
    "closed INTEGER DEFAULT 0,attr TEXT DEFAULT '')";
inline constexpr std::string_view VISIT_SCHEMA =
    "CREATE TABLE IF NOT EXISTS visit(station_id INTEGER, visited_at TEXT, edition TEXT DEFAULT 'app',"
    "PRIMARY KEY(station_id, edition))";
inline constexpr std::string_view META_SCHEMA =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)";
inline constexpr std::string_view COLS = "id,name,kana,en,lat,lon,pref,lines,operators,railway,extra,closed,attr";
inline constexpr std::string_view INSERT_STATION =
    "INSERT OR REPLACE INTO station(id,name,kana,en,lat,lon,pref,lines,operators,railway,extra,closed,attr) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";
inline constexpr std::string_view INSERT_VISIT =
    "INSERT OR REPLACE INTO visit VALUES (?, datetime('now','localtime'), ?)";
// A record carried to another station or back from the exclusion list keeps the time it was
// taken (id, visited_at, edition); one without a time takes the current one.
inline constexpr std::string_view INSERT_VISIT_AT =
    "INSERT OR REPLACE INTO visit VALUES (?, COALESCE(NULLIF(?, ''), datetime('now','localtime')), ?)";

// A record as the database holds it: a station taken in an edition, and when.
struct VisitRow {
    StationId id = 0;
    std::string at;  // visited_at, as stored
    bool operator==(const VisitRow&) const = default;
};

// What a station master migration did, shown to the user after start.
struct MigrationReport {
    int before = 0;  // visit rows before (both editions)
    int after = 0;   // visit rows written
    std::vector<std::string> kept_extra;  // "name(pref)" of every station kept without counterpart
};

// What becomes of one taken station's records when a new station master comes in.
enum class Fate {
    stays,     // on the same station, which the new master has too
    moves,     // to other stations (found by name, or a closed station of the same name)
    kept,      // on the station, kept as an extra station: the new master lacks it
    excluded,  // with the station onto the exclusion list, which matches it in the new master
};

// A station as the player knows it: enough to name it.
struct Place {
    StationId id = 0;
    std::string name, pref;
    bool operator==(const Place&) const = default;
};

struct RecordFate {
    Place station;                      // as it is now
    std::vector<std::string> editions;  // where it is taken, in EDITION_KEYS order
    Fate fate = Fate::stays;
    std::vector<Place> to;              // moves: the stations that take the records, by id
    bool operator==(const RecordFate&) const = default;
};

// What taking a new station master does to the records.
struct MasterOutcome {
    bool migration = false;         // of another source: records follow names, with their times
    std::vector<RecordFate> fates;  // every taken station, by prefecture and name
    std::optional<MigrationReport> report;
};

struct RecordTrail;

// Stations set aside: the entries as in excluded_stations.json, and the keys they match by.
struct Exclusions {
    std::vector<core::Json> entries;
    std::unordered_set<StationId> ids;
    std::set<std::pair<std::string, std::string>> pairs;  // (match_key(name), pref)
};

// Station and taken counts of one prefecture.
struct PrefCount {
    std::string pref;
    int stations = 0;
    int taken = 0;
};

class Store {
public:
    explicit Store(core::Paths paths);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Start-up: opens or creates the database, upgrades older layouts, brings the station table
    // up to date with stations.json (import or migration), applies the exclusion list, merges
    // kept stations into closed ones and loads everything. Throws StoreError.
    void open();
    // Copies the database into the day's backup when records changed since the last copy, then
    // closes it.
    void close();

    void load();
    void load_visits();
    // Switches the edition; when its records cannot be read, throws and nothing changes.
    void set_edition(std::string_view edition);
    // Record count per edition, in EDITION_KEYS order, 0 where there are none.
    std::vector<std::pair<std::string, std::int64_t>> edition_counts();

    // Marks (true) or unmarks the stations in the current edition; returns how many changed,
    // a repeated id counted every time it occurs.
    int set_visited(const std::vector<StationId>& ids, bool flag);
    void toggle(StationId sid);
    // The records of these stations in an edition, as stored (times included), by id.
    std::vector<VisitRow> visit_rows(std::string_view edition, const std::vector<StationId>& ids);
    // Makes the records of these stations in an edition exactly `rows` (undo and redo put back
    // what a change replaced): in one transaction, the stations' rows go and `rows` come in with
    // their own times. The taken set follows when the edition is the current one.
    void put_visit_rows(std::string_view edition, const std::vector<StationId>& ids, const std::vector<VisitRow>& rows);

    std::vector<std::string> all_attrs() const;
    std::vector<std::string> all_operators(std::string_view pref = {}) const;
    std::vector<Route> line_pairs(std::string_view pref = {}, std::string_view op = {}) const;
    // Per prefecture in display order; closed: only closed (true), only active (false), all.
    std::vector<PrefCount> pref_stats(std::optional<bool> closed = std::nullopt) const;

    std::string _stations_stamp() const;
    std::string _stations_source() const;
    // Inserts every station of stations.json. Throws StoreError when the file is missing or bad.
    void import_stations_json();

    // A new station master built in a folder of its own (master_update.cpp). What it would do to
    // the records, worked out by the very steps of the update in a transaction that is rolled
    // back: nothing changes. Throws StoreError when the file cannot be read.
    MasterOutcome preview_master(const std::filesystem::path& next_stations);
    // Puts stations.json and voronoi.json of `folder`, and the files named in `also`, in place of
    // those of the data folder, then re-imports (same source tag) or migrates (another one) and
    // loads. The files replaced are kept in `folder`, the previous stations.json and voronoi.json
    // beside the new ones with ".bak" appended. On any failure everything is as it was before the
    // call (the database, the files, the exclusion list) and the error is thrown. The moves are
    // written down first (update_journal.hpp), so that should the process die on the way, the
    // next open() finishes the update as it was previewed or puts everything back.
    MasterOutcome update_master(const std::filesystem::path& folder, const std::vector<std::string>& also = {});

    // Station master changes (migration.cpp).
    void reimport_stations();
    void migrate_station_master();
    int merge_extra_into_closed();

    // Exclusion list (exclusions.cpp).
    void load_exclusions();
    void save_exclusions();
    int apply_exclusions();
    int exclude_stations(const std::vector<StationId>& ids);
    int restore_excluded(const std::vector<StationId>& ids);

    // Changes whenever the station table or the taken set does, to a value no other store of
    // the process has had: what is worked out from them may be kept while it stays the same.
    std::uint64_t revision() const { return revision_; }

    const core::Paths paths;
    std::vector<Station> stations;                           // display order
    std::unordered_map<StationId, const Station*> by_id;     // into stations
    std::unordered_set<StationId> visited;                   // current edition
    std::string edition{DEFAULT_EDITION};
    std::unique_ptr<Db> conn;
    std::optional<MigrationReport> migration_report;
    Exclusions excluded;
    // The local calendar day "YYYY-MM-DD"; the first record change of each day copies the
    // database into backups/ (backups.cpp).
    std::function<std::string()> today;
    // Why the day's copy could not be made, until the window has said so.
    std::optional<std::string> backup_failure;
    // A test seam: called with the name of each step of update_master() as it is made ("journal",
    // "in stations.json", "committed", ...), so that a test can end the process at any of them.
    std::function<void(std::string_view)> update_step;
    // What open() found that the player must be told (a side file that could not be read and
    // where it was kept, a change put back or finished): whole messages, shown once after start.
    std::vector<std::string> notices;

private:
    void _changed();
    std::uint64_t revision_ = 0;
    // The station ids with a record in an edition, as the file holds them.
    std::unordered_set<StationId> _taken_in(std::string_view edition);

    // An update cut short (update_journal.cpp): finished when its transaction committed, else
    // every file put back; the player is told which. Throws StoreError when files cannot be put back.
    void _settle_update();
    void _upgrade_visit_table();
    void _bring_up_to_date();
    void _backup();
    // A record changed: the first change of a day copies the database into backups/.
    void _daily_backup();
    // The day's copy made now (replacing one made earlier that day); a failure is kept in
    // backup_failure.
    void _copy_of_the_day();
    // At close: the day's copy again when records changed since the last copy, so that it holds
    // the day's last state. On the UI thread, as the day's first copy is: a few milliseconds and
    // one file sync (bench_store's BM_DailyBackup), never worth a thread of its own.
    void _closing_backup();
    // Writes one entry of the meta table (the master's stamp and source tag).
    void _set_meta(std::string_view key, const std::string& value);
    // Whether a master of `source` calls for a migration rather than an import.
    bool _needs_migration(std::string_view source);
    // The exclusion list is written only when `write` (a preview changes it in memory only, and
    // puts it back itself).
    MigrationReport _migrate(const std::vector<MasterRow>& rows, RecordTrail* trail = nullptr, bool write = true);
    // Across a change of source an id names another station: every entry finds its station in
    // `rows` by name key and prefecture and takes its id and its data; one whose station `rows`
    // lacks, still under a station code, takes a fresh id below `fresh` and restores as an extra
    // station. Changes the list in memory; returns whether anything changed.
    bool _carry_exclusions(const std::vector<MasterRow>& rows, StationId& fresh);
    // The master rows without records go; those with records stay as extra rows unless `rows`
    // brings them again.
    void _reimport_rows(const std::vector<MasterRow>& rows);
    // The steps of an update, inside the caller's transaction; the exclusion list is written
    // only when `write` (a preview leaves it alone).
    MasterOutcome _take_master(const std::vector<MasterRow>& rows, const std::string& source,
                               const std::string& stamp, bool write);
    int _merge_extra_into_closed(RecordTrail* trail = nullptr);
    int _apply_exclusions(RecordTrail* trail = nullptr, bool write = true);
    void _rebuild_exclusion_keys();
    // Reads the list from the file's bytes; a file that does not read whole is kept aside and
    // told in `notices`, the entries that do read staying in force.
    void _read_exclusions(const std::string& bytes);
    // A byte-identical copy as excluded_stations.json.broken-STAMP, never over an earlier one.
    // Throws core::FileError.
    std::filesystem::path _keep_exclusions_aside(const std::string& bytes);
    std::string _unreadable_notice(const std::string& why, const std::filesystem::path& kept,
                                   const std::string& detail) const;
    void _write_exclusions();
    // Makes `entries` the list and saves it; on a failed write the old list stays. Throws StoreError.
    void _replace_exclusions(std::vector<core::Json> entries);
    core::Json _exclusion_entry(StationId id);
    Db& _db();

    // The file exists but could not be read, or holds entries left out, and no copy of it could
    // be kept aside yet: it is not written over until one is.
    bool exclusions_unreadable_ = false;
    std::string backed_up_day_;  // the day the daily copy was last tried
    bool changed_since_copy_ = false;  // records changed after this store's last copy
};

}  // namespace pitamaru::store
