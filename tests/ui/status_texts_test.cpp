#include "ui/status_texts.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "ui/station_filter.hpp"

namespace pitamaru::ui {
namespace {

using store::test::Folder;
using store::test::Spec;

// 950 stations: 16 in 北海道 (one of them taken), the rest in 東京都; 123 taken in "app".
class StatusTexts : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Spec> specs;
        for (int i = 1; i <= 950; ++i) specs.push_back({i, "駅" + std::to_string(i), i <= 16 ? "北海道" : "東京都"});
        f.master(specs);
        s = f.open();
        std::vector<store::StationId> taken = {1};
        for (int i = 100; taken.size() < 123; ++i) taken.push_back(i);
        ASSERT_EQ(s->set_visited(taken, true), 123);
    }

    Folder f;
    std::unique_ptr<store::Store> s;
};

TEST_F(StatusTexts, StatusLineGivesTheNationalAndThePrefectureFigures) {
    const std::string whole = "[アプリ版]  全国 123 / 950 駅 (12.95%)   のこり 827 駅";
    EXPECT_EQ(status_line(*s, ALL), whole);
    // 1 of 16 is exactly 6.25, which rounds to the even digit.
    EXPECT_EQ(status_line(*s, "北海道"), whole + "      北海道 1 / 16 駅 (6.2%)   のこり 15 駅");
    EXPECT_EQ(status_line(*s, "東京都"), whole + "      東京都 122 / 934 駅 (13.1%)   のこり 812 駅");
    EXPECT_EQ(status_line(*s, "青森県"), whole + "      青森県 0 / 0 駅 (0.0%)   のこり 0 駅");
}

TEST_F(StatusTexts, PictureCaptionAndNameCarryTheEditionCountAndDate) {
    using namespace std::chrono;
    const year_month_day day = 2026y / 3 / 7;
    EXPECT_EQ(picture_caption(*s, day), "アプリ版  全国 123 / 950 駅 (12.95%)  2026年3月7日");
    EXPECT_EQ(picture_name(s->edition, day), "pitamaru_app_2026-03-07.png");
    s->set_edition("sorapo");
    EXPECT_EQ(picture_caption(*s, day), "ソラポ版  全国 0 / 950 駅 (0.00%)  2026年3月7日");
    EXPECT_EQ(picture_name(s->edition, day), "pitamaru_sorapo_2026-03-07.png");
}

TEST_F(StatusTexts, EditionLabelsFollowTheCurrentEdition) {
    EXPECT_EQ(window_title(*s), "ぴたまる - アプリ版");
    s->set_edition("sorapo");
    EXPECT_EQ(status_line(*s, ALL), "[ソラポ版]  全国 0 / 950 駅 (0.00%)   のこり 950 駅");
    EXPECT_EQ(window_title(*s), "ぴたまる - ソラポ版");

    s->edition = "other";  // a key the program does not know
    EXPECT_EQ(status_line(*s, ALL).substr(0, 5), "[?]  ");
    EXPECT_EQ(window_title(*s), "ぴたまる - ");
}

TEST(StatusLine, RecordsOfVanishedStationsCountAsTaken) {
    // Visit rows may outlive their stations (a re-import that dropped them); the remainder then
    // goes below zero instead of wrapping round.
    Folder f;
    f.master({{1, "A"}, {2, "B"}});
    auto s = f.open();
    auto insert = s->conn->prepare(store::INSERT_VISIT);
    for (store::StationId id : {1, 7, 8, 9}) insert.run(id, "app");
    s->load_visits();
    EXPECT_EQ(status_line(*s, ALL), "[アプリ版]  全国 4 / 2 駅 (200.00%)   のこり -2 駅");
}

