// No hitch, ever: in a fresh process, a zoom from the starting view to 東京 at zoom 14 and back in
// steps of 0.25, with the station areas on, on the realistic dataset and the 980 × 830 canvas.
// 東京 moves from where the starting view shows it to the middle of the canvas as the zoom grows,
// as when zooming about the pointer and then centring. The starting view is drawn first, as the
// program's start draws it (counter first_ms: the program's first frame, its buffers made and
// touched for the first time); then the steps follow at most one per 16 ms, as wheel steps at 60
// frames a second would. Every step's frame is timed on its own, the first sight of every name
// included; the counters give the slowest frame, the 99th percentile and the median in
// milliseconds. The names' sprites are made afresh by each walk's renderer, but the
// toolkit's glyph caches live as long as the process: run one walk per process (with
// --benchmark_filter) for the cold figures; BM_ZoomWalk runs first when the whole file runs.
// The cpu_ counters are the frames' own processor time, for a machine busy with other work;
// wall_per_cpu is the walk's frames' time over their thread's processor time (1.0: the frame
// never waits for a helper thread) and process_cpu_ms the processor time of every thread of the
// process during the frames (the areas' helpers and the name preparer included);
// areas_median_ms is the median of the areas' part of each frame (with the dots and names, which
// the areas' bands draw over their rows).
// PITAMARU_WALK_LOG=1 writes every frame's zoom, time and counts to standard error;
// PITAMARU_WALK_PACE_MS sets the steps' pace (0: back to back, which keeps the processor's caches
// warm between frames: on an idle machine a frame after a pause costs more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench_map.hpp"
#include "core/world.hpp"
#include "map/labels/label_letters.hpp"
#include "map/frame/renderer.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "store/store.hpp"

namespace {

using namespace pitamaru;

constexpr double TOKYO_LAT = 35.681, TOKYO_LON = 139.767;
constexpr double END_ZOOM = 14.0, STEP = 0.25;

// The views of the walk there and back.
std::vector<map::View> walk(double scale) {
    const map::View start = bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON, scale);
    const auto [tx, ty] = core::lonlat_to_world(TOKYO_LAT, TOKYO_LON);
    // 東京 on the starting view's canvas
    const double sx0 = start.screen_x(tx, start._wp()), sy0 = start.screen_y(ty, start._wp());
    std::vector<map::View> there;
    for (int k = 0;; ++k) {
        const double zoom = std::min(END_ZOOM, map::START_ZOOM + STEP * k);
        const double t = (zoom - map::START_ZOOM) / (END_ZOOM - map::START_ZOOM);
        map::View v = start;
        v.zoom = zoom;
        const double sx = sx0 + (start.w / 2.0 - sx0) * t, sy = sy0 + (start.h / 2.0 - sy0) * t;
        v.cx = tx - (sx - v.w / 2.0) / v._wp();
        v.cy = ty - (sy - v.h / 2.0) / v._wp();
        there.push_back(v);
        if (zoom == END_ZOOM) break;
    }
    std::vector<map::View> views = there;
    views.insert(views.end(), there.rbegin() + 1, there.rend());
    return views;
}

// The time this thread has run, in milliseconds: on a busy machine a frame's own work, without the
// time other processes took the processor away.
double thread_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The time every thread of the process has run, in milliseconds.
double process_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(std::vector<double> ms, double p) {
    std::sort(ms.begin(), ms.end());
    const size_t i = std::min(ms.size() - 1, static_cast<size_t>(std::ceil(p * ms.size())) - 1);
    return ms[i];
}

