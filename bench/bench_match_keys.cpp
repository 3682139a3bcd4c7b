// match_keys over every station of the realistic dataset (name and reading), as the store does
// when it loads the station table.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench_data.hpp"
#include "core/json_file.hpp"
#include "core/name_key.hpp"

namespace {

using namespace pitamaru;

std::vector<std::pair<std::string, std::string>> load_names() {
    std::vector<std::pair<std::string, std::string>> names;
    auto path = bench::shared_fixture("jp/kotorail_station.json");
    if (!path) return names;
    core::Json all = core::load_json(*path, core::Json::array());
    for (const auto& s : all) names.emplace_back(s.value("name", ""), s.value("name_kana", ""));
    return names;
}

void BM_MatchKeysAllStations(benchmark::State& state) {
    static const auto names = load_names();
    if (names.empty()) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    for (auto _ : state)
        for (const auto& [name, kana] : names) benchmark::DoNotOptimize(core::match_keys(name, kana));
    state.counters["stations"] = static_cast<double>(names.size());
    state.counters["per_station"] = benchmark::Counter(
        static_cast<double>(names.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchKeysAllStations)->Unit(benchmark::kMillisecond);

}  // namespace
