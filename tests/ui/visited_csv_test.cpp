#include "ui/visited_csv.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/memory_cap.hpp"

namespace pitamaru::ui {
namespace {

using Rows = std::vector<VisitedRow>;

store::Station st(store::StationId id, std::string name, std::string pref, std::string kana = {}) {
    store::Station s;
    s.id = id;
    s.name = std::move(name);
    s.pref = std::move(pref);
    s.kana = std::move(kana);
    return s;
}

TEST(VisitedRows, ReadsHeadersColumnsAndTheCsvDialect) {
    const struct {
        const char* what;
        std::string text;
        Rows rows;
    } cases[] = {
        {"header takes names and prefectures", "駅名,都道府県\n府中,東京都\n府中,広島県\n",
         {{"府中", "東京都"}, {"府中", "広島県"}}},
        {"the later of 駅 and name wins", "駅,name\n東京,神田\n", {{"神田", ""}}},
        {"the later prefecture word wins", "県,駅名,pref\n東京都,東京,北海道\n", {{"東京", "北海道"}}},
        {"header words are stripped", " 駅名 ,\t都道府県 \n東京,東京都\n", {{"東京", "東京都"}}},
        {"header words are case-sensitive", "Station\n東京\n", {{"Station", ""}, {"東京", ""}}},
        {"Pref is no prefecture word", "駅名,Pref\n東京,東京都\n", {{"東京", ""}}},
        {"prefecture words alone make data", "都道府県\n東京都\n", {{"都道府県", ""}, {"東京都", ""}}},
        {"no header: the first field, every record", "東京,東京都\n神田\n", {{"東京", ""}, {"神田", ""}}},
        {"blank and white-space lines dropped", "\n東京\n   \n\u3000\u3000\n\t\n神田\n\n", {{"東京", ""}, {"神田", ""}}},
        {"names and prefectures stripped", "駅名,都道府県\n\u3000東京 , 東京都\u3000\n", {{"東京", "東京都"}}},
        {"a space after a comma keeps the quote ordinary", "駅名,都道府県\n東京, \"東京都,x\"\n",
         {{"東京", "\"東京都"}}},
        {"a quote inside an unquoted field", "ab\"c\n", {{"ab\"c", ""}}},
        {"doubled quotes in a quoted field", "\"a\"\"b\",x\n", {{"a\"b", ""}}},
        {"a quoted field continues on the next kept line", "駅名,都道府県\n\"新\n\n宿\",東京都\n",
         {{"新宿", "東京都"}}},
        {"a quote never closed ends with the text", "\"新宿\n", {{"新宿", ""}}},
        {"a prefecture column the row does not reach", "駅名,x,都道府県\n東京\n", {{"東京", ""}}},
        {"no field in the name column: skipped", "x,駅名\nA\nB,神田\nC,  \n", {{"神田", ""}}},
        {"an empty name: skipped", ",東京\n\"\",x\n神田\n", {{"神田", ""}}},
        {"every line break", "a\r\nb\rc\vd\fe\x1c" "f\x1dg\x1eh\u0085i\u2028j\u2029k",
         {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}, {"g", ""}, {"h", ""}, {"i", ""},
          {"j", ""}, {"k", ""}}},
        {"header alone", "駅名,都道府県\r\n", {}},
        {"empty text", "", {}},
        {"blank lines only", "\r\n  \r\n\r\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(visited_rows(c.text), c.rows) << c.what;
}

TEST(VisitedRows, DecodesUtf8WithOrWithoutMarkElseCp932) {
    const struct {
        std::string bytes;
        std::optional<Rows> rows;
    } cases[] = {
        {"\xEF\xBB\xBF駅名,都道府県\r\n東京,東京都\r\n", Rows{{"東京", "東京都"}}},
        {"\xEF\xBB\xBF東京\r\n", Rows{{"東京", ""}}},  // the mark does not stick to the first name
        {"東京\n", Rows{{"東京", ""}}},
        {"\x93\x8C\x8B\x9E\r\n\x82\xA0\r\n", Rows{{"東京", ""}, {"あ", ""}}},
        {"\x95\x69\x90\xEC\x1C\x91\xE5\x8D\xE8\r\n", Rows{{"品川", ""}, {"大崎", ""}}},  // 0x1C breaks the line
        {"\x82\xA0\x82", std::nullopt},
        {"\x85\x40\r\n", std::nullopt},
        {"", Rows{}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_visited_rows(c.bytes), c.rows) << c.bytes;
}

TEST(MatchRows, FindsStationsByNameAliasAndReadingNarrowedByPrefecture) {
    const std::vector<store::Station> stations = {
        st(1, "府中", "広島県"),
        st(2, "大久保", "東京都", "おおくぼ"),
        st(3, "府中", "東京都"),
        st(4, "山田", "三重県"),
        st(5, "山田", "三重県"),
        st(6, "押上（スカイツリー前）", "東京都"),
        st(7, "吉祥寺", "東京都", "きちじょうじ"),
        st(8, "大久保", "兵庫県"),
    };
    const NameIndex index = name_index(stations);
    const struct {
        const char* what;
        Rows rows;
        std::vector<store::StationId> hits;
        std::vector<std::string> same_pref;
        std::vector<AmbiguousName> ambiguous;
        std::vector<std::string> missing;
    } cases[] = {
        {"one station", {{"吉祥寺駅", ""}}, {7}, {}, {}, {}},
        {"its reading in hiragana", {{"きちじょうじ", ""}}, {7}, {}, {}, {}},
        {"an alias in round brackets", {{"スカイツリー前", ""}}, {6}, {}, {}, {}},
        {"the name before the brackets", {{"押上", ""}}, {6}, {}, {}, {}},
        {"two prefectures", {{"府中", ""}}, {}, {}, {{"府中", {"広島県", "東京都"}}}, {}},
        {"two prefectures, one given", {{"府中", "東京都"}}, {3}, {}, {}, {}},
        {"a misspelt prefecture is ignored", {{"府中", "東京"}}, {}, {}, {{"府中", {"広島県", "東京都"}}}, {}},
        {"a prefecture without the name is ignored", {{"吉祥寺", "北海道"}}, {7}, {}, {}, {}},
        {"one prefecture, two stations", {{"山田", ""}}, {4, 5}, {"山田(2件)"}, {}, {}},
        {"by reading in two prefectures", {{"おおくぼ", ""}}, {2}, {}, {}, {}},
        {"not found, repeated", {{"存在しない", ""}, {"存在しない", "東京都"}}, {}, {}, {}, {"存在しない", "存在しない"}},
        {"a station named twice counts twice", {{"吉祥寺", ""}, {"吉祥寺", "東京都"}}, {7, 7}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const RowMatches m = match_rows(c.rows, index);
        EXPECT_EQ(m.hits, c.hits) << c.what;
        EXPECT_EQ(m.same_pref, c.same_pref) << c.what;
        EXPECT_EQ(m.ambiguous, c.ambiguous) << c.what;
        EXPECT_EQ(m.missing, c.missing) << c.what;
    }
}

TEST(ImportReport, ListsWhatWasMarkedAmbiguousAndMissing) {
    RowMatches m;
    m.hits = {1, 2, 3};
    EXPECT_EQ(import_report("アプリ版", 5, m, 2),
              "【アプリ版】に取り込んだぬん\n"
              "読み込み 5 行\n"
              "取得済みにした: 3 駅 (うち新規 2 駅)");

    m.same_pref = {"山田(2件)"};
    m.ambiguous = {{"府中", {"広島県", "東京都"}}};
    m.missing = {"存在しない", "どこか"};
    EXPECT_EQ(import_report("ソラポ版", 9, m, 0),
              "【ソラポ版】に取り込んだぬん\n"
              "読み込み 9 行\n"
              "取得済みにした: 3 駅 (うち新規 0 駅)\n"
              "\n"
              "同じ県内に同名の駅があったので、まとめて塗った 1 件:\n"
              "  山田(2件)\n"
              "\n"
              "同名の駅が複数あって決められなかった 1 件:\n"
              "  府中 -> 広島県/東京都\n"
              "CSVに「都道府県」列を足すと自動で判別できるぬん。\n"
              "\n"
              "見つからなかった 2 件:\n"
              "  存在しない、どこか");
}

TEST(ImportReport, CutsLongListsAt12And15And20) {
    const auto numbered = [](const char* stem, int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i));
        return out;
    };
    const auto report = [&](int same, int ambiguous, int missing) {
        RowMatches m;
        m.same_pref = numbered("s", same);
        for (const auto& name : numbered("a", ambiguous)) m.ambiguous.push_back({name, {"京都府", "東京都"}});
        m.missing = numbered("m", missing);
        return import_report("アプリ版", 0, m, 0);
    };
    const std::string head = "【アプリ版】に取り込んだぬん\n読み込み 0 行\n取得済みにした: 0 駅 (うち新規 0 駅)\n\n";

    EXPECT_EQ(report(12, 0, 0), head + "同じ県内に同名の駅があったので、まとめて塗った 12 件:\n"
                                       "  s1、s2、s3、s4、s5、s6、s7、s8、s9、s10、s11、s12");
    EXPECT_EQ(report(13, 0, 0), head + "同じ県内に同名の駅があったので、まとめて塗った 13 件:\n"
                                       "  s1、s2、s3、s4、s5、s6、s7、s8、s9、s10、s11、s12...");
    EXPECT_EQ(report(0, 0, 21), head + "見つからなかった 21 件:\n"
                                       "  m1、m2、m3、m4、m5、m6、m7、m8、m9、m10、m11、m12、m13、m14、m15、m16、"
                                       "m17、m18、m19、m20...");
    EXPECT_EQ(report(0, 0, 20).ends_with("m19、m20"), true);

    std::string ambiguous = head + "同名の駅が複数あって決められなかった 17 件:\n";
    for (int i = 1; i <= 15; ++i) ambiguous += "  a" + std::to_string(i) + " -> 京都府/東京都\n";
    ambiguous += "  ...ほか 2 件\nCSVに「都道府県」列を足すと自動で判別できるぬん。";
    EXPECT_EQ(report(0, 17, 0), ambiguous);
    EXPECT_EQ(report(0, 15, 0).find("ほか"), std::string::npos);
}

TEST(VisitedList, CraftedListsAreReadWithinBoundsAndToldWhereTheyWereOdd) {
    // One line of commas: the old reader kept each empty cell as a string, 67 times the line.
    const std::string commas(16 << 20, ',');
    EXPECT_TRUE(test::runs_within(size_t{256} << 20, [&] {
        if (!parse_visited_list(commas)->rows.empty()) throw std::runtime_error("rows");
    }));

    // A stray quote on line 2 of a long list: that line is read to its end, the rest as usual.
    std::string list = "駅名,都道府県\n\"東京,東京都\n";
    const size_t n = 200'000;
    for (size_t i = 0; i < n; ++i) list += "神田,東京都\n";
    const VisitedList read = *parse_visited_list(list);
    ASSERT_EQ(read.rows.size(), n + 1);
    EXPECT_EQ(read.rows[0], (VisitedRow{"東京,東京都", ""}));
    EXPECT_EQ(read.rows.back(), (VisitedRow{"神田", "東京都"}));
    EXPECT_EQ(read.unclosed, std::vector<size_t>{2});

    // Blank lines are passed over, but the lines told are the file's own.
    EXPECT_EQ(parse_visited_list("東京\n\n\n\"神田\n品川\n")->unclosed, std::vector<size_t>{4});
}

TEST(VisitedList, MoreRowsThanAListHasAreRefused) {
    std::string list;
    for (size_t i = 0; i < VISITED_LIST_MAX_ROWS; ++i) list += "a\n";
    EXPECT_EQ(parse_visited_list(list)->rows.size(), VISITED_LIST_MAX_ROWS);
    list += "a\n";
    try {
        parse_visited_list(list);
        FAIL() << "read";
    } catch (const VisitedListError& e) {
        EXPECT_NE(std::string(e.what()).find("1,000,000 行を超えている"), std::string::npos) << e.what();
    }
}

TEST(ImportReport, NumbersCarrySeparatorsAndOddLinesAreTold) {
    RowMatches m;
    m.hits.assign(675370, 1);
    m.missing.assign(1200, "x");
    m.same_pref = {"山田(2件)"};
    const std::vector<size_t> unclosed = {2, 1234};
    EXPECT_EQ(import_report("アプリ版", 676570, m, 675370, unclosed),
              "【アプリ版】に取り込んだぬん\n"
              "読み込み 676,570 行\n"
              "取得済みにした: 675,370 駅 (うち新規 675,370 駅)\n"
              "\n"
              "「\"」が閉じていない行があった 2 件（その行の終わりまでを読んだぬん）:\n"
              "  2 行目、1,234 行目\n"
              "\n"
              "同じ県内に同名の駅があったので、まとめて塗った 1 件:\n"
              "  山田(2件)\n"
              "\n"
              "見つからなかった 1,200 件:\n"
              "  x、x、x、x、x、x、x、x、x、x、x、x、x、x、x、x、x、x、x、x...");
    EXPECT_EQ(export_done(9372, "/tmp/a.csv"), "9,372 駅を書き出したぬん。\n/tmp/a.csv");
}

TEST(ImportQuestion, CountsEachNewStationOnce) {
    RowMatches m;
    m.hits = {1, 2, 2, 3, 3, 3, 4};
    EXPECT_EQ(new_stations(m, {}), 4u);
    EXPECT_EQ(new_stations(m, {2, 4, 9}), 2u);
    EXPECT_EQ(new_stations({}, {1}), 0u);
}

TEST(VisitedExport, WritesTakenStationsInDisplayOrderWithMinimalQuoting) {
    std::vector<store::Station> stations = {
        st(3, "札幌", "北海道"),
        st(1, "東京", "東京都"),
        st(2, "A,\"B\"", "東京都"),
        st(9, "神田", "東京都"),
    };
    stations[0].lat = 43.068625;
    stations[0].lon = 141.350801;
    stations[0].lines = {"函館本線", "千歳線"};
    stations[1].lat = 35.0;
    stations[1].lon = 139.767125;
    stations[2].lat = -0.5;
    stations[2].lon = 140;
    const auto taken = taken_stations(stations, {1, 2, 3, 404});
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(visited_csv(taken),
              "\xEF\xBB\xBF駅名,都道府県,路線,緯度,経度\r\n"
              "札幌,北海道,函館本線/千歳線,43.068625,141.350801\r\n"
              "東京,東京都,,35.0,139.767125\r\n"
              "\"A,\"\"B\"\"\",東京都,,-0.5,140.0\r\n");
    EXPECT_EQ(visited_csv({}), "\xEF\xBB\xBF駅名,都道府県,路線,緯度,経度\r\n");

    // what is written reads back as the same names and prefectures
    EXPECT_EQ(parse_visited_rows(visited_csv(taken)), (Rows{{"札幌", "北海道"}, {"東京", "東京都"}, {"A,\"B\"", "東京都"}}));
}

TEST(VisitedDialogTexts, NameTheEdition) {
    EXPECT_EQ(import_title("アプリ版"), "取得済み駅のCSV/テキストを選ぶ（アプリ版に取り込むぬん）");
    EXPECT_EQ(export_title("ソラポ版"), "取得済み駅の書き出し先（ソラポ版）");
    EXPECT_EQ(export_name("sorapo"), "kotorail_visited_sorapo.csv");
    EXPECT_EQ(export_done(3, "/tmp/a.csv"), "3 駅を書き出したぬん。\n/tmp/a.csv");
}

}  // namespace
}  // namespace pitamaru::ui
