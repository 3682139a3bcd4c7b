// Taken stations in and out as CSV, without widgets: the rows of the user's CSV or text file,
// their matching against the station table, the import report, and the export file's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/store.hpp"

namespace pitamaru::ui {

inline constexpr std::string_view DECODE_FAILED_TITLE = "エラー";
inline constexpr std::string_view DECODE_FAILED = "文字コードが読めなかったぬん(UTF-8かShift_JISで保存してほしいぬん)";
inline constexpr std::string_view IMPORT_FILTERS = "CSV / テキスト (*.csv *.txt);;すべて (*.*)";
inline constexpr std::string_view EXPORT_FILTERS = "CSV (*.csv)";
inline constexpr std::string_view REPORT_TITLE = "取り込み結果";
// The hint after the question before marking many stations was answered no.
inline constexpr std::string_view IMPORT_DECLINED = "CSVの取り込みをやめたぬん（何も塗っていないぬん）";
inline constexpr std::string_view EXPORT_DONE_TITLE = "書き出し";

// Words that mark the header's columns; compared exactly after stripping white space.
inline constexpr std::string_view NAME_HEADERS[] = {"駅名", "駅", "name", "station"};
inline constexpr std::string_view PREF_HEADERS[] = {"都道府県", "県", "pref", "prefecture"};

// One station named by the user's file: (name, prefecture), the prefecture empty when the file
// has no such column or the row does not reach it.
using VisitedRow = std::pair<std::string, std::string>;

// A list of taken stations larger than this is refused before it is read: a list of every
// station with its lines and position is under 1 MB, and 64 MB keeps the reading (a million
// rows at most, below) to a few hundred MB of memory.
inline constexpr std::uintmax_t VISITED_LIST_MAX_BYTES = std::uintmax_t{64} << 20;
inline constexpr std::string_view VISITED_LIST_KIND = "取得済み駅のリスト";
// Rows past this make the list refused: about a hundred times the stations there are, and some
// 100 MB of rows and matches.
inline constexpr std::size_t VISITED_LIST_MAX_ROWS = 1'000'000;

// A list past VISITED_LIST_MAX_ROWS; the message is the player's.
struct VisitedListError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a list gives: its rows, and the lines (from 1) where a quote opened that did not close
// (each read as if it closed at its line's end; the lines after it are read as usual).
struct VisitedList {
    std::vector<VisitedRow> rows;
    std::vector<std::size_t> unclosed;
};

// The rows of decoded text: non-blank lines as CSV records, an optional header choosing the
// name and prefecture columns, names and prefectures stripped, rows without a name skipped.
// Throws VisitedListError past VISITED_LIST_MAX_ROWS.
VisitedList read_visited_list(std::string_view text);
std::vector<VisitedRow> visited_rows(std::string_view text);

// The same of a file's bytes, read as UTF-8 (with or without a byte-order mark) or else as code
// page 932; nullopt when it reads as neither.
std::optional<VisitedList> parse_visited_list(std::string_view bytes);
std::optional<std::vector<VisitedRow>> parse_visited_rows(std::string_view bytes);

// Every match key of every station, each listing its stations in display order.
using NameIndex = std::unordered_map<std::string, std::vector<const store::Station*>>;
NameIndex name_index(const std::vector<store::Station>& stations);

// A name found in several prefectures, with those prefectures in code-point order.
struct AmbiguousName {
    std::string name;
    std::vector<std::string> prefs;
    bool operator==(const AmbiguousName&) const = default;
};

// What the rows found. A station named by two rows is in `hits` twice.
struct RowMatches {
    std::vector<store::StationId> hits;
    std::vector<std::string> same_pref;  // "name(n件)": several stations of that name in one prefecture
    std::vector<AmbiguousName> ambiguous;
    std::vector<std::string> missing;
};

// Matches each row by its name's match key, narrowed by its prefecture when that leaves any.
RowMatches match_rows(const std::vector<VisitedRow>& rows, const NameIndex& index);

// The stations of the hits not taken yet, each once: what the question before marking counts.
std::size_t new_stations(const RowMatches& matches, const std::unordered_set<store::StationId>& taken);

// The import dialog's title, and the report after marking `new_count` of the hits as taken;
// `unclosed` are the lines where a quote did not close.
std::string import_title(std::string_view edition_label);
std::string import_report(std::string_view edition_label, std::size_t rows, const RowMatches& matches,
                          int new_count, const std::vector<std::size_t>& unclosed = {});

// The taken stations in display order; ids without a station are left out.
std::vector<const store::Station*> taken_stations(const std::vector<store::Station>& stations,
                                                  const std::unordered_set<store::StationId>& visited);

// The export file: byte-order mark, header 駅名,都道府県,路線,緯度,経度, one record per station.
std::string visited_csv(const std::vector<const store::Station*>& stations);

// The export dialog's title and proposed file name, and the message after writing.
std::string export_title(std::string_view edition_label);
std::string export_name(std::string_view edition_key);
std::string export_done(std::size_t n, std::string_view path);

}  // namespace pitamaru::ui
