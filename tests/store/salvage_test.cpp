#include "store/salvage.hpp"

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "store/backups.hpp"
#include "store_fixture.hpp"
#include "table_pages.hpp"

namespace pitamaru::store {
namespace {

namespace fs = std::filesystem;
using test::damage;
using test::Folder;

constexpr int TAKEN = 2000;

// A record of TAKEN stations, every one taken in アプリ版 and the first ten in ソラポ版, with
// no backups: the visit table spans a dozen leaf pages.
void fill(Folder& f) {
    std::vector<test::Spec> specs;
    for (int i = 1; i <= TAKEN; ++i) specs.push_back({i, "駅" + std::to_string(i)});
    f.master(specs);
    auto s = f.open();
    std::vector<StationId> ids;
    for (int i = 1; i <= TAKEN; ++i) ids.push_back(i);
    s->set_visited(ids, true);
    s->set_edition("sorapo");
    s->set_visited({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true);
    s->close();
    fs::remove_all(f.paths.BACKUPS_DIR);
}

TEST(Salvage, ADamagedPageInTheMiddleOfTheRecordsLosesOnlyTheTimesOfItsRows) {
    Folder f;
    fill(f);
    const auto pages = test::leaf_pages(f.paths.DB_PATH, "visit");
    ASSERT_GE(pages.size(), 5u);
    // Two pages apart, so that the reading around has to start again twice.
    const auto& first_bad = pages[pages.size() / 3];
    const auto& second_bad = pages[2 * pages.size() / 3];
    damage(f.paths.DB_PATH, first_bad.offset, std::string(first_bad.size, 'x'));
    damage(f.paths.DB_PATH, second_bad.offset, std::string(second_bad.size, 'x'));
    ASSERT_EQ(check_database(f.paths.DB_PATH).kind, Health::DAMAGED);
    const std::string damaged = core::read_file(f.paths.DB_PATH);

    const SalvageOutcome got = salvage_in_place(f.paths, "20240502-103000");
    // The rows on the damaged pages come back from the records' index, without their times.
    const std::int64_t lost_rows = first_bad.rows + second_bad.rows;
    const std::int64_t expected = TAKEN + 10;
    EXPECT_EQ(got.found.records, expected);
    EXPECT_EQ(got.found.untimed, lost_rows);
    EXPECT_EQ(got.found.stations, TAKEN);
    EXPECT_EQ(got.found.unreadable, 2);
    std::int64_t counted = 0;
    for (const auto& [edition, n] : got.found.counts) counted += n;
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(got.aside, f.dir / "pitalog.db.damaged-20240502-103000");
    EXPECT_EQ(core::read_file(got.aside), damaged);
    EXPECT_EQ(check_database(f.paths.DB_PATH).kind, Health::SOUND);

    {
        Db db(f.paths.DB_PATH, Db::READ_ONLY);
        EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM visit WHERE visited_at IS NULL"), lost_rows);
        EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM visit WHERE visited_at GLOB '[0-9][0-9][0-9][0-9]-*'"),
                  expected - lost_rows);
    }

    // The salvaged file opens as the record, in both editions, first and last rows included.
    auto s = f.open();
    EXPECT_EQ(s->stations.size(), static_cast<size_t>(TAKEN));
    EXPECT_TRUE(s->visited.contains(1));
    EXPECT_TRUE(s->visited.contains(TAKEN));
    std::int64_t both = 0;
    for (const auto& [edition, n] : s->edition_counts()) both += n;
    EXPECT_EQ(both, expected);
    s->set_edition("sorapo");
    EXPECT_EQ(s->visited.size(), 10u);
}

TEST(Salvage, AFileWithNothingReadableChangesNothing) {
    Folder f;
    fill(f);
    damage(f.paths.DB_PATH, 0, "not a database!!");
    const auto before = test::files_in(f.dir.path());
    const SalvageOutcome got = salvage_in_place(f.paths, "20240502-103000");
    EXPECT_EQ(got.found.records, 0);
    EXPECT_TRUE(got.aside.empty());
    EXPECT_EQ(test::files_in(f.dir.path()), before);
}

}  // namespace
}  // namespace pitamaru::store
