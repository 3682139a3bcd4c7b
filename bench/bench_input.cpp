// Input to picture on the main window with the realistic store and the station areas on: a wheel
// step after a quiet moment, and the pointer moves of a drag as a mouse sends them, each timed
// from the moment it is posted to the window until the map canvas has painted a frame that shows
// it. At the starting view and at 東京, zoom 10.5, where labels are drawn. Reports the median and
// the 99th percentile in milliseconds. Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise (under Xvfb with "xcb", the frame also goes through the X server).
#include <benchmark/benchmark.h>

#include "bench_start.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench_data.hpp"
#include "core/world.hpp"
#include "look/style.hpp"
#include "map/view/map_view.hpp"
#include "store/store.hpp"
#include "ui/app.hpp"
#include "ui/dialogs.hpp"

namespace {

using namespace pitamaru;
using Clock = std::chrono::steady_clock;

// A mouse reports its position about every 8 ms (125 Hz).
constexpr auto MOVE_INTERVAL = std::chrono::milliseconds(8);
// Long enough after a frame that the next wheel step finds the canvas idle.
constexpr int QUIET_MS = 60;
constexpr int WHEEL_STEPS = 200;
constexpr int DRAGS = 4;
constexpr int MOVES_PER_DRAG = 60;

// Posted input events, each with the time it was posted and the render count once the canvas had
// handled it; shown by the first paint of a later render.
struct Tracker {
    map::MapView* canvas = nullptr;
    std::vector<Clock::time_point> posted;  // filled before each post, by whichever thread posts
    std::vector<int> handled_at;            // render count after handling; -1 until handled
    std::vector<double> latency_ms;         // -1 until shown
    size_t next_handled = 0;
    size_t shown = 0;

    void reset(size_t n) {
        posted.assign(n, {});
        handled_at.assign(n, -1);
        latency_ms.assign(n, -1);
        next_handled = shown = 0;
    }
    void on_handled() {
        if (next_handled < handled_at.size()) handled_at[next_handled++] = canvas->render_count();
    }
    void on_painted() {
        const auto now = Clock::now();
        for (size_t i = 0; i < next_handled; ++i)
            if (latency_ms[i] < 0 && handled_at[i] < canvas->render_count()) {
                latency_ms[i] = std::chrono::duration<double, std::milli>(now - posted[i]).count();
                ++shown;
            }
    }
};

Tracker tracker;
QEvent::Type tracked_type = QEvent::None;

// Sees every event after it has been handled: the canvas's input and the end of its paints.
class TimingApp final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool result = QApplication::notify(receiver, event);
        if (tracker.canvas && receiver == tracker.canvas) {
            if (type == tracked_type) tracker.on_handled();
            if (type == QEvent::Paint) tracker.on_painted();
        }
        return result;
    }
};