TEST_F(StatusTexts, EditionInfoCountsEveryEditionWithThousandsSeparators) {
    EXPECT_EQ(edition_info(*s), "アプリ版 123  ソラポ版 0");
    std::vector<store::StationId> all;
    for (const auto& st : s->stations) all.push_back(st.id);
    s->set_edition("sorapo");
    s->set_visited(all, true);
    EXPECT_EQ(edition_info(*s), "アプリ版 123  ソラポ版 950");

    std::vector<Spec> specs;
    for (int i = 1; i <= 1234; ++i) specs.push_back({i, "駅" + std::to_string(i)});
    Folder big;
    big.master(specs);
    auto b = big.open();
    std::vector<store::StationId> ids;
    for (const auto& st : b->stations) ids.push_back(st.id);
    b->set_visited(ids, true);
    EXPECT_EQ(edition_info(*b), "アプリ版 1,234  ソラポ版 0");
}

TEST(StatusLine, EmptyStoreShowsZeroPercent) {
    Folder f;
    f.master({});
    auto s = f.open();
    EXPECT_EQ(status_line(*s, ALL), "[アプリ版]  全国 0 / 0 駅 (0.00%)   のこり 0 駅");
}

TEST(StationInfo, NamesReadingAttributePrefectureLinesAndMark) {
    const auto station = [](std::string kana, std::string attr, int closed, std::vector<std::string> lines) {
        store::Station st;
        st.name = "X";
        st.kana = std::move(kana);
        st.pref = "北海道";
        st.attr = std::move(attr);
        st.closed = closed;
        st.lines = std::move(lines);
        return st;
    };
    const struct {
        store::Station st;
        bool taken;
        const char* info;
    } cases[] = {
        {station("", "", 1, {}), false, "X [-] 北海道 路線不明 - 廃駅 / 未取得"},
        {station("えっくす", "eco", 0, {"A線", "B線", "C線"}), true, "X(えっくす) [eco] 北海道 A線/B線/C線 - 取得済み"},
        {station("", "cool", 1, {"A線"}), true, "X [cool] 北海道 A線 - 廃駅 / 取得済み"},
        {station("", "heat", 0, {}), false, "X [heat] 北海道 路線不明 - 未取得"},
        {station("", "unknown", 0, {}), false, "X [-] 北海道 路線不明 - 未取得"},
        {station("", "other", 0, {}), false, "X [-] 北海道 路線不明 - 未取得"},
    };
    for (const auto& c : cases) EXPECT_EQ(station_info(c.st, c.taken), c.info);
}

TEST(BulkTexts, QuestionAndResultNameTheTargetState) {
    EXPECT_EQ(bulk_question(31, true), "31 駅をまとめて取得済みにするぬん。いいぬん？");
    EXPECT_EQ(bulk_question(9372, false), "9,372 駅をまとめて未取得にするぬん。いいぬん？");
    EXPECT_EQ(bulk_done(1234, true), "1,234 駅を取得済みにしたぬん");
    EXPECT_EQ(bulk_done(5, true), "5 駅を取得済みにしたぬん");
    EXPECT_EQ(bulk_done(0, false), "0 駅を未取得にしたぬん");
    EXPECT_EQ(areas_loaded(9372), "領域を読み込んだぬん（9372 駅ぶん）");
}

}  // namespace
TEST(StationNames, ThoseThatAppearTwiceCarryTheirPrefecture) {
    store::Station fuchu_tokyo, fuchu_hiroshima, kanda;
    fuchu_tokyo.name = fuchu_hiroshima.name = "府中";
    fuchu_tokyo.pref = "東京都";
    fuchu_hiroshima.pref = "広島県";
    kanda.name = "神田";
    kanda.pref = "東京都";
    EXPECT_EQ(names_told_apart({&fuchu_tokyo, &kanda, &fuchu_hiroshima}),
              (std::vector<std::string>{"府中（東京都）", "神田", "府中（広島県）"}));
    EXPECT_EQ(names_told_apart({&fuchu_tokyo, &kanda}), (std::vector<std::string>{"府中", "神田"}));
}

}  // namespace pitamaru::ui
