// The prefecture progress table without widgets: one row per prefecture with its taken, total
// and closed counts, the cells and colours shown, the totals line, the heading sort and the CSV.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"

namespace pitamaru::ui {

inline constexpr std::string_view PREF_WINDOW_HINT = "見出しをクリックで並べ替え / 行をダブルクリックでその県にしぼりこみ";
inline constexpr std::string_view PREF_EXPORT_TITLE = "都道府県別の集計を書き出す";
inline constexpr std::string_view PREF_EXPORT_NAME = "kotorail_pref_stats.csv";
inline constexpr std::string_view DONE_COLOUR = "#7fd88f";  // every station taken
inline constexpr std::string_view NEAR_COLOUR = "#ffd08a";  // one to five left
inline constexpr int BAR_WIDTH = 12;

struct PrefRow {
    std::string pref;
    int v = 0;        // taken, closed ones included
    int t = 0;        // all stations, closed ones included
    double rate = 0;  // 100 × v / t
    int left = 0;     // t − v
    int ct = 0;       // closed stations
    int cv = 0;       // taken closed stations
};

// One row per prefecture of PREF_ORDER that has stations, in that order, from the counts of all
// stations and of closed stations alone (Store::pref_stats); other prefecture texts are left out.
std::vector<PrefRow> pref_rows(const std::vector<store::PrefCount>& all, const std::vector<store::PrefCount>& closed);

struct PrefColumn {
    std::string_view key;
    std::string_view heading;
    int width;
    bool right;  // right-aligned, else left
};

inline constexpr std::array<PrefColumn, 7> PREF_COLUMNS = {{
    {"pref", "都道府県", 92, false},
    {"done", "取得", 52, true},
    {"total", "駅数", 52, true},
    {"rate", "達成率", 64, true},
    {"left", "のこり", 56, true},
    {"closed", "廃駅", 66, true},
    {"bar", "", 140, false},
}};

// rate / 100 × 12 full blocks (a half rounds to even), the rest light shade; always 12 long.
std::string text_bar(double rate);

// The row's cells in column order.
std::array<std::string, 7> pref_cells(const PrefRow& row);

// "done" with nothing left, "near" with one to five left, else empty.
std::string_view pref_tag(const PrefRow& row);

struct PrefTotals {
    std::int64_t done_all = 0;
    std::int64_t total_all = 0;
    double rate() const;  // 0 without stations
};
PrefTotals pref_totals(const std::vector<PrefRow>& rows);

// "都道府県別の達成ぐあい - アプリ版": the label is empty for an edition without one.
std::string pref_window_title(std::string_view edition_key);

// "全国 {} / {} 駅 ({:.2f}%)   のこり {} 駅".
std::string totals_text(const PrefTotals& totals);

// A progress table's sort state: the last column clicked and its direction.
struct HeadingSort {
    std::optional<std::string> column;
    bool descending = false;

    // A click on the heading `key`: the same column again flips the direction; another column
    // starts descending, except a text column, which starts ascending. Returns the indexes of n
    // rows in the order shown by `less`; equal rows keep their own order in both directions.
    std::vector<std::size_t> click(std::string_view key, bool text_column, std::size_t n,
                                   const std::function<bool(std::size_t, std::size_t)>& less);
};

struct PrefSort : HeadingSort {
    // Sorts by the prefecture column ascending first (by code point), by the others descending
    // first. An unknown key changes nothing and gives the rows' own order.
    std::vector<std::size_t> sort_by(std::string_view key, const std::vector<PrefRow>& rows);
};

// The exported file: byte-order mark, header, the rows in their own order, the five-cell total.
std::string pref_stats_csv(const std::vector<PrefRow>& rows);

}  // namespace pitamaru::ui
