// The record store on the station master built from the realistic dataset: the first open
// (import), an open with nothing to do, load, marking every station, and a migration carrying
// 5,000 records over to a master of another source.
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench_data.hpp"
#include "core/atomic_file.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace pitamaru;
namespace fs = std::filesystem;

// A fresh data folder with the built stations.json (and optionally a database copied in).
struct Folder {
    test::TempDir dir;
    core::Paths paths = core::Paths::in(dir.path());
    explicit Folder(const test::TempDir& built) {
        fs::copy_file(built / "stations.json", paths.STATIONS_JSON);
    }
};

#define NEED_DATASET(state)                                   \
    const test::TempDir* built = bench::built_dataset();              \
    if (!built) {                                             \
        (state).SkipWithError("realistic dataset not found"); \
        return;                                               \
    }

void BM_OpenNewDatabase(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(f.paths.DB_PATH);
        state.ResumeTiming();
        store::Store s(f.paths);
        s.open();
        benchmark::DoNotOptimize(s.stations.size());
    }
}
BENCHMARK(BM_OpenNewDatabase)->Unit(benchmark::kMillisecond);

void BM_OpenUpToDate(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    store::Store(f.paths).open();
    for (auto _ : state) {
        store::Store s(f.paths);
        s.open();
        benchmark::DoNotOptimize(s.stations.size());
    }
}
BENCHMARK(BM_OpenUpToDate)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    store::Store s(f.paths);
    s.open();
    for (auto _ : state) s.load();
    state.counters["stations"] = static_cast<double>(s.stations.size());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_SetVisitedEveryStation(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    store::Store s(f.paths);
    s.open();
    std::vector<store::StationId> ids;
    for (const auto& st : s.stations) ids.push_back(st.id);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.set_visited(ids, true));
        state.PauseTiming();
        s.set_visited(ids, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetVisitedEveryStation)->Unit(benchmark::kMillisecond);

void BM_Migration5000Records(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    {
        store::Store s(f.paths);
        s.open();
        std::vector<store::StationId> ids;
        for (size_t i = 0; i < s.stations.size() && ids.size() < 5000; i += 1) ids.push_back(s.stations[i].id);
        s.set_visited(ids, true);
    }
    const std::string db = core::read_file(f.paths.DB_PATH);
    std::string master = core::read_file(f.paths.STATIONS_JSON);
    const std::string tag = "\"source\": \"kotorail station_database\"";
    master.replace(master.find(tag), tag.size(), "\"source\": \"another source\"");
    core::write_file_atomic(f.paths.STATIONS_JSON, master);
    for (auto _ : state) {
        state.PauseTiming();
        core::write_file_atomic(f.paths.DB_PATH, db);
        state.ResumeTiming();
        store::Store s(f.paths);
        s.open();
        if (!s.migration_report || s.migration_report->before != 5000) state.SkipWithError("no migration");
    }
}
BENCHMARK(BM_Migration5000Records)->Unit(benchmark::kMillisecond);

}  // namespace
