// Replacing the station master without losing records: the migration to a master of another
// source (records carried over by name and prefecture, stations without counterpart kept), the
// manual re-import, and moving records of kept stations to closed stations of a later master.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/atomic_file.hpp"
#include "core/name_key.hpp"
#include "store/record_trail.hpp"
#include "store/store.hpp"

namespace pitamaru::store {

namespace {

struct OldStation {
    std::string name, kana;
    double lat = 0, lon = 0;
    std::string pref, lines;
};

std::string _pair_key(std::string_view key, std::string_view pref) {
    std::string k(key);
    k += '\x1f';  // never part of a name or a prefecture
    k += pref;
    return k;
}

}  // namespace

void Store::_backup() {
    // A backup that cannot be made does not stop the migration; it is whole or absent.
    try {
        core::write_file_atomic(paths.DB_BACKUP, core::read_file(paths.DB_PATH));
    } catch (const core::FileError&) {
    }
}

void Store::migrate_station_master() {
    const auto rows = read_master_file(paths.STATIONS_JSON);
    _backup();
    Transaction tx(_db());
    MigrationReport report = _migrate(rows);
    tx.commit();
    migration_report = std::move(report);
}

MigrationReport Store::_migrate(const std::vector<MasterRow>& rows, RecordTrail* trail, bool write) {
    Db& db = _db();
    std::unordered_map<StationId, OldStation> old;
    {
        Statement st = db.prepare("SELECT id,name,kana,lat,lon,pref,lines FROM station");
        while (st.step())
            old[st.int64(0)] = {st.text(1), st.text(2), st.real(3), st.real(4), st.text(5), st.text(6)};
    }
    struct OldVisit {
        StationId id;
        std::string edition, at;
    };
    std::vector<OldVisit> visits;
    {
        Statement st = db.prepare("SELECT station_id, edition, visited_at FROM visit");
        while (st.step()) visits.push_back({st.int64(0), st.text(1), st.text(2)});
    }

    db.exec("DROP TABLE station");
    db.exec(SCHEMA);
    insert_master_rows(db, rows);

    std::unordered_map<std::string, std::vector<StationId>> index;  // (key, pref) → ids
    std::unordered_set<StationId> master_ids;
    {
        Statement st = db.prepare("SELECT id,name,pref,kana FROM station");
        while (st.step()) {
            const StationId id = st.int64(0);
            master_ids.insert(id);
            for (const auto& k : core::match_keys(st.text_view(1), st.text_view(3)))
                index[_pair_key(k, st.text_view(2))].push_back(id);
        }
    }

    // (id, edition) → when it was taken: sorted by id, then edition; where several old records
    // land on one station and edition, the earliest time.
    std::map<std::pair<StationId, std::string>, std::string> pairs;
    auto land = [&](StationId id, const OldVisit& v) {
        auto [it, fresh_pair] = pairs.try_emplace({id, v.edition}, v.at);
        if (!fresh_pair) it->second = earliest_time(it->second, v.at);
    };
    std::vector<StationId> kept;
    std::unordered_map<StationId, StationId> kept_as;  // old id → id it is kept under
    MigrationReport report;
    // Kept stations whose id a new station uses move to ids below every station code, which
    // no master ever uses, so neither is overwritten; and below every id on the exclusion list,
    // which would take the kept station off again with its records. So do entries of the list
    // whose station the new master lacks.
    StationId fresh = 0;
    for (StationId id : master_ids) fresh = std::min(fresh, id);
    for (const auto& [id, s] : old) fresh = std::min(fresh, id);
    for (StationId id : excluded.ids) fresh = std::min(fresh, id);
    const std::vector<core::Json> listed = excluded.entries;
    if (_carry_exclusions(rows, fresh) && write) {
        try {
            _write_exclusions();
        } catch (...) {
            excluded.entries = listed;  // the list in memory keeps matching the file
            _rebuild_exclusion_keys();
            throw;
        }
    }

    for (const OldVisit& v : visits) {
        auto o = old.find(v.id);
        if (o == old.end()) continue;  // a record without its station cannot be placed
        bool found = false;
        // The first key that finds something wins, and the name comes first: a reading or an
        // alias may be shared with other stations the user never took.
        for (const auto& k : core::match_keys(o->second.name, o->second.kana)) {
            auto hit = index.find(_pair_key(k, o->second.pref));
            if (hit == index.end() || hit->second.empty()) continue;
            for (StationId id : hit->second) land(id, v);
            if (trail) trail->moved(v.id, hit->second);
            found = true;
            break;
        }
        if (found) continue;
        auto [it, first_time] = kept_as.try_emplace(v.id, v.id);
        if (first_time) {
            if (master_ids.contains(v.id) || excluded.ids.contains(v.id)) it->second = --fresh;
            kept.push_back(v.id);
            report.kept_extra.push_back(o->second.name + "(" + o->second.pref + ")");
        }
        land(it->second, v);
        if (trail) trail->moved(v.id, {it->second});
    }

    if (!kept.empty()) {
        Statement ins = db.prepare(INSERT_STATION);
        for (StationId old_id : kept) {
            const OldStation& s = old[old_id];
            ins.run(kept_as[old_id], s.name, s.kana, "", s.lat, s.lon, s.pref, s.lines, "", "",
                    std::int64_t{1}, std::int64_t{0}, "");
        }
    }
    db.exec("DELETE FROM visit");
    Statement ins = db.prepare(INSERT_VISIT_AT);
    for (const auto& [key, at] : pairs) ins.run(key.first, at, key.second);

    report.before = static_cast<int>(visits.size());
    report.after = static_cast<int>(pairs.size());
    return report;
}

void Store::reimport_stations() {
    // Read first: a missing or broken file changes nothing.
    const auto rows = read_master_file(paths.STATIONS_JSON);
    const std::string stamp = _stations_stamp();
    Db& db = _db();
    Transaction tx(db);
    _reimport_rows(rows);
    _set_meta("stations_stamp", stamp);
    _apply_exclusions();
    _merge_extra_into_closed();
    tx.commit();
    load();
}

void Store::_reimport_rows(const std::vector<MasterRow>& rows) {
    Db& db = _db();
    // A taken station the file no longer has stays, kept as a migration keeps one; one the file
    // still has is replaced by its new row below.
    db.exec("DELETE FROM station WHERE extra=0 AND id NOT IN (SELECT station_id FROM visit)");
    db.exec("UPDATE station SET extra=1 WHERE extra=0");
    insert_master_rows(db, rows);
}

int Store::merge_extra_into_closed() {
    Transaction tx(_db());
    const int n = _merge_extra_into_closed();
    tx.commit();
    return n;
}

int Store::_merge_extra_into_closed(RecordTrail* trail) {
    Db& db = _db();
    // The kept stations first: at most starts there are none, and the closed ones need not be read.
    std::vector<std::pair<StationId, std::string>> extras;  // (id, pair key)
    {
        Statement st = db.prepare("SELECT id,name,pref FROM station WHERE extra=1");
        while (st.step()) extras.emplace_back(st.int64(0), _pair_key(core::match_key(st.text_view(1)), st.text_view(2)));
    }
    if (extras.empty()) return 0;
    std::sort(extras.begin(), extras.end());

    std::unordered_map<std::string, StationId> closed;
    {
        // Master rows only: a closed station kept as an extra one would otherwise be merged into itself,
        // which deletes it with its records.
        Statement st = db.prepare("SELECT id,name,pref FROM station WHERE closed=1 AND extra=0 ORDER BY id");
        while (st.step()) closed[_pair_key(core::match_key(st.text_view(1)), st.text_view(2))] = st.int64(0);
    }
    if (closed.empty()) return 0;

    Statement records = db.prepare("SELECT edition, visited_at FROM visit WHERE station_id=?");
    Statement held = db.prepare("SELECT visited_at FROM visit WHERE station_id=? AND edition=?");
    Statement insert = db.prepare(INSERT_VISIT_AT);
    Statement drop_visits = db.prepare("DELETE FROM visit WHERE station_id=?");
    Statement drop_station = db.prepare("DELETE FROM station WHERE id=?");
    int merged = 0;
    for (const auto& [id, key] : extras) {
        auto hit = closed.find(key);
        if (hit == closed.end()) continue;
        std::vector<std::pair<std::string, std::string>> recs;  // (edition, visited_at)
        records.bind(1, id);
        while (records.step()) recs.emplace_back(records.text(0), records.text(1));
        records.reset();
        for (const auto& [ed, at] : recs) {
            // The closed station may hold a record of its own in that edition: the earlier stays.
            held.bind_all(hit->second, ed);
            const std::string had = held.step() ? held.text(0) : std::string();
            held.reset();
            insert.run(hit->second, earliest_time(had, at), ed);
        }
        drop_visits.run(id);
        drop_station.run(id);
        if (trail) trail->replaced(id, hit->second);
        ++merged;
    }
    return merged;
}

}  // namespace pitamaru::store
