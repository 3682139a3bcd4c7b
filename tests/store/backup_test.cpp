/*
 * Exercises the daily copies of the records database, the health check of a database file and the
 * restoring of a copy. A store's first change on a day writes a copy named after that day, close
 * renews it if records changed since, and older copies are pruned so that seven stay. The tests
 * replace the store's today function to move between days, then open the copies and count the
 * visits in them. Checking and restoring are given plain file paths and need no open store.
 */
#include "store/backups.hpp"

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "store_fixture.hpp"

namespace pitamaru::store {
namespace {

namespace fs = std::filesystem;
using test::damage;
using test::Folder;
using test::Spec;

std::vector<Spec> three_stations() { return {{1, "東京"}, {2, "新宿"}, {3, "渋谷"}}; }

// -1 means the edition is not listed in the file at all, which keeps it apart from an edition
// listed with 0 visits.
std::int64_t taken_in(const fs::path& file, std::string_view edition) {
    for (const auto& [key, n] : edition_counts(file))
        if (key == edition) return n;
    return -1;
}

std::vector<std::string> days(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& b : list_backups(dir)) out.push_back(b.day);
    return out;
}

TEST(DailyBackup, TheFirstChangeOfADayIsCopiedAndLaterOnesThatDayAreNot) {
    Folder f;
    f.master(three_stations());
    auto s = f.open();
    s->today = [] { return std::string("2024-05-01"); };
    // opening and changes that change nothing are not the day's first change
    s->set_visited({99}, true);
    s->set_visited({1}, false);
    EXPECT_FALSE(fs::exists(f.paths.BACKUPS_DIR));

    s->set_visited({1}, true);
    const fs::path copy = f.paths.BACKUPS_DIR / "pitalog-2024-05-01.db";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(check_database(copy).kind, Health::SOUND);
    // The copy is made after the change that triggers it, so station 1 is already in it.
    EXPECT_EQ(taken_in(copy, "app"), 1);
    s->set_visited({2}, true);
    // Dropping the store without close leaves the copy alone: it still counts 1 below although
    // station 2 was taken.
    s.reset();
    auto again = f.open();  // a restart the same day finds the day's copy made
    again->today = [] { return std::string("2024-05-01"); };
    again->set_visited({3}, true);
    EXPECT_EQ(taken_in(copy, "app"), 1);
    EXPECT_EQ(days(f.paths.BACKUPS_DIR), std::vector<std::string>{"2024-05-01"});
    EXPECT_FALSE(again->backup_failure);
}

TEST(DailyBackup, CloseCopiesTheDayAgainOnlyWhenRecordsChangedSinceTheCopy) {
    Folder f;
    f.master(three_stations());
    const fs::path copy = f.paths.BACKUPS_DIR / "pitalog-2024-05-01.db";
    const auto on_may_first = [&] {
        auto s = f.open();
        s->today = [] { return std::string("2024-05-01"); };
        return s;
    };
    auto s = on_may_first();
    s->set_visited({1}, true);
    s->set_visited({2}, true);  // after the day's copy
    s->close();
    EXPECT_EQ(taken_in(copy, "app"), 2);

    // An old write time serves as a marker: had close rewritten the copy, the time would have
    // jumped to now.
    const auto long_ago = fs::last_write_time(copy) - std::chrono::hours(5);
    fs::last_write_time(copy, long_ago);
    auto unchanged = on_may_first();
    unchanged->set_visited({2}, true);  // already taken: no change
    unchanged->close();
    EXPECT_EQ(fs::last_write_time(copy), long_ago);

    // A restart the same day: its first change finds the day's copy, its close renews it.
    auto again = on_may_first();
    again->set_visited({3}, true);
    EXPECT_EQ(taken_in(copy, "app"), 2);
    again->close();
    EXPECT_EQ(taken_in(copy, "app"), 3);
    EXPECT_EQ(check_database(copy).kind, Health::SOUND);
    EXPECT_EQ(days(f.paths.BACKUPS_DIR), std::vector<std::string>{"2024-05-01"});
    EXPECT_FALSE(fs::exists(f.paths.BACKUPS_DIR / "pitalog-2024-05-01.db.tmp"));
}

TEST(DailyBackup, EveryNewDayAddsACopyAndTheLastSevenStay) {
    Folder f;
    f.master(three_stations());
    auto s = f.open();
    fs::create_directories(f.paths.BACKUPS_DIR);
    const auto cut_short = f.dir.write("backups/pitalog-2024-04-30.db.tmp", "half a copy");
    const auto other = f.dir.write("backups/notes.txt", "the user's own file");
    for (int day = 1; day <= 9; ++day) {
        s->today = [day] { return "2024-05-0" + std::to_string(day); };
        // A toggle is a change on each of the nine days. Day 1 gives 1 % 3 + 1 = station 2, day 2
        // station 3, day 3 station 1; after nine days each was toggled three times and ends up
        // visited, so the newest copy counts 3.
        s->toggle(day % 3 + 1);
    }
    EXPECT_EQ(days(f.paths.BACKUPS_DIR), (std::vector<std::string>{"2024-05-09", "2024-05-08", "2024-05-07",
                                                                   "2024-05-06", "2024-05-05", "2024-05-04",
                                                                   "2024-05-03"}));
    EXPECT_EQ(taken_in(f.paths.BACKUPS_DIR / "pitalog-2024-05-09.db", "app"),
              static_cast<std::int64_t>(s->visited.size()));
    // A leftover .tmp of an interrupted copy is cleared away, while a file that does not carry a
    // backup's name is left alone.
    EXPECT_FALSE(fs::exists(cut_short));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(f.paths.BACKUPS_DIR / "pitalog-2024-05-09.db.tmp"));
}

