#include "ui/line_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/csv.hpp"
#include "pipeline/builder.hpp"
#include "store_fixture.hpp"
#include "support/fixtures.hpp"

namespace pitamaru::ui {
namespace {

using store::test::Folder;

std::vector<std::tuple<std::string, std::string, int, int>> counts(const std::vector<LineRow>& rows) {
    std::vector<std::tuple<std::string, std::string, int, int>> out;
    for (const LineRow& r : rows) out.emplace_back(r.op, r.line, r.v, r.t);
    return out;
}

struct LineRows : ::testing::Test {
    Folder folder;
    std::unique_ptr<store::Store> store;
    void SetUp() override {
        folder.master({
            {1, "新宿", "東京都", "", 0, "", {{"JR東日本", "中央線"}, {"JR東日本", "山手線"}, {"JR東日本", "中央線"}}},
            {2, "代々木", "東京都", "", 0, "", {{"JR東日本", "山手線"}}},
            {3, "八王子", "東京都", "", 0, "", {{"JR東日本", "中央線"}, {"", "路面"}}},
            {4, "大月", "山梨県", "", 0, "", {{"JR東日本", "中央線"}}},
            // closed: counted only once taken
            {5, "万世橋", "東京都", "", 1, "", {{"JR東日本", "中央線"}}},
            {6, "旧駅", "東京都", "", 1, "", {{"JR東日本", "山手線"}}},
            {7, "名無し", "東京都", "", 0, "", {{"JR東日本", ""}}},
        });
        store = folder.open();
        store->set_visited({1, 2, 5}, true);
    }
};

TEST_F(LineRows, EachLineCountsItsStationsOnceAndClosedOnesOnlyWhenTaken) {
    using Row = std::tuple<std::string, std::string, int, int>;
    EXPECT_EQ(counts(line_rows(*store)), (std::vector<Row>{
                                             {"", "路面", 0, 1},
                                             {"JR東日本", "中央線", 2, 4},
                                             {"JR東日本", "山手線", 2, 2},
                                         }));
    EXPECT_EQ(counts(line_rows(*store, "山梨県")), (std::vector<Row>{{"JR東日本", "中央線", 0, 1}}));
    EXPECT_TRUE(line_rows(*store, "沖縄県").empty());

    const auto rows = line_rows(*store);
    EXPECT_EQ(line_tag(rows[2]), "done");
    EXPECT_EQ(line_tag(rows[1]), "");
    EXPECT_EQ(line_cells(rows[1]), (std::array<std::string, 6>{"JR東日本", "中央線", "2", "4", "50.0%", "██████░░░░░░"}));
    EXPECT_EQ(lines_done_text(rows), "3 路線のうち 1 路線を取りきったぬん");
}

TEST_F(LineRows, SortsNamesUpFirstNumbersDownFirstAndExportsInItsOwnOrder) {
    const auto rows = line_rows(*store);
    LineSort sort;
    const auto lines = [&](const std::vector<std::size_t>& order) {
        std::vector<std::string> out;
        for (std::size_t i : order) out.push_back(rows[i].line);
        return out;
    };
    EXPECT_EQ(lines(sort.sort_by("line", rows)), (std::vector<std::string>{"中央線", "山手線", "路面"}));
    EXPECT_EQ(lines(sort.sort_by("line", rows)), (std::vector<std::string>{"路面", "山手線", "中央線"}));
    // equal counts keep the rows' own order in both directions
    EXPECT_EQ(lines(sort.sort_by("done", rows)), (std::vector<std::string>{"中央線", "山手線", "路面"}));
    EXPECT_EQ(lines(sort.sort_by("done", rows)), (std::vector<std::string>{"路面", "中央線", "山手線"}));
    EXPECT_EQ(lines(sort.sort_by("bar", rows)), (std::vector<std::string>{"山手線", "中央線", "路面"}));

    EXPECT_EQ(line_stats_csv(rows), std::string(core::UTF8_BOM) +
                                        "事業者,路線,取得,全駅,率\r\n"
                                        ",路面,0,1,0.0\r\n"
                                        "JR東日本,中央線,2,4,50.0\r\n"
                                        "JR東日本,山手線,2,2,100.0\r\n");
}

// The realistic master: the table's counts against a count straight from the record database.
TEST(LineRowsRealistic, AgreeWithACountFromTheDatabase) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    Folder folder;
    for (const char* name : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"})
        std::filesystem::copy_file(jp / name, folder.paths.DATA / name);
    pipeline::build(folder.paths.DATA, [](const std::string&) {});
    auto store = folder.open();
    std::vector<store::StationId> every_third;
    for (std::size_t i = 0; i < store->stations.size(); i += 3) every_third.push_back(store->stations[i].id);
    store->set_visited(every_third, true);

    std::map<std::pair<std::string, std::string>, std::pair<int, int>> direct;
    for (const std::string& row :
         store::test::rows(*store, "SELECT s.closed, v.station_id IS NOT NULL, COALESCE(s.lines,'') FROM station s "
                                   "LEFT JOIN visit v ON v.station_id=s.id AND v.edition='app'")) {
        const bool closed = row[0] == '1', taken = row[2] == '1';
        if (closed && !taken) continue;
        std::set<std::pair<std::string, std::string>> pairs;
        std::string_view rest = std::string_view(row).substr(4);
        while (!rest.empty()) {
            const size_t bar = rest.find('|');
            const std::string_view item = rest.substr(0, bar);
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
            const size_t tab = item.find('\t');
            const std::string op(tab == std::string_view::npos ? "" : item.substr(0, tab));
            const std::string line(tab == std::string_view::npos ? item : item.substr(tab + 1));
            if (!line.empty()) pairs.emplace(op, line);
        }
        for (const auto& pair : pairs) {
            direct[pair].first += taken;
            ++direct[pair].second;
        }
    }
    const auto rows = line_rows(*store);
    ASSERT_EQ(rows.size(), direct.size());
    for (const LineRow& r : rows) {
        const std::pair<int, int> want = direct[{r.op, r.line}];
        EXPECT_EQ(want, std::make_pair(r.v, r.t)) << r.op << " " << r.line;
    }
    EXPECT_GT(rows.size(), 500u);
}

}  // namespace
}  // namespace pitamaru::ui
