#include "store/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include "core/atomic_file.hpp"
#include "core/name_key.hpp"
#include "core/world.hpp"
#include "store_fixture.hpp"

namespace pitamaru::store {
namespace {

using test::Folder;
using test::rows;
using test::Spec;

std::vector<std::string> names(const Store& s) {
    std::vector<std::string> out;
    for (const auto& st : s.stations) out.push_back(st.name);
    return out;
}

TEST(Store, FirstStartCreatesTheDatabaseAndImportsTheMaster) {
    Folder f;
    std::filesystem::remove(f.dir.path());  // not even the data folder exists
    std::filesystem::create_directories(f.dir.path());
    f.master({{1, "東京"}, {2, "新宿"}});
    auto s = f.open();

    EXPECT_EQ(rows(*s, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (std::vector<std::string>{"meta", "station", "visit"}));
    EXPECT_EQ(rows(*s, "SELECT value FROM meta WHERE key='master_source'"), std::vector<std::string>{test::SOURCE});
    EXPECT_EQ(rows(*s, "SELECT value FROM meta WHERE key='stations_stamp'"),
              std::vector<std::string>{s->_stations_stamp()});
    EXPECT_EQ(s->stations.size(), 2u);
    EXPECT_FALSE(s->migration_report);
    EXPECT_FALSE(std::filesystem::exists(f.paths.DB_BACKUP));
}

TEST(Store, LoadsRecordsInDisplayOrderWithPositionsRoutesAndKeys) {
    Folder f;
    f.master({
        {5, "渋谷", "東京都"},
        {3, "ぬん駅", ""},
        {4, "あ", "北海道"},
        {2, "あ", "不明県"},
        {1, "渋谷", "東京都", "しぶや", 0, "eco", {{"A", "L"}, {"", "L"}, {"B", "M"}}, {"A", "B"}},
        {6, "札幌(北)", "北海道", "さっぽろ"},
    });
    // a hand-written route value of older data: a line without operator
    auto s = f.open();
    s->conn->exec("UPDATE station SET lines='山手線' WHERE id=5");
    s->load();

    EXPECT_EQ(names(*s), (std::vector<std::string>{"あ", "札幌(北)", "渋谷", "渋谷", "あ", "ぬん駅"}));
    EXPECT_EQ(s->stations[2].id, 1);  // equal prefecture and name keep ascending id
    const Station& a = *s->by_id.at(1);
    EXPECT_EQ(a.routes, (std::vector<Route>{{"A", "L"}, {"", "L"}, {"B", "M"}}));
    EXPECT_EQ(a.lines, (std::vector<std::string>{"L", "M"}));
    EXPECT_EQ(a.operators, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(a.attr, "eco");
    auto [wx, wy] = core::lonlat_to_world(a.lat, a.lon);
    EXPECT_EQ(a.wx, wx);
    EXPECT_EQ(a.wy, wy);
    EXPECT_EQ(a.key, "しぶや 渋谷");
    EXPECT_EQ(s->by_id.at(6)->key, "さっぽろ 北 札幌");
    EXPECT_EQ(s->by_id.at(5)->routes, (std::vector<Route>{{"", "山手線"}}));
}

TEST(Store, SetVisitedCountsRepeatsAndLeavesTakenStationsAlone) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    auto s = f.open();

    EXPECT_EQ(s->set_visited({1, 1, 99}, true), 2);
    EXPECT_EQ(rows(*s, "SELECT station_id, edition FROM visit"), std::vector<std::string>{"1|app"});
    s->conn->exec("UPDATE visit SET visited_at='2020-01-01 00:00:00'");
    EXPECT_EQ(s->set_visited({1}, true), 0);
    EXPECT_EQ(rows(*s, "SELECT visited_at FROM visit"), std::vector<std::string>{"2020-01-01 00:00:00"});
    EXPECT_EQ(s->set_visited({2}, false), 0);
    EXPECT_EQ(s->set_visited({99, 100}, true), 0);
    EXPECT_EQ(s->set_visited({1, 2}, false), 1);
    EXPECT_TRUE(s->visited.empty());

    s->toggle(2);
    EXPECT_EQ(s->visited, (std::unordered_set<StationId>{2}));
    EXPECT_EQ(rows(*s, "SELECT station_id, length(visited_at) FROM visit"), std::vector<std::string>{"2|19"});
    s->toggle(2);
    EXPECT_TRUE(rows(*s, "SELECT * FROM visit").empty());
}

// Undo and redo put back exactly the rows a change replaced, their times included, in the
// edition the change was made in.
TEST(Store, VisitRowsComeBackWithTheirTimes) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}, {3, "渋谷"}});
    auto s = f.open();
    s->set_visited({1, 2}, true);
    s->conn->exec("UPDATE visit SET visited_at='2020-01-0' || station_id || ' 08:00:00'");
    const std::vector<StationId> ids = {1, 2, 3};
    const std::vector<VisitRow> before = s->visit_rows("app", ids);
    EXPECT_EQ(before, (std::vector<VisitRow>{{1, "2020-01-01 08:00:00"}, {2, "2020-01-02 08:00:00"}}));

    s->set_visited({1, 2}, false);
    s->set_visited({3}, true);
    s->set_edition("sorapo");  // put back while another edition is shown
    s->put_visit_rows("app", ids, before);
    EXPECT_TRUE(s->visited.empty());
    s->set_edition("app");
    EXPECT_EQ(s->visited, (std::unordered_set<StationId>{1, 2}));
    EXPECT_EQ(rows(*s, "SELECT station_id, visited_at, edition FROM visit ORDER BY station_id"),
              (std::vector<std::string>{"1|2020-01-01 08:00:00|app", "2|2020-01-02 08:00:00|app"}));

    s->put_visit_rows("app", {2}, {});
    EXPECT_EQ(s->visited, (std::unordered_set<StationId>{1}));
    EXPECT_EQ(s->visit_rows("app", ids), (std::vector<VisitRow>{{1, "2020-01-01 08:00:00"}}));
}

