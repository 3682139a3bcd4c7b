// Timestamps of the start's steps on the error output, up to the main window's first frame on
// screen, for timing the start from outside; without PITAMARU_START_TRACE nothing is done.
#pragma once
#include <QObject>

class QWidget;

namespace pitamaru {

// PITAMARU_START_TRACE set and not empty: each `mark` writes "start: STEP NANOSECONDS" (the
// monotonic clock, which a parent process reads too) and the first painted frame of the map is
// marked "painted". PITAMARU_QUIT_AT_FIRST_FRAME as well: the program ends right after it.
class StartTrace final : public QObject {
public:
    StartTrace();
    void mark(const char* step) const;
    // Watches the map canvas inside `window` for its first paint that shows a frame.
    void watch(QWidget& window);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool on_ = false;
    bool quit_ = false;
};

}  // namespace pitamaru
