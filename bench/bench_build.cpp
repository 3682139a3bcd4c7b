// The station master builder on a copy of the realistic dataset: reading the three dataset files
// and writing stations.json and voronoi.json, as the first start does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_data.hpp"
#include "pipeline/builder.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace pitamaru;

void BM_BuildRealisticDataset(benchmark::State& state) {
    test::TempDir dir;
    for (const char* name :
         {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"}) {
        auto path = bench::shared_fixture(std::string("jp/") + name);
        if (!path) {
            state.SkipWithError("realistic dataset not found");
            return;
        }
        std::filesystem::copy_file(*path, dir / name);
    }
    size_t count = 0;
    for (auto _ : state) count = pipeline::build(dir.path(), [](const std::string&) {});
    state.counters["stations"] = static_cast<double>(count);
}
BENCHMARK(BM_BuildRealisticDataset)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
