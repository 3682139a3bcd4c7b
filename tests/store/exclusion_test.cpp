#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "store_fixture.hpp"
#include "support/nested_json.hpp"

namespace pitamaru::store {
namespace {

using test::Folder;
using test::rows;
using test::Spec;

TEST(Exclusion, SetsAsideWithBothEditionsAndRestores) {
    Folder f;
    f.master({{1, "遊園地駅", "千葉県", "ゆうえんち", 0, "heat", {{"遊園", "園内線"}}, {"遊園"}}, {2, "東京"}});
    auto s = f.open();
    s->set_visited({1}, true);
    s->set_edition("sorapo");
    s->set_visited({1, 2}, true);

    EXPECT_EQ(s->exclude_stations({1, 1, 99}), 1);
    EXPECT_FALSE(s->by_id.contains(1));
    EXPECT_EQ(s->visited, (std::unordered_set<StationId>{2}));
    EXPECT_EQ(rows(*s, "SELECT station_id FROM visit"), std::vector<std::string>{"2"});
    EXPECT_EQ(s->exclude_stations({1}), 0);  // already set aside

    const std::string file = core::read_file(f.paths.EXCLUDED_JSON);
    const core::Json doc = core::Json::parse(file);
    const core::Json& e = doc["excluded"][0];
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "kana", "pref", "lat", "lon", "routes", "operators",
                                              "railway", "extra", "closed", "attr", "visited", "excluded_at",
                                              "visited_at"}));
    EXPECT_EQ(e["visited"], core::Json({"app", "sorapo"}));
    EXPECT_EQ(e["routes"], core::Json::parse(R"([["遊園", "園内線"]])"));
    EXPECT_EQ(e["excluded_at"].get<std::string>().size(), 19u);
    EXPECT_TRUE(file.starts_with("{\n \"excluded\": [\n  {\n   \"id\": 1,\n   \"name\": \"遊園地駅\",")) << file;

    // still out after the next start, which imports the master again
    s.reset();
    s = f.open();
    EXPECT_FALSE(s->by_id.contains(1));
    EXPECT_EQ(s->restore_excluded({1, 5}), 1);
    EXPECT_EQ(s->by_id.at(1)->routes, (std::vector<Route>{{"遊園", "園内線"}}));
    EXPECT_EQ(s->by_id.at(1)->attr, "heat");
    EXPECT_EQ(s->edition_counts(), (std::vector<std::pair<std::string, std::int64_t>>{{"app", 1}, {"sorapo", 2}}));
    EXPECT_EQ(core::Json::parse(core::read_file(f.paths.EXCLUDED_JSON)), core::Json({{"excluded", core::Json::array()}}));
    EXPECT_EQ(s->apply_exclusions(), 0);
}

TEST(Exclusion, OlderEntryTakenAsTrueRestoresInTheFirstEdition) {
    Folder f;
    f.master({{2, "東京"}});
    core::save_json(f.paths.EXCLUDED_JSON,
                    core::Json::parse(R"({"excluded": [{"id": 7, "name": "古い駅", "pref": "東京都",
                                          "lat": 35.1, "lon": 139.2, "visited": true},
                                         {"name": "id の無い項目"}, 5]})"));
    auto s = f.open();
    EXPECT_EQ(s->excluded.entries.size(), 1u);
    EXPECT_EQ(s->restore_excluded({7}), 1);
    EXPECT_EQ(rows(*s, "SELECT station_id, edition FROM visit"), std::vector<std::string>{"7|app"});
    // no time kept with it: the current one
    EXPECT_EQ(rows(*s, "SELECT visited_at = datetime('now','localtime') OR visited_at > '2020' FROM visit"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rows(*s, "SELECT id, name, kana, lines, extra, closed FROM station WHERE id=7"),
              std::vector<std::string>{"7|古い駅|||0|0"});
}

