// Figures, texts, sorting and the CSV of the per-line progress table.
#include "ui/line_table.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "core/csv.hpp"
#include "core/number_format.hpp"

namespace pitamaru::ui {

// Tallies taken and total stations per route in one pass over the stations, then turns each tally
// into a row. The map's order becomes the order of the rows.
std::vector<LineRow> line_rows(const store::Store& store, std::string_view pref) {
    // Ordered by (operator, line) as UTF-8 bytes, which is code point order.
    std::map<store::Route, std::pair<int, int>> counts;
    // The current station's routes counted so far. It is declared outside the loop to reuse its
    // memory, so it must be cleared for each station.
    std::vector<const store::Route*> seen;
    for (const store::Station& s : store.stations) {
        if (!pref.empty() && s.pref != pref) continue;
        const bool taken = store.visited.contains(s.id);
        // A closed station that was not taken would add to the total and keep the line from ever
        // reaching 100%.
        if (s.closed && !taken) continue;
        seen.clear();
        for (const store::Route& route : s.routes) {
            if (route.second.empty()) continue;
            // A station with routes (A, X), (A, X), (A, Y) adds one to X and one to Y.
            if (std::any_of(seen.begin(), seen.end(), [&](const store::Route* r) { return *r == route; })) continue;
            seen.push_back(&route);
            // A new route starts at 0 and 0. The total grows right after, so no entry keeps a
            // total of 0 and the rate below never divides by zero: 3 taken of 8 gives 37.5.
            auto& [v, t] = counts[route];
            v += taken;
            ++t;
        }
    }
    std::vector<LineRow> rows;
    rows.reserve(counts.size());
    for (const auto& [route, vt] : counts)
        rows.push_back({route.first, route.second, vt.first, vt.second, 100.0 * vt.first / vt.second});
    return rows;
}

// The cells follow the order of LINE_COLUMNS; the last is the bar drawn from the same rate.
std::array<std::string, 6> line_cells(const LineRow& r) {
    return {r.op, r.line, std::to_string(r.v), std::to_string(r.t), core::fixed(r.rate, 1) + "%", text_bar(r.rate)};
}

std::string_view line_tag(const LineRow& r) { return r.v == r.t ? "done" : ""; }

// An unknown edition key leaves the part after the dash empty.
std::string line_window_title(std::string_view edition_key) {
    return fmt::format("路線ごとの進み具合 - {}", store::edition_name(edition_key).value_or(""));
}

// Counts through line_tag, so the sentence agrees with the rows tagged as done.
std::string lines_done_text(const std::vector<LineRow>& rows) {
    const auto done = std::count_if(rows.begin(), rows.end(), [](const LineRow& r) { return !line_tag(r).empty(); });
    return fmt::format("{} 路線のうち {} 路線を取りきったぬん", rows.size(), done);
}

// Returns indices into `rows`, which stay where they are; the window uses them as its display
// order.
std::vector<std::size_t> LineSort::sort_by(std::string_view key, const std::vector<LineRow>& rows) {
    const auto at = std::find_if(LINE_COLUMNS.begin(), LINE_COLUMNS.end(), [&](const PrefColumn& c) { return c.key == key; });
    // Returns before click is called, so an unknown key does not touch the remembered sorting.
    if (at == LINE_COLUMNS.end()) {
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        return order;
    }
    const bool text = key == "op" || key == "line";
    // The comparison is always written as ascending; the direction is left to click, which is told
    // whether the column is text.
    return click(key, text, rows.size(), [&](std::size_t a, std::size_t b) {
        const LineRow &x = rows[a], &y = rows[b];
        if (key == "op") return x.op < y.op;
        if (key == "line") return x.line < y.line;
        if (key == "done") return x.v < y.v;
        if (key == "total") return x.t < y.t;
        return x.rate < y.rate;  // the rate and its bar
    });
}

// Unlike the cells on screen, the rate has no percent sign (37.5) and there is no bar column.
std::string line_stats_csv(const std::vector<LineRow>& rows) {
    std::string out(core::UTF8_BOM);
    out += core::csv_record({"事業者", "路線", "取得", "全駅", "率"});
    for (const LineRow& r : rows)
        out += core::csv_record({r.op, r.line, std::to_string(r.v), std::to_string(r.t), core::fixed(r.rate, 1)});
    return out;
}

}  // namespace pitamaru::ui