TEST(DailyBackup, ACopyThatCannotBeMadeKeepsTheChangeAndIsToldOnceADay) {
    Folder f;
    f.master(three_stations());
    auto s = f.open();
    s->today = [] { return std::string("2024-05-01"); };
    f.dir.write("backups", "a file where the folder belongs");

    EXPECT_EQ(s->set_visited({1}, true), 1);
    ASSERT_TRUE(s->backup_failure);
    EXPECT_TRUE(s->backup_failure->starts_with("バックアップを作れなかったぬん: ")) << *s->backup_failure;
    // The visit is in the database although the copy failed, so a backup error does not undo the
    // change.
    EXPECT_EQ(test::rows(*s, "SELECT station_id FROM visit"), std::vector<std::string>{"1"});
    s->backup_failure.reset();
    s->set_visited({2}, true);
    EXPECT_FALSE(s->backup_failure);
}

TEST(DailyBackup, AnExclusionAndARestoreAreChangesOfTheDayToo) {
    Folder f;
    f.master(three_stations());
    auto s = f.open();
    s->today = [] { return std::string("2024-04-30"); };
    s->set_visited({2}, true);
    s->today = [] { return std::string("2024-05-01"); };
    ASSERT_EQ(s->exclude_stations({2}), 1);
    // 0 and not -1: the edition is still listed, but its only visited station is excluded, and the
    // day's copy already shows that.
    EXPECT_EQ(taken_in(f.paths.BACKUPS_DIR / "pitalog-2024-05-01.db", "app"), 0);
    s->today = [] { return std::string("2024-05-02"); };
    ASSERT_EQ(s->restore_excluded({2}), 1);
    EXPECT_EQ(days(f.paths.BACKUPS_DIR), (std::vector<std::string>{"2024-05-02", "2024-05-01", "2024-04-30"}));
    EXPECT_EQ(taken_in(f.paths.BACKUPS_DIR / "pitalog-2024-05-02.db", "app"), 1);
}

// A database of three stations with one taken, as bytes; page 2 is the station table's root.
std::string sound_database() {
    Folder f;
    f.master(three_stations());
    // The store is a temporary and is gone at the end of this statement, so it is destroyed before
    // the file's bytes are read.
    f.open()->set_visited({1}, true);
    return core::read_file(f.paths.DB_PATH);
}

