// The exclusion list: stations set aside with the editions they were taken in, kept in
// excluded_stations.json, removed from the station table at every start and re-import, and
// restorable at any time.
#include <algorithm>

#include "core/atomic_file.hpp"
#include "core/name_key.hpp"
#include "core/world.hpp"
#include "store/backups.hpp"
#include "store/record_trail.hpp"
#include "store/store.hpp"

namespace pitamaru::store {

namespace fs = std::filesystem;

namespace {

std::string _string_member(const core::Json& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// extra and closed are flags: true or any number but 0 sets them.
std::int64_t _flag_member(const core::Json& e, const char* key) {
    auto it = e.find(key);
    if (it == e.end()) return 0;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    return core::json_number(*it).value_or(0) != 0 ? 1 : 0;
}

double _number_member(const core::Json& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() ? core::json_number(*it).value_or(0) : 0;
}

// Only ids a station can have: a number past 64 bits would otherwise wrap to another station's.
std::optional<StationId> _entry_id(const core::Json& e) {
    auto it = e.find("id");
    return it != e.end() ? core::json_integer(*it) : std::nullopt;
}

// Editions an entry was taken in; the older form `true` means "app" alone.
std::vector<std::string> _entry_editions(const core::Json& e) {
    auto it = e.find("visited");
    if (it == e.end()) return {};
    if (it->is_boolean()) return it->get<bool>() ? std::vector<std::string>{std::string(DEFAULT_EDITION)}
                                                 : std::vector<std::string>{};
    std::vector<std::string> eds;
    if (it->is_array())
        for (const auto& v : *it)
            if (v.is_string()) eds.push_back(v.get<std::string>());
    return eds;
}

}  // namespace

void Store::load_exclusions() {
    excluded.entries.clear();
    exclusions_unreadable_ = false;
    if (fs::exists(paths.EXCLUDED_JSON)) {
        const core::Json doc = core::load_json(paths.EXCLUDED_JSON, nullptr);
        auto list = doc.is_object() ? doc.find("excluded") : doc.end();
        if (!doc.is_object() || (list != doc.end() && !list->is_array())) {
            exclusions_unreadable_ = true;
        } else if (list != doc.end()) {
            // Entries the program never writes (no integer id) cannot be matched or restored.
            for (const auto& e : *list) {
                if (e.is_object() && _entry_id(e))
                    excluded.entries.push_back(e);
                else
                    exclusions_unreadable_ = true;
            }
        }
    }
    _rebuild_exclusion_keys();
}

void Store::_rebuild_exclusion_keys() {
    excluded.ids.clear();
    excluded.pairs.clear();
    for (const auto& e : excluded.entries) {
        if (auto id = _entry_id(e)) excluded.ids.insert(*id);
        excluded.pairs.emplace(core::match_key(_string_member(e, "name")), _string_member(e, "pref"));
    }
}

void Store::save_exclusions() { _write_exclusions(); }

void Store::_replace_exclusions(std::vector<core::Json> entries) {
    std::swap(excluded.entries, entries);
    _rebuild_exclusion_keys();
    try {
        _write_exclusions();
    } catch (...) {
        // The list in memory keeps matching the file: a change that was not saved is undone.
        std::swap(excluded.entries, entries);
        _rebuild_exclusion_keys();
        throw;
    }
}

void Store::_write_exclusions() {
    // A file that could not be read is set aside, not overwritten: it may hold entries the user
    // wants back.
    if (exclusions_unreadable_) {
        std::error_code ec;
        fs::path aside = paths.EXCLUDED_JSON;
        aside += ".broken-" + local_stamp();
        fs::rename(paths.EXCLUDED_JSON, aside, ec);
        if (!ec || !fs::exists(paths.EXCLUDED_JSON)) exclusions_unreadable_ = false;
    }
    core::Json doc = core::Json::object();
    doc["excluded"] = core::Json(excluded.entries);
    try {
        core::write_file_atomic(paths.EXCLUDED_JSON, core::dump_json(doc));
    } catch (const core::FileError& e) {
        throw StoreError(std::string("除外リストを保存できなかったぬん: ") + e.what());
    }
}

core::Json Store::_exclusion_entry(StationId id) {
    Db& db = _db();
    Statement st = db.prepare(
        "SELECT id,name,kana,pref,lat,lon,lines,operators,railway,extra,closed,attr FROM station WHERE id=?");
    st.bind(1, id);
    if (!st.step()) return nullptr;
    core::Json routes = core::Json::array();
    for (const auto& [op, line] : decode_routes(st.text_view(6))) routes.push_back({op, line});
    core::Json ops = split_operators(st.text_view(7));
    core::Json visited = core::Json::array();
    Statement eds = db.prepare("SELECT edition FROM visit WHERE station_id=?");
    eds.bind(1, id);
    while (eds.step()) visited.push_back(eds.text(0));

    core::Json e = core::Json::object();
    e["id"] = st.int64(0);
    e["name"] = st.text(1);
    e["kana"] = st.text(2);
    e["pref"] = st.text(3);
    e["lat"] = st.real(4);
    e["lon"] = st.real(5);
    e["routes"] = std::move(routes);
    e["operators"] = std::move(ops);
    e["railway"] = st.text(8);
    e["extra"] = st.int64(9);
    e["closed"] = st.int64(10);
    e["attr"] = st.text(11);
    e["visited"] = std::move(visited);
    e["excluded_at"] = db.query_text("SELECT datetime('now','localtime')").value_or("");
    return e;
}

int Store::apply_exclusions() {
    if (excluded.entries.empty()) return 0;
    Transaction tx(_db());
    const int n = _apply_exclusions();
    tx.commit();
    return n;
}

int Store::_apply_exclusions(RecordTrail* trail, bool write) {
    if (excluded.entries.empty()) return 0;
    Db& db = _db();
    std::vector<StationId> ids;
    std::vector<StationId> unlisted;  // matched by name and prefecture only
    {
        Statement st = db.prepare("SELECT id,name,pref FROM station");
        while (st.step()) {
            const StationId id = st.int64(0);
            if (excluded.ids.contains(id)) {
                ids.push_back(id);
            } else if (excluded.pairs.contains({core::match_key(st.text_view(1)), st.text(2)})) {
                ids.push_back(id);
                unlisted.push_back(id);
            }
        }
    }
    if (ids.empty()) return 0;
    // Records a listed station has (a migration carries records to it by name) join its entry,
    // and a station removed for sharing name and prefecture with an entry gets an entry of its
    // own: either way the records come back with the station when it is restored.
    const std::unordered_set<StationId> removed(ids.begin(), ids.end());
    auto entries = excluded.entries;
    bool grown = false;
    Statement editions = db.prepare("SELECT edition FROM visit WHERE station_id=?");
    for (auto& e : entries) {
        const auto id = _entry_id(e);
        if (!id || !removed.contains(*id)) continue;
        auto eds = _entry_editions(e);
        const size_t had = eds.size();
        editions.bind(1, *id);
        while (editions.step())
            if (std::find(eds.begin(), eds.end(), editions.text_view(0)) == eds.end()) eds.push_back(editions.text(0));
        editions.reset();
        if (eds.size() == had) continue;
        e["visited"] = eds;
        grown = true;
    }
    for (StationId id : unlisted) entries.push_back(_exclusion_entry(id));
    if (write && (grown || !unlisted.empty())) _replace_exclusions(std::move(entries));
    Statement drop_station = db.prepare("DELETE FROM station WHERE id=?");
    Statement drop_visits = db.prepare("DELETE FROM visit WHERE station_id=?");
    for (StationId id : ids) {
        drop_station.run(id);
        drop_visits.run(id);
        if (trail) trail->dropped(id);
    }
    return static_cast<int>(ids.size());
}

int Store::exclude_stations(const std::vector<StationId>& ids) {
    std::vector<core::Json> added;
    std::unordered_set<StationId> seen;
    for (StationId id : ids) {
        if (!by_id.contains(id) || excluded.ids.contains(id) || !seen.insert(id).second) continue;
        core::Json e = _exclusion_entry(id);
        if (!e.is_null()) added.push_back(std::move(e));
    }
    if (added.empty()) return 0;

    auto entries = excluded.entries;
    entries.insert(entries.end(), added.begin(), added.end());
    _replace_exclusions(std::move(entries));
    apply_exclusions();
    load();
    _daily_backup();
    return static_cast<int>(added.size());
}

int Store::restore_excluded(const std::vector<StationId>& ids) {
    const std::unordered_set<StationId> wanted(ids.begin(), ids.end());
    std::vector<core::Json> restored, staying;
    for (auto& e : excluded.entries) {
        auto id = _entry_id(e);
        (id && wanted.contains(*id) ? restored : staying).push_back(e);
    }
    if (restored.empty()) return 0;

    // The database first, the list after: a list saved first and a database that then refused
    // would leave the stations in neither. What is added is noted, so that a list that cannot be
    // saved takes exactly that out again. An id that already has a station keeps it.
    Db& db = _db();
    std::vector<StationId> added_stations;
    std::vector<std::pair<StationId, std::string>> added_visits;
    auto there = [](Statement& st, const auto&... key) {
        st.bind_all(key...);
        const bool found = st.step();
        st.reset();
        return found;
    };
    Transaction tx(db);
    Statement has_station = db.prepare("SELECT 1 FROM station WHERE id=?");
    Statement has_visit = db.prepare("SELECT 1 FROM visit WHERE station_id=? AND edition=?");
    Statement station = db.prepare(INSERT_STATION);
    Statement visit = db.prepare(INSERT_VISIT);
    for (const auto& e : restored) {
        std::vector<Route> routes;
        if (auto r = e.find("routes"); r != e.end() && r->is_array())
            for (const auto& pair : *r)
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                    routes.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        std::string ops;
        if (auto o = e.find("operators"); o != e.end() && o->is_array())
            for (const auto& op : *o)
                if (op.is_string()) ops += (ops.empty() ? "" : "|") + op.get<std::string>();
        const StationId id = *_entry_id(e);
        if (!there(has_station, id)) {
            const auto [lat, lon] = core::onto_world(_number_member(e, "lat"), _number_member(e, "lon"));
            station.run(id, _string_member(e, "name"), _string_member(e, "kana"), "", lat, lon,
                        _string_member(e, "pref"), encode_routes(routes), ops, _string_member(e, "railway"),
                        _flag_member(e, "extra"), _flag_member(e, "closed"), _string_member(e, "attr"));
            added_stations.push_back(id);
        }
        for (const auto& ed : _entry_editions(e)) {
            if (there(has_visit, id, ed)) continue;
            visit.run(id, ed);
            added_visits.emplace_back(id, ed);
        }
    }
    tx.commit();
    try {
        _replace_exclusions(std::move(staying));
    } catch (...) {
        Transaction undo(db);
        Statement drop_station = db.prepare("DELETE FROM station WHERE id=?");
        Statement drop_visit = db.prepare("DELETE FROM visit WHERE station_id=? AND edition=?");
        for (StationId id : added_stations) drop_station.run(id);
        for (const auto& [id, ed] : added_visits) drop_visit.run(id, ed);
        undo.commit();
        throw;
    }
    load();
    _daily_backup();
    return static_cast<int>(restored.size());
}

}  // namespace pitamaru::store
