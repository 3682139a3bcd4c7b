// The record store on the station master built from the realistic dataset: the first open
// (import), an open with nothing to do, load, marking every station, a migration carrying
// 5,000 records over to a master of another source, the daily copy (alone, as part of the day's
// first marking and again at close), the check of the file before it opens, and reading what
// can still be read of a file damaged in the middle of its records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "bench_data.hpp"
#include "core/atomic_file.hpp"
#include "store/backups.hpp"
#include "store/salvage.hpp"
#include "store/store.hpp"
#include "store/table_pages.hpp"  // tests/store: where a table's pages lie in the file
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

// A store on the realistic master with 5,000 stations taken in アプリ版 and 1,000 in ソラポ版.
std::unique_ptr<store::Store> well_used(const Folder& f) {
    auto s = std::make_unique<store::Store>(f.paths);
    s->open();
    s->today = [] { return std::string("2000-01-01"); };
    std::vector<store::StationId> ids;
    for (const auto& st : s->stations) ids.push_back(st.id);
    ids.resize(std::min<size_t>(ids.size(), 5000));
    s->set_visited(ids, true);
    s->set_edition("sorapo");
    ids.resize(std::min<size_t>(ids.size(), 1000));
    s->set_visited(ids, true);
    s->set_edition("app");
    return s;
}

void BM_DailyBackup(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    auto s = well_used(f);
    fs::create_directories(f.paths.BACKUPS_DIR);
    const fs::path target = store::daily_backup_path(f.paths.BACKUPS_DIR, "2000-01-02");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        store::backup_database(*s->conn, target);
    }
    state.counters["db_kib"] = static_cast<double>(fs::file_size(f.paths.DB_PATH)) / 1024.0;
}
BENCHMARK(BM_DailyBackup)->Unit(benchmark::kMillisecond);

// "YYYY-MM-DD" of the n-th day after 2000-01-01.
std::string nth_day(int n) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{2000} / January / 1} + days{n}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

// What the user waits for on the day's first click: the marking, the copy and the pruning.
void BM_FirstMarkingOfTheDay(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    auto s = well_used(f);
    const store::StationId id = s->stations.back().id;
    int day = 0;
    for (auto _ : state) {
        s->today = [d = nth_day(++day)] { return d; };
        s->toggle(id);
    }
    if (s->backup_failure) state.SkipWithError(s->backup_failure->c_str());
}
BENCHMARK(BM_FirstMarkingOfTheDay)->Unit(benchmark::kMillisecond);

void BM_CheckAtOpen(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    well_used(f);
    for (auto _ : state)
        if (store::check_database(f.paths.DB_PATH).kind != store::Health::SOUND) state.SkipWithError("not sound");
}
BENCHMARK(BM_CheckAtOpen)->Unit(benchmark::kMillisecond);

// Closing the store: with a change since the day's copy (1) the copy is made again, without (0)
// the connection just closes; the difference is what the close-time copy costs.
void BM_Close(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    well_used(f)->close();
    const bool change = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<store::Store>(f.paths);
        s->open();
        s->today = [] { return std::string("2000-01-01"); };
        if (change) s->toggle(s->stations.back().id);
        state.ResumeTiming();
        s->close();
        state.PauseTiming();
        if (s->backup_failure) state.SkipWithError(s->backup_failure->c_str());
        s.reset();
        state.ResumeTiming();
    }
}
// A fixed count: each iteration opens a store untimed, which costs more than a close.
BENCHMARK(BM_Close)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

// The well-used record with one leaf page of its records, in the middle, overwritten.
void BM_SalvageDamagedRecord(benchmark::State& state) {
    NEED_DATASET(state);
    Folder f(*built);
    well_used(f)->close();
    const auto pages = store::test::leaf_pages(f.paths.DB_PATH, "visit");
    const auto& bad = pages.at(pages.size() / 2);
    std::string bytes = core::read_file(f.paths.DB_PATH);
    bytes.replace(bad.offset, bad.size, std::string(bad.size, 'x'));
    core::write_file_atomic(f.paths.DB_PATH, bytes);
    const fs::path target = f.dir / "salvaged.db";
    store::Salvage got;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        got = store::salvage_database(f.paths.DB_PATH, target);
    }
    state.counters["records_of_6000"] = static_cast<double>(got.records);
    state.counters["rows_on_page"] = bad.rows;
    state.counters["back_without_time"] = static_cast<double>(got.untimed);
    state.counters["visit_pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_SalvageDamagedRecord)->Unit(benchmark::kMillisecond);

}  // namespace
