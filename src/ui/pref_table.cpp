// Figures, texts, sorting and the CSV of the prefecture progress table.
#include "ui/pref_table.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>

#include "core/csv.hpp"
#include "core/number_format.hpp"
#include "core/prefectures.hpp"

namespace pitamaru::ui {

namespace {


// The field a column sorts by; the rate and bar columns share one.
enum class Field { PREF, V, T, RATE, LEFT, CT };

// Turns the store's counts into PrefRow values, and those into cells, a colour tag, totals and CSV
// text. Sorting never moves the rows: _field maps a column key to a field, _num reads its value,
// and HeadingSort::click decides the direction and returns an order of indexes.
std::optional<Field> _field(std::string_view key) {
    if (key == "pref") return Field::PREF;
    if (key == "done") return Field::V;
    if (key == "total") return Field::T;
    if (key == "rate" || key == "bar") return Field::RATE;
    if (key == "left") return Field::LEFT;
    if (key == "closed") return Field::CT;
    return std::nullopt;
}

// Counts and rates all come back as double, so one comparison serves every numeric column. PREF
// has no number and is compared as text in sort_by.
double _num(const PrefRow& r, Field f) {
    switch (f) {
        case Field::V: return r.v;
        case Field::T: return r.t;
        case Field::RATE: return r.rate;
        case Field::LEFT: return r.left;
        case Field::CT: return r.ct;
        case Field::PREF: break;
    }
    return 0;
}

}  // namespace

std::vector<PrefRow> pref_rows(const std::vector<store::PrefCount>& all, const std::vector<store::PrefCount>& closed) {
    // The maps point into the two arguments and copy no counts, which holds because they live only
    // during this call.
    std::unordered_map<std::string_view, const store::PrefCount*> all_at, closed_at;
    for (const auto& c : all) all_at[c.pref] = &c;
    for (const auto& c : closed) closed_at[c.pref] = &c;
    std::vector<PrefRow> rows;
    for (std::string_view pref : core::PREF_ORDER) {
        auto it = all_at.find(pref);
        // Leaving out prefectures without stations also keeps the division by r.t below from
        // meeting zero.
        if (it == all_at.end() || it->second->stations <= 0) continue;
        PrefRow r;
        r.pref = std::string(pref);
        r.t = it->second->stations;
        r.v = it->second->taken;
        r.rate = 100.0 * r.v / r.t;
        r.left = r.t - r.v;
        // Without closed stations ct and cv stay 0, which pref_cells shows as "-".
        if (auto c = closed_at.find(pref); c != closed_at.end()) {
            r.ct = c->second->stations;
            r.cv = c->second->taken;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// At 50 the bar has 6 full blocks; at 37.5 the product is 4.5, which rounds to 4. The bar can look
// full before the end: 96 gives 11.52 and so 12 blocks.
std::string text_bar(double rate) {
    // nearbyint rounds in the default mode: to nearest, a half to the even integer.
    const double n = std::nearbyint(rate / 100.0 * BAR_WIDTH);
    // Converting a NaN or an infinity to int is undefined, so those are caught before the cast and
    // give an empty bar.
    const int full = std::isfinite(n) ? std::clamp(static_cast<int>(n), 0, BAR_WIDTH) : 0;
    std::string bar;
    for (int i = 0; i < BAR_WIDTH; ++i) bar += i < full ? "█" : "░";
    return bar;
}

std::array<std::string, 7> pref_cells(const PrefRow& r) {
    return {r.pref,
            std::to_string(r.v),
            std::to_string(r.t),
            core::fixed(r.rate, 1) + "%",
            std::to_string(r.left),
            r.ct > 0 ? fmt::format("{}/{}", r.cv, r.ct) : std::string("-"),
            text_bar(r.rate)};
}

std::string_view pref_tag(const PrefRow& r) {
    if (r.left == 0) return "done";
    if (r.left >= 1 && r.left <= 5) return "near";
    return {};
}

// Taken from the sums, not averaged over the rows: 1 of 2 and 0 of 8 make 10 percent, where the
// mean of the two rates would be 25.
double PrefTotals::rate() const {
    return total_all ? 100.0 * static_cast<double>(done_all) / static_cast<double>(total_all) : 0.0;
}

PrefTotals pref_totals(const std::vector<PrefRow>& rows) {
    PrefTotals t;
    for (const PrefRow& r : rows) {
        t.done_all += r.v;
        t.total_all += r.t;
    }
    return t;
}

std::string pref_window_title(std::string_view edition_key) {
    return fmt::format("都道府県別の達成ぐあい - {}", store::edition_name(edition_key).value_or(""));
}

std::string totals_text(const PrefTotals& t) {
    return fmt::format("全国 {} / {} 駅 ({}%)   のこり {} 駅", t.done_all, t.total_all, core::fixed(t.rate(), 2),
                       t.total_all - t.done_all);
}

std::vector<std::size_t> HeadingSort::click(std::string_view key, bool text_column, std::size_t n,
                                            const std::function<bool(std::size_t, std::size_t)>& less) {
    // Has to run before column is overwritten, since it compares the click with the previous one.
    // A first click on "done" gives descending and a second ascending; before any click column is
    // empty and equals no key.
    descending = column == key ? !descending : !text_column;
    column = std::string(key);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Stable from the rows' own order each time, so ties keep that order both ways.
    const bool desc = descending;
    // Descending swaps the arguments and does not reverse the result. With values 5, 5, 7 it gives
    // rows 2, 0, 1, while ascending gives 0, 1, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return desc ? less(b, a) : less(a, b); });
    return order;
}

std::vector<std::size_t> PrefSort::sort_by(std::string_view key, const std::vector<PrefRow>& rows) {
    const std::optional<Field> field = _field(key);
    if (!field) {
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        return order;
    }
    // The lambda refers to the local field and to rows, which is enough because click uses it only
    // before returning.
    return click(key, *field == Field::PREF, rows.size(), [&](std::size_t a, std::size_t b) {
        if (*field == Field::PREF) return rows[a].pref < rows[b].pref;  // UTF-8 bytes order by code point
        return _num(rows[a], *field) < _num(rows[b], *field);
    });
}

std::string pref_stats_csv(const std::vector<PrefRow>& rows) {
    // The mark lets spreadsheet programs recognise the text as UTF-8.
    std::string out(core::UTF8_BOM);
    out += core::csv_record({"都道府県", "取得", "駅数", "達成率", "のこり", "廃駅取得", "廃駅数"});
    // Unlike the cells on screen, the rate goes out without a percent sign and the closed counts
    // as two columns, so each figure is a plain number.
    for (const PrefRow& r : rows)
        out += core::csv_record({r.pref, std::to_string(r.v), std::to_string(r.t), core::fixed(r.rate, 1),
                                 std::to_string(r.left), std::to_string(r.cv), std::to_string(r.ct)});
    const PrefTotals t = pref_totals(rows);
    // PrefTotals carries no closed counts, so this record stops before those two columns.
    out += core::csv_record({"合計", std::to_string(t.done_all), std::to_string(t.total_all), core::fixed(t.rate(), 1),
                             std::to_string(t.total_all - t.done_all)});
    return out;
}

}  // namespace pitamaru::ui