TEST(Store, EditionsKeepSeparateRecords) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    auto s = f.open();
    s->set_visited({1, 2}, true);
    s->set_edition("sorapo");
    EXPECT_TRUE(s->visited.empty());
    s->toggle(2);
    s->set_edition("nonsense");
    EXPECT_EQ(s->edition, "sorapo");
    EXPECT_EQ(s->edition_counts(), (std::vector<std::pair<std::string, std::int64_t>>{{"app", 2}, {"sorapo", 1}}));
    s->set_edition("app");
    EXPECT_EQ(s->visited.size(), 2u);

    // a record of an unknown edition or of a station gone from the table
    s->conn->exec("INSERT INTO visit VALUES (7, '', 'other'), (8, '', 'app')");
    EXPECT_EQ(s->edition_counts()[0].second, 3);
    s->load_visits();
    EXPECT_TRUE(s->visited.contains(8));

    // a fresh run starts in the first edition
    s.reset();
    EXPECT_EQ(f.open()->edition, "app");
}

TEST(Store, QueriesOfAttributesOperatorsLinesAndPrefectures) {
    Folder f;
    f.master({
        {1, "東京", "東京都", "", 0, "cool", {{"JR", "山手線"}, {"JR", "中央線"}}, {"JR"}},
        {2, "新宿", "東京都", "", 0, "eco", {{"私鉄", "京王線"}, {"", "謎線"}}, {"私鉄", "JR"}},
        {3, "札幌", "北海道", "", 1, "", {{"JR", "函館線"}}, {"JR"}},
    });
    auto s = f.open();
    s->set_visited({1, 3}, true);
    EXPECT_EQ(s->all_attrs(), (std::vector<std::string>{"eco", "cool"}));
    EXPECT_EQ(s->all_operators(), (std::vector<std::string>{"JR", "私鉄"}));
    EXPECT_EQ(s->all_operators("北海道"), std::vector<std::string>{"JR"});
    EXPECT_EQ(s->line_pairs("東京都"),
              (std::vector<Route>{{"JR", "中央線"}, {"私鉄", "京王線"}, {"JR", "山手線"}, {"", "謎線"}}));
    // 新宿 lists JR but has no JR route: it gives nothing for JR
    EXPECT_EQ(s->line_pairs("東京都", "JR"), (std::vector<Route>{{"JR", "中央線"}, {"JR", "山手線"}}));
    EXPECT_EQ(s->line_pairs("", "JR").size(), 3u);

    auto all = s->pref_stats();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].pref, "北海道");
    EXPECT_EQ(all[0].stations, 1);
    EXPECT_EQ(all[0].taken, 1);
    EXPECT_EQ(all[1].stations, 2);
    EXPECT_EQ(all[1].taken, 1);
    auto active = s->pref_stats(false);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].pref, "東京都");
    EXPECT_EQ(s->pref_stats(true)[0].pref, "北海道");
}

