// The start's timestamps: a line per step, and the first paint of the map that shows a frame.
#include "start_trace.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "map/view/map_view.hpp"

namespace pitamaru {

namespace {

bool _set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

StartTrace::StartTrace() : on_(_set("PITAMARU_START_TRACE")), quit_(on_ && _set("PITAMARU_QUIT_AT_FIRST_FRAME")) {}

void StartTrace::mark(const char* step) const {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "start: %s %lld\n", step,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stderr);
}

void StartTrace::watch(QWidget& window) {
    if (!on_) return;
    if (auto* canvas = window.findChild<map::MapView*>()) canvas->installEventFilter(this);
}

bool StartTrace::eventFilter(QObject* watched, QEvent* event) {
    auto* canvas = static_cast<map::MapView*>(watched);
    // The paint that shows a rendered frame; an earlier one only fills the background.
    if (event->type() == QEvent::Paint && canvas->render_count() > 0) {
        canvas->removeEventFilter(this);
        mark("paint");
        // Once the paint has gone through and the window's picture has been handed on.
        QTimer::singleShot(0, this, [this] {
            mark("painted");
            if (quit_) QCoreApplication::quit();
        });
    }
    return false;
}

}  // namespace pitamaru