TEST(CheckDatabase, TellsDamagedFilesFromSoundOnesAndChangesNothing) {
    const std::string sound = sound_database();
    // The bytes are written over the sound file at the given offset. The 16 bytes at 0 cover
    // SQLite's file signature; offset 4096 is the start of page 2, since pages count from 1: (2 -
    // 1) * 4096. The reasons are SQLite's own error texts.
    const struct {
        const char* what;
        size_t at;
        std::string bytes;
        Health::Kind kind;
        const char* reason;
    } cases[] = {
        {"sound", 0, "", Health::SOUND, ""},
        {"header overwritten", 0, "not a database!!", Health::DAMAGED, "file is not a database"},
        {"table page overwritten", 4096, std::string(4096, 'x'), Health::DAMAGED, "database disk image is malformed"},
    };
    for (const auto& c : cases) {
        pitamaru::test::TempDir dir;
        const fs::path file = dir.write("pitalog.db", sound);
        damage(file, c.at, c.bytes);
        const std::string before = core::read_file(file);
        const Health h = check_database(file);
        EXPECT_EQ(h.kind, c.kind) << c.what;
        EXPECT_EQ(h.reason, c.reason) << c.what;
        EXPECT_EQ(core::read_file(file), before) << c.what;
        // A single entry shows that the check left no journal or other helper file beside the
        // database.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << c.what;
    }
    pitamaru::test::TempDir dir;
    EXPECT_EQ(check_database(dir / "pitalog.db").kind, Health::MISSING);
    EXPECT_EQ(check_database(dir.write("empty.db", "")).kind, Health::EMPTY);
    fs::create_directories(dir / "a folder");
    EXPECT_EQ(check_database(dir / "a folder").kind, Health::UNREADABLE);
}

TEST(RestoreBackup, PutsTheCopyInPlaceAndSetsTheDamagedFileAndItsJournalAside) {
    Folder f;
    const std::string copy = sound_database();
    const fs::path backup = f.dir.write("backups/pitalog-2024-05-01.db", copy);
    f.dir.write("pitalog.db", "damaged bytes");
    // SQLite may roll a journal found beside a database back into it, so this one must not stay
    // next to the restored copy.
    f.dir.write("pitalog.db-journal", "its journal");

    const fs::path aside = restore_backup(f.paths, backup, "20240502-103000");
    EXPECT_EQ(aside, f.dir / "pitalog.db.damaged-20240502-103000");
    EXPECT_EQ(core::read_file(aside), "damaged bytes");
    // The journal's suffix stays at the end of the new name, so SQLite would still pair it with
    // the damaged file.
    EXPECT_EQ(core::read_file(f.dir / "pitalog.db.damaged-20240502-103000-journal"), "its journal");
    EXPECT_EQ(core::read_file(f.paths.DB_PATH), copy);
    EXPECT_EQ(core::read_file(backup), copy);
    EXPECT_FALSE(fs::exists(f.dir / "pitalog.db-journal"));
    EXPECT_EQ(taken_in(f.paths.DB_PATH, "app"), 1);

    // the same second again: the first file set aside stays as it is
    f.dir.write("pitalog.db", "damaged again");
    EXPECT_EQ(restore_backup(f.paths, backup, "20240502-103000"), f.dir / "pitalog.db.damaged-20240502-103000-2");
    EXPECT_EQ(core::read_file(aside), "damaged bytes");
    EXPECT_EQ(test::files_in(f.dir.path()).size(), 5u);  // db, backup, two set aside, one journal
}

TEST(RestoreBackup, ABackupThatCannotBeReadLeavesTheDamagedFileInPlace) {
    Folder f;
    f.dir.write("pitalog.db", "damaged bytes");
    EXPECT_THROW(restore_backup(f.paths, f.dir / "backups/pitalog-2024-05-01.db", "20240502-103000"), StoreError);
    // The backup has to prove readable before the damaged file is moved; otherwise this failure
    // would leave the folder without a pitalog.db.
    EXPECT_EQ(test::files_in(f.dir.path()), (std::map<std::string, std::string>{{"pitalog.db", "damaged bytes"}}));
}

}  // namespace
}  // namespace pitamaru::store
