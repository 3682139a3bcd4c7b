// The main window's texts that follow the record: the status line, the edition info line, the
// title, a station's info in the hint line, the bulk marking messages, the migration report, the
// record database's failures and the fixed hints.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store.hpp"

namespace pitamaru::ui {

inline constexpr std::string_view HINT_DEFAULT =
    "左クリック=選択 / 何もない所をクリック・Escで選択解除 / 右クリック・ダブルクリック=ぬりつぶし / "
    "ホイール=ズーム / ドラッグ=移動";
inline constexpr std::string_view HINT_NOT_FOUND = "その名前の駅は見つからないぬん";
inline constexpr std::string_view SELECT_ROWS_FIRST = "一覧で駅を選んでほしいぬん。";
inline constexpr std::string_view AREAS_LOADING = "領域データを読み込んでいるぬん...";
// Bulk marking of more stations than this asks first.
inline constexpr std::size_t BULK_ASK_ABOVE = 30;

// "全国 123 / 950 駅 (12.95%)": the status line's count, and the caption's of a saved picture.
std::string national_count(const store::Store& store);

// "[アプリ版]  全国 123 / 950 駅 (12.95%)   のこり 827 駅", followed by the chosen prefecture's
// figures unless the choice is ALL.
std::string status_line(const store::Store& store, std::string_view pref_choice);

// Record count per edition with thousands separators: "アプリ版 1,234  ソラポ版 0".
std::string edition_info(store::Store& store);
// The same of counts as edition_counts gives them.
std::string edition_info(const std::vector<std::pair<std::string, std::int64_t>>& counts);

// A saved picture of the map: its caption "アプリ版  全国 123 / 950 駅 (12.95%)  2026年12月15日",
// the proposed file name "pitamaru_app_2026-12-15.png", the save dialog's two sizes (the canvas's
// w × h and twice it, in this order) and the hint once it is saved.
std::string picture_caption(const store::Store& store, std::chrono::year_month_day date);
std::string picture_name(std::string_view edition_key, std::chrono::year_month_day date);
inline constexpr std::string_view PICTURE_TITLE = "地図を画像で保存";
std::string picture_filters(int w, int h);
std::string picture_saved(int w, int h, std::string_view path);

// What the title and the about box say while the station data comes from the bundled sample
// dataset (invented stations), so that nobody keeps real records on it unawares.
inline constexpr std::string_view SAMPLE_DATA = "サンプルのデータ";

// Whether the dataset address is the bundled sample dataset's: a file:// address of a folder
// `samples/dataset/`, as the demo run presets it and the first start keeps a folder picked there.
bool is_sample_dataset(std::string_view url);

// "ぴたまる - アプリ版", and "ぴたまる - アプリ版 - サンプルのデータ" on the sample dataset.
std::string window_title(const store::Store& store, bool sample = false);

// The station's lines joined by "/", or "路線不明".
std::string lines_text(const store::Station& station);
// The same after "廃駅 / " for a closed station, for the lines column of a list.
std::string lines_column(const store::Station& station);

// "名前(よみ) [eco] 東京都 山手線/中央線 - 取得済み", shown in the hint line.
std::string station_info(const store::Station& station, bool taken);

// "取得済み" or "未取得".
std::string_view mark_word(bool flag);

// Station names for a question or a report, in order, with the prefecture after a name that
// appears more than once among them: "府中（東京都）", "府中（広島県）".
std::vector<std::string> names_told_apart(const std::vector<const store::Station*>& stations);

// The question before marking many filtered stations, and the hint after marking.
std::string bulk_question(std::size_t n, bool flag);
std::string bulk_done(std::size_t changed, bool flag);

// The hint after the station areas have loaded.
std::string areas_loaded(std::size_t n);

// The box after a start that carried the records over to a station master from another source;
// `backup` names the copy of the database taken before.
std::string migration_text(const store::MigrationReport& report, std::string_view backup);

// What the player reads when the record database fails, for every box that shows a store error:
// `lead` (what did not happen, when the caller knows: "「東京を取得済みに」はできなかったぬん。")
// on its own line, then for a failure SQLite reported its cause in the player's terms, what to do
// next, the folder or file it concerns and SQLite's own words with the statement on a "詳しく:"
// line. Any other error follows the lead with its own message.
std::string store_error_text(const std::exception& e, std::string_view lead = {});

// The lead of a change of records that failed, the records staying as they were:
// "「東京を取得済みに」はできなかったぬん。記録は前のままぬん。"
std::string change_failed(std::string_view what);
// A settings.json or views.json the window could not write: what stays, what to do, the cause.
std::string settings_unsaved(std::string_view file, std::string_view detail);
std::string views_unsaved(std::string_view file, std::string_view detail);
// The lead of an edition switch that failed: the window stays on the edition it showed.
std::string edition_failed(std::string_view to, std::string_view now);

}  // namespace pitamaru::ui
