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

// The start of the error box's text; what to do about the cause (failure_advice), a blank line
// and the error's kind and message follow.
inline constexpr std::string_view FAILURE_TEXT = "駅データを取ってこられなかったぬん。\n\n";
// What follows it when the window was closed before the work ended.
inline constexpr std::string_view CLOSED_EARLY = "ウィンドウが閉じられたので、途中でやめたぬん。";

// Runs `job` (normally fetch_and_build) into paths.DATA on a worker thread while the first-run
// window shows its progress, and returns true when it succeeded. When the data folder has neither
// the dataset files nor a dataset address, the window first asks for the address, which `check`
// (normally check_dataset) vets. On failure, or when the user closed the window before the work
// ended, `show_error` is called once (titled APP_NAME) before returning false. A window closed
// early cancels the job and waits for the worker to end, so nothing of the first run outlives
// the call.
// `pick_folder` asks for a folder holding a copy of the dataset (the program's folder picker).
bool bootstrap_stations(const core::Paths& paths, const Job& job, const Check& check,
                        const ShowError& show_error = show_error_box, const PickFolder& pick_folder = {});

// The start of the error box's text when a later update could not get its data.
inline constexpr std::string_view UPDATE_FAILURE_TEXT = "新しい駅データを用意できなかったぬん。今の駅データはそのままぬん。\n\n";

// A later update's download and build: runs `job` into `folder` on a worker thread while the
// window, saying `words` and blocking the program's other windows, shows its progress. Returns
// true when it succeeded; otherwise `show_error` was called once (titled APP_NAME), and the
// worker has ended either way.
bool fetch_with_progress(const std::filesystem::path& folder, const Job& job, const Words& words,
                         const ShowError& show_error = show_error_box);

}  // namespace pitamaru::bootstrap
