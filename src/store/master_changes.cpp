// The comparison of two station masters: stations paired by id, then the rest by name and
// prefecture, then each pair's differences.
#include "store/master_changes.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/name_key.hpp"
#include "core/prefectures.hpp"
#include "core/world.hpp"

namespace pitamaru::store {

namespace {

// Names keep the order of their first appearance, and a line run by two operators is listed once.
std::vector<std::string> _line_names(const MasterRow& row) {
    std::vector<std::string> names;
    for (auto& [op, line] : decode_routes(row.lines))
        if (!line.empty() && std::find(names.begin(), names.end(), line) == names.end()) names.push_back(std::move(line));
    return names;
}

// The routes as a set: the builder may list the same routes in another order.
std::vector<Route> _route_set(const MasterRow& row) {
    std::vector<Route> routes = decode_routes(row.lines);
    // std::unique drops only neighbouring duplicates, so the sort must come first; it also makes
    // two lists comparable with ==.
    std::sort(routes.begin(), routes.end());
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
    return routes;
}

StationChange _entry(Change kind, const MasterRow& row) {
    StationChange c;
    c.kind = kind;
    c.id = row.id;
    c.pref = row.pref;
    c.name = row.name;
    return c;
}

// Appends from zero to four entries, since each test is independent of the others. Row a is the
// current station and b the new one, so entries carry b's id, name and prefecture.
void _compare_pair(const MasterRow& a, const MasterRow& b, std::vector<StationChange>& out) {
    // Names are compared as written, not by match_key, so stations paired by key can still count
    // as renamed when only the spelling differs.
    if (a.name != b.name) {
        StationChange c = _entry(Change::renamed, b);
        c.old_name = a.name;
        out.push_back(std::move(c));
    }
    // globe_km gives kilometres: 0.25 becomes 250 m and is reported, while 0.08 becomes 80 m and
    // is ignored.
    const double metres = core::globe_km(a.lat, a.lon, b.lat, b.lon) * 1000.0;
    if (metres > MOVED_METRES) {
        StationChange c = _entry(Change::moved, b);
        c.metres = metres;
        out.push_back(std::move(c));
    }
    if (a.closed != b.closed) out.push_back(_entry(b.closed ? Change::closed : Change::reopened, b));
    // Routes include the operator, so a line that only changes operator is reported too, with the
    // same line names before and after.
    if (_route_set(a) != _route_set(b)) {
        StationChange c = _entry(Change::lines, b);
        c.lines = _line_names(b);
        c.old_lines = _line_names(a);
        out.push_back(std::move(c));
    }
}

using PairKey = std::pair<std::string, std::string>;  // (match_key(name), pref)

PairKey _pair_key(const MasterRow& row) { return {core::match_key(row.name), row.pref}; }

}  // namespace

MasterChanges compare_masters(const std::vector<MasterRow>& now, const std::vector<MasterRow>& next) {
    MasterChanges result;
    result.stations_before = static_cast<int>(now.size());
    result.stations_after = static_cast<int>(next.size());

    std::unordered_map<std::int64_t, const MasterRow*> before;
    before.reserve(now.size());
    // The map points into now, which must stay unchanged during the comparison. If an id occurs
    // twice, emplace keeps the first row.
    for (const MasterRow& row : now) before.emplace(row.id, &row);

    std::vector<StationChange> out;
    std::vector<const MasterRow*> added;
    std::unordered_set<std::int64_t> seen;  // ids of `now` found in `next`
    for (const MasterRow& row : next) {
        auto it = before.find(row.id);
        if (it == before.end()) {
            added.push_back(&row);
            continue;
        }
        seen.insert(row.id);
        _compare_pair(*it->second, row, out);
    }
    std::vector<const MasterRow*> gone;
    for (const MasterRow& row : now)
        if (!seen.contains(row.id)) gone.push_back(&row);

    // A station given a new id: one gone and one added with the same name key and prefecture.
    const auto by_key = [](const std::vector<const MasterRow*>& rows) {
        std::map<PairKey, std::pair<int, const MasterRow*>> out;  // (count, row)
        for (const MasterRow* row : rows) {
            auto& [count, only] = out[_pair_key(*row)];
            ++count;
            // With several rows for a key this holds just the last one, so it is meaningful only
            // when count is 1.
            only = row;
        }
        return out;
    };
    // Only the rows left over from the id pairing get here, so a matching id takes precedence over
    // a matching name.
    const auto gone_by_key = by_key(gone), added_by_key = by_key(added);
    std::unordered_set<const MasterRow*> paired;
    for (const auto& [key, entry] : added_by_key) {
        auto g = gone_by_key.find(key);
        // Both sides must be unique, or the pairing would be a guess: two stations gone and one
        // added under the same key stay two gone and one added.
        if (entry.first != 1 || g == gone_by_key.end() || g->second.first != 1) continue;
        _compare_pair(*g->second.second, *entry.second, out);
        paired.insert(entry.second);
        paired.insert(g->second.second);
    }
    for (const MasterRow* row : added)
        if (!paired.contains(row)) out.push_back(_entry(Change::added, *row));
    for (const MasterRow* row : gone)
        if (!paired.contains(row)) out.push_back(_entry(Change::gone, *row));

    // The prefecture's text follows its rank to keep prefectures of equal rank in separate groups.
    // Kinds sort by their order in the enum, and the id settles equal names.
    std::sort(out.begin(), out.end(), [](const StationChange& a, const StationChange& b) {
        return std::tuple(core::pref_rank(a.pref), a.pref, a.kind, a.name, a.id) <
               std::tuple(core::pref_rank(b.pref), b.pref, b.kind, b.name, b.id);
    });
    // This counts entries, not stations: one both renamed and moved adds to two counters. The enum
    // value is the index, so CHANGE_KINDS must cover each kind.
    for (const StationChange& c : out) ++result.counts[static_cast<std::size_t>(c.kind)];
    result.changes = std::move(out);
    return result;
}

}  // namespace pitamaru::store
