// A new station master from a folder of its own: the comparison with the current one, what the
// update would do to the records (told before, and then done exactly so), an update that fails
// leaving every file as it was, and one cut short, finished or put back at the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "store/master_changes.hpp"
#include "store_fixture.hpp"
#include "support/nested_json.hpp"

namespace pitamaru::store {
namespace {

namespace fs = std::filesystem;
using test::Folder;
using test::Spec;

MasterRow row(std::int64_t id, std::string name, double lat = 35.0, double lon = 139.0, std::int64_t closed = 0,
              std::string lines = "東日本\t山手線", std::string pref = "東京都") {
    MasterRow r;
    r.id = id;
    r.name = std::move(name);
    r.lat = lat;
    r.lon = lon;
    r.closed = closed;
    r.lines = std::move(lines);
    r.pref = std::move(pref);
    return r;
}

std::vector<std::string> described(const MasterChanges& changes) {
    std::vector<std::string> out;
    for (const StationChange& c : changes.changes) {
        std::string line = std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.id) + " " + c.name;
        if (!c.old_name.empty()) line += " was " + c.old_name;
        if (c.kind == Change::moved) line += " " + std::to_string(static_cast<int>(c.metres));
        out.push_back(line);
    }
    return out;
}

TEST(CompareMasters, ListsEachKindOfChangeByPrefecture) {
    const std::vector<MasterRow> now = {
        row(1, "東京"),
        row(2, "新橋"),
        row(3, "有楽町"),
        row(4, "浜松町", 35.0),
        row(5, "田町", 35.0),
        row(6, "品川"),
        row(7, "大崎", 35.0, 139.0, 1),
        row(8, "五反田"),
        row(9, "目黒"),  // given a new id
        row(10, "札幌", 43.0, 141.0, 0, "", "北海道"),
    };
    const std::vector<MasterRow> next = {
        row(1, "東京"),
        row(2, "新橋北"),
        row(4, "浜松町", 35.0009),        // 100 m and a little: moved
        row(5, "田町", 35.0008),          // about 89 m: the same place
        row(6, "品川", 35.0, 139.0, 1),
        row(7, "大崎"),
        row(8, "五反田", 35.0, 139.0, 0, "東急\t池上線|東日本\t山手線"),
        row(11, "高輪ゲートウェイ"),
        row(19, "目黒", 35.0, 139.0, 0, "東日本\t山手線|東日本\t山手線"),  // the same routes, listed twice
        row(10, "札幌", 43.0, 141.0, 0, "", "北海道"),
        row(12, "苗穂", 43.0, 141.0, 0, "", "北海道"),
    };
    const MasterChanges changes = compare_masters(now, next);
    // 北海道 first (by the usual order of prefectures), then by kind and name.
    EXPECT_EQ(described(changes), (std::vector<std::string>{
                                      "0 12 苗穂",
                                      "0 11 高輪ゲートウェイ",
                                      "1 3 有楽町",
                                      "2 2 新橋北 was 新橋",
                                      "3 4 浜松町 100",
                                      "4 6 品川",
                                      "5 7 大崎",
                                      "6 8 五反田",
                                  }));
    EXPECT_EQ(changes.counts, (std::array<int, CHANGE_KINDS>{2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(changes.stations_before, 10);
    EXPECT_EQ(changes.stations_after, 11);
    const StationChange& lines = changes.changes.back();
    EXPECT_EQ(lines.old_lines, std::vector<std::string>{"山手線"});
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"池上線", "山手線"}));

    // Two stations of one name gone and added in one prefecture: neither can be told which.
    const MasterChanges twins = compare_masters({row(1, "本町"), row(2, "本町")}, {row(3, "本町"), row(4, "本町")});
    EXPECT_EQ(twins.counts[static_cast<size_t>(Change::added)], 2);
    EXPECT_EQ(twins.counts[static_cast<size_t>(Change::gone)], 2);
}

// The folder an update is built in: stations.json of `stations`, an areas file, one more file.
fs::path next_folder(const Folder& f, const std::vector<Spec>& stations, const std::string& source = test::SOURCE) {
    const fs::path folder = f.paths.DATA / "next";
    fs::create_directories(folder);
    test::write_master(folder / "stations.json", stations, source);
    core::write_file_atomic(folder / "voronoi.json", R"({"polygons":{}})");
    core::write_file_atomic(folder / "extra.txt", "new");
    return folder;
}

std::vector<std::string> fates(const MasterOutcome& outcome) {
    std::vector<std::string> out;
    for (const RecordFate& f : outcome.fates) {
        std::string line = f.station.name + " " + std::to_string(static_cast<int>(f.fate));
        for (const std::string& e : f.editions) line += " " + e;
        for (const Place& p : f.to) line += " >" + p.name + "#" + std::to_string(p.id);
        out.push_back(line);
    }
    return out;
}

// What each station holds after the update, for the records the fates promised.
std::vector<std::string> holdings(Store& s) {
    return test::rows(s, "SELECT s.name, v.edition, s.extra FROM visit v JOIN station s ON s.id=v.station_id ORDER BY s.name, v.edition");
}

TEST(UpdateMaster, DoesToTheRecordsWhatItsPreviewSaid) {
    Folder f;
    f.master({{1, "東京"}, {2, "新橋"}, {3, "有楽町"}, {4, "浜松町"}, {5, "北町"}, {6, "田町"}, {7, "観覧車"}});
    core::write_file_atomic(f.paths.VORONOI_JSON, R"({"polygons":{"1":[]}})");
    core::write_file_atomic(f.paths.DATA / "extra.txt", "old");
    auto s = f.open();
    s->set_visited({1, 2, 3, 5, 7}, true);
    s->set_edition("sorapo");
    s->set_visited({1, 4}, true);
    s->exclude_stations({7});
    // 新橋 renamed, 有楽町 gone, 北町 gone but a closed 北町駅 comes, 田町 untaken and gone, a
    // new 観覧車 that the list still matches by name.
    const fs::path folder = next_folder(f, {{1, "東京"}, {2, "新橋北"}, {4, "浜松町"}, {8, "北町駅", "東京都", "", 1},
                                            {9, "観覧車"}, {10, "高輪"}});
    const auto before = test::files_in(f.paths.DATA);

    const MasterOutcome preview = s->preview_master(folder / "stations.json");
    EXPECT_EQ(test::files_in(f.paths.DATA), before);  // nothing written, not even the list
    EXPECT_FALSE(preview.migration);
    EXPECT_EQ(fates(preview), (std::vector<std::string>{
                                  "北町 1 app >北町駅#8",
                                  "新橋 0 app",
                                  "有楽町 2 app",
                                  "東京 0 app sorapo",
                                  "浜松町 0 sorapo",
                              }));

    const MasterOutcome done = s->update_master(folder, {"extra.txt"});
    EXPECT_EQ(fates(done), fates(preview));
    EXPECT_EQ(holdings(*s), (std::vector<std::string>{"北町駅|app|0", "新橋北|app|0", "有楽町|app|1", "東京|app|0",
                                                      "東京|sorapo|0", "浜松町|sorapo|0"}));
    // The new files in place, the previous pair beside them, the replaced file in the folder.
    EXPECT_NE(core::read_file(f.paths.STATIONS_JSON).find("新橋北"), std::string::npos);
    EXPECT_EQ(core::read_file(f.paths.VORONOI_JSON), R"({"polygons":{}})");
    EXPECT_EQ(core::read_file(f.paths.DATA / "extra.txt"), "new");
    EXPECT_NE(core::read_file(f.paths.DATA / "stations.json.bak").find("有楽町"), std::string::npos);
    EXPECT_EQ(core::read_file(f.paths.DATA / "voronoi.json.bak"), R"({"polygons":{"1":[]}})");
    EXPECT_FALSE(s->by_id.contains(9));  // still on the list
    EXPECT_TRUE(s->by_id.contains(10));
    EXPECT_EQ(s->by_id.at(2)->name, "新橋北");
    // The next start finds the data as the update left it.
    s.reset();
    s = f.open();
    EXPECT_FALSE(s->migration_report);
    EXPECT_EQ(holdings(*s).size(), 6u);
}

TEST(UpdateMaster, OfAnotherSourceMigratesAsItsPreviewSaid) {
    Folder f;
    f.master({{1, "東京"}, {2, "新橋"}, {3, "有楽町"}});
    auto s = f.open();
    s->set_visited({1, 2, 3}, true);
    const auto db_before = core::read_file(f.paths.DB_PATH);
    const fs::path folder = next_folder(f, {{101, "東京"}, {102, "新橋"}, {103, "新橋"}}, "another source");

    const MasterOutcome preview = s->preview_master(folder / "stations.json");
    EXPECT_TRUE(preview.migration);
    EXPECT_EQ(fates(preview), (std::vector<std::string>{"新橋 1 app >新橋#102 >新橋#103", "有楽町 2 app",
                                                        "東京 1 app >東京#101"}));
    const MasterOutcome done = s->update_master(folder);
    EXPECT_EQ(fates(done), fates(preview));
    ASSERT_TRUE(done.report);
    EXPECT_EQ(done.report->before, 3);
    EXPECT_EQ(done.report->after, 4);
    EXPECT_EQ(s->migration_report->kept_extra, std::vector<std::string>{"有楽町(東京都)"});
    EXPECT_EQ(core::read_file(f.paths.DB_BACKUP), db_before);
    EXPECT_EQ(holdings(*s), (std::vector<std::string>{"新橋|app|0", "新橋|app|0", "有楽町|app|1", "東京|app|0"}));
}

TEST(UpdateMaster, ThatFailsLeavesEveryFileAsItWas) {
    const struct {
        const char* fault;
        std::function<void(Store&, const fs::path&)> make;
    } cases[] = {
        {"no areas file", [](Store&, const fs::path& folder) { fs::remove(folder / "voronoi.json"); }},
        {"a master that does not read",
         [](Store&, const fs::path& folder) { core::write_file_atomic(folder / "stations.json", "{\"stations\": ["); }},
        // The database refuses to let the new 観覧車 go after the list took it in, when the files
        // are in place already.
        {"the database",
         [](Store& s, const fs::path&) {
             s.conn->exec("CREATE TRIGGER refuse BEFORE DELETE ON station WHEN OLD.id = 9 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Folder f;
        f.master({{1, "東京"}, {2, "新橋"}, {7, "観覧車"}});
        core::write_file_atomic(f.paths.VORONOI_JSON, R"({"polygons":{"1":[]}})");
        core::write_file_atomic(f.paths.DATA / "extra.txt", "old");
        auto s = f.open();
        s->set_visited({1, 2}, true);
        s->exclude_stations({7});
        const fs::path folder = next_folder(f, {{1, "東京"}, {9, "観覧車"}});
        c.make(*s, folder);
        const auto outside = [&] {
            auto files = test::files_in(f.paths.DATA);
            std::erase_if(files, [](const auto& kv) { return kv.first.starts_with("next/"); });
            return files;
        };
        const auto data = outside();
        const auto next = test::files_in(folder);
        const auto shown = s->stations.size();

        EXPECT_ANY_THROW(s->update_master(folder, {"extra.txt"}));
        EXPECT_EQ(outside(), data);
        EXPECT_EQ(s->stations.size(), shown);
        EXPECT_EQ(s->excluded.entries.size(), 1u);
        // The new files are back where they were built.
        auto still = test::files_in(folder);
        std::erase_if(still, [](const auto& kv) { return kv.first.starts_with("replaced/"); });
        EXPECT_EQ(still, next);
    }
}

// An update cut short: the process dies at any step of it, and the next start either finishes it
// as the preview said or puts everything back, and says which.

// A copy of a data folder with its files' times, which a plain copy would renew (a new stamp).
void copy_folder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / e.path().lexically_relative(from);
        if (e.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::copy_file(e.path(), target);
            fs::last_write_time(target, e.last_write_time());
        }
    }
}

// What the player has: the stations, the records (times left out: a migration renews them), the
// files and the times of the two the stamp check and the map read.
struct Snapshot {
    std::vector<std::string> stations, taken;
    std::map<std::string, std::string> files;
    fs::file_time_type stations_time, areas_time;
};

void expect_same(const Snapshot& found, const Snapshot& expected) {
    EXPECT_EQ(found.stations, expected.stations);
    EXPECT_EQ(found.taken, expected.taken);
    EXPECT_EQ(found.files, expected.files);
    EXPECT_TRUE(found.stations_time == expected.stations_time);
    EXPECT_TRUE(found.areas_time == expected.areas_time);
}

Snapshot snapshot(Store& s) {
    Snapshot out{test::rows(s, "SELECT id, name, extra, closed FROM station ORDER BY id"),
                 test::rows(s, "SELECT v.station_id, v.edition, s.extra FROM visit v JOIN station s ON s.id=v.station_id "
                               "ORDER BY 1, 2"),
                 test::files_in(s.paths.DATA), fs::last_write_time(s.paths.STATIONS_JSON),
                 fs::last_write_time(s.paths.VORONOI_JSON)};
    // The database is compared by its rows (SQLite may leave its own journal, emptied, beside it);
    // the day's copy is made whenever the day's first change is.
    std::erase_if(out.files, [](const auto& kv) {
        return kv.first == "pitalog.db" || kv.first == "pitalog.db-journal" || kv.first.starts_with("backups/");
    });
    // An entry the update adds to the list is dated to the second it was made.
    if (auto list = out.files.find("excluded_stations.json"); list != out.files.end())
        list->second = std::regex_replace(list->second, std::regex(R"("excluded_at": "[^"]*")"), R"("excluded_at": "")");
    return out;
}

// Where the preview said each record ends up: "station|edition|kept".
std::vector<std::string> promised(const MasterOutcome& preview) {
    std::set<std::string> out;
    for (const RecordFate& f : preview.fates)
        for (const std::string& e : f.editions) {
            if (f.fate == Fate::stays || f.fate == Fate::kept)
                out.insert(std::to_string(f.station.id) + "|" + e + "|" + (f.fate == Fate::kept ? "1" : "0"));
            for (const Place& p : f.to) out.insert(std::to_string(p.id) + "|" + e + "|0");
        }
    return {out.begin(), out.end()};
}

TEST(UpdateMaster, CutShortAtAnyStepIsFinishedAsPreviewedOrPutBackAtTheNextStart) {
    const struct {
        const char* name;
        std::vector<Spec> now, next;
        std::string source;
        std::vector<StationId> app, sorapo, excluded;
    } cases[] = {
        // 新橋 renamed, 有楽町 gone (kept), 北町 to the closed 北町駅, the listed 観覧車 comes
        // with a new id (the list is rewritten), 田町 untaken and gone.
        {"the same source",
         {{1, "東京"}, {2, "新橋"}, {3, "有楽町"}, {4, "浜松町"}, {5, "北町"}, {6, "田町"}, {7, "観覧車"}},
         {{1, "東京"}, {2, "新橋北"}, {4, "浜松町"}, {8, "北町駅", "東京都", "", 1}, {9, "観覧車"}, {10, "高輪"}},
         test::SOURCE, {1, 2, 3, 5, 7}, {1, 4}, {7}},
        // Records follow names, 有楽町 is kept, the database as it was becomes pitalog.db.bak.
        {"another source", {{1, "東京"}, {2, "新橋"}, {3, "有楽町"}}, {{101, "東京"}, {102, "新橋"}, {103, "新橋"}},
         "another source", {1, 2, 3}, {2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pitamaru::test::TempDir work;
        const core::Paths start = core::Paths::in(work / "start");
        const fs::path next = work / "next";
        MasterOutcome preview;
        Snapshot before;
        {
            fs::create_directories(start.DATA);
            test::write_master(start.STATIONS_JSON, c.now);
            core::write_file_atomic(start.VORONOI_JSON, R"({"polygons":{"1":[]}})");
            core::write_file_atomic(start.DATA / "extra.txt", "old");
            Store s(start);
            s.open();
            s.set_visited(c.app, true);
            s.set_edition("sorapo");
            s.set_visited(c.sorapo, true);
            if (!c.excluded.empty()) s.exclude_stations(c.excluded);
            fs::create_directories(next);
            test::write_master(next / "stations.json", c.next, c.source);
            core::write_file_atomic(next / "voronoi.json", R"({"polygons":{}})");
            core::write_file_atomic(next / "extra.txt", "new");
            preview = s.preview_master(next / "stations.json");
            before = snapshot(s);
            before.taken = test::rows(s, "SELECT * FROM visit ORDER BY 1, 3");  // times too: untouched
        }
        const std::string db_before = core::read_file(start.DB_PATH);

        // The update as the window makes it, whole, naming its steps.
        const auto update = [&](const core::Paths& paths, const std::function<void(std::string_view)>& step) {
            Store s(paths);
            s.open();
            const fs::path folder = paths.DATA / "station_update.tmp";
            copy_folder(next, folder);
            s.update_step = step;
            s.update_master(folder, {"extra.txt"});
            fs::remove_all(folder);
        };
        std::vector<std::string> steps;
        const core::Paths whole = core::Paths::in(work / "whole");
        copy_folder(start.DATA, whole.DATA);
        update(whole, [&](std::string_view name) { steps.emplace_back(name); });
        Snapshot after;
        {
            Store s(whole);
            s.open();
            after = snapshot(s);
            auto taken = after.taken;
            std::sort(taken.begin(), taken.end());
            EXPECT_EQ(taken, promised(preview));
            EXPECT_TRUE(s.notices.empty());
        }
        EXPECT_NE(after.files.at("stations.json"), before.files.at("stations.json"));
        if (preview.migration) {
            EXPECT_EQ(after.files.at("pitalog.db.bak"), db_before);
        }
        ASSERT_NE(std::find(steps.begin(), steps.end(), "committed"), steps.end());

        bool committed = false;
        for (std::size_t n = 0; n < steps.size(); ++n) {
            SCOPED_TRACE(steps[n]);
            committed = committed || steps[n] == "committed";
            const core::Paths run = core::Paths::in(work / ("run" + std::to_string(n)));
            copy_folder(start.DATA, run.DATA);
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                std::size_t made = 0;
                try {
                    update(run, [&](std::string_view) {
                        if (made++ == n) raise(SIGKILL);
                    });
                } catch (...) {
                }
                _exit(3);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

            Store s(run);
            s.open();
            Snapshot found = snapshot(s);
            if (committed) {
                expect_same(found, after);
                EXPECT_EQ(s.migration_report.has_value(), preview.migration && steps[n] != "finished");
                if (s.migration_report) {
                    EXPECT_EQ(s.migration_report->before, preview.report->before);
                    EXPECT_EQ(s.migration_report->after, preview.report->after);
                    EXPECT_EQ(s.migration_report->kept_extra, preview.report->kept_extra);
                }
            } else {
                found.taken = test::rows(s, "SELECT * FROM visit ORDER BY 1, 3");
                expect_same(found, before);
                if (fs::exists(start.EXCLUDED_JSON)) {
                    EXPECT_EQ(core::read_file(run.EXCLUDED_JSON), core::read_file(start.EXCLUDED_JSON));
                }
                EXPECT_FALSE(s.migration_report);
            }
            EXPECT_EQ(s.stations.size(), (committed ? after : before).stations.size());
            // Told which, unless the update had ended but for the removal of its folder.
            if (steps[n] == "finished") {
                EXPECT_TRUE(s.notices.empty());
            } else {
                ASSERT_EQ(s.notices.size(), 1u);
                EXPECT_NE(s.notices[0].find(committed ? "済ませて" : "前のままに戻した"), std::string::npos) << s.notices[0];
            }
            // Nothing left for a later start to trip over.
            EXPECT_FALSE(fs::exists(run.DATA / "station_update.tmp"));
            EXPECT_FALSE(fs::exists(run.DATA / "station_update.journal"));
        }
    }
}

TEST(UpdateMaster, AJournalThatDoesNotReadIsKeptAsideAndNotFollowed) {
    const struct {
        const char* fault;
        std::string journal;
    } cases[] = {
        {"cut off", R"({"version":1,"token":"ab","folder":"station_update.tmp","moves":[{"from")"},
        {"a move of the database",
         R"({"version":1,"token":"ab","folder":"station_update.tmp","moves":[{"from":"station_update.tmp/x",)"
         R"("to":"pitalog.db","aside":""}],"after":[],"exclusions":""})"},
        {"a path out of the folder",
         R"({"version":1,"token":"ab","folder":"station_update.tmp","moves":[{"from":"../elsewhere/stations.json",)"
         R"("to":"stations.json","aside":""}],"after":[],"exclusions":""})"},
        {"nested past the bound",
         R"({"version":1,"token":"ab","folder":"station_update.tmp","moves":[],"after":[],"exclusions":"","x":)" +
             pitamaru::test::nested_json(core::JSON_MAX_DEPTH, pitamaru::test::Nesting::arrays) + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Folder f;
        f.master({{1, "東京"}, {2, "新橋"}});
        f.open()->set_visited({1}, true);
        core::write_file_atomic(f.paths.DATA / "station_update.journal", c.journal);
        fs::create_directories(f.paths.DATA / "station_update.tmp");
        core::write_file_atomic(f.paths.DATA / "station_update.tmp" / "x", "new");
        const auto stations = core::read_file(f.paths.STATIONS_JSON);

        auto s = f.open();
        ASSERT_EQ(s->notices.size(), 1u);
        EXPECT_NE(s->notices[0].find("読めなかった"), std::string::npos);
        EXPECT_EQ(s->stations.size(), 2u);
        EXPECT_EQ(s->visited.size(), 1u);
        EXPECT_EQ(core::read_file(f.paths.STATIONS_JSON), stations);
        // Both kept for the player to look at, under names no later start acts on.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(f.paths.DATA)) names.push_back(e.path().filename().string());
        EXPECT_FALSE(fs::exists(f.paths.DATA / "station_update.journal"));
        EXPECT_FALSE(fs::exists(f.paths.DATA / "station_update.tmp"));
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("station_update.journal.broken-"); }), 1);
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("station_update.tmp.kept-"); }), 1);
    }
}

}  // namespace
}  // namespace pitamaru::store

