// GPS logs at scale: 1, 5 and 20 imported logs of 100,000 points each, as a player who logs every
// trip collects them. Each log is a month on the main lines of Japan, one GPX point every 30
// seconds day and night, generated here: the same rails every time a line is ridden, GPS noise of
// some metres, stops at stations, changes of trains and nights at an inn. Measured: reading the logs at start (the track store's load, and the main
// window's start to its first frame on the realistic dataset), the frame at the starting view and
// a frame zoomed in on 東京 at 12.5, canvas 980 × 830.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "bench_start.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/paths.hpp"
#include "map/frame/renderer.hpp"
#include "map/logs/track_store.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"
#include "ui/dialogs.hpp"

namespace {

using namespace pitamaru;

constexpr int POINTS = 100000;
constexpr int MAX_LOGS = 20;
constexpr double STEP_S = 30.0;

struct LatLon {
    double lat, lon;
};

// Junctions of the main lines, and the lines between them.
constexpr LatLon NODES[] = {
    {31.584, 130.542}, {32.790, 130.689}, {33.590, 130.421}, {33.886, 130.882}, {33.233, 131.606},
    {32.752, 129.870}, {34.397, 132.475}, {34.666, 133.918}, {34.733, 135.500}, {34.985, 135.758},
    {35.170, 136.882}, {34.972, 138.389}, {35.681, 139.767}, {36.323, 139.012}, {36.643, 138.189},
    {36.578, 136.648}, {36.701, 137.213}, {37.912, 139.061}, {36.559, 139.898}, {37.398, 140.388},
    {38.260, 140.882}, {39.701, 141.136}, {40.512, 141.488}, {40.829, 140.734}, {39.717, 140.129},
    {38.249, 140.328}, {41.773, 140.726}, {43.069, 141.351}, {43.763, 142.358}, {42.990, 144.382},
    {34.351, 134.047}, {33.838, 132.752}, {33.567, 133.543}, {35.494, 134.226}, {35.464, 133.063},
    {36.371, 140.476}, {35.667, 138.569}, {36.062, 136.223}, {34.232, 135.191}, {35.315, 136.290},
};
constexpr std::pair<int, int> LINES[] = {
    {0, 1},   {1, 2},   {2, 3},   {3, 4},   {2, 5},   {3, 6},   {6, 7},   {7, 8},   {8, 9},   {9, 39},
    {39, 10}, {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 16}, {16, 15}, {15, 37}, {37, 39}, {13, 17},
    {17, 24}, {12, 18}, {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23}, {24, 21}, {24, 23}, {20, 25},
    {25, 24}, {23, 26}, {26, 27}, {27, 28}, {27, 29}, {7, 30},  {30, 31}, {30, 32}, {7, 34},  {34, 33},
    {12, 35}, {35, 20}, {12, 36}, {36, 14}, {8, 38},  {10, 14},
};

// One line as the rails run: the straight way between its ends bent by a few gentle curves that
// are the same on every ride; vertices every few hundred metres with their distance from the start.
struct Rails {
    std::vector<LatLon> at;
    std::vector<double> km;
};

Rails lay_rails(int line) {
    const auto [a, b] = LINES[line];
    const LatLon p = NODES[a], q = NODES[b];
    const double kx = 111.0 * std::cos(p.lat * std::numbers::pi / 180), ky = 111.0;
    const double dx = (q.lon - p.lon) * kx, dy = (q.lat - p.lat) * ky;
    const double length = std::hypot(dx, dy);
    std::mt19937 rng(1000 + line);
    std::normal_distribution<double> amp(0.0, 1.0);
    double bend[24];
    for (int k = 0; k < 24; ++k) bend[k] = amp(rng) * 0.05 / std::pow(k + 1.0, 1.5);
    Rails r;
    const int n = std::max(2, static_cast<int>(length / 0.3));
    double last_x = 0, last_y = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        double side = 0;
        for (int k = 0; k < 24; ++k) side += bend[k] * std::sin((k + 1) * std::numbers::pi * t);
        side *= length;
        const double x = dx * t - dy / length * side, y = dy * t + dx / length * side;
        r.at.push_back({p.lat + y / ky, p.lon + x / kx});
        r.km.push_back(i == 0 ? 0.0 : r.km.back() + std::hypot(x - last_x, y - last_y));
        last_x = x;
        last_y = y;
    }
    return r;
}

const std::vector<Rails>& rails() {
    static const std::vector<Rails> all = [] {
        std::vector<Rails> out;
        for (size_t i = 0; i < std::size(LINES); ++i) out.push_back(lay_rails(static_cast<int>(i)));
        return out;
    }();
    return all;
}