TEST(Exclusion, RecognisesAStationByNameAndPrefectureUnderANewId) {
    Folder f;
    f.master({{1, "遊園地", "千葉県"}, {2, "東京"}});
    f.open()->exclude_stations({1});
    f.master({{31, "遊園地駅", "千葉県"}, {32, "遊園地", "埼玉県"}, {2, "東京"}}, "another source");
    auto s = f.open();
    EXPECT_FALSE(s->by_id.contains(31));
    EXPECT_TRUE(s->by_id.contains(32));  // other prefecture
    // across the change of source the entry takes the station's new id
    ASSERT_EQ(s->excluded.entries.size(), 1u);
    EXPECT_EQ(s->excluded.entries[0]["id"], 31);
    EXPECT_EQ(s->excluded.entries[0]["name"], "遊園地駅");
    EXPECT_EQ(s->restore_excluded({31}), 1);
    EXPECT_TRUE(s->by_id.contains(31));
}

// The files kept aside beside the list, with their bytes.
std::vector<std::string> kept_aside(const Folder& f) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
        if (entry.path().filename().string().starts_with("excluded_stations.json.broken-"))
            out.push_back(core::read_file(entry.path()));
    return out;
}

TEST(Exclusion, UnreadableListIsKeptAsideAtStartAndTold) {
    const std::string good = R"({"id": 1, "name": "遊園地", "pref": "東京都", "visited": ["app"]})";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<StationId> in_force;  // entries that read and stay set aside
    } cases[] = {
        {"not JSON", "{\"excluded\": [ broken", {}},
        {"a list at the top", "[" + good + "]", {}},
        {"excluded not a list", "{\"excluded\": " + good + "}", {}},
        {"the list under another name", "{\"exclude\": [" + good + "]}", {}},
        {"entries left out", "{\"excluded\": [" + good + ", {\"name\": \"新宿\"}, 5]}", {1}},
        // Nested past the bound anywhere, the list does not read at all: 100,000 levels in an
        // entry crashed the start, each entry being copied one call a level.
        {"nested 100,000 levels", pitamaru::test::nested_json(100000, pitamaru::test::Nesting::arrays), {}},
        {"an entry nested 100,000 levels",
         "{\"excluded\": [" + good + ", {\"id\": 2, \"x\": " +
             pitamaru::test::nested_json(100000, pitamaru::test::Nesting::mixed) + "}]}",
         {}},
        // the list's object, the list, the entry and 62 levels in it: one past the bound
        {"an entry one level too deep",
         "{\"excluded\": [" + good + ", {\"id\": 2, \"x\": " +
             pitamaru::test::nested_json(core::JSON_MAX_DEPTH - 2, pitamaru::test::Nesting::objects) + "}]}",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        f.master({{1, "遊園地"}, {2, "新宿"}, {3, "渋谷"}});
        core::write_file_atomic(f.paths.EXCLUDED_JSON, c.bytes);
        auto s = f.open();

        // kept byte for byte before anything is written, and told with its name
        const auto aside = kept_aside(f);
        EXPECT_EQ(aside, std::vector<std::string>{c.bytes});
        ASSERT_EQ(s->notices.size(), 1u);
        EXPECT_NE(s->notices[0].find("excluded_stations.json.broken-"), std::string::npos) << s->notices[0];
        EXPECT_NE(s->notices[0].find("地図と一覧に戻っている"), std::string::npos) << s->notices[0];
        std::vector<StationId> listed;
        for (const auto& e : s->excluded.entries) listed.push_back(e["id"].get<StationId>());
        EXPECT_EQ(listed, c.in_force);
        EXPECT_EQ(s->stations.size(), 3 - c.in_force.size());

        // the next exclusion keeps the kept file and the entries in force
        EXPECT_EQ(s->exclude_stations({3}), 1);
        EXPECT_EQ(kept_aside(f), aside);
        EXPECT_EQ(core::Json::parse(core::read_file(f.paths.EXCLUDED_JSON))["excluded"].size(), c.in_force.size() + 1);
        s.reset();
        s = f.open();
        EXPECT_TRUE(s->notices.empty());
        EXPECT_EQ(s->stations.size(), 2 - c.in_force.size());
    }
}

