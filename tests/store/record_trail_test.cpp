// No record of the user's is dropped without a trace: after every start, migration, re-import,
// exclusion and restore, each record that was there is still on a station or in an entry of the
// exclusion list, with the time it was taken (or an earlier one, where records met). A station
// the migration reports as kept is a row of its own, so a record the report names but no row
// holds is lost all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/name_key.hpp"
#include "store_fixture.hpp"

namespace pitamaru::store {
namespace {

namespace fs = std::filesystem;
using test::Folder;
using test::Spec;

const std::string OTHER = "another source";

// A record as the user would look for it again: the station's name and keys, its prefecture,
// the edition, and when it was taken.
struct Record {
    std::string name, pref, edition;
    std::vector<std::string> keys;
    std::string at;
};

std::vector<std::string> keys_of(std::string_view name, std::string_view kana) {
    const auto keys = core::match_keys(name, kana);
    return {keys.begin(), keys.end()};
}

// Every record on a station row of the database file and in the entries of the list file, read
// past the store.
std::vector<Record> records(const core::Paths& paths) {
    std::vector<Record> out;
    if (fs::exists(paths.DB_PATH)) {
        Db db(paths.DB_PATH);
        Statement st = db.prepare(
            "SELECT s.name, s.kana, s.pref, v.edition, v.visited_at FROM visit v JOIN station s ON s.id = v.station_id");
        while (st.step())
            out.push_back({st.text(0), st.text(2), st.text(3), keys_of(st.text_view(0), st.text_view(1)), st.text(4)});
    }
    if (fs::exists(paths.EXCLUDED_JSON)) {
        const core::Json doc = core::Json::parse(core::read_file(paths.EXCLUDED_JSON));
        for (const auto& e : doc.at("excluded")) {
            const std::string name = e.value("name", ""), kana = e.value("kana", ""), pref = e.value("pref", "");
            const core::Json visited = e.value("visited", core::Json::array());
            const core::Json times = e.value("visited_at", core::Json::object());
            std::vector<std::string> editions;
            if (visited.is_boolean() && visited.get<bool>()) editions.emplace_back(DEFAULT_EDITION);
            if (visited.is_array()) editions = visited.get<std::vector<std::string>>();
            for (const auto& ed : editions) out.push_back({name, pref, ed, keys_of(name, kana), times.value(ed, "")});
        }
    }
    return out;
}

bool found(const Record& r, const std::vector<Record>& after) {
    return std::any_of(after.begin(), after.end(), [&](const Record& a) {
        return a.edition == r.edition && a.pref == r.pref && !a.at.empty() && a.at <= r.at &&
               std::any_of(a.keys.begin(), a.keys.end(),
                           [&](const auto& k) { return std::find(r.keys.begin(), r.keys.end(), k) != r.keys.end(); });
    });
}

// The store's life in steps, each followed by the check.
class Walk {
public:
    void start(const std::vector<Spec>& master, const std::string& source = test::SOURCE) {
        store_.reset();
        folder_.master(master, source);
        _checked("start", [&] { store_ = folder_.open(); });
    }
    void take(const std::vector<StationId>& ids, std::string_view edition) {
        store_->set_edition(edition);
        store_->set_visited(ids, true);
        // A time of its own for each record, long before any the store could give.
        Statement st = store_->conn->prepare("UPDATE visit SET visited_at=? WHERE station_id=? AND edition=?");
        for (StationId id : ids) st.run("2001-01-01 00:" + std::to_string(10 + ++taken_ % 50) + ":00", id, std::string(edition));
    }
    void reimport(const std::vector<Spec>& master, const std::string& source = test::SOURCE) {
        folder_.master(master, source);
        _checked("re-import", [&] { store_->reimport_stations(); });
    }
    void exclude(const std::vector<StationId>& ids) {
        _checked("exclusion", [&] { store_->exclude_stations(ids); });
    }
    void restore(const std::vector<StationId>& ids) {
        _checked("restore", [&] { store_->restore_excluded(ids); });
    }

private:
    void _checked(const char* step, const std::function<void()>& change) {
        const auto before = records(folder_.paths);
        change();
        const auto after = records(folder_.paths);
        for (const auto& r : before)
            EXPECT_TRUE(found(r, after)) << "after the " << step << ": " << r.name << "(" << r.pref << ") "
                                               << r.edition << " " << r.at;
    }

