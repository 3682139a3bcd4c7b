// The exclusion list: stations set aside with the editions they were taken in, kept in
// excluded_stations.json, removed from the station table at every start and re-import, and
// restorable at any time.
#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/name_key.hpp"
#include "core/paths.hpp"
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

// When the entry's station was taken, by edition; entries written before the member have none.
std::map<std::string, std::string> _entry_times(const core::Json& e) {
    std::map<std::string, std::string> times;
    auto it = e.find("visited_at");
    if (it != e.end() && it->is_object())
        for (auto t = it->begin(); t != it->end(); ++t)
            if (t.value().is_string()) times[t.key()] = t.value().get<std::string>();
    return times;
}

}  // namespace

void Store::load_exclusions() {
    excluded.entries.clear();
    exclusions_unreadable_ = false;
    std::error_code ec;
    if (fs::exists(paths.EXCLUDED_JSON, ec)) {
        std::string bytes;
        try {
            bytes = core::read_file(paths.EXCLUDED_JSON);
        } catch (const core::FileError& e) {
            exclusions_unreadable_ = true;
            notices.push_back(_unreadable_notice("が開けなかった", {}, e.what()));
        }
        if (!exclusions_unreadable_) _read_exclusions(bytes);
    }
    _rebuild_exclusion_keys();
}

void Store::_read_exclusions(const std::string& bytes) {
    // Parsed from the very bytes that are kept aside, so that the copy is what was read. The
    // parser passes over a byte-order mark.
    std::string detail;
    core::Json doc = core::parse_json(bytes, &detail);
    auto list = doc.is_object() ? doc.find("excluded") : doc.end();
    // An object without the list is read as an empty one only when it holds nothing else.
    const bool shaped = doc.is_object() && (list != doc.end() ? list->is_array() : doc.empty());
    int left_out = 0;
    if (shaped && list != doc.end()) {
        // Entries the program never writes (no integer id) cannot be matched or restored.
        for (auto& e : *list) {
            if (e.is_object() && _entry_id(e))
                excluded.entries.push_back(std::move(e));
            else
                ++left_out;
        }
    }
    if (shaped && left_out == 0) return;

    exclusions_unreadable_ = true;
    const std::string why = !detail.empty() ? "が JSON として読めなかった"
                            : !shaped        ? "の中身の形が違っていた"
                                             : "に読めない項目が " + std::to_string(left_out) + " 件あった";
    fs::path kept;
    std::string failure;
    try {
        kept = _keep_exclusions_aside(bytes);
    } catch (const core::FileError& e) {
        failure = e.what();
    }
    if (kept.empty()) {
        notices.push_back(_unreadable_notice(why, {}, failure));
        return;
    }
    notices.push_back(_unreadable_notice(why, kept, detail));
    // The list as read is written back, so that the next start finds a sound file and the
    // entries that did read stay in force; should that fail, the file is kept aside again then.
    try {
        _write_exclusions();
    } catch (const StoreError&) {
    }
}

fs::path Store::_keep_exclusions_aside(const std::string& bytes) {
    const fs::path aside = core::aside_name(paths.EXCLUDED_JSON, "broken", core::local_stamp());
    core::write_file_atomic(aside, bytes);
    exclusions_unreadable_ = false;
    return aside;
}

