#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/atomic_file.hpp"
#include "store_fixture.hpp"

namespace pitamaru::store {
namespace {

using test::Folder;
using test::rows;
using test::Spec;

const std::string OTHER = "another source";

TEST(Migration, AnotherSourceCarriesRecordsOverByNameAndPrefecture) {
    Folder f;
    f.master({{1, "東京", "東京都", "とうきょう"},
              {2, "本町", "大阪府"},
              {3, "消えた駅", "北海道"},
              {4, "新宿", "東京都"}});
    {
        auto s = f.open();
        s->set_visited({1, 2, 3}, true);
        s->set_edition("sorapo");
        s->set_visited({3, 4}, true);
        s->conn->exec("INSERT INTO visit VALUES (77, '', 'app')");  // a record without station
    }
    const std::string before = core::read_file(f.paths.DB_PATH);
    f.master({{101, "東京駅", "東京都"},               // same name key
              {102, "本町", "大阪府"}, {103, "本町", "大阪府"},  // two of the same name
              {104, "しんじゅく", "東京都"},          // found by the old reading? no: 新宿 had none
              {105, "本町", "京都府"}},               // same name, other prefecture
             OTHER);
    auto s = f.open();

    ASSERT_TRUE(s->migration_report);
    EXPECT_EQ(s->migration_report->before, 6);
    // 東京→101, 本町→102+103, 消えた駅 kept in both editions, 新宿 kept (sorapo); 77 dropped
    EXPECT_EQ(s->migration_report->after, 6);
    EXPECT_EQ(s->migration_report->kept_extra, (std::vector<std::string>{"消えた駅(北海道)", "新宿(東京都)"}));
    EXPECT_EQ(rows(*s, "SELECT station_id, edition FROM visit ORDER BY station_id, edition"),
              (std::vector<std::string>{"3|app", "3|sorapo", "4|sorapo", "101|app", "102|app", "103|app"}));
    EXPECT_EQ(rows(*s, "SELECT id, name, extra FROM station WHERE extra=1 ORDER BY id"),
              (std::vector<std::string>{"3|消えた駅|1", "4|新宿|1"}));
    EXPECT_EQ(core::read_file(f.paths.DB_BACKUP), before);
    EXPECT_EQ(rows(*s, "SELECT value FROM meta WHERE key='master_source'"), std::vector<std::string>{OTHER});

    // the next start has nothing to migrate and no report
    s.reset();
    EXPECT_FALSE(f.open()->migration_report);
}

TEST(Migration, RecordsFollowTheirOwnNameBeforeAnAliasOrAReadingOthersShare) {
    Folder f;
    const std::vector<Spec> master = {
        {1, "本町（堺筋）", "大阪府"},  // its alias is another station's name
        {2, "堺筋", "大阪府", "さかいすじ"},
        {3, "上野", "群馬県", "うえの"},  // two names, one reading
        {4, "植野", "群馬県", "うえの"},
        {5, "厚別", "北海道", "あしべつ"},  // a reading shared with a station set aside
        {6, "芦別", "北海道", "あしべつ"},
    };
    f.master(master);
    {
        auto s = f.open();
        s->exclude_stations({6});
        s->set_visited({1, 3, 5}, true);
    }
    f.master(master, OTHER);  // the same stations under another source tag
    auto s = f.open();
    EXPECT_EQ(rows(*s, "SELECT station_id FROM visit ORDER BY station_id"), (std::vector<std::string>{"1", "3", "5"}));
    EXPECT_EQ(s->migration_report->after, 3);
    ASSERT_EQ(s->excluded.entries.size(), 1u);
    EXPECT_EQ(s->excluded.entries[0]["visited"], core::Json::array());
}

TEST(Migration, KeptStationWhoseIdIsTakenMovesToAFreshId) {
    Folder f;
    f.master({{1, "旧駅", "青森県"}, {2, "残る", "青森県"}});
    {
        auto s = f.open();
        s->set_visited({1}, true);
        s->set_edition("sorapo");
        s->set_visited({1}, true);
    }
    f.master({{1, "新しい駅", "青森県"}, {2, "残る", "青森県"}}, OTHER);
    auto s = f.open();
    EXPECT_EQ(rows(*s, "SELECT id, name, extra FROM station ORDER BY id"),
              (std::vector<std::string>{"-1|旧駅|1", "1|新しい駅|0", "2|残る|0"}));
    EXPECT_EQ(rows(*s, "SELECT station_id, edition FROM visit ORDER BY edition"),
              (std::vector<std::string>{"-1|app", "-1|sorapo"}));
    EXPECT_FALSE(s->visited.contains(1));
}

TEST(Migration, KeptStationMergesIntoALaterClosedStation) {
    Folder f;
    f.master({{1, "北町", "岩手県"}});
    f.open()->set_visited({1}, true);
    f.master({{2, "南町", "岩手県"}}, OTHER);
    EXPECT_EQ(f.open()->by_id.at(1)->extra, 1);
    f.master({{2, "南町", "岩手県"}, {3, "北町駅", "岩手県", "", 1}}, OTHER);
    auto s = f.open();
    EXPECT_FALSE(s->by_id.contains(1));
    EXPECT_EQ(rows(*s, "SELECT station_id FROM visit"), std::vector<std::string>{"3"});
}

TEST(Migration, RecordsKeepTheirTimesTheEarliestWhereTheyMeet) {
    Folder f;
    f.master({{1, "東京"}, {2, "東京駅"}, {3, "北町", "岩手県"}});
    {
        auto s = f.open();
        s->set_visited({1, 2, 3}, true);
        s->set_edition("sorapo");
        s->set_visited({1}, true);
        s->conn->exec("UPDATE visit SET visited_at = CASE station_id || edition "
                      "WHEN '1app' THEN '2015-05-05 10:00:00' WHEN '2app' THEN '2012-01-01 07:00:00' "
                      "WHEN '1sorapo' THEN '2020-02-02 20:00:00' ELSE '2010-10-10 10:10:10' END");
    }
    const auto visits = [](Store& s) {
        return rows(s, "SELECT station_id, edition, visited_at FROM visit ORDER BY station_id, edition");
    };
    // both 東京 land on one station: the earlier time; 北町 is kept with its own
    f.master({{101, "東京"}, {102, "南町", "岩手県"}}, OTHER);
    EXPECT_EQ(visits(*f.open()), (std::vector<std::string>{"3|app|2010-10-10 10:10:10", "101|app|2012-01-01 07:00:00",
                                                           "101|sorapo|2020-02-02 20:00:00"}));
    // the kept station merges into a closed one, which a later record of its own does not date
    f.master({{101, "東京"}, {102, "南町", "岩手県"}, {103, "北町駅", "岩手県", "", 1}}, OTHER);
    {
        Db db(f.paths.DB_PATH);
        db.exec("INSERT INTO visit VALUES (103, '2024-04-04 04:04:04', 'app'), (103, '2009-09-09 09:09:09', 'sorapo')");
    }
    EXPECT_EQ(visits(*f.open()), (std::vector<std::string>{"101|app|2012-01-01 07:00:00", "101|sorapo|2020-02-02 20:00:00",
                                                           "103|app|2010-10-10 10:10:10",
                                                           "103|sorapo|2009-09-09 09:09:09"}));
}

TEST(Migration, OlderLayoutWithoutOperatorsMigrates) {
    Folder f;
    f.master({{10, "札幌", "北海道"}});
    {
        sqlite3* db = nullptr;
        sqlite3_open(f.paths.DB_PATH.c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE station(id INTEGER PRIMARY KEY, name TEXT, kana TEXT, en TEXT,lat REAL, lon REAL, "
                     "pref TEXT, lines TEXT, railway TEXT, extra INTEGER DEFAULT 0);"
                     "INSERT INTO station VALUES (500,'札幌','','',43,141,'北海道','',NULL,0);"
                     "CREATE TABLE visit(station_id INTEGER, visited_at TEXT, edition TEXT DEFAULT 'app',"
                     "PRIMARY KEY(station_id, edition));"
                     "INSERT INTO visit VALUES (500, 'x', 'app');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto s = f.open();
    EXPECT_TRUE(s->visited.contains(10));
    EXPECT_EQ(s->stations.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(f.paths.DB_BACKUP));
}

TEST(Reimport, ReplacesMasterRowsKeepsRecordsAndKeptStations) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    f.open()->set_visited({1}, true);
    f.master({{3, "渋谷", "東京都", "", 1}}, OTHER);  // 1 and 2 have no counterpart: 1 is kept (it has a record)
    auto s = f.open();
    s->set_visited({3}, true);

    // 3 is gone from the file but taken: it is kept, closed as it was, and not taken for the
    // closed station its records should move to
    f.master({{4, "原宿"}}, OTHER);
    s->reimport_stations();
    EXPECT_EQ(rows(*s, "SELECT id, extra FROM station ORDER BY id"), (std::vector<std::string>{"1|1", "3|1", "4|0"}));
    EXPECT_EQ(rows(*s, "SELECT station_id FROM visit ORDER BY station_id"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(s->stations.size(), 3u);
    EXPECT_EQ(rows(*s, "SELECT value FROM meta WHERE key='stations_stamp'"),
              std::vector<std::string>{s->_stations_stamp()});
}

TEST(Reimport, MissingOrBrokenFileChangesNothing) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    auto s = f.open();
    for (const char* text : {static_cast<const char*>(nullptr), "{\"stations\": [", "{\"stations\": [{\"id\": 9}]}"}) {
        if (text)
            core::write_file_atomic(f.paths.STATIONS_JSON, text);
        else
            std::filesystem::remove(f.paths.STATIONS_JSON);
        EXPECT_THROW(s->reimport_stations(), StoreError);
        EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM station"), std::vector<std::string>{"2"});
        EXPECT_EQ(s->stations.size(), 2u);
    }
}

// Runs `change` in a child process that is killed after its 50th row write; `arm` starts the
// count on the store's connection.
void kill_midway(const core::Paths& paths, const std::function<void(Store&, const std::function<void()>&)>& change) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Store s(paths);
        change(s, [&] {
            sqlite3_update_hook(
                s.conn->handle(),
                [](void*, int, const char*, const char*, sqlite3_int64) {
                    static int writes = 0;
                    if (++writes == 50) raise(SIGKILL);
                },
                nullptr);
        });
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the change finished before it could be interrupted";
}

std::string count(const core::Paths& paths, const char* sql) {
    Db db(paths.DB_PATH);
    return std::to_string(db.query_int(sql));
}

TEST(KillSafety, BulkMarkingIsAllOrNone) {
    Folder f;
    std::vector<Spec> many;
    std::vector<StationId> ids;
    for (int i = 1; i <= 300; ++i) {
        many.push_back({i, "駅" + std::to_string(i)});
        ids.push_back(i);
    }
    f.master(many);
    f.open();
    kill_midway(f.paths, [&](Store& s, const auto& arm) {
        s.open();
        arm();
        s.set_visited(ids, true);
    });
    EXPECT_EQ(count(f.paths, "SELECT COUNT(*) FROM visit"), "0");
    EXPECT_EQ(f.open()->set_visited(ids, true), 300);
}

TEST(KillSafety, MigrationIsAllOrNone) {
    Folder f;
    std::vector<Spec> many, renamed;
    std::vector<StationId> ids;
    for (int i = 1; i <= 200; ++i) {
        many.push_back({i, "駅" + std::to_string(i)});
        renamed.push_back({1000 + i, "駅" + std::to_string(i)});
        ids.push_back(i);
    }
    f.master(many);
    f.open()->set_visited(ids, true);
    f.master(renamed, OTHER);
    kill_midway(f.paths, [](Store& s, const auto& arm) {
        s.conn = std::make_unique<Db>(s.paths.DB_PATH);
        arm();
        s.migrate_station_master();
    });
    EXPECT_EQ(count(f.paths, "SELECT COUNT(*) FROM station WHERE id > 1000"), "0");
    EXPECT_EQ(count(f.paths, "SELECT COUNT(*) FROM visit WHERE station_id <= 200"), "200");
    // the next start migrates again, whole
    auto s = f.open();
    EXPECT_EQ(rows(*s, "SELECT COUNT(*), MIN(station_id) FROM visit"), std::vector<std::string>{"200|1001"});
}

}  // namespace
}  // namespace pitamaru::store