LatLon along(const Rails& r, double km) {
    const auto it = std::lower_bound(r.km.begin(), r.km.end(), km);
    if (it == r.km.begin()) return r.at.front();
    if (it == r.km.end()) return r.at.back();
    const size_t i = static_cast<size_t>(it - r.km.begin());
    const double t = (km - r.km[i - 1]) / (r.km[i] - r.km[i - 1]);
    return {r.at[i - 1].lat + t * (r.at[i].lat - r.at[i - 1].lat), r.at[i - 1].lon + t * (r.at[i].lon - r.at[i - 1].lon)};
}

// A month on the rails: from a junction along a line to the next, on and on, at the speed of the
// train of that ride, with a stop at a station every few kilometres and a wait at every junction.
std::string generated_log(int seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.00008);  // some metres
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>旅</name><trkseg>\n";
    long t = 7 * 3600;  // the first morning
    int count = 0;
    const auto put = [&](LatLon p) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele><time>2025-%02ld-%02ldT%02ld:%02ld:%02ldZ</time></trkpt>\n",
                      p.lat + noise(rng), p.lon + noise(rng), 10.0 + 30 * uni(rng), 1 + t / 2592000 % 12,
                      1 + t / 86400 % 30, t / 3600 % 24, t / 60 % 60, t % 60);
        out += line;
        t += static_cast<long>(STEP_S);
        ++count;
    };
    int at = static_cast<int>(uni(rng) * std::size(NODES));
    int came_by = -1;
    while (count < POINTS) {
        std::vector<int> ways;
        for (size_t i = 0; i < std::size(LINES); ++i)
            if ((LINES[i].first == at || LINES[i].second == at) && static_cast<int>(i) != came_by)
                ways.push_back(static_cast<int>(i));
        if (ways.empty()) ways.push_back(came_by);  // the end of a line: back the way it came
        const int line = ways[static_cast<size_t>(uni(rng) * ways.size()) % ways.size()];
        const Rails& r = rails()[static_cast<size_t>(line)];
        const bool forward = LINES[line].first == at;
        const double length = r.km.back();
        const bool express = uni(rng) < 0.1;
        const double speed = express ? 200.0 + 60.0 * uni(rng) : 40.0 + 90.0 * uni(rng);  // km/h
        const double stop_every = express ? 60.0 : 3.0 + 7.0 * uni(rng);
        double km = 0, next_stop = stop_every;
        while (km < length && count < POINTS) {
            put(along(r, forward ? km : length - km));
            km += speed * STEP_S / 3600.0;
            if (km > next_stop) {
                km = next_stop;
                for (int wait = static_cast<int>(uni(rng) * 3); wait > 0 && count < POINTS; --wait)
                    put(along(r, forward ? km : length - km));
                next_stop += stop_every;
            }
        }
        at = forward ? LINES[line].second : LINES[line].first;
        came_by = line;
        // A change of trains; after five in the afternoon, the night at an inn near the station
        // until seven (the logger keeps recording).
        long wait = 10 + static_cast<long>(uni(rng) * 50);
        if (t % 86400 > 17 * 3600) wait = (86400 - t % 86400 + 7 * 3600) / static_cast<long>(STEP_S);
        for (; wait > 0 && count < POINTS; --wait) put(NODES[at]);
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

// A data folder holding the 20 logs imported, and a list naming the first n of them.
struct Logs {
    test::TempDir data;
    core::Json all;

    Logs() {
        test::TempDir src;
        map::TrackStore ts(core::Paths::in(data.path()));
        for (int i = 0; i < MAX_LOGS; ++i) {
            const auto path = src.write("旅" + std::to_string(i + 1) + ".gpx", generated_log(7 + i));
            if (const tracks::AddResult r = ts.add(path); !r) throw std::runtime_error(r.error);
            std::filesystem::remove(path);
        }
        all = core::load_json(core::Paths::in(data.path()).TRACKS_JSON, nullptr);
    }
    // Lists the first n logs in `paths`' tracks.json, with the copies in its tracks folder.
    void list(const core::Paths& paths, int n) const {
        if (paths.TRACKS_DIR != core::Paths::in(data.path()).TRACKS_DIR) {
            std::filesystem::remove_all(paths.TRACKS_DIR);
            std::filesystem::copy(core::Paths::in(data.path()).TRACKS_DIR, paths.TRACKS_DIR,
                                  std::filesystem::copy_options::recursive);
        }
        core::Json doc = core::Json::object();
        doc["tracks"] = core::Json::array();
        for (int i = 0; i < n; ++i) doc["tracks"].push_back(all["tracks"][static_cast<size_t>(i)]);
        core::write_file_atomic(paths.TRACKS_JSON, core::dump_json(doc));
    }
};

Logs& logs() {
    static Logs l;
    return l;
}

// What the start waits for: the store reads its list and hands the logs to its reader. The
// reader is stopped untimed after each (within the log it reads), and the iterations are set:
// counted by the timed part alone, a few microseconds, they would run the untimed reading
// hundreds of thousands of times.
void BM_LoadAll(benchmark::State& state) {
    const Logs& l = logs();
    const core::Paths paths = core::Paths::in(l.data.path());
    l.list(paths, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto ts = std::make_unique<map::TrackStore>(paths);
        ts->load_all();
        state.PauseTiming();
        ts.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAll)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(200);

// Until every log is in, from the prepared forms; and when they must all be made again from the
// copies (the first start after an update, or after the prepared forms were lost).
void load_every_log(benchmark::State& state, bool fresh) {
    const Logs& l = logs();
    const core::Paths paths = core::Paths::in(l.data.path());
    l.list(paths, static_cast<int>(state.range(0)));
    size_t points = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            std::filesystem::remove_all(paths.TRACKS_DIR / ".prepared");
            state.ResumeTiming();
        }
        map::TrackStore ts(paths);
        ts.load_all();
        ts.wait_loaded();
        state.PauseTiming();
        points = 0;
        for (const auto& t : ts.tracks) points += t.count;
        state.ResumeTiming();
    }
    state.counters["points"] = static_cast<double>(points);
}
void BM_LoadEveryLog(benchmark::State& state) { load_every_log(state, false); }
void BM_LoadEveryLogWithoutPrepared(benchmark::State& state) { load_every_log(state, true); }
BENCHMARK(BM_LoadEveryLog)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEveryLogWithoutPrepared)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program's start on the realistic dataset with n logs, up to the first frame on screen.
void BM_StartToFirstFrame(benchmark::State& state) {
    const test::TempDir* built = bench::built_dataset();
    if (!built) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    const core::Paths paths = core::Paths::in(built->path());
    logs().list(paths, static_cast<int>(state.range(0)));
    { store::Store(paths).open(); }  // brings the data folder up to date
    bench::SilentDialogs dialogs;
    for (auto _ : state) state.SetIterationTime(bench::start_to_first_frame(paths, dialogs));
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Frames over an empty station table, so that the logs' lines are what changes.
struct Frames {
    core::Paths paths = core::Paths::in(logs().data.path());
    std::unique_ptr<map::TrackStore> tracks;
    std::unique_ptr<store::Store> empty;
    map::Renderer renderer;
    QImage frame;
    int listed = -1;

    void use(int n) {
        if (n == listed) return;
        logs().list(paths, n);
        tracks = std::make_unique<map::TrackStore>(paths);
        tracks->load_all();
        tracks->wait_loaded();
        if (!empty) empty = std::make_unique<store::Store>(paths);
        listed = n;
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

void frame(benchmark::State& state, const map::View& view) {
    Frames& f = frames();
    f.use(static_cast<int>(state.range(0)));
    map::FrameLayers layers;
    map::TrackStore* ts = f.tracks.get();
    layers.tracks = [ts](QPainter& p, const map::View& v) { ts->_draw_tracks(p, v); };
    for (auto _ : state) f.renderer.render(f.frame, *f.empty, view, {}, layers);
    // The logs' points, the points of the levels the frame draws, and of those the ones on the
    // frame itself.
    size_t points = 0, drawn = 0, shown = 0;
    const double wp = view._wp();
    for (const auto& t : f.tracks->tracks) {
        points += t.count;
        const tracks::TrackLevel* level = t.shape.level_for(wp);
        const auto& pts = level ? t.shape.points(*level) : t.pts;
        drawn += pts.size();
        for (const auto& [x, y] : pts) {
            const double sx = view.screen_x(x, wp), sy = view.screen_y(y, wp);
            shown += sx >= 0 && sx <= view.w && sy >= 0 && sy <= view.h;
        }
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["level_points"] = static_cast<double>(drawn);
    state.counters["on_frame"] = static_cast<double>(shown);
}

void BM_FrameStartingView(benchmark::State& state) {
    frame(state, bench::canvas_view(map::START_ZOOM, map::START_LAT, map::START_LON));
}
void BM_FrameTokyoZoom12_5(benchmark::State& state) { frame(state, bench::canvas_view(12.5, 35.681, 139.767)); }
BENCHMARK(BM_FrameStartingView)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTokyoZoom12_5)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