std::string Store::_unreadable_notice(const std::string& why, const fs::path& kept, const std::string& detail) const {
    const std::string file = core::path_to_utf8(paths.EXCLUDED_JSON.filename());
    const std::string folder = core::path_to_utf8(paths.DATA);
    std::string text;
    if (kept.empty()) {
        text = "除外リスト（" + file + "）" + why + "ぬん。\n" +
               "ファイルはそのまま置いてあって、上書きはしないぬん。\n" +
               "除外していた駅は地図と一覧に戻っているぬん。その駅の取得済みの記録は、このファイルの中にあるぬん。\n" +
               "ファイルを読めるようにするか別の場所に写してから、ぴたまるを起動し直してほしいぬん。\n" +
               "フォルダの場所: " + folder;
    } else {
        const std::string aside = core::path_to_utf8(kept.filename());
        text = "除外リスト（" + file + "）" + why + "ぬん。\n" +
               "元のファイルは、同じフォルダに " + aside + " としてそのまま残してあるぬん。\n" +
               (excluded.entries.empty()
                    ? std::string("除外していた駅は地図と一覧に戻っているぬん。")
                    : "読めた " + std::to_string(excluded.entries.size()) +
                          " 駅は除外したままで、読めなかった項目の駅は地図と一覧に戻っているぬん。") +
               "その駅の取得済みの記録は、残したファイルの中にあるぬん。\n" +
               "戻すには、ぴたまるを閉じてから " + aside + " を直して " + file + " の名前で置き直し、起動し直してほしいぬん。\n" +
               "フォルダの場所: " + folder;
    }
    if (!detail.empty()) text += "\n詳しく: " + detail;
    return text;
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
    // A file that could not be read is never written over before it is kept aside: the entries
    // it holds carry the records of the stations set aside.
    std::error_code ec;
    if (exclusions_unreadable_ && !fs::exists(paths.EXCLUDED_JSON, ec) && !ec) exclusions_unreadable_ = false;
    if (exclusions_unreadable_) {
        try {
            _keep_exclusions_aside(core::read_file(paths.EXCLUDED_JSON));
        } catch (const core::FileError& e) {
            throw StoreError("除外リスト（" + core::path_to_utf8(paths.EXCLUDED_JSON.filename()) +
                             "）が読めないままなので、上書きしないでおいたぬん。\n"
                             "ファイルを読めるようにするか別の場所に写してから、もう一度試してほしいぬん。\n詳しく: " +
                             e.what());
        }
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
    core::Json times = core::Json::object();
    Statement eds = db.prepare("SELECT edition, visited_at FROM visit WHERE station_id=?");
    eds.bind(1, id);
    while (eds.step()) {
        visited.push_back(eds.text(0));
        times[eds.text(0)] = eds.text(1);
    }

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
    // Last, so that the members before keep their places for older readers.
    e["visited_at"] = std::move(times);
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
    Statement records = db.prepare("SELECT edition, visited_at FROM visit WHERE station_id=?");
    for (auto& e : entries) {
        const auto id = _entry_id(e);
        if (!id || !removed.contains(*id)) continue;
        auto eds = _entry_editions(e);
        auto times = _entry_times(e);
        bool changed = false;
        records.bind(1, *id);
        while (records.step()) {
            const std::string ed = records.text(0), at = records.text(1);
            if (std::find(eds.begin(), eds.end(), ed) == eds.end()) {
                eds.push_back(ed);
                times[ed] = at;
                changed = true;
            } else if (std::string& t = times[ed]; earliest_time(t, at) != t) {
                t = at;
                changed = true;
            }
        }
        records.reset();
        if (!changed) continue;
        e["visited"] = eds;
        e["visited_at"] = times;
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

bool Store::_carry_exclusions(const std::vector<MasterRow>& rows, StationId& fresh) {
    if (excluded.entries.empty()) return false;
    // The stations of the new master by (name key, prefecture), lowest id first.
    std::map<std::pair<std::string, std::string>, std::vector<const MasterRow*>> by_pair;
    for (const MasterRow& r : rows) by_pair[{core::match_key(r.name), r.pref}].push_back(&r);
    for (auto& [pair, list] : by_pair)
        std::sort(list.begin(), list.end(), [](const MasterRow* a, const MasterRow* b) { return a->id < b->id; });

    std::unordered_set<StationId> claimed;  // one station for one entry
    bool changed = false;
    for (auto& e : excluded.entries) {
        const auto id = _entry_id(e);
        if (!id) continue;
        const MasterRow* row = nullptr;
        if (auto hit = by_pair.find({core::match_key(_string_member(e, "name")), _string_member(e, "pref")});
            hit != by_pair.end())
            for (const MasterRow* r : hit->second)
                if (claimed.insert(r->id).second) {
                    row = r;
                    break;
                }
        const core::Json was = e;
        if (row) {
            // The station as the new master has it, so that it comes back so when restored.
            core::Json routes = core::Json::array();
            for (const auto& [op, line] : decode_routes(row->lines)) routes.push_back({op, line});
            e["id"] = row->id;
            e["name"] = row->name;
            e["kana"] = row->kana;
            e["pref"] = row->pref;
            e["lat"] = row->lat;
            e["lon"] = row->lon;
            e["routes"] = std::move(routes);
            e["operators"] = split_operators(row->operators);
            e["railway"] = row->railway;
            e["extra"] = 0;
            e["closed"] = row->closed;
            e["attr"] = row->attr;
        } else if (*id >= 0) {
            // A station code of the old source: a later master of the new one may give it to
            // another station, which the entry would then take off with its records.
            e["id"] = --fresh;
            e["extra"] = 1;
        }
        changed = changed || e != was;
    }
    if (changed) _rebuild_exclusion_keys();
    return changed;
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
    Statement visit = db.prepare(INSERT_VISIT_AT);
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
        const auto times = _entry_times(e);
        for (const auto& ed : _entry_editions(e)) {
            if (there(has_visit, id, ed)) continue;
            auto t = times.find(ed);
            visit.run(id, t != times.end() ? t->second : std::string(), ed);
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
