// Trips on the realistic dataset: the stations a generated 100,000-point log from 鹿児島 to 札幌
// passed (areas painted over the sea, and kept off it), making the tree over the areas, and the
// list of the 20 nearest untaken stations (a third of the stations taken) from 東京 and from a
// station in the north of 北海道, with the index ready and made on the spot.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "bench_data.hpp"
#include "bench_map.hpp"
#include "tracks/track_files.hpp"
#include "tracks/track_prepared.hpp"
#include "map/logs/trip.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "store/store.hpp"
#include "ui/nearby.hpp"

namespace {

using namespace pitamaru;

// The generated log in world points, made once.
const std::vector<map::WorldPoint>& generated_log() {
    static const std::vector<map::WorldPoint> pts =
        tracks::prepare_log(tracks::parse_gpx_bytes(bench::generated_gpx()).points).pts;
    return pts;
}

void passed(benchmark::State& state, double max_deg) {
    map::VoronoiLayer* areas = bench::realistic_areas();
    if (!areas) {
        state.SkipWithError("realistic dataset not found or its areas not loaded");
        return;
    }
    areas->max_deg = max_deg;
    if (!areas->reload(*bench::realistic_store())) throw std::runtime_error(areas->error);
    const map::AreaIndex& index = areas->index();
    const std::vector<map::WorldPoint>& log = generated_log();
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = map::passed_stations(log, areas->polys, index).size());
    state.counters["points"] = static_cast<double>(log.size());
    state.counters["stations"] = static_cast<double>(n);
}

void BM_PassedStations100kOverTheSea(benchmark::State& state) { passed(state, 0.0); }
void BM_PassedStations100kOffTheSea(benchmark::State& state) { passed(state, map::VoronoiLayer::CLAMP_DEG); }
BENCHMARK(BM_PassedStations100kOverTheSea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassedStations100kOffTheSea)->Unit(benchmark::kMillisecond);

void BM_AreaIndexBuild(benchmark::State& state) {
    const map::VoronoiLayer* areas = bench::realistic_areas();
    if (!areas) {
        state.SkipWithError("realistic dataset not found or its areas not loaded");
        return;
    }
    for (auto _ : state) map::AreaIndex index(areas->polys);
    state.counters["areas"] = static_cast<double>(areas->polys.size());
}
BENCHMARK(BM_AreaIndexBuild)->Unit(benchmark::kMillisecond);

const store::Station* station_named(const store::Store& store, const char* name) {
    for (const store::Station& s : store.stations)
        if (s.name == name) return &s;
    return nullptr;
}

void nearby(benchmark::State& state, const char* name, bool ready) {
    store::Store* st = bench::realistic_store();
    const store::Station* from = st ? station_named(*st, name) : nullptr;
    if (!from) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    const ui::NearbyIndex index(*st);
    size_t n = 0;
    for (auto _ : state) {
        if (ready) {
            benchmark::DoNotOptimize(n = index.nearest_untaken(*st, *from).size());
        } else {
            const ui::NearbyIndex fresh(*st);
            benchmark::DoNotOptimize(n = fresh.nearest_untaken(*st, *from).size());
        }
    }
    state.counters["stations"] = static_cast<double>(n);
}

void BM_NearbyUntakenTokyo(benchmark::State& state) { nearby(state, "東京", true); }
void BM_NearbyUntakenWakkanai(benchmark::State& state) { nearby(state, "稚内", true); }
void BM_NearbyUntakenTokyoWithIndexMade(benchmark::State& state) { nearby(state, "東京", false); }
BENCHMARK(BM_NearbyUntakenTokyo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearbyUntakenWakkanai)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearbyUntakenTokyoWithIndexMade)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return pitamaru::bench::run_with_qt(argc, argv); }
