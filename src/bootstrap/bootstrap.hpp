// The first start: fetch the station dataset and build the station master in a small window of
// its own, before the record store is opened.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "bootstrap/bootstrap_window.hpp"
#include "bootstrap/first_run_worker.hpp"
#include "core/paths.hpp"

namespace pitamaru::bootstrap {

// Shows one error message box; the program passes its dialogs' error box, tests a recorder.
using ShowError = std::function<void(const std::string& title, const std::string& text)>;

// A critical message box with no parent window; returns when the user has dismissed it.
void show_error_box(const std::string& title, const std::string& text);
// The same as an information box.
void show_info_box(const std::string& title, const std::string& text);

// The start of the error box's text; what to do about the cause (failure_advice), a blank line
// and a "詳しく:" line with the error's kind and message follow.
inline constexpr std::string_view FAILURE_TEXT = "駅データを取ってこられなかったぬん。\n\n";
// What follows it when the player stopped the work ("やめる", or the window closed) before it ended.
inline constexpr std::string_view CLOSED_EARLY = "途中でやめたぬん。もう一度起動すれば、また取ってくるぬん。";

// Runs `job` (normally fetch_and_build) into paths.DATA on a worker thread while the first-run
// window shows its progress, and returns true when it succeeded. When the data folder has neither
// the dataset files nor a dataset address, the window first asks for the address, which `check`
// (normally check_dataset) vets; when a server refuses a file of the address (a status such as
// 404), the window asks again, the address typed in and the refusal said. On failure, or when
// the user stopped the work ("やめる" or the window's close button) before it ended,
// `show_error` is called once (titled APP_NAME) before returning false. Work stopped early is
// cancelled and the worker waited for, so nothing of the first run outlives the call.
// `pick_folder` asks for a folder holding a copy of the dataset (the program's folder picker).
bool bootstrap_stations(const core::Paths& paths, const Job& job, const Check& check,
                        const ShowError& show_error = show_error_box, const PickFolder& pick_folder = {});

// What the window says while it makes a station master that could not be read anew.
inline constexpr std::string_view REBUILD_GREETING = "駅データを作り直すぬん";
inline constexpr std::string_view REBUILD_NOTICE =
    "駅データのファイル(stations.json)が読めなかったので、\nデータセットから作り直すぬん。少し待ってほしいぬん。";
// What the player is told once it is made; the name the damaged file was kept under follows.
inline constexpr std::string_view MASTER_REBUILT =
    "駅データのファイル(stations.json)が読めなかったので、データセットから作り直したぬん。\n"
    "読めなかったファイルは ";
// The error box's text when the damaged file could not be moved out of the way; a detail follows.
inline constexpr std::string_view MASTER_NOT_SET_ASIDE =
    "駅データのファイル(stations.json)が読めないのに、別の名前にして取っておけなかったぬん。\n"
    "データフォルダに書き込めるか確かめて、もう一度起動してほしいぬん。";

// Opens the record store through `open`, which throws when it cannot. When it throws because
// stations.json cannot be read (`master_reads` says false), that file is set aside
// (stations.json.broken-…), the master is made again as bootstrap_stations makes it (from the
// dataset files when they are here, the window saying why; else downloaded first), `open` is called once
// more and the player is told through `tell` what happened. Returns false when the master could
// not be made again (`show_error` was called); any other failure of `open` is thrown on.
bool open_mending_master(const core::Paths& paths, const std::function<void()>& open,
                         const std::function<bool()>& master_reads, const Job& job, const Check& check,
                         const ShowError& show_error = show_error_box, const ShowError& tell = show_info_box,
                         const PickFolder& pick_folder = {});

// The start of the error box's text when a later update could not get its data.
inline constexpr std::string_view UPDATE_FAILURE_TEXT = "新しい駅データを用意できなかったぬん。今の駅データはそのままぬん。\n\n";

// How a later update's download and build ended.
enum class Fetched {
    done,
    failed,   // the player was told why (show_error)
    stopped,  // by the player ("やめる", or the window closed): nothing was said
};

// A later update's download and build: runs `job` into `folder` on a worker thread while the
// window, saying `words` and blocking the program's other windows, shows its progress. On
// failure `show_error` is called once (titled APP_NAME); work the player stopped is cancelled
// and nothing is said. The worker has ended either way.
Fetched fetch_with_progress(const std::filesystem::path& folder, const Job& job, const Words& words,
                         const ShowError& show_error = show_error_box);

}  // namespace pitamaru::bootstrap
