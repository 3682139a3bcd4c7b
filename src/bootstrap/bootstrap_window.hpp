// The small first-run window: a greeting, a notice that the station data is being fetched, and
// one line showing the worker's latest progress message. It closes itself when the worker's end
// marker arrives; the user may also close it early.
#pragma once
#include <QWidget>

#include <chrono>

#include "bootstrap/progress_queue.hpp"

class QCloseEvent;
class QEventLoop;
class QLabel;

namespace pitamaru::bootstrap {

inline constexpr std::chrono::milliseconds POLL_INTERVAL{120};

// The progress line's width, in characters of its font.
inline constexpr int PROGRESS_CHARS = 52;

class BootstrapWindow : public QWidget {
public:
    // `queue` must outlive the window.
    explicit BootstrapWindow(ProgressQueue& queue);

    // Shows the window and runs its event loop until the window closes, polling the queue
    // every POLL_INTERVAL.
    void run();

    // Drains the queue: shows the latest message, closes the window on the end marker, and
    // otherwise polls again after POLL_INTERVAL.
    void poll();

    // True once the end marker has been taken (the window closed on its own).
    bool finished() const { return finished_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ProgressQueue& queue_;
    QLabel* greeting_;
    QLabel* notice_;
    QLabel* progress_;
    QEventLoop* loop_ = nullptr;
    bool finished_ = false;
};

}  // namespace pitamaru::bootstrap
