#include "ui/pref_table.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace pitamaru::ui {
namespace {

PrefRow row(std::string pref, int v, int t, int cv = 0, int ct = 0) {
    return {std::move(pref), v, t, 100.0 * v / t, t - v, ct, cv};
}

std::vector<std::string> prefs_in(const std::vector<PrefRow>& rows, const std::vector<size_t>& order) {
    std::vector<std::string> out;
    for (size_t i : order) out.push_back(rows[i].pref);
    return out;
}

TEST(PrefRows, OnePerKnownPrefectureInPrefectureOrder) {
    // Counts in any order, with texts that are no prefecture: those are in no row and no total.
    const std::vector<store::PrefCount> all = {
        {"沖縄県", 1, 0}, {"東京", 2, 2}, {"東京都", 3, 3}, {"", 5, 1}, {"北海道", 4, 1},
    };
    const std::vector<store::PrefCount> closed = {{"東京都", 2, 1}, {"", 1, 1}};
    const auto rows = pref_rows(all, closed);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].pref, "北海道");
    EXPECT_EQ(rows[1].pref, "東京都");
    EXPECT_EQ(rows[2].pref, "沖縄県");
    EXPECT_EQ((std::vector<int>{rows[1].v, rows[1].t, rows[1].left, rows[1].cv, rows[1].ct}),
              (std::vector<int>{3, 3, 0, 1, 2}));
    EXPECT_DOUBLE_EQ(rows[0].rate, 25.0);
    EXPECT_EQ(rows[0].ct, 0);

    const PrefTotals totals = pref_totals(rows);
    EXPECT_EQ(totals_text(totals), "全国 4 / 8 駅 (50.00%)   のこり 4 駅");
    EXPECT_EQ(totals_text(pref_totals(pref_rows({}, {}))), "全国 0 / 0 駅 (0.00%)   のこり 0 駅");
}

TEST(PrefRows, BarsRoundHalvesToEvenAndStayTwelveLong) {
    const struct {
        double rate;
        int full;
    } cases[] = {{0, 0}, {4.1, 0}, {4.2, 1}, {62.5, 8}, {87.5, 10}, {99.9, 12}, {100, 12}};
    for (const auto& c : cases) {
        const std::string bar = text_bar(c.rate);
        std::string expected;
        for (int i = 0; i < 12; ++i) expected += i < c.full ? "█" : "░";
        EXPECT_EQ(bar, expected) << c.rate;
        EXPECT_EQ(core::code_points(bar), 12u);
    }
}

TEST(PrefRows, CellsAndColourTags) {
    const struct {
        PrefRow row;
        std::array<std::string, 7> cells;
        std::string_view tag;
    } cases[] = {
        {row("北海道", 3, 3), {"北海道", "3", "3", "100.0%", "0", "-", "████████████"}, "done"},
        {row("青森県", 0, 3, 0, 3), {"青森県", "0", "3", "0.0%", "3", "0/3", "░░░░░░░░░░░░"}, "near"},
        {row("岩手県", 1, 6, 1, 2), {"岩手県", "1", "6", "16.7%", "5", "1/2", "██░░░░░░░░░░"}, "near"},
        {row("宮城県", 1, 7), {"宮城県", "1", "7", "14.3%", "6", "-", "██░░░░░░░░░░"}, ""},
        {row("秋田県", 9, 10), {"秋田県", "9", "10", "90.0%", "1", "-", "███████████░"}, "near"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pref_cells(c.row), c.cells) << c.row.pref;
        EXPECT_EQ(pref_tag(c.row), c.tag) << c.row.pref;
    }
}

TEST(PrefSort, FirstClickDirectionsFlipsAndStableTies) {
    // In prefecture order; 青森県 and 秋田県 tie on left, 宮城県 and 秋田県 on closed stations.
    const std::vector<PrefRow> rows = {
        row("北海道", 1, 10, 0, 1),  // left 9
        row("青森県", 0, 4, 0, 0),   // left 4
        row("宮城県", 2, 3, 1, 2),   // left 1
        row("秋田県", 2, 6, 0, 2),   // left 4
    };
    PrefSort sort;
    const struct {
        const char* key;
        std::vector<std::string> shown;
        bool descending;
    } clicks[] = {
        {"left", {"北海道", "青森県", "秋田県", "宮城県"}, true},
        {"left", {"宮城県", "青森県", "秋田県", "北海道"}, false},
        {"pref", {"北海道", "宮城県", "秋田県", "青森県"}, false},  // by code point, not prefecture order
        {"pref", {"青森県", "秋田県", "宮城県", "北海道"}, true},
        {"closed", {"宮城県", "秋田県", "北海道", "青森県"}, true},  // by all closed stations, not taken ones
        {"closed", {"青森県", "北海道", "宮城県", "秋田県"}, false},
        {"rate", {"宮城県", "秋田県", "北海道", "青森県"}, true},
        {"bar", {"宮城県", "秋田県", "北海道", "青森県"}, true},  // another column: descending again
        {"bar", {"青森県", "北海道", "秋田県", "宮城県"}, false},
        {"done", {"宮城県", "秋田県", "北海道", "青森県"}, true},
        {"total", {"北海道", "秋田県", "青森県", "宮城県"}, true},
    };
    for (const auto& c : clicks) {
        EXPECT_EQ(prefs_in(rows, sort.sort_by(c.key, rows)), c.shown) << c.key;
        EXPECT_EQ(sort.descending, c.descending) << c.key;
        EXPECT_EQ(sort.column, c.key);
    }
}

TEST(PrefExport, RowsInPrefectureOrderAndAFiveCellTotal) {
    const std::vector<PrefRow> rows = {row("北海道", 1, 3, 0, 2), row("東京都", 2, 2), row("沖縄県", 0, 1)};
    EXPECT_EQ(pref_stats_csv(rows),
              "\xEF\xBB\xBF都道府県,取得,駅数,達成率,のこり,廃駅取得,廃駅数\r\n"
              "北海道,1,3,33.3,2,0,2\r\n"
              "東京都,2,2,100.0,0,0,0\r\n"
              "沖縄県,0,1,0.0,1,0,0\r\n"
              "合計,3,6,50.0,3\r\n");
    EXPECT_EQ(pref_stats_csv({}),
              "\xEF\xBB\xBF都道府県,取得,駅数,達成率,のこり,廃駅取得,廃駅数\r\n"
              "合計,0,0,0.0,0\r\n");
}

TEST(PrefWindowTitle, NamesTheEdition) {
    EXPECT_EQ(pref_window_title("app"), "都道府県別の達成ぐあい - アプリ版");
    EXPECT_EQ(pref_window_title("sorapo"), "都道府県別の達成ぐあい - ソラポ版");
    EXPECT_EQ(pref_window_title("other"), "都道府県別の達成ぐあい - ");
}

}  // namespace
}  // namespace pitamaru::ui