TEST(Store, RebuiltMasterOfTheSameSourceIsImportedOverTheTable) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    f.open()->set_visited({2}, true);
    f.master({{1, "東京駅前"}});  // same source, 2 removed
    auto s = f.open();
    EXPECT_EQ(s->by_id.at(1)->name, "東京駅前");
    EXPECT_TRUE(s->by_id.contains(2));  // the start-up import removes nothing
    EXPECT_TRUE(s->visited.contains(2));
    EXPECT_FALSE(s->migration_report);
    EXPECT_EQ(rows(*s, "SELECT value FROM meta WHERE key='stations_stamp'"),
              std::vector<std::string>{s->_stations_stamp()});

    // An unchanged stamp means the file is not read at all: same size, same time, broken content.
    s.reset();
    const auto time = std::filesystem::last_write_time(f.paths.STATIONS_JSON);
    const auto size = std::filesystem::file_size(f.paths.STATIONS_JSON);
    core::write_file_atomic(f.paths.STATIONS_JSON, std::string(size, '#'));
    std::filesystem::last_write_time(f.paths.STATIONS_JSON, time);
    EXPECT_EQ(f.open()->stations.size(), 2u);
}

TEST(Store, SourceTagIsFoundOnlyInTheFirst500Characters) {
    Folder f;
    const struct {
        const char* text;
        const char* tag;
    } cases[] = {
        {"{\"count\": 1, \"source\": \"kotorail station_database\", \"stations\": []}", "kotorail station_database"},
        {"{\"source\"\u3000:\n \"空白\"}", "空白"},
        {"{\"source\": 5, \"x\": {\"source\":\"second\"}}", "second"},
        {"{\"stations\": []}", ""},
    };
    Store s(f.paths);
    for (const auto& c : cases) {
        core::write_file_atomic(f.paths.STATIONS_JSON, c.text);
        EXPECT_EQ(s._stations_source(), c.tag) << c.text;
    }
    std::string late = "{\"pad\": \"" + std::string(480, 'x') + "\", \"source\": \"late\"}";
    core::write_file_atomic(f.paths.STATIONS_JSON, late);
    EXPECT_EQ(s._stations_source(), "");
    std::filesystem::remove(f.paths.STATIONS_JSON);
    EXPECT_EQ(s._stations_source(), "");
    EXPECT_EQ(s._stations_stamp(), "");
}

