// The untaken stations nearest to a station: a small table for what is left out and how ties go,
// and the realistic dataset against a brute-force table of haversine distances.
#include "ui/nearby.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/builder.hpp"
#include "store_fixture.hpp"
#include "support/fixtures.hpp"

namespace pitamaru::ui {
namespace {

using store::StationId;
using store::test::Folder;

std::vector<StationId> ids(const std::vector<NearbyStation>& near) {
    std::vector<StationId> out;
    for (const auto& n : near) out.push_back(n.station->id);
    return out;
}

TEST(NearbyUntaken, LeavesOutTakenStationsAndTheStationItselfAndBreaksTiesById) {
    // The fixture's stations lie on one meridian at 35° + (id mod 100) × 0.01°: 2 and 102 share
    // a place, as do 3, 103 and 203.
    Folder f;
    f.master({{203, "C3"}, {1, "A"}, {2, "B"}, {102, "B2"}, {3, "C"}, {103, "C2"}, {4, "D"}, {5, "E"}});
    auto s = f.open();
    s->set_visited({2}, true);
    const NearbyIndex index(*s);
    const store::Station& from = *s->by_id.at(1);
    const struct {
        size_t count;
        std::vector<StationId> nearest;
    } cases[] = {
        {20, {102, 3, 103, 203, 4, 5}},
        {3, {102, 3, 103}},
        {0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(index.nearest_untaken(*s, from, c.count)), c.nearest) << c.count;
    const auto near = index.nearest_untaken(*s, from);
    EXPECT_NEAR(near[0].km, 1.112, 0.001);  // a hundredth of a degree of latitude
}

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    const double r = std::numbers::pi / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    return 2 * 6371.0088 * std::asin(std::sqrt(a));
}

TEST(NearbyUntaken, AgreesWithABruteForceTableOnTheRealisticData) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    Folder f;
    for (const char* name : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"})
        std::filesystem::copy_file(jp / name, f.dir / name);
    pipeline::build(f.dir.path(), [](const std::string&) {});
    auto s = f.open();
    // Every third station taken, so that the list has to step over taken ones.
    std::vector<StationId> taken;
    for (size_t i = 0; i < s->stations.size(); i += 3) taken.push_back(s->stations[i].id);
    s->set_visited(taken, true);
    const NearbyIndex index(*s);

    size_t checked = 0;
    for (size_t i = 0; i < s->stations.size(); i += 457) {
        const store::Station& from = s->stations[i];
        std::vector<std::tuple<double, StationId>> table;
        for (const store::Station& st : s->stations)
            if (st.id != from.id && !s->visited.contains(st.id))
                table.emplace_back(haversine_km(from.lat, from.lon, st.lat, st.lon), st.id);
        std::sort(table.begin(), table.end());
        table.resize(NEARBY_COUNT);

        const auto near = index.nearest_untaken(*s, from);
        ASSERT_EQ(near.size(), NEARBY_COUNT);
        for (size_t k = 0; k < NEARBY_COUNT; ++k) {
            EXPECT_EQ(near[k].station->id, std::get<1>(table[k])) << from.name << " #" << k;
            EXPECT_NEAR(near[k].km, std::get<0>(table[k]), 1e-6) << from.name << " #" << k;
        }
        ++checked;
    }
    EXPECT_GT(checked, 15u);
}

}  // namespace
}  // namespace pitamaru::ui
