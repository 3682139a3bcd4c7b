// Locating the realistic dataset.
#include "bench_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "pipeline/builder.hpp"

namespace pitamaru::bench {

std::optional<std::filesystem::path> shared_fixture(const std::string& relative) {
    const char* env = std::getenv("PITAMARU_SHARED_FIXTURES");
    // An empty variable counts as unset; the fallback is the folder compiled in under the same
    // name.
    std::filesystem::path base = (env && *env) ? env : PITAMARU_SHARED_FIXTURES;
    auto p = base / relative;
    if (std::filesystem::exists(p)) return p;
    std::fprintf(stderr, "skipped: realistic dataset not found at %s\n", p.string().c_str());
    return std::nullopt;
}

const test::TempDir* built_dataset() {
    // Built on the first call and shared by later ones, so what one benchmark changes in the
    // folder the next one sees. A missing dataset is remembered as nullptr too; an exception from
    // the copy or the build is not, and the next call tries again.
    static const std::unique_ptr<test::TempDir> dir = []() -> std::unique_ptr<test::TempDir> {
        const char* names[] = {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"};
        // All three are checked before the folder is made, which lets the copy below dereference
        // each path.
        for (const char* name : names)
            if (!shared_fixture(std::string("jp/") + name)) return nullptr;
        auto d = std::make_unique<test::TempDir>();
        for (const char* name : names) std::filesystem::copy_file(*shared_fixture(std::string("jp/") + name), *d / name);
        pipeline::build(d->path(), [](const std::string&) {});
        return d;
    }();
    return dir.get();
}

// Along the main islands through their big cities, meandering a few kilometres either side of
// the straight legs, with GPS noise of some tens of metres and one point per second.
std::string generated_gpx(int points) {
    const std::pair<double, double> cities[] = {
        {31.58, 130.55}, {32.79, 130.69}, {33.59, 130.42}, {33.88, 130.88}, {34.39, 132.46}, {34.66, 133.92},
        {34.70, 135.50}, {34.99, 135.76}, {35.17, 136.88}, {34.97, 138.39}, {35.68, 139.77}, {36.56, 139.88},
        {38.26, 140.88}, {39.70, 141.14}, {40.83, 140.73}, {41.77, 140.73}, {43.07, 141.35},
    };
    const size_t legs = std::size(cities) - 1;
    // Lengths are in plain degrees, with no correction for longitude; they only spread the points
    // along the route.
    std::vector<double> length(legs);
    double total = 0;
    for (size_t i = 0; i < legs; ++i)
        total += length[i] = std::hypot(cities[i + 1].first - cities[i].first, cities[i + 1].second - cities[i].second);

    // The fixed seed repeats the same noise on every run, so timings compare like with like.
    std::mt19937 rng(20240506);
    std::normal_distribution<double> noise(0.0, 0.0003);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>縦断</name><trkseg>\n";
    size_t leg = 0;
    double leg_start = 0;
    for (int i = 0; i < points; ++i) {
        // Distance along the route, from 0 at the first point to the total at the last; needs at
        // least two points. It never decreases, so the leg only moves forward.
        const double s = total * i / (points - 1);
        while (leg + 1 < legs && s > leg_start + length[leg]) leg_start += length[leg++];
        // Capped because the summed lengths may round to just under the total on the last leg.
        const double t = std::min(1.0, (s - leg_start) / length[leg]);
        const auto [lat0, lon0] = cities[leg];
        const auto [lat1, lon1] = cities[leg + 1];
        const double dlat = lat1 - lat0, dlon = lon1 - lon0;
        // A slow and a fast wave, applied at right angles to the leg through (-dlon, dlat) /
        // length. On the first leg (1.21, 0.14), a wiggle of 0.05 shifts latitude by about -0.006
        // and longitude by 0.050.
        const double wiggle = 0.05 * std::sin(s * 40.0) + 0.01 * std::sin(s * 310.0);
        const double lat = lat0 + t * dlat - wiggle * dlon / length[leg] + noise(rng);
        const double lon = lon0 + t * dlon + wiggle * dlat / length[leg] + noise(rng);
        char line[160];
        // The index is the second since 1 May: 99999 becomes 2024-05-02T03:46:39Z.
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele>"
                      "<time>2024-05-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                      lat, lon, 20.0 + 10.0 * std::sin(s), 1 + i / 86400, i / 3600 % 24, i / 60 % 60, i % 60);
        out += line;
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

}  // namespace pitamaru::bench
