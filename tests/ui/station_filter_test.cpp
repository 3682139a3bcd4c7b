/*
 * Checks how a filter state becomes the station list on screen. A test writes a master list into a
 * Folder, opens a store from it and runs filter_stations, which returns station pointers in
 * search-rank or display order. That list then feeds count_line, bulk_text, tree_rows and
 * highlight_ids. A line label is resolved through LineChoices, which depend on the chosen
 * prefecture and operator, so the FilterChoices fixture rebuilds them from the same state before
 * it filters.
 */
#include "ui/station_filter.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace pitamaru::ui {
namespace {

using store::test::Folder;
using store::test::Spec;

}  // namespace

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it has to stand between the two. A pair without an operator prints as "((none),
// 山手線)".
void PrintTo(const LinePair& p, std::ostream* os) { *os << "(" << p.op.value_or("(none)") << ", " << p.line << ")"; }

namespace {

// Keeps the order of the list, so comparing the names also checks the sorting.
std::vector<std::string> names(const std::vector<const store::Station*>& list) {
    std::vector<std::string> out;
    for (const auto* s : list) out.push_back(s->name);
    return out;
}

// Needed where names repeat: the two 東京南 can be told apart by id alone.
std::vector<store::StationId> ids(const std::vector<const store::Station*>& list) {
    std::vector<store::StationId> out;
    for (const auto* s : list) out.push_back(s->id);
    return out;
}

// Everything but the text stays at its default, which lets all stations through, closed ones
// included. No line is chosen, so empty line choices are enough.
std::vector<const store::Station*> search(const store::Store& s, const std::string& q) {
    FilterState f;
    f.q = q;
    return filter_stations(s, f, {});
}

TEST(Search, RanksExactKeyThenPrefixThenInsideByNameLengthThenName) {
    Folder f;
    f.master({
        {1, "東京テレポート"},
        {2, "西東京"},
        {3, "東京"},
        {4, "東京競馬場前"},
        {5, "東京西", "北海道"},  // first in display order, but 西 sorts after 北 and 南
        {6, "東京北"},
        {7, "東京南", "沖縄県"},
        {8, "東京南", "北海道"},
        {9, "新宿"},
    });
    auto s = f.open();

    // 3 is the exact name (rank 0). The names starting with 東京 follow (rank 1): first those of
    // three characters, 北 (6), 南 (8 and 7) and 西 (5), then six characters (4) and seven (1). The
    // equal names 8 and 7 fall back to display order, 北海道 before 沖縄県. 西東京 (2) has the text inside
    // (rank 2), and 新宿 drops out.
    const auto result = search(*s, "東京");
    EXPECT_EQ(ids(result), (std::vector<store::StationId>{3, 6, 8, 7, 5, 4, 1, 2}));
    EXPECT_EQ(_search_rank(*result.front(), "東京"), 0);
    EXPECT_EQ(_search_rank(*result[1], "東京"), 1);
    EXPECT_EQ(_search_rank(*result.back(), "東京"), 2);

    // The trailing 駅 of the search text is dropped like any station name's.
    EXPECT_EQ(ids(search(*s, "東京駅")), ids(result));
    // The text is normalised before searching: full-width blanks and letters fold.
    EXPECT_EQ(ids(search(*s, "　東京 ")), ids(result));
}

TEST(Search, FindsStationsByReadingAndRanksAReadingOnlyMatchLast) {
    Folder f;
    f.master({
        // The bracketed part of the reading is not in any match key, only in the stored reading.
        {1, "梅田", "北海道", "うめだ（おおさか）"},
        {2, "大阪", "大阪府", "おおさか"},
        {3, "新大阪", "大阪府", "しんおおさか"},
        {4, "京都", "京都府", "きょうと"},
    });
    auto s = f.open();
    const auto result = search(*s, "おおさか");
    // 大阪 comes first because its whole reading equals the text. The other two share rank 2, so the
    // name length decides: 梅田 has two characters, 新大阪 three.
    EXPECT_EQ(names(result), (std::vector<std::string>{"大阪", "梅田", "新大阪"}));
    // Proves that the hit on 梅田 comes from the stored reading. Such a station has no key position
    // to rank by and gets 2, the same as a match inside a key.
    EXPECT_EQ(s->by_id.at(1)->key.find("おおさか"), std::string::npos);
    EXPECT_EQ(_search_rank(*s->by_id.at(1), "おおさか"), 2);
    EXPECT_EQ(_search_rank(*s->by_id.at(3), "おおさか"), 2);

    // A reading is searched as well: the kana prefix of a key ranks 1.
    EXPECT_EQ(names(search(*s, "きょう")), std::vector<std::string>{"京都"});
    EXPECT_EQ(_search_rank(*s->by_id.at(4), "きょう"), 1);
}

// The search must start again after a partial match: in かあかか the text かか fits one character, fails
// at あ and is found two characters further on.
TEST(Search, FindsTheQueryAnywhereInAKeyAfterPartialMatches) {
    Folder f;
    f.master({{1, "かあかか"}, {2, "かか"}, {3, "あか"}});
    auto s = f.open();
    // For か both かか and かあかか are prefix matches, ordered by length, while あか has it inside and
    // comes last although it is shorter than かあかか. The last two texts share characters with the
    // names but are in none of them.
    const struct { const char* q; std::vector<std::string> names; } cases[] = {
        {"かか", {"かか", "かあかか"}},
        {"あか", {"あか", "かあかか"}},
        {"か", {"かか", "かあかか", "あか"}},
        {"かあかかか", {}},
        {"かかあ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(search(*s, c.q)), c.names) << c.q;
}

TEST(Search, ATextWithoutKeyCharactersKeepsDisplayOrder) {
    Folder f;
    // The ids run against the display order on purpose: that order goes by prefecture from north
    // to south, and a station without a prefecture comes last.
    f.master({{1, "那覇", "沖縄県"}, {2, "札幌", "北海道"}, {3, "東京"}, {4, "無県", ""}});
    auto s = f.open();
    const std::vector<std::string> display = {"札幌", "東京", "那覇", "無県"};
    EXPECT_EQ(names(search(*s, "")), display);
    EXPECT_EQ(names(search(*s, " 　 ")), display);
    // A text that does have key characters but matches nothing gives an empty list, not the whole
    // one.
    EXPECT_TRUE(search(*s, "大阪").empty());
}

TEST(Filter, ManyResultsAreCountedInFullAndListedUpToTheLimit) {
    std::vector<Spec> specs;
    // Adding 1000 gives all numbers four digits, so the names have equal length and sorting them
    // as text is also sorting them by number. ほか does not match and keeps the total at 601 of 602.
    for (int i = 1; i <= 601; ++i) specs.push_back({i, "駅" + std::to_string(1000 + i)});
    specs.push_back({602, "ほか"});
    Folder f;
    f.master(specs);
    auto s = f.open();

    const auto result = search(*s, "駅1");
    ASSERT_EQ(result.size(), 601u);
    EXPECT_EQ(count_line(result.size()), "該当 601 駅 (一覧には先頭 600 件のみ表示)");
    EXPECT_EQ(bulk_text(result.size()), "絞り込み中 601 駅をすべて取得済みに");
    // Only the rows are cut. The last one kept is 駅1600, number 600, while the count, the bulk
    // text and the highlight go on using all 601.
    const auto rows = tree_rows(result, s->visited);
    ASSERT_EQ(rows.size(), TREE_LIMIT);
    EXPECT_EQ(rows.front().name, "駅1001");
    EXPECT_EQ(rows.back().name, "駅1600");
    EXPECT_EQ(highlight_ids(result).size(), 601u);  // the map highlights every result
}

TEST(Filter, CountLineAndBulkText) {
    // The note about the cut list starts one past the limit: 600 has none, 601 has it. The bulk
    // text has no such note, since it speaks of the full result.
    const struct { size_t n; const char* count; const char* bulk; } cases[] = {
        {0, "該当 0 駅", "絞り込み中 0 駅をすべて取得済みに"},
        {600, "該当 600 駅", "絞り込み中 600 駅をすべて取得済みに"},
        {601, "該当 601 駅 (一覧には先頭 600 件のみ表示)", "絞り込み中 601 駅をすべて取得済みに"},
        {9372, "該当 9372 駅 (一覧には先頭 600 件のみ表示)", "絞り込み中 9372 駅をすべて取得済みに"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_line(c.n), c.count) << c.n;
        EXPECT_EQ(bulk_text(c.n), c.bulk) << c.n;
    }
}

// Stations with operators, routes, attributes and closed ones, for the drop-down conditions.
class FilterChoices : public ::testing::Test {
protected:
    // The fields after the prefecture are reading, closed flag, attribute, pairs of operator and
    // line, and operators. 山手線 and 東海道線 are shared between operators, and 旧駅 has a line whose
    // operator is empty.
    void SetUp() override {
        f.master({
            {1, "新宿", "東京都", "", 0, "eco", {{"JR東日本", "山手線"}, {"JR東日本", "中央線"}, {"京王", "京王線"}},
             {"JR東日本", "京王"}},
            {2, "渋谷", "東京都", "", 0, "heat", {{"JR東日本", "山手線"}, {"東急", "東横線"}}, {"JR東日本", "東急"}},
            {3, "横浜", "神奈川県", "", 0, "", {{"JR東日本", "東海道線"}, {"東急", "東横線"}}, {"JR東日本", "東急"}},
            {4, "名古屋", "愛知県", "", 0, "eco", {{"JR東海", "東海道線"}}, {"JR東海"}},
            {5, "大阪", "大阪府", "", 0, "", {{"JR西日本", "東海道線"}}, {"JR西日本"}},
            // A line whose name looks like another line's label: the first pair keeps the label.
            {6, "金山", "愛知県", "", 0, "", {{"名鉄", "東海道線（JR東海）"}}, {"名鉄"}},
            {7, "旧駅", "東京都", "", 1, "cool", {{"", "山手線"}}, {}},
        });
        s = f.open();
    }

    // Builds the line choices from the state's own prefecture and operator, because the same label
    // can stand for different pairs under other choices.
    std::vector<std::string> run(const FilterState& state) {
        return names(filter_stations(*s, state, rebuild_line_choices(*s, state.pref, state.op)));
    }

    // Declared before the store: members are destroyed in reverse order, so the store goes before
    // the folder it was opened from.
    Folder f;
    std::unique_ptr<store::Store> s;
};

TEST_F(FilterChoices, LineLabelsNameTheOperatorOnlyForASharedLineName) {
    // Nine different pairs give eight labels. 東海道線 has three operators, so all three labels name
    // theirs; 中央線, 京王線 and 東横線 have one and stay plain.
    const LineChoices all = rebuild_line_choices(*s, ALL, ALL);
    EXPECT_EQ(all.labels, (std::vector<std::string>{"中央線", "京王線", "山手線", "山手線（JR東日本）", "東横線",
                                                     "東海道線（JR東日本）", "東海道線（JR東海）",
                                                     "東海道線（JR西日本）"}));
    // The empty operator's pair of 山手線 stands for every 山手線.
    EXPECT_EQ(all.pairs.at("山手線"), (LinePair{std::nullopt, "山手線"}));
    EXPECT_EQ(all.pairs.at("山手線（JR東日本）"), (LinePair{"JR東日本", "山手線"}));
    // A plain label has no operator in its pair even when a single operator runs the line.
    EXPECT_EQ(all.pairs.at("東横線"), (LinePair{std::nullopt, "東横線"}));
    // 名鉄's line named like a label comes later in line order, so it is not offered.
    EXPECT_EQ(all.pairs.at("東海道線（JR東海）"), (LinePair{"JR東海", "東海道線"}));

    // With an operator chosen every line is that operator's alone.
    EXPECT_EQ(rebuild_line_choices(*s, ALL, "JR東日本").labels,
              (std::vector<std::string>{"中央線", "山手線", "東海道線"}));
    // Within 愛知県 東海道線 belongs to JR東海 alone and loses its suffix. That leaves the text 東海道線（JR東海）
    // free, so 名鉄's line of that name is offered here.
    EXPECT_EQ(rebuild_line_choices(*s, "愛知県", ALL).labels,
              (std::vector<std::string>{"東海道線", "東海道線（JR東海）"}));
    EXPECT_TRUE(rebuild_line_choices(*s, "北海道", ALL).labels.empty());
}

TEST_F(FilterChoices, EveryChoiceNarrowsTheResult) {
    // Applies one change to a default state, so a case spells out just what differs from "nothing
    // chosen".
    const auto with = [](auto change) {
        FilterState st;
        change(st);
        return st;
    };
    // 山手線 has no operator in its pair and so takes in 旧駅, which the label with JR東日本 leaves out.
    // 東海道線（JR東海） means JR東海's 東海道線, so it finds 名古屋 and not 金山, whose line bears that very name.
    // 東横線 is not offered in 愛知県; it is then taken as a plain line name, which no station there
    // has.
    const struct {
        const char* what;
        FilterState state;
        std::vector<std::string> names;
    } cases[] = {
        {"nothing chosen", {}, {"新宿", "旧駅", "渋谷", "横浜", "名古屋", "金山", "大阪"}},
        {"prefecture", with([](FilterState& st) { st.pref = "東京都"; }), {"新宿", "旧駅", "渋谷"}},
        {"operator", with([](FilterState& st) { st.op = "東急"; }), {"渋谷", "横浜"}},
        {"prefecture and operator", with([](FilterState& st) { st.pref = "神奈川県"; st.op = "東急"; }), {"横浜"}},
        {"attribute", with([](FilterState& st) { st.attr = "eco"; }), {"新宿", "名古屋"}},
        {"line of any operator", with([](FilterState& st) { st.line = "山手線"; }), {"新宿", "旧駅", "渋谷"}},
        {"one operator's line", with([](FilterState& st) { st.line = "山手線（JR東日本）"; }), {"新宿", "渋谷"}},
        {"one operator's shared line", with([](FilterState& st) { st.line = "東海道線（JR東海）"; }), {"名古屋"}},
        {"line with the operator chosen",
         with([](FilterState& st) { st.op = "JR東日本"; st.line = "東海道線"; }), {"横浜"}},
        {"label no longer offered", with([](FilterState& st) { st.pref = "愛知県"; st.line = "東横線"; }), {}},
        {"only active", with([](FilterState& st) { st.show_closed = false; }),
         {"新宿", "渋谷", "横浜", "名古屋", "金山", "大阪"}},
        {"only closed", with([](FilterState& st) { st.show_active = false; }), {"旧駅"}},
        {"neither kind", with([](FilterState& st) { st.show_active = st.show_closed = false; }), {}},
        {"search with a prefecture", with([](FilterState& st) { st.q = "大阪"; st.pref = "大阪府"; }), {"大阪"}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.state), c.names) << c.what;
}

TEST_F(FilterChoices, ALabelMissingFromTheChoicesIsALineName) {
    FilterState st;
    st.line = "東横線";
    // With no choices at all the label itself serves as the line name, for any operator. ALL, in
    // contrast, gives no condition.
    EXPECT_EQ(names(filter_stations(*s, st, {})), (std::vector<std::string>{"渋谷", "横浜"}));
    EXPECT_EQ(LineChoices{}.condition(ALL), std::nullopt);
}

TEST_F(FilterChoices, StatusModeFollowsTheCurrentEdition) {
    s->set_visited({2, 4}, true);
    FilterState st;
    st.status_filter = "yes";
    EXPECT_EQ(run(st), (std::vector<std::string>{"渋谷", "名古屋"}));
    st.status_filter = "no";
    EXPECT_EQ(run(st), (std::vector<std::string>{"新宿", "旧駅", "横浜", "金山", "大阪"}));

    // Marks belong to one edition. Nothing is marked in this one, so the same filter now finds no
    // station.
    s->set_edition("sorapo");
    st.status_filter = "yes";
    EXPECT_TRUE(run(st).empty());
}

TEST_F(FilterChoices, AChoiceStaysOnlyWhileItIsOffered) {
    // 愛知県 has JR東海 and 名鉄. 東急 is not among them and falls back to ALL, while ALL survives even an
    // empty list.
    const std::vector<std::string> ops = s->all_operators("愛知県");
    EXPECT_EQ(kept_choice("JR東海", ops), "JR東海");
    EXPECT_EQ(kept_choice("東急", ops), ALL);
    EXPECT_EQ(kept_choice(ALL, ops), ALL);
    EXPECT_EQ(kept_choice(ALL, {}), ALL);
}

TEST(TreeRow, CellsShowMarkAttributeAndFirstTwoLines) {
    const auto station = [](int closed, int extra, std::string attr, std::vector<std::string> lines) {
        store::Station st;
        st.id = 7;
        st.name = "駅名";
        st.pref = "北海道";
        st.closed = closed;
        st.extra = extra;
        st.attr = std::move(attr);
        st.lines = std::move(lines);
        return st;
    };
    // At most two lines are shown, joined by a slash. A closed station gets 廃 and a blank in
    // front, and the blank stays when nothing follows. ※データ外 stands in for missing lines of an
    // extra station and gives way as soon as there is a line. The attribute "unknown" shows as a
    // dash, but a key without a label leaves the cell empty.
    const struct {
        const char* what;
        store::Station st;
        bool taken;
        const char* v;
        const char* attr;
        const char* line;
    } cases[] = {
        {"taken, three lines", station(0, 0, "eco", {"A線", "B線", "C線"}), true, "●", "eco", "A線/B線"},
        {"one line", station(0, 0, "heat", {"A線"}), false, "", "heat", "A線"},
        {"closed with lines", station(1, 0, "cool", {"A線", "B線"}), false, "", "cool", "廃 A線/B線"},
        {"closed without lines", station(1, 0, "", {}), false, "", "", "廃 "},
        {"extra without lines", station(0, 1, "", {}), false, "", "", "※データ外"},
        {"closed extra without lines", station(1, 1, "", {}), true, "●", "", "廃 ※データ外"},
        {"extra with lines", station(0, 1, "", {"A線"}), false, "", "", "A線"},
        {"attribute named unknown", station(0, 0, "unknown", {}), false, "", "-", ""},
        {"attribute without label", station(0, 0, "other", {}), false, "", "", ""},
    };
    for (const auto& c : cases) {
        const TreeRow row = tree_row(c.st, c.taken);
        EXPECT_EQ(row.cells(), (std::array<std::string_view, 5>{c.v, "駅名", "北海道", c.attr, c.line})) << c.what;
        EXPECT_EQ(row.taken, c.taken) << c.what;
    }
}

TEST(TreeRow, RowsCarryTheTakenMarkOfTheCurrentEdition) {
    Folder f;
    f.master({{1, "A"}, {2, "B"}});
    auto s = f.open();
    s->set_visited({2}, true);
    // The result list is a temporary and is gone when the rows are read, so the rows must not
    // depend on it.
    const auto rows = tree_rows(search(*s, ""), s->visited);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].v, "");
    EXPECT_FALSE(rows[0].taken);
    EXPECT_EQ(rows[1].v, "●");
    EXPECT_TRUE(rows[1].taken);
}

}  // namespace
}  // namespace pitamaru::ui
