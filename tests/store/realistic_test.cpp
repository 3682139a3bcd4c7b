// The store on station masters built by the real builder: the realistic dataset beside the clone
// and the bundled sample.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "core/atomic_file.hpp"
#include "core/name_key.hpp"
#include "core/prefectures.hpp"
#include "pipeline/builder.hpp"
#include "store/store.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::store {
namespace {

namespace fs = std::filesystem;

// Totals expected from one dataset; closed is the part of stations that is marked closed, not an
// addition to it.
struct Expect {
    size_t stations;
    size_t closed;
};

// Builds stations.json in `dir` from the dataset files, as the first run does.
void build_in(const pitamaru::test::TempDir& dir, const fs::path& station, const fs::path& line,
              const fs::path& company) {
    // The copies take the file names the builder looks for, whatever the sources are called.
    // copy_file throws if the target exists, so dir must not have been built in before.
    fs::copy_file(station, dir / "kotorail_station.json");
    fs::copy_file(line, dir / "kotorail_line.json");
    fs::copy_file(company, dir / "kotorail_company.csv");
    pipeline::build(dir.path(), [](const std::string&) {});
}

// Builds, opens, marks two stations and opens again. The size is asserted first because front()
// and back() below need a list that is not empty.
void open_built(const fs::path& station, const fs::path& line, const fs::path& company, Expect expect) {
    pitamaru::test::TempDir dir;
    build_in(dir, station, line, company);

    Store s(core::Paths::in(dir.path()));
    s.open();
    ASSERT_EQ(s.stations.size(), expect.stations);
    EXPECT_EQ(std::count_if(s.stations.begin(), s.stations.end(), [](const Station& st) { return st.closed; }),
              static_cast<long>(expect.closed));
    EXPECT_EQ(s.stations.front().pref, "北海道");
    for (const auto& st : s.stations) {
        ASSERT_FALSE(st.key.empty()) << st.id;
        ASSERT_FALSE(st.pref.empty()) << st.id;
        // The bounds also catch a station whose position was left at zero.
        ASSERT_TRUE(st.wx > 0.8 && st.wx < 0.95 && st.wy > 0.3 && st.wy < 0.5) << st.id;
    }
    EXPECT_FALSE(s.all_operators().empty());
    EXPECT_EQ(s.set_visited({s.stations[0].id, s.stations.back().id}, true), 2);

    // a second start finds the table up to date and the records in place
    Store again(core::Paths::in(dir.path()));
    // The first store is still open here, so the second one must find the two records already
    // committed to the database, not just held in memory.
    again.open();
    EXPECT_EQ(again.visited.size(), 2u);
    EXPECT_FALSE(again.migration_report);
}

TEST(RealisticMaster, OpensTheMasterBuiltFromTheDataset) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    open_built(jp / "kotorail_station.json", jp / "kotorail_line.json", jp / "kotorail_company.csv", {9119, 315});
}

// The separator keeps the two parts apart: without it, "ab" + "c" and "a" + "bc" would give the
// same key.
std::string _pair_key(const std::string& key, const std::string& pref) { return key + '\x1f' + pref; }

TEST(RealisticMaster, AnotherSourceTagLeavesEveryRecordOnStationsOfItsOwnName) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    pitamaru::test::TempDir dir;
    build_in(dir, jp / "kotorail_station.json", jp / "kotorail_line.json", jp / "kotorail_company.csv");
    const core::Paths paths = core::Paths::in(dir.path());

    // Every other station in one edition and the rest in the other: a record that goes astray
    // lands on an untaken station of its edition, where it shows.
    std::map<std::string, std::set<std::string>> taken_names;  // edition → (name key, pref)
    {
        Store s(paths);
        s.open();
        // Stations 0, 2, 4 and so on go to the first edition, 1, 3, 5 and so on to the second.
        // Names are collected instead of ids because a record may land on several stations that
        // share a name and prefecture.
        for (size_t parity = 0; parity < 2; ++parity) {
            const std::string edition(EDITION_KEYS[parity]);
            std::vector<StationId> ids;
            for (size_t i = parity; i < s.stations.size(); i += 2) {
                ids.push_back(s.stations[i].id);
                taken_names[edition].insert(_pair_key(core::match_key(s.stations[i].name), s.stations[i].pref));
            }
            // Must come before set_visited, which marks in the edition currently set.
            s.set_edition(edition);
            s.set_visited(ids, true);
        }
    }
    const std::string tag = master_source_tag(paths.STATIONS_JSON);
    std::string text = core::read_file(paths.STATIONS_JSON);
    // Searches for the tag in its quoted JSON form, so at is the opening quote. For a tag abc the
    // closing quote is at + 4, which is at + tag.size() + 1, and the insertion lands just inside
    // it.
    const size_t at = text.find(core::dump_json(core::Json(tag)));
    ASSERT_NE(at, std::string::npos);
    text.insert(at + tag.size() + 1, " retagged");
    core::write_file_atomic(paths.STATIONS_JSON, text);
    // Moves the file time clearly past that of the build, so the edit shows even where file times
    // are coarse.
    fs::last_write_time(paths.STATIONS_JSON, fs::file_time_type::clock::now() + std::chrono::seconds(10));

    Store s(paths);
    s.open();
    ASSERT_TRUE(s.migration_report);
    // The stations themselves did not change, so each old one has a counterpart and none needs to
    // be kept as an extra.
    EXPECT_TRUE(s.migration_report->kept_extra.empty());
    // Each record's own name finds its station again, so a station is taken exactly when one of
    // its keys is the name key of a station taken in that edition, in the same prefecture.
    for (const auto& [edition, names] : taken_names) {
        s.set_edition(edition);
        std::vector<std::string> astray, lost;
        for (const Station& st : s.stations) {
            bool named = false;
            // Tries the reading's keys as well as the name's, while taken_names holds name keys
            // alone. A station whose reading equals a taken name thus counts as named.
            for (const auto& k : core::match_keys(st.name, st.kana)) named = named || names.contains(_pair_key(k, st.pref));
            if (s.visited.contains(st.id) && !named) astray.push_back(st.name + "(" + st.pref + ")");
            if (!s.visited.contains(st.id) && named) lost.push_back(st.name + "(" + st.pref + ")");
        }
        // Comparing with an empty list, instead of testing empty(), makes a failure print the
        // stations concerned.
        EXPECT_EQ(astray, std::vector<std::string>{}) << edition << ": taken without a record of its name";
        EXPECT_EQ(lost, std::vector<std::string>{}) << edition << ": its record went elsewhere";
    }
}