TEST(Exclusion, ListSavedWithAByteOrderMarkReads) {
    Folder f;
    f.master({{1, "遊園地"}, {2, "東京"}});
    core::write_file_atomic(f.paths.EXCLUDED_JSON, "\xEF\xBB\xBF{\"excluded\": [{\"id\": 1, \"name\": \"遊園地\"}]}");
    auto s = f.open();
    EXPECT_TRUE(s->notices.empty());
    EXPECT_TRUE(kept_aside(f).empty());
    EXPECT_FALSE(s->by_id.contains(1));
}

TEST(Exclusion, ListThatCannotBeOpenedIsNeverWrittenOver) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    std::filesystem::create_directories(f.paths.EXCLUDED_JSON / "inside");  // a folder in the file's place
    auto s = f.open();
    ASSERT_EQ(s->notices.size(), 1u);
    EXPECT_NE(s->notices[0].find("上書きはしない"), std::string::npos) << s->notices[0];
    EXPECT_THROW(s->exclude_stations({2}), StoreError);
    EXPECT_TRUE(std::filesystem::exists(f.paths.EXCLUDED_JSON / "inside"));
    EXPECT_TRUE(s->by_id.contains(2));
}

TEST(Exclusion, RestoreGivesEachEditionItsOwnTimeBack) {
    Folder f;
    f.master({{1, "遊園地"}, {2, "東京"}});
    auto s = f.open();
    s->set_visited({1}, true);
    s->set_edition("sorapo");
    s->set_visited({1}, true);
    s->conn->exec("UPDATE visit SET visited_at = CASE edition WHEN 'app' THEN '2019-04-01 08:00:00' "
                  "ELSE '2021-12-24 18:30:00' END");
    const auto before = rows(*s, "SELECT station_id, edition, visited_at FROM visit ORDER BY edition");
    s->exclude_stations({1});
    EXPECT_EQ(core::Json::parse(core::read_file(f.paths.EXCLUDED_JSON))["excluded"][0]["visited_at"],
              core::Json::parse(R"({"app": "2019-04-01 08:00:00", "sorapo": "2021-12-24 18:30:00"})"));
    s.reset();
    s = f.open();
    s->restore_excluded({1});
    EXPECT_EQ(rows(*s, "SELECT station_id, edition, visited_at FROM visit ORDER BY edition"), before);
}

TEST(Exclusion, HostileNumbersAreLeftOutOrBroughtInRangeAndTheFileKeptAside) {
    // Each entry taken in "app"; a restored one comes back as "id|lat|lon|extra|closed".
    const struct {
        const char* members;
        const char* restored;  // nullptr: left out
    } cases[] = {
        {R"("id": 7, "lat": 35.5, "lon": 139.5, "extra": 1, "closed": 0)", "7|35.5|139.5|1|0"},
        {R"("id": 9223372036854775807)", "9223372036854775807|0.0|0.0|0|0"},
        {R"("id": 18446744073709551615)", nullptr},  // would wrap to -1
        {R"("id": 123456789012345678901234567890)", nullptr},
        {R"("id": 1e300)", nullptr},
        {R"("id": 8, "lat": 1e308, "lon": -1e308)", "8|90.0|-180.0|0|0"},
        {R"("id": 9, "lat": -95, "lon": 18446744073709551615)", "9|-90.0|180.0|0|0"},
        {R"("id": 10, "extra": 18446744073709551615, "closed": 1e300)", "10|0.0|0.0|1|1"},
        {R"("id": 11, "extra": -1e308, "closed": 0.0)", "11|0.0|0.0|1|0"},
    };
    std::string list;
    std::vector<StationId> ids;
    std::vector<std::string> restored;
    for (const auto& c : cases) {
        list += std::string(list.empty() ? "" : ",\n") + "{" + c.members + R"(, "name": "駅", "visited": ["app"]})";
        if (c.restored) {
            restored.push_back(c.restored);
            ids.push_back(std::stoll(c.restored));
        }
    }
    const std::string file = "{\"excluded\": [" + list + "]}";
    Folder f;
    f.master({{2, "東京"}});
    core::write_file_atomic(f.paths.EXCLUDED_JSON, file);
    auto s = f.open();
    std::vector<StationId> kept;
    for (const auto& e : s->excluded.entries) kept.push_back(e["id"].get<StationId>());
    EXPECT_EQ(kept, ids);

    EXPECT_EQ(s->restore_excluded(ids), static_cast<int>(ids.size()));
    std::vector<std::string> back = rows(*s, "SELECT id, lat, lon, extra, closed FROM station WHERE id<>2");
    std::sort(back.begin(), back.end());
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(back, restored);
    EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM visit WHERE edition='app'"),
              std::vector<std::string>{std::to_string(ids.size())});
    // the entries left out still have their records in the file kept aside
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
        if (entry.path().filename().string().starts_with("excluded_stations.json.broken-")) {
            ++aside;
            EXPECT_EQ(core::read_file(entry.path()), file);
        }
    EXPECT_EQ(aside, 1);
}

