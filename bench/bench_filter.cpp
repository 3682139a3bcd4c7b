// One key press in the search box on the station table built from the realistic dataset:
// filtering and ranking every station, the rows of the station list and the map's highlight set.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench_data.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"
#include "ui/station_filter.hpp"

namespace {

using namespace pitamaru;
namespace fs = std::filesystem;

// A store opened once on a copy of the built stations.json; nullptr when the dataset is absent.
store::Store* realistic_store() {
    static std::unique_ptr<test::TempDir> dir;
    static std::unique_ptr<store::Store> store;
    if (store) return store.get();
    const test::TempDir* built = bench::built_dataset();
    if (!built) return nullptr;
    dir = std::make_unique<test::TempDir>();
    const core::Paths paths = core::Paths::in(dir->path());
    fs::copy_file(*built / "stations.json", paths.STATIONS_JSON);
    store = std::make_unique<store::Store>(paths);
    store->open();
    // About a third taken, so that the list's marks and the status modes have work to do.
    std::vector<store::StationId> ids;
    for (size_t i = 0; i < store->stations.size(); i += 3) ids.push_back(store->stations[i].id);
    store->set_visited(ids, true);
    return store.get();
}

// whole: the key press as the window sees it; otherwise the filtering and ranking alone.
void keystroke(benchmark::State& state, const char* query, const char* pref, bool whole = true) {
    store::Store* s = realistic_store();
    if (!s) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    ui::FilterState filter;
    filter.q = query;
    filter.pref = pref;
    const ui::LineChoices choices = ui::rebuild_line_choices(*s, filter.pref, filter.op);
    size_t found = 0;
    for (auto _ : state) {
        const auto filtered = ui::filter_stations(*s, filter, choices);
        found = filtered.size();
        if (!whole) {
            benchmark::DoNotOptimize(filtered.data());
            continue;
        }
        const auto rows = ui::tree_rows(filtered, s->visited);
        const auto highlight = ui::highlight_ids(filtered);
        const std::string count = ui::count_line(filtered.size());
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(highlight.size());
        benchmark::DoNotOptimize(count.data());
    }
    state.counters["stations"] = static_cast<double>(s->stations.size());
    state.counters["found"] = static_cast<double>(found);
}

// No query: every station passes, 600 rows and a highlight set of the whole table.
BENCHMARK_CAPTURE(keystroke, empty, "", "(すべて)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, kanji_shin, "新", "(すべて)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, kana_shin, "しん", "(すべて)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, tokyo, "東京", "(すべて)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, tokyo_eki_in_tokyo, "東京駅", "東京都")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, no_match, "ぬんぬん", "(すべて)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, filter_only_empty, "", "(すべて)", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, filter_only_kana_shin, "しん", "(すべて)", false)->Unit(benchmark::kMicrosecond);

// The map's highlight set of the whole table, the largest one a key press builds.
void highlight_every_station(benchmark::State& state) {
    store::Store* s = realistic_store();
    if (!s) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    std::vector<const store::Station*> all;
    for (const auto& st : s->stations) all.push_back(&st);
    for (auto _ : state) benchmark::DoNotOptimize(ui::highlight_ids(all).size());
}
BENCHMARK(highlight_every_station)->Unit(benchmark::kMicrosecond);

}  // namespace