namespace pitamaru::store {
namespace {

// Gives each record a time of its own: month from the station, day from the edition.
void stamp_times(Store& s) {
    s.conn->exec("UPDATE visit SET visited_at = printf('2018-%02d-%02d 09:00:00', abs(station_id) % 12 + 1, "
                 "CASE edition WHEN 'app' THEN 1 ELSE 2 END)");
}

// An id names a station only within its source: a station set aside comes under its new id, and
// the station that now has the old one stays with its records, at start and through the update.
TEST(SetAside, FollowsItsStationAcrossAChangeOfSource) {
    const std::vector<Spec> next = {{1, "本町", "大阪府"}, {31, "遊園地駅", "千葉県"}, {3, "青森", "青森県"}};
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "through the update" : "at start");
        Folder f;
        f.master({{1, "遊園地", "千葉県"}, {2, "本町", "大阪府"}, {3, "消えた駅", "北海道"}});
        auto s = f.open();
        s->set_visited({1, 2, 3}, true);
        s->set_edition("sorapo");
        s->set_visited({1}, true);
        s->set_edition("app");
        stamp_times(*s);
        s->exclude_stations({1, 3});
        if (update) {
            const fs::path folder = next_folder(f, next, "another source");
            const auto files = test::files_in(f.paths.DATA);
            const auto entries = s->excluded.entries;
            const auto ids = s->excluded.ids;
            const MasterOutcome preview = s->preview_master(folder / "stations.json");
            EXPECT_EQ(fates(preview), std::vector<std::string>{"本町 1 app >本町#1"});
            EXPECT_EQ(test::files_in(f.paths.DATA), files);
            EXPECT_EQ(s->excluded.entries, entries);
            EXPECT_EQ(s->excluded.ids, ids);
            EXPECT_EQ(fates(s->update_master(folder)), fates(preview));
        } else {
            s.reset();
            f.master(next, "another source");
            s = f.open();
        }

