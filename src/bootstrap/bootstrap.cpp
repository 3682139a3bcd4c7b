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

bool bootstrap_stations(const core::Paths& paths, const Job& job, const Check& check, const ShowError& show_error,
                        const PickFolder& pick_folder) {
    auto state = std::make_shared<FirstRunState>();
    std::thread worker;
    auto start = [&] {
        try {
            worker = start_worker(state, paths.DATA, job);
        } catch (...) {
            // No thread: end the queue here so the window closes at its first poll with the reason.
            state->fail(error_text(std::current_exception()));
            state->queue.put_end();
        }
    };
    // Nothing to fetch from: ask, unless the folder cannot even be made (nothing could be kept
    // there) or every file is here already.
    std::optional<Asking> asking;
    std::error_code made;
    std::filesystem::create_directories(paths.DATA, made);
    if (!made && pipeline::dataset_url(paths.DATA).empty() && !pipeline::missing_here(paths.DATA).empty())
        asking = Asking{paths.DATA, check, pick_folder};
    BootstrapWindow window(state->queue, start, std::move(asking));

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
        show_error(std::string(core::APP_NAME), std::string(FAILURE_TEXT) + why);
    }
    return result.ok;
}

}  // namespace pitamaru::bootstrap
