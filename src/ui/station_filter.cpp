// Station search and filtering: conditions, ranking, line labels and list rows.
#include "ui/station_filter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "core/name_key.hpp"
#include "core/text.hpp"
#include "store/attributes.hpp"

namespace pitamaru::ui {

namespace {

template <class Range, class T>
bool contains(const Range& r, const T& value) {
    return std::find(r.begin(), r.end(), value) != r.end();
}

// A choice as a condition: none for ALL.
std::optional<std::string_view> chosen(std::string_view choice) {
    if (choice == ALL) return std::nullopt;
    return choice;
}

// A substring test made for Japanese UTF-8: almost every kana begins with the byte E3, so a scan
// for the needle's first byte stops at nearly every character; its last byte varies far more.
class Needle {
public:
    explicit Needle(std::string_view needle) : n_(needle) {}

    bool in(std::string_view hay) const {
        const size_t m = n_.size();
        if (m == 0) return true;
        if (hay.size() < m) return false;
        const char* p = hay.data() + (m - 1);
        const char* const end = hay.data() + hay.size();
        while (p < end) {
            p = static_cast<const char*>(std::memchr(p, n_[m - 1], static_cast<size_t>(end - p)));
            if (!p) return false;
            if (std::memcmp(p - (m - 1), n_.data(), m - 1) == 0) return true;
            ++p;
        }
        return false;
    }

private:
    std::string_view n_;
};

}  // namespace

std::optional<LinePair> LineChoices::condition(std::string_view label) const {
    if (label == ALL) return std::nullopt;
    if (auto it = pairs.find(label); it != pairs.end()) return it->second;
    return LinePair{std::nullopt, std::string(label)};
}

LineChoices rebuild_line_choices(const store::Store& store, std::string_view pref_choice,
                                 std::string_view op_choice) {
    const std::vector<store::Route> pairs =
        store.line_pairs(chosen(pref_choice).value_or(""), chosen(op_choice).value_or(""));
    std::unordered_map<std::string_view, int> carriers;
    for (const auto& [op, line] : pairs) ++carriers[line];

    LineChoices out;
    for (const auto& [op, line] : pairs) {
        LinePair pair;
        std::string label;
        if (!op.empty() && carriers[line] > 1) {
            label = fmt::format("{}（{}）", line, op);
            pair = {op, line};
        } else {
            label = line;
            pair = {std::nullopt, line};
        }
        // The first pair that produced a label keeps it.
        if (out.pairs.try_emplace(label, std::move(pair)).second) out.labels.push_back(std::move(label));
    }
    return out;
}

std::string kept_choice(std::string_view choice, const std::vector<std::string>& offered) {
    if (choice == ALL || contains(offered, choice)) return std::string(choice);
    return std::string(ALL);
}

int _search_rank(const store::Station& station, std::string_view query) {
    int rank = 2;
    std::string_view rest = station.key;
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view key = rest.substr(0, blank);
        if (key == query) return 0;
        if (key.starts_with(query)) rank = 1;
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return rank;
}

std::vector<const store::Station*> filter_stations(const store::Store& store, const FilterState& filter,
                                                   const LineChoices& choices) {
    // Everything derived from the controls is worked out once, before the walk.
    const std::string query = core::match_key(filter.q);
    const Needle needle(query);
    const auto pref = chosen(filter.pref);
    const auto op = chosen(filter.op);
    const auto attr = chosen(filter.attr);
    const std::optional<LinePair> line = choices.condition(filter.line);
    const std::optional<store::Route> route =
        line && line->op ? std::optional<store::Route>(store::Route{*line->op, line->line}) : std::nullopt;
    const bool want_untaken = filter.status_filter == "no";
    const bool want_taken = filter.status_filter == "yes";

    std::vector<const store::Station*> kept;
    kept.reserve(store.stations.size());
    for (const store::Station& s : store.stations) {
        if (!(s.closed ? filter.show_closed : filter.show_active)) continue;
        if (pref && s.pref != *pref) continue;
        if (attr && s.attr != *attr) continue;
        if (op && !contains(s.operators, *op)) continue;
        if (line) {
            if (route ? !contains(s.routes, *route) : !contains(s.lines, line->line)) continue;
        }
        if (!query.empty() && !needle.in(s.key) && !needle.in(s.kana)) continue;
        if (want_untaken || want_taken) {
            if (store.visited.contains(s.id) != want_taken) continue;
        }
        kept.push_back(&s);
    }
    if (query.empty()) return kept;

    struct Ranked {
        int rank;
        std::uint32_t length;  // of the name, in code points
        const store::Station* station;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(kept.size());
    for (const store::Station* s : kept)
        ranked.push_back({_search_rank(*s, query), static_cast<std::uint32_t>(core::code_points(s->name)), s});
    // Stable, so that equal keys keep display order; std::string compares bytes unsigned, which
    // for UTF-8 is code-point order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.length != b.length) return a.length < b.length;
        return a.station->name < b.station->name;
    });
    for (size_t i = 0; i < ranked.size(); ++i) kept[i] = ranked[i].station;
    return kept;
}

std::unordered_set<store::StationId> highlight_ids(const std::vector<const store::Station*>& filtered) {
    std::unordered_set<store::StationId> ids;
    ids.reserve(filtered.size());
    for (const store::Station* s : filtered) ids.insert(s->id);
    return ids;
}

std::optional<std::string_view> attr_entry(std::string_view attr) {
    const store::Attribute* a = store::find_attribute(attr);
    if (!a) return std::nullopt;
    return a->label;
}

TreeRow tree_row(const store::Station& station, bool taken) {
    TreeRow row;
    if (taken) row.v = "●";
    row.name = station.name;
    row.pref = station.pref;
    row.attr = attr_entry(station.attr).value_or("");
    if (station.closed) row.line = "廃 ";
    if (!station.lines.empty()) {
        row.line += station.lines[0];
        if (station.lines.size() > 1) {
            row.line += '/';
            row.line += station.lines[1];
        }
    } else if (station.extra) {
        row.line += "※データ外";
    }
    row.taken = taken;
    return row;
}

std::vector<TreeRow> tree_rows(const std::vector<const store::Station*>& filtered,
                               const std::unordered_set<store::StationId>& visited) {
    const size_t n = std::min(filtered.size(), TREE_LIMIT);
    std::vector<TreeRow> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) rows.push_back(tree_row(*filtered[i], visited.contains(filtered[i]->id)));
    return rows;
}

std::string count_line(std::size_t n) {
    if (n > TREE_LIMIT) return fmt::format("該当 {} 駅 (一覧には先頭 {} 件のみ表示)", n, TREE_LIMIT);
    return fmt::format("該当 {} 駅", n);
}

std::string bulk_text(std::size_t n) { return fmt::format("絞り込み中 {} 駅をすべて取得済みに", n); }

}  // namespace pitamaru::ui
