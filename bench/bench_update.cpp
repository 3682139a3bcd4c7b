// The station data update on the realistic dataset and a changed copy of it (some stations
// renamed, gone, moved, closed and added): comparing the two masters (reading both files
// included), working out what becomes of the records of a player who took every third station,
// and the whole update from a loopback server (download, build, comparison, preview, files put in
// place, re-import). Peak memory (max_rss_MB) means something only for a benchmark run alone:
// --benchmark_filter=BM_WholeUpdate.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

#include "bench_data.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "pipeline/fetcher.hpp"
#include "store/master_changes.hpp"
#include "store/store.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace pitamaru;
namespace fs = std::filesystem;

void _quiet(const std::string&) {}

// The dataset's station file as a later edition might have it: every 200th station renamed,
// every 300th gone, every 250th moved about 1 km, every 400th closed, and 40 new ones.
std::string changed_stations(const std::string& stations) {
    core::Json list = core::Json::parse(stations);
    core::Json out = core::Json::array();
    for (size_t i = 0; i < list.size(); ++i) {
        core::Json s = list[i];
        if (i % 300 == 7) continue;
        if (i % 200 == 3) s["name"] = s["name"].get<std::string>() + "中央";
        if (i % 250 == 5) s["lat"] = s["lat"].get<double>() + 0.01;
        if (i % 400 == 11) s["closed"] = true;
        if (i % 230 == 13 && out.size() < list.size()) {
            core::Json added = s;
            added["code"] = 9900000 + static_cast<std::int64_t>(i);
            added["name"] = s["name"].get<std::string>() + "新駅";
            added["lat"] = s["lat"].get<double>() + 0.004;
            out.push_back(std::move(added));
        }
        out.push_back(std::move(s));
    }
    return out.dump();
}

// The changed dataset and what it builds, made once.
const test::TempDir* changed_dataset() {
    static std::unique_ptr<test::TempDir> dir = [] () -> std::unique_ptr<test::TempDir> {
        const test::TempDir* built = bench::built_dataset();
        if (!built) return nullptr;
        auto d = std::make_unique<test::TempDir>();
        for (const auto& f : pipeline::FILES) {
            std::string body = core::read_file(*built / std::string(f.local));
            if (f.local == "kotorail_station.json") body = changed_stations(body);
            core::write_file_atomic(*d / std::string(f.local), body);
        }
        pipeline::build(d->path(), _quiet);
        return d;
    }();
    return dir.get();
}

// A data folder with the current master, a store on it and every third station taken.
struct Player {
    test::TempDir dir;
    core::Paths paths = core::Paths::in(dir.path());
    std::unique_ptr<store::Store> store;
    explicit Player(const test::TempDir& built) {
        for (const char* name : {"stations.json", "voronoi.json"}) fs::copy_file(built / name, dir / name);
        store = std::make_unique<store::Store>(paths);
        store->open();
        std::vector<store::StationId> ids;
        for (size_t i = 0; i < store->stations.size(); i += 3) ids.push_back(store->stations[i].id);
        store->set_visited(ids, true);
    }
};

#define NEED_DATASETS(state)                                  \
    const test::TempDir* built = bench::built_dataset();      \
    const test::TempDir* next = changed_dataset();            \
    if (!built || !next) {                                    \
        (state).SkipWithError("realistic dataset not found"); \
        return;                                               \
    }

void BM_CompareMasters(benchmark::State& state) {
    NEED_DATASETS(state);
    store::MasterChanges changes;
    for (auto _ : state) {
        changes = store::compare_masters(store::read_master_file(*built / "stations.json"),
                                         store::read_master_file(*next / "stations.json"));
        benchmark::DoNotOptimize(changes.changes.data());
    }
    state.counters["changes"] = static_cast<double>(changes.changes.size());
    state.counters["stations"] = changes.stations_after;
}
BENCHMARK(BM_CompareMasters)->Unit(benchmark::kMillisecond);

void BM_PreviewRecordsFate(benchmark::State& state) {
    NEED_DATASETS(state);
    Player player(*built);
    store::MasterOutcome outcome;
    for (auto _ : state) {
        outcome = player.store->preview_master(*next / "stations.json");
        benchmark::DoNotOptimize(outcome.fates.data());
    }
    state.counters["taken"] = static_cast<double>(outcome.fates.size());
}
BENCHMARK(BM_PreviewRecordsFate)->Unit(benchmark::kMillisecond);

void BM_WholeUpdate(benchmark::State& state) {
    NEED_DATASETS(state);
    test::HttpServer server;
    for (const auto& f : pipeline::FILES)
        server.route("/" + std::string(f.remote), {.body = core::read_file(*next / std::string(f.local))});
    net::CurlHttpClient http;
    std::vector<std::string> dataset;
    for (const auto& f : pipeline::FILES) dataset.emplace_back(f.local);
    for (auto _ : state) {
        state.PauseTiming();
        auto player = std::make_unique<Player>(*built);
        const fs::path folder = player->paths.DATA / "station_update.tmp";
        state.ResumeTiming();
        pipeline::fetch(http, folder, _quiet, {.force = true, .url = server.base_url()});
        pipeline::build(folder, _quiet);
        const auto changes = store::compare_masters(store::read_master_file(player->paths.STATIONS_JSON),
                                                    store::read_master_file(folder / "stations.json"));
        const auto preview = player->store->preview_master(folder / "stations.json");
        const auto done = player->store->update_master(folder, dataset);
        benchmark::DoNotOptimize(changes.changes.size() + preview.fates.size() + done.fates.size());
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_WholeUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
