// Opening the record database, importing the station master, loading, editions and marking.
#include "store/store.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <unordered_set>

#include "core/atomic_file.hpp"
#include "core/name_key.hpp"
#include "core/prefectures.hpp"
#include "core/text.hpp"
#include "core/world.hpp"
#include "store/backups.hpp"
#include "store/master_file.hpp"

namespace pitamaru::store {

namespace fs = std::filesystem;

Store::Store(core::Paths p) : paths(std::move(p)), today(local_day) { _changed(); }

void Store::_changed() {
    static std::atomic<std::uint64_t> last{0};
    revision_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Store::~Store() = default;

Db& Store::_db() {
    if (!conn) throw StoreError("記録データベースが開かれていないぬん");
    return *conn;
}

void Store::open() {
    std::error_code ec;
    fs::create_directories(paths.DATA, ec);
    if (ec) throw StoreError("データフォルダを作れなかったぬん: " + core::path_to_utf8(paths.DATA) + " (" + ec.message() + ")");
    conn = std::make_unique<Db>(paths.DB_PATH);
    _settle_update();
    Db& db = *conn;
    // Read before any migration, which must keep its kept stations off the listed ids.
    load_exclusions();
    {
        // One transaction for the layout: one sync of the file instead of one per statement.
        Transaction tx(db);
        db.exec(SCHEMA);
        db.exec(VISIT_SCHEMA);
        _upgrade_visit_table();
        db.exec(META_SCHEMA);
        const auto cols = db.columns("station");
        auto has = [&](std::string_view c) { return std::find(cols.begin(), cols.end(), c) != cols.end(); };
        if (!has("closed")) db.exec("ALTER TABLE station ADD COLUMN closed INTEGER DEFAULT 0");
        if (!has("attr")) db.exec("ALTER TABLE station ADD COLUMN attr TEXT DEFAULT ''");
        tx.commit();
        if (!has("operators")) migrate_station_master();
    }

    _bring_up_to_date();
    apply_exclusions();
    merge_extra_into_closed();
    load();
}

void Store::close() {
    _closing_backup();
    if (conn) conn->close();
    conn.reset();
}

void Store::_upgrade_visit_table() {
    Db& db = _db();
    const auto cols = db.columns("visit");
    if (cols.empty() || std::find(cols.begin(), cols.end(), "edition") != cols.end()) return;
    // runs inside the layout transaction of open
    db.exec("ALTER TABLE visit RENAME TO visit_old");
    db.exec("CREATE TABLE visit(station_id INTEGER, visited_at TEXT, edition TEXT DEFAULT 'app',"
            "PRIMARY KEY(station_id, edition))");
    db.exec("INSERT INTO visit(station_id, visited_at, edition) SELECT station_id, visited_at, 'app' FROM visit_old");
    db.exec("DROP TABLE visit_old");
}

std::string Store::_stations_stamp() const {
    std::error_code ec;
    const auto time = fs::last_write_time(paths.STATIONS_JSON, ec);
    if (ec) return {};
    const auto size = fs::file_size(paths.STATIONS_JSON, ec);
    if (ec) return {};
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(time).time_since_epoch());
    return std::to_string(secs.count()) + ":" + std::to_string(size);
}

std::string Store::_stations_source() const {
    return master_source_tag(paths.STATIONS_JSON);
}

void Store::_set_meta(std::string_view key, const std::string& value) {
    _db().prepare("INSERT OR REPLACE INTO meta VALUES (?,?)").run(std::string(key), value);
}

bool Store::_needs_migration(std::string_view source) {
    Db& db = _db();
    const auto recorded = db.query_text("SELECT value FROM meta WHERE key='master_source'");
    const auto masters = db.query_int("SELECT COUNT(*) FROM station WHERE extra=0");
    return masters > 0 && (!recorded || *recorded != source);
}

void Store::_bring_up_to_date() {
    Db& db = _db();
    const std::string stamp = _stations_stamp();
    if (stamp.empty()) return;
    const auto recorded = db.query_text("SELECT value FROM meta WHERE key='stations_stamp'");
    if (recorded && *recorded == stamp) return;

    const std::string source = _stations_source();
    const bool migrate = _needs_migration(source);

    // Read before anything changes: a bad file leaves the database as it was.
    const auto rows = read_master_file(paths.STATIONS_JSON);
    if (migrate) _backup();
    Transaction tx(db);
    std::optional<MigrationReport> report;
    if (migrate)
        report = _migrate(rows);
    else
        insert_master_rows(db, rows);
    _set_meta("stations_stamp", stamp);
    _set_meta("master_source", source);
    tx.commit();
    if (report) migration_report = std::move(report);
}

void Store::import_stations_json() {
    const auto rows = read_master_file(paths.STATIONS_JSON);
    Transaction tx(_db());
    insert_master_rows(*conn, rows);
    tx.commit();
}

void Store::load() {
    _changed();  // whatever was worked out from the table is stale, should this fail half way
    Db& db = _db();
    by_id.clear();
    std::vector<Station> loaded;
    loaded.reserve(static_cast<size_t>(db.query_int("SELECT COUNT(*) FROM station")));
    Statement st = db.prepare("SELECT id,name,kana,en,lat,lon,pref,lines,operators,railway,extra,closed,attr FROM station");
    std::vector<std::pair<int, size_t>> order;  // (prefecture rank, index) for the display sort
    while (st.step()) {
        Station s;
        s.id = st.int64(0);
        s.name = st.text(1);
        s.kana = st.text(2);
        s.en = st.text(3);
        s.lat = st.real(4);
        s.lon = st.real(5);
        s.pref = st.text(6);
        s.routes = decode_routes(st.text_view(7));
        for (const auto& r : s.routes)
            if (!r.second.empty() && std::find(s.lines.begin(), s.lines.end(), r.second) == s.lines.end())
                s.lines.push_back(r.second);
        s.operators = split_operators(st.text_view(8));
        s.railway = st.text(9);
        s.extra = static_cast<int>(st.int64(10));
        s.closed = static_cast<int>(st.int64(11));
        s.attr = st.text(12);
        std::tie(s.wx, s.wy) = core::lonlat_to_world(s.lat, s.lon);
        // Stored sorted, whatever order a migration tries them in: the search reads them so.
        auto keys = core::match_keys(s.name, s.kana);
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys) {
            if (!s.key.empty()) s.key += ' ';
            s.key += k;
        }
        order.emplace_back(core::pref_rank(s.pref), loaded.size());
        loaded.push_back(std::move(s));
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return loaded[a.second].name < loaded[b.second].name;  // UTF-8 bytes sort by code point
    });
    // Put in display order where they lie: each station moves once along its permutation cycle,
    // instead of into a second table as large as the first.
    std::vector<size_t> from(order.size());
    for (size_t k = 0; k < order.size(); ++k) from[k] = order[k].second;
    for (size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start) continue;
        Station held = std::move(loaded[start]);
        size_t k = start;
        while (from[k] != start) {
            const size_t next = from[k];
            loaded[k] = std::move(loaded[next]);
            from[k] = k;
            k = next;
        }
        loaded[k] = std::move(held);
        from[k] = k;
    }
    stations = std::move(loaded);
    by_id.reserve(stations.size());
    for (const auto& s : stations) by_id[s.id] = &s;
    load_visits();
}

