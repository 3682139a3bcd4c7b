// The first-run sequence: window, worker, poll, one reading of the outcome, the error box.
#include "bootstrap/bootstrap.hpp"

#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "bootstrap/bootstrap_window.hpp"
#include "core/app.hpp"
#include "look/text.hpp"
#include "pipeline/fetcher.hpp"

namespace pitamaru::bootstrap {

void show_error_box(const std::string& title, const std::string& text) {
    QMessageBox::critical(nullptr, look::qs(title), look::qs(text));
}

namespace {

// The window and the worker, one reading of the outcome, the error box.
bool _run(const std::filesystem::path& folder, const Job& job, std::optional<Asking> asking, std::optional<Words> words,
          std::string_view failure, const ShowError& show_error) {
    auto state = std::make_shared<FirstRunState>();
    if (words) state->again = AGAIN_LATER;
    std::thread worker;
    auto start = [&] {
        try {
            worker = start_worker(state, folder, job);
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
    const FirstRunResult result = state->result();
    // After the marker the worker is about to end; before it (the user closed the window) the
    // job is told to stop, which it does at its next request, however long a server keeps quiet.
    if (!window.finished()) state->cancel.cancel();
    if (worker.joinable()) worker.join();

    if (!result.ok) {
        const std::string why = result.error.empty() ? std::string(CLOSED_EARLY) : result.advice + "\n\n" + result.error;
        show_error(std::string(core::APP_NAME), std::string(failure) + why);
    }
    return result.ok;
}

}  // namespace

bool bootstrap_stations(const core::Paths& paths, const Job& job, const Check& check, const ShowError& show_error,
                        const PickFolder& pick_folder) {
    // Nothing to fetch from: ask, unless the folder cannot even be made (nothing could be kept
    // there) or every file is here already.
    std::optional<Asking> asking;
    std::error_code made;
    std::filesystem::create_directories(paths.DATA, made);
    if (!made && pipeline::dataset_url(paths.DATA).empty() && !pipeline::missing_here(paths.DATA).empty())
        asking = Asking{paths.DATA, check, pick_folder};
    return _run(paths.DATA, job, std::move(asking), std::nullopt, FAILURE_TEXT, show_error);
}

bool fetch_with_progress(const std::filesystem::path& folder, const Job& job, const Words& words,
                         const ShowError& show_error) {
    return _run(folder, job, std::nullopt, words, UPDATE_FAILURE_TEXT, show_error);
}

}  // namespace pitamaru::bootstrap