TEST(Exclusion, FailedWriteUndoesTheListAndTouchesNoStation) {
    Folder f;
    f.master({{1, "東京"}, {2, "新宿"}});
    auto s = f.open();
    s->set_visited({1}, true);
    std::filesystem::create_directories(f.paths.EXCLUDED_JSON / "blocker");  // a folder in the file's place
    EXPECT_THROW(s->exclude_stations({1}), StoreError);
    EXPECT_TRUE(s->excluded.entries.empty());
    EXPECT_TRUE(s->excluded.ids.empty());
    EXPECT_TRUE(s->by_id.contains(1));
    EXPECT_TRUE(s->visited.contains(1));
    EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM station"), std::vector<std::string>{"2"});
}

TEST(Exclusion, RestoreThatCannotBeSavedLeavesStationsAndRecordsInTheList) {
    namespace fs = std::filesystem;
    using Fault = std::function<void(Folder&, Store&)>;
    const struct {
        const char* what;
        Fault make, clear;
    } faults[] = {
        {"the database refuses the station",
         [](Folder&, Store& s) {
             s.conn->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON station BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         [](Folder&, Store& s) { s.conn->exec("DROP TRIGGER refuse"); }},
        {"the list cannot be written",
         [](Folder& f, Store&) {
             fs::remove(f.paths.EXCLUDED_JSON);
             fs::create_directories(f.paths.EXCLUDED_JSON / "blocker");  // a folder in the file's place
         },
         [](Folder& f, Store& s) {
             fs::remove_all(f.paths.EXCLUDED_JSON);
             s.save_exclusions();
         }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        Folder f;
        f.master({{1, "遊園地", "千葉県"}, {2, "東京"}});
        auto s = f.open();
        s->set_visited({1}, true);
        s->set_edition("sorapo");
        s->set_visited({1, 2}, true);
        s->exclude_stations({1});
        const core::Json entry = s->excluded.entries.at(0);

        fault.make(f, *s);
        EXPECT_THROW(s->restore_excluded({1}), StoreError);
        EXPECT_EQ(s->excluded.entries, std::vector<core::Json>{entry});
        if (fs::is_regular_file(f.paths.EXCLUDED_JSON)) {
            EXPECT_EQ(core::Json::parse(core::read_file(f.paths.EXCLUDED_JSON))["excluded"], core::Json::array({entry}));
        }
        EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM station WHERE id=1"), std::vector<std::string>{"0"});
        EXPECT_EQ(rows(*s, "SELECT station_id, edition FROM visit"), std::vector<std::string>{"2|sorapo"});
        EXPECT_FALSE(s->by_id.contains(1));

        // nothing was left half done: once the fault is gone the station comes back whole
        fault.clear(f, *s);
        EXPECT_EQ(s->restore_excluded({1}), 1);
        EXPECT_EQ(s->edition_counts(), (std::vector<std::pair<std::string, std::int64_t>>{{"app", 1}, {"sorapo", 2}}));
        EXPECT_TRUE(s->excluded.entries.empty());
    }
}

}  // namespace
}  // namespace pitamaru::store
