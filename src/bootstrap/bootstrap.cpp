// The first-run sequence: window, worker, poll, one reading of the outcome, the error box; the
// address asked again when its server refused the files; a damaged station master made again.
#include "bootstrap/bootstrap.hpp"

#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "bootstrap/bootstrap_window.hpp"
#include "bootstrap/http_failure.hpp"
#include "core/aside.hpp"
#include "core/app.hpp"
#include "core/settings.hpp"
#include "look/text.hpp"
#include "pipeline/fetcher.hpp"

namespace pitamaru::bootstrap {

void show_error_box(const std::string& title, const std::string& text) {
    QMessageBox::critical(nullptr, look::qs(title), look::qs(text));
}

void show_info_box(const std::string& title, const std::string& text) {
    QMessageBox::information(nullptr, look::qs(title), look::qs(text));
}

namespace {

namespace fs = std::filesystem;

// How one window's work ended.
struct Outcome {
    FirstRunResult result;  // as the window closed
    bool finished = false;  // the work ended by itself (the window was not closed early)
    std::string url;        // the address typed in the window; empty when none was asked for
};

// One window and its worker, one reading of the outcome.
Outcome _run_once(const fs::path& folder, const Job& job, std::optional<Asking> asking, std::optional<Words> words,
                  std::string_view again) {
    auto state = std::make_shared<FirstRunState>();
    state->again = again;
    std::thread worker;
    Outcome outcome;
    auto start = [&](const std::string& url) {
        outcome.url = url;
        try {
            worker = start_worker(state, folder, job, url);
        } catch (...) {
            // No thread: end the queue here so the window closes at its first poll with the reason.
            state->fail(error_text(std::current_exception()));
            state->queue.put_end();
        }
    };
    BootstrapWindow window(state->queue, start, std::move(asking), std::move(words));

    window.run();
    // One reading decides both the message and the result: the outcome as the window closed,
    // before a cancelled job records its end.
    outcome.result = state->result();
    outcome.finished = window.finished();
    // After the marker the worker is about to end; before it (the user closed the window) the
    // job is told to stop, which it does at its next request, however long a server keeps quiet.
    if (!outcome.finished) state->cancel.cancel();
    if (worker.joinable()) worker.join();
    return outcome;
}

void _show_failure(const FirstRunResult& result, std::string_view failure, const ShowError& show_error) {
    const std::string why =
        result.error.empty() ? std::string(CLOSED_EARLY) : result.advice + "\n\n" + details_line(result.error);
    show_error(std::string(core::APP_NAME), std::string(failure) + why);
}

// The question of a window that asks again for an address whose server refused a file.
std::string _asked_again(const std::string& url, int status) {
    const char* const why = status == 404 || status == 410 ? "このアドレスにはデータセットのファイルが無かったぬん:\n"
                                                           : "このアドレスからはファイルをもらえなかったぬん:\n";
    return why + url + "\nアドレスを直して「はじめる」を押してほしいぬん。";
}

// The first start's window, asking again for the address as long as a server refuses its files.
bool _first_run(const core::Paths& paths, const Job& job, const Check& check, const ShowError& show_error,
                const PickFolder& pick_folder, const std::optional<Words>& words) {
    // Nothing to fetch from: ask, unless the folder cannot even be made (nothing could be kept
    // there) or every file is here already.
    std::optional<Asking> asking;
    std::error_code made;
    fs::create_directories(paths.DATA, made);
    if (!made && core::Settings::load(paths).dataset_url.empty() && !pipeline::missing_here(paths.DATA).empty())
        asking = Asking{paths.DATA, check, pick_folder};
    for (;;) {
        const Outcome outcome = _run_once(paths.DATA, job, std::move(asking), words, AGAIN_AT_START);
        if (outcome.result.ok) return true;
        const std::string url = outcome.url.empty() ? core::Settings::load(paths).dataset_url : outcome.url;
        if (!outcome.finished || made || !net::status_blames_address(outcome.result.status) || url.empty()) {
            _show_failure(outcome.result, FAILURE_TEXT, show_error);
            return false;
        }
        // Ended here, a wrong address would end every later start the same way.
        asking = Asking{paths.DATA, check, pick_folder, url, _asked_again(url, outcome.result.status),
                        details_line(outcome.result.error)};
    }
}

}  // namespace

bool bootstrap_stations(const core::Paths& paths, const Job& job, const Check& check, const ShowError& show_error,
                        const PickFolder& pick_folder) {
    return _first_run(paths, job, check, show_error, pick_folder, std::nullopt);
}

Fetched fetch_with_progress(const fs::path& folder, const Job& job, const Words& words, const ShowError& show_error) {
    const Outcome outcome = _run_once(folder, job, std::nullopt, words, AGAIN_LATER);
    // Stopped is stopped, even when the last file came in meanwhile: the player asked for nothing
    // to change, and the folder of the new files is thrown away.
    if (!outcome.finished) return Fetched::stopped;
    if (outcome.result.ok) return Fetched::done;
    _show_failure(outcome.result, UPDATE_FAILURE_TEXT, show_error);
    return Fetched::failed;
}

bool open_mending_master(const core::Paths& paths, const std::function<void()>& open,
                         const std::function<bool()>& master_reads, const Job& job, const Check& check,
                         const ShowError& show_error, const ShowError& tell, const PickFolder& pick_folder) {
    try {
        open();
        return true;
    } catch (...) {
        std::error_code ec;
        if (!fs::is_regular_file(paths.STATIONS_JSON, ec) || master_reads()) throw;
    }
    fs::path kept;
    try {
        kept = core::set_aside(paths.STATIONS_JSON);
    } catch (const std::exception& e) {
        show_error(std::string(core::APP_NAME), std::string(MASTER_NOT_SET_ASIDE) + "\n\n詳しく: " + e.what());
        return false;
    }
    // With the dataset files here nothing is downloaded, and the window says why it builds;
    // without them this is the first start's path, words and all (it may ask for the address).
    std::optional<Words> words;
    if (pipeline::missing_here(paths.DATA).empty()) words = Words{std::string(REBUILD_GREETING), std::string(REBUILD_NOTICE)};
    if (!_first_run(paths, job, check, show_error, pick_folder, words)) return false;
    open();
    tell(std::string(core::APP_NAME), std::string(MASTER_REBUILT) + core::path_to_utf8(kept.filename()) +
                                          " として取っておいたぬん。");
    return true;
}

}  // namespace pitamaru::bootstrap