        // 本町 took the old id of 遊園地 and 青森 that of 消えた駅: both stay, 本町 with its record
        EXPECT_TRUE(s->by_id.contains(1) && s->by_id.contains(3));
        EXPECT_FALSE(s->by_id.contains(31));
        EXPECT_EQ(test::rows(*s, "SELECT station_id, edition, visited_at FROM visit"),
                  std::vector<std::string>{"1|app|2018-03-01 09:00:00"});
        // the list names 遊園地 by its new id, and 消えた駅, which the new data lacks, by a fresh
        // one no master uses, so that it comes back as a station of its own
        std::vector<std::string> listed;
        const core::Json list = core::Json::parse(core::read_file(f.paths.EXCLUDED_JSON));
        for (const auto& e : list["excluded"])
            listed.push_back(std::to_string(e["id"].get<StationId>()) + " " + e["name"].get<std::string>() + " " +
                             std::to_string(e["extra"].get<int>()));
        EXPECT_EQ(listed, (std::vector<std::string>{"31 遊園地駅 0", "-1 消えた駅 1"}));

        EXPECT_EQ(s->restore_excluded({31, -1}), 2);
        EXPECT_EQ(holdings(*s), (std::vector<std::string>{"本町|app|0", "消えた駅|app|1", "遊園地駅|app|0",
                                                          "遊園地駅|sorapo|0"}));
        EXPECT_EQ(test::rows(*s, "SELECT station_id, edition, visited_at FROM visit ORDER BY station_id, edition"),
                  (std::vector<std::string>{"-1|app|2018-04-01 09:00:00", "1|app|2018-03-01 09:00:00",
                                            "31|app|2018-02-01 09:00:00", "31|sorapo|2018-02-02 09:00:00"}));
        EXPECT_EQ(s->by_id.at(3)->name, "青森");
    }
}

// A record keeps the time it was taken through an update, whether it moves by name to a station
// of another source or stays as a kept station and merges into a closed one.
TEST(UpdateMaster, RecordsKeepTheirTimes) {
    for (const std::string& source : {test::SOURCE, std::string("another source")}) {
        SCOPED_TRACE(source);
        Folder f;
        f.master({{1, "東京"}, {5, "北町"}});
        auto s = f.open();
        s->set_visited({1, 5}, true);
        stamp_times(*s);
        s->update_master(next_folder(f, {{101, "東京"}, {8, "北町駅", "東京都", "", 1}}, source));
        EXPECT_EQ(test::rows(*s, "SELECT s.name, v.edition, v.visited_at FROM visit v JOIN station s ON s.id=v.station_id "
                                 "ORDER BY s.name"),
                  (std::vector<std::string>{"北町駅|app|2018-06-01 09:00:00", "東京|app|2018-02-01 09:00:00"}));
    }
}

}  // namespace
}  // namespace pitamaru::store
