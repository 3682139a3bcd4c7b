// The small first-run window: a greeting, a notice that the station data is being fetched, one
// line showing the worker's latest progress message and a bar for the bytes of the download under
// way. When no dataset address is known, or the one known failed, it first asks for one (or for a
// folder holding a copy) and checks that the dataset's files are there. It closes itself when the
// worker's end marker arrives; the user may also close it early, or press "やめる" while it works.
#pragma once
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bootstrap/first_run_worker.hpp"
#include "bootstrap/progress_queue.hpp"

class QCloseEvent;
class QEventLoop;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pitamaru::bootstrap {

inline constexpr std::chrono::milliseconds POLL_INTERVAL{120};

// The progress line's width, in characters of its font.
inline constexpr int PROGRESS_CHARS = 52;

// Asks the user for a folder, titled as given; nullopt when cancelled.
using PickFolder = std::function<std::optional<std::string>(const std::string& title)>;

// What the window needs to ask for the dataset's address.
struct Asking {
    std::filesystem::path data;  // the data folder the files go to
    Check check;
    PickFolder pick_folder{};    // without one the window offers no folder button
    // Asked again after a download failed: the address typed in beforehand, why it is asked, and
    // the library's words for it (a "詳しく:" line, shown as the question's tooltip).
    std::string address{};
    std::string question{};
    std::string detail{};
};

// What the window says above its progress line when it runs for something other than the
// first start (a later update): the main window is open then, and waits while this one works.
struct Words {
    std::string greeting;
    std::string notice;
};

// The dataset address for what the user typed: an http(s):// or file:// address as it stands
// with a "/" at its end, or an existing folder as a file:// address; empty for anything else.
std::string dataset_address(const QString& typed);

class BootstrapWindow : public QWidget {
public:
    // `queue` must outlive the window. `start` is called once the work may begin: when the window
    // is run (with an empty address), or, with `asking`, with an address whose files are there
    // (the work keeps it once its download succeeded). With `words` the window says them instead
    // of the first start's greeting and blocks every other window of the program while it is open.
    explicit BootstrapWindow(ProgressQueue& queue, std::function<void(const std::string& url)> start = {},
                             std::optional<Asking> asking = std::nullopt, std::optional<Words> words = std::nullopt);
    // Stops a check under way and waits for it.
    ~BootstrapWindow() override;

    // Shows the window and runs its event loop until the window closes, polling the queue
    // every POLL_INTERVAL once the work has begun.
    void run();

    // Drains the queue: shows the latest message and byte count, closes the window on the end
    // marker, and otherwise polls again after POLL_INTERVAL.
    void poll();

    // True once the end marker has been taken (the window closed on its own).
    bool finished() const { return finished_; }
    // True while the window waits for an address.
    bool asking() const { return asking_.has_value() && !started_; }

    // The "やめる" button, shown while there is work to stop: closes the window at once, which
    // ends its run() with the work not finished, so that its owner cancels the job.
    void stop();

    // The start button: checks the typed address off the UI thread and, when the dataset's files
    // are all there, begins the work with it; otherwise says why in the window.
    void submit();
    // The folder button: a folder chosen is typed into the address and submitted.
    void pick_folder();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct CheckRun;

    void _build_asking(QWidget* parent);
    void _build_work(QWidget* parent, int line_width);
    void _poll_check();
    void _checked(const CheckRun& run);
    void _say(const QString& text, const QString& detail = {});
    void _begin();
    void _show_received(const Received& received);

    ProgressQueue& queue_;
    std::function<void(const std::string& url)> start_;
    std::optional<Asking> asking_;
    QString working_notice_;  // the notice once the work has begun

    QLabel* greeting_;
    QLabel* notice_;
    QWidget* ask_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* folder_button_ = nullptr;
    QPushButton* start_button_ = nullptr;
    QLabel* ask_message_ = nullptr;
    QWidget* work_;
    QLabel* progress_;
    QProgressBar* bar_;
    QLabel* received_;
    QPushButton* stop_button_;

    QEventLoop* loop_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    std::string checking_;  // the address under check
    std::shared_ptr<CheckRun> check_run_;
    std::jthread checker_;
};

}  // namespace pitamaru::bootstrap