// The table in display order and the filter's choices, against plain trees of strings.
TEST(RealisticMaster, DisplayOrderAndChoicesAreThoseOfAPlainSort) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    pitamaru::test::TempDir dir;
    build_in(dir, jp / "kotorail_station.json", jp / "kotorail_line.json", jp / "kotorail_company.csv");
    Store s(core::Paths::in(dir.path()));
    s.open();
    ASSERT_EQ(s.stations.size(), s.by_id.size());
    for (size_t i = 0; i < s.stations.size(); ++i) {
        // by_id points into the stations vector, so the address is compared and not just the id. A
        // vector reallocated after the map was filled would fail here.
        ASSERT_EQ(s.by_id.at(s.stations[i].id), &s.stations[i]);
        if (i == 0) continue;
        const Station& a = s.stations[i - 1];
        const Station& b = s.stations[i];
        // Order is by prefecture rank, then by name. Equal neighbours are allowed, since a name
        // can occur twice in a prefecture.
        ASSERT_LE(std::pair(core::pref_rank(a.pref), a.name), std::pair(core::pref_rank(b.pref), b.name)) << i;
    }
    // The set both sorts the operators and drops repeats; an empty pref means the whole country.
    const auto operators = [&](std::string_view pref) {
        std::set<std::string> ops;
        for (const Station& st : s.stations)
            if (pref.empty() || st.pref == pref) ops.insert(st.operators.begin(), st.operators.end());
        return std::vector<std::string>(ops.begin(), ops.end());
    };
    // Pairs are held as (line, operator) so that the set sorts by line first, then turned round
    // into a Route. With an operator given, a station it shares with others contributes just that
    // operator's lines, and routes without a line name are left out.
    const auto lines = [&](std::string_view pref, std::string_view op) {
        std::set<std::pair<std::string, std::string>> pairs;
        for (const Station& st : s.stations) {
            if (!pref.empty() && st.pref != pref) continue;
            if (!op.empty() && std::find(st.operators.begin(), st.operators.end(), op) == st.operators.end()) continue;
            for (const auto& [o, line] : st.routes)
                if (!line.empty() && (op.empty() || o == op)) pairs.emplace(line, o);
        }
        std::vector<Route> out;
        for (const auto& [line, o] : pairs) out.emplace_back(o, line);
        return out;
    };
    // The leading empty string is the case without a prefecture filter.
    std::vector<std::string> prefs{""};
    for (auto p : core::PREF_ORDER) prefs.emplace_back(p);
    for (const std::string& pref : prefs) {
        EXPECT_EQ(s.all_operators(pref), operators(pref)) << pref;
        EXPECT_EQ(s.line_pairs(pref, ""), lines(pref, "")) << pref;
    }
    const std::vector<std::string> all_ops = s.all_operators();
    // Guards the indexing below and keeps the sampling meaningful: with more than 50 operators,
    // steps of 7 try at least 8 of them.
    ASSERT_GT(all_ops.size(), 50u);
    for (size_t i = 0; i < all_ops.size(); i += 7) EXPECT_EQ(s.line_pairs("", all_ops[i]), lines("", all_ops[i])) << all_ops[i];
    EXPECT_EQ(s.line_pairs("東京都", all_ops[0]), lines("東京都", all_ops[0]));
}

// Takes its dataset from SAMPLE_DATASET and has no skip, unlike the tests on the jp fixture. The
// company file lies in another folder than the station and line files.
TEST(RealisticMaster, OpensTheMasterBuiltFromTheBundledSample) {
    const fs::path sample = fs::path(SAMPLE_DATASET);
    open_built(sample / "out/main/station.json", sample / "out/main/line.json", sample / "src/company.csv", {347, 18});
}

}  // namespace
}  // namespace pitamaru::store
