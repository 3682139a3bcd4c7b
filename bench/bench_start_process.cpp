// The whole start as a player meets it: the real program started on an up-to-date data folder of
// the realistic dataset, timed from before its process is made to the main window's first frame
// on screen, with the time of each step of the way. PITAMARU_PROGRAMS (paths joined by ':') times
// other builds of the program side by side, their runs interleaved at random.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_data.hpp"
#include "core/paths.hpp"
#include "store/store.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace pitamaru;

// The steps the program marks, in order; each is timed from the one before it ("main" from the
// moment before the process was made).
constexpr const char* STEPS[] = {"main", "toolkit", "look", "folder", "store", "window", "shown", "paint", "painted"};

long long _now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A data folder as a player's after some months: the dataset, its station data, a record of
// every station of a few city regions, tiles asked of a closed local port (no network).
const test::TempDir* _player_folder() {
    static const std::unique_ptr<test::TempDir> dir = []() -> std::unique_ptr<test::TempDir> {
        const test::TempDir* built = bench::built_dataset();
        if (!built) return nullptr;
        auto d = std::make_unique<test::TempDir>();
        fs::create_directories(*d / "data");
        fs::create_directories(*d / "runtime");
        fs::permissions(*d / "runtime", fs::perms::owner_all);
        for (const char* name : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv", "stations.json",
                                 "voronoi.json"})
            fs::copy_file(*built / name, *d / "data" / name);
        d->write("data/settings.json", "{\n \"tile_url\": \"http://127.0.0.1:9\"\n}");
        store::Store s(core::Paths::in(*d / "data"));
        s.open();
        const std::set<std::string> near = {"東京都", "神奈川県", "埼玉県", "千葉県", "愛知県",
                                            "京都府", "大阪府", "兵庫県", "奈良県", "福岡県"};
        std::vector<store::StationId> taken;
        for (const store::Station& st : s.stations)
            if (near.count(st.pref)) taken.push_back(st.id);
        s.set_visited(taken, true);
        s.close();
        return d;
    }();
    return dir.get();
}

// One start of `program` on `folder`: the steps' marks, read from its error output.
std::map<std::string, long long> _start_once(const std::string& program, const test::TempDir& folder,
                                            long long& spawned) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("PITAMARU_", 0) == 0 || kv.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
        env.push_back(kv);
    }
    env.push_back("PITAMARU_DATA=" + (folder / "data").string());
    env.push_back("XDG_RUNTIME_DIR=" + (folder / "runtime").string());
    env.push_back("PITAMARU_START_TRACE=1");
    env.push_back("PITAMARU_QUIT_AT_FIRST_FRAME=1");
    // Without a display the toolkit's own screen-less platform.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    spawned = _now_ns();
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    std::map<std::string, long long> marks;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string head, step;
        long long ns = 0;
        if (words >> head >> step >> ns && head == "start:") marks[step] = ns;
        else std::fprintf(stderr, "%s\n", line.c_str());
    }
    return marks;
}

void BM_StartProcess(benchmark::State& state, const std::string& program) {
    const test::TempDir* folder = _player_folder();
    if (!folder) return state.SkipWithError("realistic dataset not found");
    if (!fs::exists(program)) return state.SkipWithError(("no program at " + program).c_str());
    long long spawned = 0;
    _start_once(program, *folder, spawned);  // the record file and the day's backup made once
    std::map<std::string, double> sums;
    for (auto _ : state) {
        const auto marks = _start_once(program, *folder, spawned);
        if (!marks.count("painted")) return state.SkipWithError("the program ended before its first frame");
        long long before = spawned;
        for (const char* step : STEPS) {
            const auto it = marks.find(step);
            if (it == marks.end()) continue;  // a build that marks fewer steps
            sums[step] += static_cast<double>(it->second - before) / 1e6;
            before = it->second;
        }
        state.SetIterationTime(static_cast<double>(marks.at("painted") - spawned) / 1e9);
    }
    // Milliseconds of each step, averaged over the runs.
    for (const auto& [step, ms] : sums)
        state.counters[step + "_ms"] = benchmark::Counter(ms / static_cast<double>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> programs;
    if (const char* list = std::getenv("PITAMARU_PROGRAMS"); list && *list) {
        std::istringstream paths(list);
        for (std::string p; std::getline(paths, p, ':');)
            if (!p.empty()) programs.push_back(p);
    } else {
        programs.push_back(PITAMARU_PROGRAM);
    }
    for (const std::string& p : programs)
        benchmark::RegisterBenchmark(("BM_StartProcess/" + fs::path(p).filename().string()).c_str(), BM_StartProcess, p)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