    Folder folder_;
    std::unique_ptr<Store> store_;
    int taken_ = 0;
};

TEST(RecordTrail, EveryRecordStaysOnAStationOrInTheExclusionList) {
    const struct {
        const char* what;
        std::function<void(Walk&)> walk;
    } scenarios[] = {
        {"another source with changed readings and names",
         [](Walk& w) {
             w.start({{1, "東京", "東京都", "とうきょう"},
                      {2, "本町（堺筋）", "大阪府"},
                      {3, "堺筋", "大阪府", "さかいすじ"},
                      {4, "上野", "群馬県", "うえの"},
                      {5, "消えた駅", "北海道", "きえたえき"},
                      {6, "旧名", "岩手県", "きゅうめい"}});
             w.take({1, 2, 3, 4, 5, 6}, "app");
             w.take({2, 4, 6}, "sorapo");
             w.start({{101, "東京駅", "東京都", "とーきょー"},
                      {102, "本町", "大阪府", "ほんまち"},
                      {103, "堺筋本町", "大阪府", "さかいすじ"},
                      {104, "植野", "群馬県", "うえの"},
                      {106, "新名", "岩手県", "きゅうめい"}},
                     OTHER);
         }},
        {"a re-import without a taken station",
         [](Walk& w) {
             w.start({{1, "東京"}, {2, "新宿"}, {3, "渋谷"}});
             w.take({2, 3}, "app");
             w.take({3}, "sorapo");
             w.reimport({{1, "東京"}, {3, "渋谷"}});
         }},
        {"a re-import after a migration that kept a station",
         [](Walk& w) {
             w.start({{1, "東京"}, {2, "新宿"}});
             w.take({1}, "app");
             w.start({{3, "渋谷"}}, OTHER);
             w.take({3}, "sorapo");
             w.reimport({{4, "原宿"}}, OTHER);
         }},
        {"exclusion by id and by name and prefecture, a new source, and restore",
         [](Walk& w) {
             w.start({{1, "遊園地", "千葉県"}, {7, "遊園地（北口）", "千葉県"}, {2, "東京"}});
             w.take({1, 7}, "app");
             w.take({1, 2}, "sorapo");
             w.exclude({1});  // 遊園地（北口） shares name and prefecture: it goes too
             w.start({{31, "遊園地駅", "千葉県"}, {32, "遊園地", "埼玉県"}, {2, "東京"}}, OTHER);
             w.restore({1, 7, 31});
         }},
        {"a record carried onto a station on the exclusion list",
         [](Walk& w) {
             w.start({{30, "本町（堺筋）", "大阪府"}, {3, "堺筋", "大阪府"}});
             w.take({3}, "app");
             w.exclude({30});
             w.start({{30, "本町（堺筋）", "大阪府"}}, OTHER);
             w.restore({30});
         }},
        {"a kept station on the id of a kept station set aside",
         [](Walk& w) {
             w.start({{1, "甲", "青森県"}, {2, "乙", "青森県"}});
             w.take({1}, "app");
             w.start({{1, "丙", "青森県"}, {2, "乙", "青森県"}}, OTHER);  // 甲 is kept under a fresh id
             w.take({1}, "sorapo");
             w.exclude({-1});
             w.start({{1, "丁", "青森県"}, {2, "乙", "青森県"}}, "a third source");  // 丙 needs a fresh id too
             w.restore({-1});
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        Walk w;
        scenario.walk(w);
    }
}

}  // namespace
}  // namespace pitamaru::store