TEST(Store, UpgradesOlderDatabaseLayouts) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    {
        sqlite3* db = nullptr;
        sqlite3_open(f.paths.DB_PATH.c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE station(id INTEGER PRIMARY KEY, name TEXT, kana TEXT, en TEXT,lat REAL, lon REAL, "
                     "pref TEXT, lines TEXT, operators TEXT,railway TEXT, extra INTEGER DEFAULT 0);"
                     "INSERT INTO station VALUES (1,'東京','','',35,139,'東京都','','','',0);"
                     "CREATE TABLE visit(station_id INTEGER PRIMARY KEY, visited_at TEXT);"
                     "INSERT INTO visit VALUES (1, '2019-05-01 10:00:00');"
                     // the same source: the table is imported over, not migrated
                     "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                     "INSERT INTO meta VALUES ('master_source', 'kotorail station_database');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto s = f.open();
    EXPECT_EQ(rows(*s, "SELECT station_id, visited_at, edition FROM visit"),
              std::vector<std::string>{"1|2019-05-01 10:00:00|app"});
    EXPECT_EQ(rows(*s, "SELECT id, closed, attr FROM station ORDER BY id"),
              (std::vector<std::string>{"1|0|", "2|0|"}));
    EXPECT_EQ(s->edition_counts()[1].second, 0);
    EXPECT_TRUE(s->visited.contains(1));
}

TEST(Store, MissingMasterNamesTheToolsAndABrokenOneChangesNothing) {
    Folder f;
    auto s = f.open();  // no file, no stamp: nothing to bring up to date
    EXPECT_TRUE(s->stations.empty());
    try {
        s->import_stations_json();
        FAIL() << "no error";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), "駅データ(" + f.paths.STATIONS_JSON.string() +
                                             ")が無い。\n  fetch_kotorail_db   (OSMから取得)\n"
                                             "  build_stations   (集約)\nを先に実行すること。");
    }
    s.reset();

    const char* broken[] = {
        "{\"stations\": [{\"id\": 1, \"name\": \"東京\", \"lat\": 35, \"lon\": 139}]}",  // no pref
        "{\"stations\": [{\"id\": 1.5, \"name\": \"東京\", \"lat\": 35, \"lon\": 139, \"pref\": \"\"}]}",
        "{\"stations\": {}}",
        "[1, 2",
        "{\"stations\": [{\"id\": 1, \"name\": \"\xE6\x9D\"}]}",
    };
    for (const char* text : broken) {
        core::write_file_atomic(f.paths.STATIONS_JSON, text);
        std::filesystem::last_write_time(f.paths.STATIONS_JSON, std::filesystem::file_time_type::clock::now());
        Store bad(f.paths);
        try {
            bad.open();
            ADD_FAILURE() << "no error for " << text;
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("stations.json"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(rows(bad, "SELECT * FROM meta").empty()) << text;
    }
}

TEST(Store, HostileNumbersOfTheMasterAreBroughtInRangeOrRefuseTheFile) {
    // Station 1, taken, is written again with these members; "id|lat|lon|closed" is what the
    // table then holds, the old row when the file is refused.
    const std::string before = "1|35.01|139.0|0";
    const struct {
        const char* members;
        std::string row;
    } cases[] = {
        {R"("id": 1, "lat": 35.5, "lon": 139.5, "closed": 1)", "1|35.5|139.5|1"},
        {R"("id": 1, "lat": 95, "lon": 200)", "1|90.0|180.0|0"},
        {R"("id": 1, "lat": -1e308, "lon": -1e308)", "1|-90.0|-180.0|0"},
        {R"("id": 1, "lat": 35, "lon": 18446744073709551615)", "1|35.0|180.0|0"},
        {R"("id": 1, "lat": 35, "lon": 139, "closed": 1e300)", "1|35.0|139.0|1"},
        {R"("id": 1, "lat": 35, "lon": 139, "closed": 18446744073709551615)", "1|35.0|139.0|1"},
        {R"("id": 1, "lat": 35, "lon": 139, "closed": 0.0)", "1|35.0|139.0|0"},
        {R"("id": 18446744073709551615, "lat": 35, "lon": 139)", before},
        {R"("id": 123456789012345678901234567890, "lat": 35, "lon": 139)", before},
        {R"("id": 1e300, "lat": 35, "lon": 139)", before},
        {R"("id": 1, "lat": 1e999, "lon": 139)", before},
    };
    for (const auto& c : cases) {
        Folder f;
        f.master({{1, "東京"}});
        f.open()->set_visited({1}, true);
        core::write_file_atomic(f.paths.STATIONS_JSON, "{\"source\": \"" + test::SOURCE + "\", \"stations\": [{" +
                                                           c.members + R"(, "name": "東京", "pref": "東京都"}]})");
        std::filesystem::last_write_time(f.paths.STATIONS_JSON,
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        Store s(f.paths);
        try {
            s.open();
            EXPECT_NE(c.row, before) << c.members;
        } catch (const StoreError&) {
            EXPECT_EQ(c.row, before) << c.members;
        }
        EXPECT_EQ(rows(s, "SELECT id, lat, lon, closed FROM station"), std::vector<std::string>{c.row}) << c.members;
        EXPECT_EQ(rows(s, "SELECT station_id FROM visit"), std::vector<std::string>{"1"}) << c.members;
    }
}

// SQLite's result codes, primary and extended, come to the causes the player can act on.
TEST(Db, FaultsFollowSqlitesResultCodes) {
    const struct {
        int code;
        Fault fault;
    } cases[] = {
        {SQLITE_OK, Fault::none},
        {SQLITE_READONLY, Fault::read_only},
        {SQLITE_READONLY_DIRECTORY, Fault::read_only},
        {SQLITE_READONLY_ROLLBACK, Fault::read_only},
        {SQLITE_PERM, Fault::read_only},
        {SQLITE_READONLY_DBMOVED, Fault::moved},
        {SQLITE_CANTOPEN, Fault::cannot_open},
        {SQLITE_CANTOPEN_ISDIR, Fault::cannot_open},
        {SQLITE_FULL, Fault::full},
        {SQLITE_BUSY, Fault::locked},
        {SQLITE_BUSY_SNAPSHOT, Fault::locked},
        {SQLITE_LOCKED, Fault::locked},
        {SQLITE_CORRUPT, Fault::damaged},
        {SQLITE_CORRUPT_INDEX, Fault::damaged},
        {SQLITE_NOTADB, Fault::damaged},
        {SQLITE_IOERR, Fault::io},
        {SQLITE_IOERR_WRITE, Fault::io},
        {SQLITE_IOERR_FSYNC, Fault::io},
        {SQLITE_IOERR_NOMEM, Fault::memory},
        {SQLITE_NOMEM, Fault::memory},
        {SQLITE_ERROR, Fault::other},
        {SQLITE_CONSTRAINT_PRIMARYKEY, Fault::other},
    };
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.code), c.fault) << c.code;
}

// A failed write carries SQLite's code, its words with the statement, and the file.
TEST(Db, AFailureCarriesTheCodeTheStatementAndTheFile) {
    Folder f;
    Db db(f.paths.DB_PATH);
    db.exec("CREATE TABLE t(x)");
    db.exec("PRAGMA query_only=ON");
    try {
        db.prepare("INSERT INTO t VALUES (?)").run(1);
        FAIL() << "the write went through";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.code, SQLITE_READONLY);
        EXPECT_EQ(e.fault(), Fault::read_only);
        EXPECT_EQ(e.detail, "attempt to write a readonly database (INSERT INTO t VALUES (?))");
        EXPECT_EQ(std::filesystem::path(e.file), std::filesystem::absolute(f.paths.DB_PATH));
    }
}

// An edition whose records cannot be read (another program holds the file) is not switched to:
// the window would show its label over the other edition's records, or none.
TEST(Store, AnEditionThatCannotBeReadLeavesTheEditionAndItsRecords) {
    Folder f;
    f.master({{1, "東京"}, {2, "神田"}});
    auto s = f.open();
    s->set_visited({1}, true);
    s->conn->exec("PRAGMA busy_timeout=0");  // told at once instead of after the wait
    Db other(f.paths.DB_PATH);
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_THROW(s->set_edition("sorapo"), StoreError);
    EXPECT_EQ(s->edition, "app");
    EXPECT_EQ(s->visited, (std::unordered_set<StationId>{1}));
    other.exec("ROLLBACK");
    s->set_edition("sorapo");
    EXPECT_TRUE(s->visited.empty());
}

}  // namespace
}  // namespace pitamaru::store