void zoom_walk(benchmark::State& state, double scale, bool with_areas = true) {
    store::Store* store = bench::realistic_store();
    if (!store) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    map::VoronoiLayer areas(store->paths);
    if (!areas.ensure_loaded(*store)) {
        state.SkipWithError("station areas not loaded");
        return;
    }
    const std::vector<map::View> views = walk(scale);
    map::DisplayOptions opt;
    map::FrameLayers layers;
    double areas_ms = 0;  // the last frame's areas
    if (with_areas)
        layers.areas = [&](QImage& img, const map::View& v, const map::OverAreas& over) {
            const auto a0 = std::chrono::steady_clock::now();
            const int n = areas._draw_areas(img, v, *store, opt, over);
            areas_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a0).count();
            return n;
        };
    std::vector<double> ms, cpu, in_areas;
    double worst_zoom = 0, process_cpu = 0;
    const bool log = std::getenv("PITAMARU_WALK_LOG") != nullptr;  // every frame to standard error
    const char* pace = std::getenv("PITAMARU_WALK_PACE_MS");
    const int pace_ms = pace ? std::atoi(pace) : 16;
    for (auto _ : state) {
        // A renderer of its own: every name is seen for the first time on this walk.
        map::Renderer renderer;
        QImage frame;
        ms.clear();
        cpu.clear();
        in_areas.clear();
        process_cpu = 0;
        double worst = -1;
        const auto f0 = std::chrono::steady_clock::now();
        renderer.render(frame, *store, views.front(), opt, layers);
        state.counters["first_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
        auto next = std::chrono::steady_clock::now();
        for (size_t i = 1; i < views.size(); ++i) {
            const map::View& v = views[i];
            std::this_thread::sleep_until(next);
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(pace_ms);
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = thread_ms(), p0 = process_ms();
            const map::FrameStats st = renderer.render(frame, *store, v, opt, layers);
            const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            cpu.push_back(thread_ms() - c0);
            process_cpu += process_ms() - p0;
            in_areas.push_back(areas_ms);
            if (log)
                std::fprintf(stderr, "zoom %6.2f  %8.2f ms  (cpu %7.2f, areas %5.2f)  areas %5d  labels %4d\n", v.zoom, t,
                             cpu.back(), areas_ms,
                             st.areas, st.labels);
            if (t > worst) {
                worst = t;
                worst_zoom = v.zoom;
            }
            ms.push_back(t);
        }
    }
    state.counters["frames"] = static_cast<double>(ms.size());
    state.counters["max_ms"] = percentile(ms, 1.0);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["worst_zoom"] = worst_zoom;
    state.counters["cpu_max_ms"] = percentile(cpu, 1.0);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    if (with_areas) state.counters["areas_median_ms"] = percentile(in_areas, 0.5);
    double wall_sum = 0, cpu_sum = 0;
    for (size_t i = 0; i < ms.size(); ++i) {
        wall_sum += ms[i];
        cpu_sum += cpu[i];
    }
    state.counters["wall_ms"] = wall_sum;
    state.counters["wall_per_cpu"] = cpu_sum > 0 ? wall_sum / cpu_sum : 0;
    state.counters["process_cpu_ms"] = process_cpu;
}

void BM_ZoomWalk(benchmark::State& state) { zoom_walk(state, 1.0); }
void BM_ZoomWalkDpr1_5(benchmark::State& state) { zoom_walk(state, 1.5); }
// The dots and names alone: what the areas add is the rest.
void BM_ZoomWalkWithoutAreas(benchmark::State& state) { zoom_walk(state, 1.0, false); }
BENCHMARK(BM_ZoomWalk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomWalkWithoutAreas)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomWalkDpr1_5)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the worker does for every station, on this thread: lay the names out (counter layout_ms),
// then rasterise their letters (rasterise_ms); in a fresh process, the cost of having every name
// ready. Doing both again (layout_again_ms, and putting every name's image together,
// compose_again_ms) gives the part of the names themselves.
void BM_PrepareAllNames(benchmark::State& state) {
    store::Store* store = bench::realistic_store();
    if (!store) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    map::Renderer renderer;  // for the label font
    double layout_ms = 0, compose_ms = 0;
    for (auto _ : state) {
        map::Letters letters(renderer.font_small().toString(), 1.0);
        std::vector<map::NameLayout> layouts(store->stations.size());
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < layouts.size(); ++i)
            letters.layout(QString::fromStdString(store->stations[i].name), layouts[i]);
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto& l : layouts) letters.rasterise(l);
        const auto t2 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < layouts.size(); ++i)
            letters.layout(QString::fromStdString(store->stations[i].name), layouts[i]);
        const auto t3 = std::chrono::steady_clock::now();
        for (const auto& l : layouts) benchmark::DoNotOptimize(letters.compose(l));
        const auto t4 = std::chrono::steady_clock::now();
        state.counters["layout_again_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
        state.counters["compose_again_ms"] = std::chrono::duration<double, std::milli>(t4 - t3).count();
        layout_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        compose_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["layout_ms"] = layout_ms;
    state.counters["rasterise_ms"] = compose_ms;
}
BENCHMARK(BM_PrepareAllNames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
