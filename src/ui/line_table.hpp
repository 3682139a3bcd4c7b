// The per-line progress table without widgets: one row per (operator, line) of the station table
// with its taken and total stations, in one prefecture or all of them; the cells, the heading
// sort and the CSV.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "ui/pref_table.hpp"

namespace pitamaru::ui {

inline constexpr std::string_view LINE_WINDOW_HINT =
    "見出しをクリックで並べ替え / 行をダブルクリックでその路線にしぼりこみ";
// How closed stations count, said in the window: a line is done once every open station on it
// is taken, and a closed station taken while it was open still counts for it.
inline constexpr std::string_view LINE_CLOSED_NOTE = "廃駅は取得したものだけ数えているぬん";
inline constexpr std::string_view LINE_EXPORT_TITLE = "路線ごとの集計を書き出す";
inline constexpr std::string_view LINE_EXPORT_NAME = "kotorail_line_stats.csv";

struct LineRow {
    std::string op;    // may be empty
    std::string line;
    int v = 0;         // taken stations on the line
    int t = 0;         // open stations on the line and taken closed ones
    double rate = 0;   // 100 × v / t
};

// One row per (operator, line) with at least one counted station among the stations of `pref`
// (empty: every prefecture), ordered by operator, then line, by code point. A station counts for
// each of its lines once, however often its routes name the pair.
std::vector<LineRow> line_rows(const store::Store& store, std::string_view pref = {});

inline constexpr std::array<PrefColumn, 6> LINE_COLUMNS = {{
    {"op", "事業者", 140, false},
    {"line", "路線", 240, false},  // room for the long names of a line's sections
    {"done", "取得", 48, true},
    {"total", "全駅", 48, true},
    {"rate", "率", 60, true},
    {"bar", "", 140, false},
}};

std::array<std::string, 6> line_cells(const LineRow& row);

// "done" with every counted station taken, else empty.
std::string_view line_tag(const LineRow& row);

// "路線ごとの進み具合 - アプリ版".
std::string line_window_title(std::string_view edition_key);

// "{} 路線のうち {} 路線を取りきったぬん".
std::string lines_done_text(const std::vector<LineRow>& rows);

struct LineSort : HeadingSort {
    // The two name columns sort ascending first, the numbers descending first. An unknown key
    // changes nothing and gives the rows' own order.
    std::vector<std::size_t> sort_by(std::string_view key, const std::vector<LineRow>& rows);
};

// The exported file: byte-order mark, header, the rows in their own order.
std::string line_stats_csv(const std::vector<LineRow>& rows);

}  // namespace pitamaru::ui