std::unordered_set<StationId> Store::_taken_in(std::string_view e) {
    std::unordered_set<StationId> taken;
    Statement st = _db().prepare("SELECT station_id FROM visit WHERE edition=?");
    st.bind(1, e);
    while (st.step()) taken.insert(st.int64(0));
    return taken;
}

void Store::load_visits() {
    _changed();  // stale from here, should this fail half way; so is the table when load() calls it
    visited = _taken_in(edition);
}

void Store::set_edition(std::string_view e) {
    if (std::find(EDITION_KEYS.begin(), EDITION_KEYS.end(), e) == EDITION_KEYS.end()) return;
    // Read whole before anything changes: a file that cannot be read leaves the edition and its
    // taken set as they were, so that the window never shows one edition's label over a part of
    // the other's records.
    std::unordered_set<StationId> taken = _taken_in(e);
    edition = e;
    visited = std::move(taken);
    _changed();
}

std::vector<std::pair<std::string, std::int64_t>> Store::edition_counts() { return store::edition_counts(_db()); }

int Store::set_visited(const std::vector<StationId>& ids, bool flag) {
    if (std::none_of(ids.begin(), ids.end(), [&](StationId id) { return by_id.contains(id); })) return 0;
    // Tested against the taken set as it was when the call began, so a repeat counts every time.
    std::vector<StationId> kept;
    for (StationId id : ids)
        if (by_id.contains(id) && visited.contains(id) != flag) kept.push_back(id);

    Db& db = _db();
    Transaction tx(db);
    Statement st = db.prepare(flag ? INSERT_VISIT : "DELETE FROM visit WHERE station_id=? AND edition=?");
    std::unordered_set<StationId> written;
    for (StationId id : kept)
        if (written.insert(id).second) st.run(id, edition);
    tx.commit();
    for (StationId id : written) {
        if (flag)
            visited.insert(id);
        else
            visited.erase(id);
    }
    if (!written.empty()) {
        _changed();
        _daily_backup();
    }
    return static_cast<int>(kept.size());
}

