// The store on station masters built by the real builder: the realistic dataset beside the clone
// and the bundled sample.
#include <gtest/gtest.h>

#include "pipeline/builder.hpp"
#include "store/store.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::store {
namespace {

namespace fs = std::filesystem;

struct Expect {
    size_t stations;
    size_t closed;
};

void open_built(const fs::path& station, const fs::path& line, const fs::path& company, Expect expect) {
    pitamaru::test::TempDir dir;
    fs::copy_file(station, dir / "kotorail_station.json");
    fs::copy_file(line, dir / "kotorail_line.json");
    fs::copy_file(company, dir / "kotorail_company.csv");
    pipeline::build(dir.path(), [](const std::string&) {});

    Store s(core::Paths::in(dir.path()));
    s.open();
    ASSERT_EQ(s.stations.size(), expect.stations);
    EXPECT_EQ(std::count_if(s.stations.begin(), s.stations.end(), [](const Station& st) { return st.closed; }),
              static_cast<long>(expect.closed));
    EXPECT_EQ(s.stations.front().pref, "北海道");
    for (const auto& st : s.stations) {
        ASSERT_FALSE(st.key.empty()) << st.id;
        ASSERT_FALSE(st.pref.empty()) << st.id;
        ASSERT_TRUE(st.wx > 0.8 && st.wx < 0.95 && st.wy > 0.3 && st.wy < 0.5) << st.id;
    }
    EXPECT_FALSE(s.all_operators().empty());
    EXPECT_EQ(s.set_visited({s.stations[0].id, s.stations.back().id}, true), 2);

    // a second start finds the table up to date and the records in place
    Store again(core::Paths::in(dir.path()));
    again.open();
    EXPECT_EQ(again.visited.size(), 2u);
    EXPECT_FALSE(again.migration_report);
}

TEST(RealisticMaster, OpensTheMasterBuiltFromTheDataset) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    open_built(jp / "kotorail_station.json", jp / "kotorail_line.json", jp / "kotorail_company.csv", {9119, 315});
}

TEST(RealisticMaster, OpensTheMasterBuiltFromTheBundledSample) {
    const fs::path sample = fs::path(SAMPLE_DATASET);
    open_built(sample / "out/main/station.json", sample / "out/main/line.json", sample / "src/company.csv", {347, 18});
}

}  // namespace
}  // namespace pitamaru::store