void wait_ms(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void wait_until_shown(size_t n) {
    while (tracker.shown < n) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

struct Window {
    std::unique_ptr<store::Store> store;
    bench::SilentDialogs dialogs;
    std::unique_ptr<ui::App> app;
    map::MapView* canvas = nullptr;
    QWindow* handle = nullptr;

    // The canvas point (in the canvas's own coordinates) in the window's coordinates.
    QPointF in_window(QPointF p) const { return canvas->mapTo(app.get(), p); }
    QPointF global(QPointF p) const { return canvas->mapToGlobal(p); }
};

// The main window on the realistic store, shown, with the areas switched on as the user does.
std::unique_ptr<Window> open_window(benchmark::State& state, double zoom, double lat, double lon) {
    const test::TempDir* built = bench::built_dataset();
    if (!built) {
        state.SkipWithError("realistic dataset not found");
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->store = std::make_unique<store::Store>(core::Paths::in(built->path()));
    w->store->open();
    std::vector<store::StationId> ids;  // a third taken, so that both sides are drawn
    for (size_t i = 0; i < w->store->stations.size(); i += 3) ids.push_back(w->store->stations[i].id);
    w->store->set_visited(ids, true);
    w->app = std::make_unique<ui::App>(*w->store, w->dialogs, nullptr);
    w->app->show();
    w->canvas = w->app->findChild<map::MapView*>();
    w->handle = w->app->windowHandle();
    for (QAbstractButton* b : w->app->findChildren<QAbstractButton*>())
        if (b->text() == "駅の領域（勢力圏）で塗る") b->click();
    if (!w->canvas || !w->handle || !w->canvas->show_areas) {
        state.SkipWithError("the window has no canvas, or the areas did not come on");
        return nullptr;
    }
    w->canvas->zoom = zoom;
    std::tie(w->canvas->cx, w->canvas->cy) = core::lonlat_to_world(lat, lon);
    w->canvas->schedule();
    wait_ms(500);  // the start's timers, the first frames and the look of the window settle
    tracker.canvas = w->canvas;
    return w;
}

void report(benchmark::State& state, const std::vector<double>& ms, const map::MapView& canvas) {
    const double median = percentile(ms, 0.5);
    state.SetIterationTime(median / 1000.0);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["events"] = static_cast<double>(ms.size());
    state.counters["areas"] = canvas.frame_stats().areas;
    state.counters["labels"] = canvas.frame_stats().labels;
}

// Wheel steps at the canvas centre, in and out in turn so that the view stays where it is, each
// after a quiet moment.
void wheel(benchmark::State& state, double zoom, double lat, double lon) {
    const auto w = open_window(state, zoom, lat, lon);
    if (!w) return;
    const QPointF centre(w->canvas->width() / 2.0, w->canvas->height() / 2.0);
    std::vector<double> all;
    for (auto _ : state) {
        tracked_type = QEvent::Wheel;
        tracker.reset(WHEEL_STEPS);
        for (int i = 0; i < WHEEL_STEPS; ++i) {
            const int delta = i % 2 == 0 ? 120 : -120;
            tracker.posted[static_cast<size_t>(i)] = Clock::now();
            QApplication::postEvent(w->handle, new QWheelEvent(w->in_window(centre), w->global(centre), QPoint(),
                                                               QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                                                               Qt::NoScrollPhase, false));
            wait_until_shown(static_cast<size_t>(i) + 1);
            wait_ms(QUIET_MS);
        }
        all = tracker.latency_ms;
    }
    report(state, all, *w->canvas);
}

// Drags to the right and back, the moves posted from a thread of their own at the mouse's pace,
// whether or not the window keeps up.
void drag(benchmark::State& state, double zoom, double lat, double lon) {
    const auto w = open_window(state, zoom, lat, lon);
    if (!w) return;
    const QPointF start(w->canvas->width() / 2.0 - 120, w->canvas->height() / 2.0);
    std::vector<double> all;
    for (auto _ : state) {
        all.clear();
        for (int d = 0; d < DRAGS; ++d) {
            tracked_type = QEvent::MouseMove;
            tracker.reset(MOVES_PER_DRAG);
            auto mouse = [&](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
                return new QMouseEvent(type, w->in_window(p), w->global(p), button, buttons, Qt::NoModifier);
            };
            QApplication::postEvent(w->handle, mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton));
            wait_ms(QUIET_MS);
            {
                std::jthread poster([&] {
                    auto at = Clock::now();
                    for (int i = 0; i < MOVES_PER_DRAG; ++i) {
                        at += MOVE_INTERVAL;
                        std::this_thread::sleep_until(at);
                        // 4 pixels a move, there and back
                        const int step = i < MOVES_PER_DRAG / 2 ? i + 1 : MOVES_PER_DRAG - i - 1;
                        const QPointF p = start + QPointF(4.0 * step, 0);
                        tracker.posted[static_cast<size_t>(i)] = Clock::now();
                        QApplication::postEvent(w->handle, mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton));
                    }
                });
                wait_until_shown(MOVES_PER_DRAG);
            }  // the poster is joined here
            QApplication::postEvent(w->handle, mouse(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton));
            wait_ms(QUIET_MS);
            all.insert(all.end(), tracker.latency_ms.begin(), tracker.latency_ms.end());
        }
    }
    report(state, all, *w->canvas);
}

constexpr double TOKYO_LAT = 35.681, TOKYO_LON = 139.767, TOKYO_ZOOM = 10.5;

void BM_WheelStepStartingView(benchmark::State& state) {
    wheel(state, map::START_ZOOM, map::START_LAT, map::START_LON);
}
void BM_WheelStepTokyoLabels(benchmark::State& state) { wheel(state, TOKYO_ZOOM, TOKYO_LAT, TOKYO_LON); }
void BM_DragStartingView(benchmark::State& state) { drag(state, map::START_ZOOM, map::START_LAT, map::START_LON); }
void BM_DragTokyoLabels(benchmark::State& state) { drag(state, TOKYO_ZOOM, TOKYO_LAT, TOKYO_LON); }
BENCHMARK(BM_WheelStepStartingView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_WheelStepTokyoLabels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DragStartingView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DragTokyoLabels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    look::apply_style(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