void Store::toggle(StationId sid) { set_visited({sid}, !visited.contains(sid)); }

std::vector<VisitRow> Store::visit_rows(std::string_view e, const std::vector<StationId>& ids) {
    const std::unordered_set<StationId> wanted(ids.begin(), ids.end());
    std::vector<VisitRow> rows;
    Statement st = _db().prepare("SELECT station_id, visited_at FROM visit WHERE edition=? ORDER BY station_id");
    st.bind(1, e);
    while (st.step())
        if (wanted.contains(st.int64(0))) rows.push_back({st.int64(0), st.text(1)});
    return rows;
}

void Store::put_visit_rows(std::string_view e, const std::vector<StationId>& ids, const std::vector<VisitRow>& rows) {
    Db& db = _db();
    Transaction tx(db);
    Statement drop = db.prepare("DELETE FROM visit WHERE station_id=? AND edition=?");
    for (StationId id : ids) drop.run(id, e);
    Statement put = db.prepare("INSERT OR REPLACE INTO visit VALUES (?, ?, ?)");
    for (const VisitRow& r : rows) put.run(r.id, r.at, e);
    tx.commit();
    if (e == edition) {
        for (StationId id : ids) visited.erase(id);
        for (const VisitRow& r : rows) visited.insert(r.id);
        _changed();
    }
    _daily_backup();
}

std::vector<std::string> Store::all_attrs() const {
    std::vector<std::string> out;
    for (const char* a : {"eco", "heat", "cool"})
        if (std::any_of(stations.begin(), stations.end(), [&](const Station& s) { return s.attr == a; }))
            out.emplace_back(a);
    return out;
}

std::vector<std::string> Store::all_operators(std::string_view pref) const {
    // Views into the table, made unique by a hash set and then sorted: thousands of stations
    // name a few hundred operators, and a tree of strings would compare on every one of them.
    std::unordered_set<std::string_view> seen;
    for (const auto& s : stations)
        if (pref.empty() || s.pref == pref) seen.insert(s.operators.begin(), s.operators.end());
    std::vector<std::string_view> ops(seen.begin(), seen.end());
    std::sort(ops.begin(), ops.end());
    return {ops.begin(), ops.end()};
}

namespace {

struct _PairHash {
    size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
        const std::hash<std::string_view> h;
        return h(p.first) * 31 + h(p.second);
    }
};

}  // namespace

std::vector<Route> Store::line_pairs(std::string_view pref, std::string_view op) const {
    std::unordered_set<std::pair<std::string_view, std::string_view>, _PairHash> seen;  // (line, operator)
    for (const auto& s : stations) {
        if (!pref.empty() && s.pref != pref) continue;
        if (!op.empty() && std::find(s.operators.begin(), s.operators.end(), op) == s.operators.end()) continue;
        for (const auto& [o, line] : s.routes)
            if (!line.empty() && (op.empty() || o == op)) seen.emplace(line, o);
    }
    std::vector<std::pair<std::string_view, std::string_view>> pairs(seen.begin(), seen.end());
    std::sort(pairs.begin(), pairs.end());  // by line, then operator
    std::vector<Route> out;
    out.reserve(pairs.size());
    for (const auto& [line, o] : pairs) out.emplace_back(std::string(o), std::string(line));
    return out;
}

std::vector<PrefCount> Store::pref_stats(std::optional<bool> closed) const {
    std::vector<PrefCount> out;
    std::unordered_map<std::string, size_t> at;
    for (const auto& s : stations) {
        if (closed && (s.closed != 0) != *closed) continue;
        auto [it, fresh] = at.try_emplace(s.pref, out.size());
        if (fresh) out.push_back({s.pref, 0, 0});
        PrefCount& c = out[it->second];
        ++c.stations;
        if (visited.contains(s.id)) ++c.taken;
    }
    return out;
}

}  // namespace pitamaru::store
