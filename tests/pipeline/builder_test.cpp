// The station master builder on small hand-made datasets, and once on the realistic one.
#include "pipeline/builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/paths.hpp"
#include "net/http_client.hpp"
#include "pipeline/area_thinning.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::pipeline {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::TempDir;

constexpr const char* COMPANIES =
    "code,name,name_kana\n"
    "1,JR東日本,ジェイアールヒガシニホン\n"
    "2,京阪電鉄,ケイハンデンテツ\n"
    "3,阪急電鉄,ハンキュウデンテツ\n"
    "4,旧社名,キュウシャメイ\n"
    "4,新社名,シンシャメイ\n";

// Line 51 appears twice: the later one counts. Lines 41 and 42 have no known company.
constexpr const char* LINES = R"([
{"code":11,"name":"山手線","company_code":1},
{"code":21,"name":"京都線","company_code":2},
{"code":31,"name":"京都線","company_code":"3"},
{"code":41,"name":"無社線"},
{"code":42,"name":"幻線","company_code":99},
{"code":51,"name":"旧線名","company_code":1},
{"code":51,"name":"新線名","company_code":4},
{"code":"T1","name":"文字線","company_code":1.0}
])";

// A station object with the required members and `extra` on top.
Json station(int code, const char* name, const Json& extra = Json::object()) {
    Json st = {{"code", code}, {"name", name}, {"lat", 35.0}, {"lng", 135.0}};
    for (auto it = extra.begin(); it != extra.end(); ++it) st[it.key()] = it.value();
    return st;
}

Json polygon(const Json& rings) {
    return {{"type", "Feature"}, {"geometry", {{"type", "Polygon"}, {"coordinates", rings}}}};
}

Json line_string(const Json& points) {
    return {{"type", "Feature"}, {"geometry", {{"type", "LineString"}, {"coordinates", points}}}};
}

// A data folder with the three dataset files.
struct Dataset {
    TempDir dir;
    std::vector<std::string> log;

    explicit Dataset(const Json& stations, const char* lines = LINES,
                     const char* companies = COMPANIES) {
        dir.write("kotorail_station.json", stations.dump());
        dir.write("kotorail_line.json", lines);
        dir.write("kotorail_company.csv", companies);
    }

    size_t run(const net::CancelToken* cancel = nullptr) {
        return build(dir.path(), [this](const std::string& m) { log.push_back(m); }, cancel);
    }
    std::string text(const char* name) const { return core::read_file(dir / name); }
    nlohmann::json stations() const {
        return nlohmann::json::parse(text("stations.json"))["stations"];
    }
    nlohmann::json polygons() const {
        return nlohmann::json::parse(text("voronoi.json"))["polygons"];
    }
    std::string area_summary() const {
        for (const std::string& line : log)
            if (line.starts_with("領域 ")) return line;
        return {};
    }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

nlohmann::json by_id(const nlohmann::json& stations, int id) {
    for (const auto& s : stations)
        if (s["id"] == id) return s;
    ADD_FAILURE() << "no station " << id;
    return {};
}

TEST(Builder, WritesBothFilesInTheirExactLayout) {
    Dataset data(Json::array({
        station(2, "品川",
                {{"name_kana", "しながわ"},
                 {"lat", 35.628471},
                 {"lng", 139.73876},
                 {"prefecture", 13},
                 {"lines", {11}},
                 {"closed", false},
                 {"attr", "heat"},
                 {"address", "港区"},
                 {"voronoi", polygon({{{139.015625, 35.046875},
                                       {139.8, 35.6},
                                       {140, 35.65},
                                       {139.015625, 35.046875}}})}}),
        station(1, "\"引用\"駅",
                {{"lat", 43},
                 {"lng", 141.35},
                 {"prefecture", 1},
                 {"lines", {21, 31}},
                 {"closed", true},
                 {"unknown", {{"ignored", {1, 2}}}}}),
    }));
    EXPECT_EQ(data.run(), 2u);
    EXPECT_EQ(
        data.text("stations.json"),
        R"({"count": 2, "source": "kotorail station_database", "stations": [)"
        R"({"id": 1, "name": "\"引用\"駅", "kana": "", "lat": 43, "lon": 141.35, "pref": "北海道", )"
        R"("routes": [["京阪電鉄", "京都線"], ["阪急電鉄", "京都線"]], "lines": ["京都線"], )"
        R"("operators": ["京阪電鉄", "阪急電鉄"], "railway": "", "closed": 1, "attr": "", "address": ""}, )"
        R"({"id": 2, "name": "品川", "kana": "しながわ", "lat": 35.628471, "lon": 139.73876, "pref": "東京都", )"
        R"("routes": [["JR東日本", "山手線"]], "lines": ["山手線"], "operators": ["JR東日本"], )"
        R"("railway": "", "closed": 0, "attr": "heat", "address": "港区"}]})");
    // Five decimals with ties to the even digit (139.015625 and 35.046875 are exact ties).
    EXPECT_EQ(
        data.text("voronoi.json"),
        R"({"count":1,"polygons":{"2":[[139.01562,35.04688],[139.8,35.6],[140.0,35.65],[139.01562,35.04688]]}})");
}

TEST(Builder, LogsProgressInOrder) {
    Dataset data(Json::array({
        station(1, "甲", {{"voronoi", polygon({{{135, 35}, {136, 35}, {136, 36}, {135, 35}}})}}),
        station(2, "乙", {{"closed", true}}),
    }));
    data.run();
    EXPECT_EQ(data.log, (std::vector<std::string>{
                            "路線と会社を読み込み中ぬん...",
                            "駅を読み込み中ぬん...",
                            "領域(ボロノイ)を書き出し中ぬん...",
                            "領域 1 駅ぶん（うち 0 駅は開いていたので矩形の縁で閉じたぬん、1 駅は閉じられなかったぬん）",
                            "駅 2 (現役 1 / 廃駅 1)",
                            "路線 7 / 会社 4",
                        }));
}

TEST(Builder, BuildsRoutesLinesAndOperatorsPerStation) {
    const struct {
        const char* what;
        Json lines;
        const char* routes;
        const char* line_names;
        const char* operators;
    } cases[] = {
        {"a code missing from the line file is skipped",
         {999, 11},
         R"([["JR東日本","山手線"]])",
         R"(["山手線"])",
         R"(["JR東日本"])"},
        {"one line name of two companies",
         {21, 31},
         R"([["京阪電鉄","京都線"],["阪急電鉄","京都線"]])",
         R"(["京都線"])",
         R"(["京阪電鉄","阪急電鉄"])"},
        {"absent and unknown company codes",
         {41, 42},
         R"([["","無社線"],["","幻線"]])",
         R"(["無社線","幻線"])",
         "[]"},
        {"the same code twice",
         {11, 11},
         R"([["JR東日本","山手線"]])",
         R"(["山手線"])",
         R"(["JR東日本"])"},
        {"a later line and company of the same code replace the earlier",
         {51},
         R"([["新社名","新線名"]])",
         R"(["新線名"])",
         R"(["新社名"])"},
        {"a text code finds a text line, not the number line 11; company 1.0 is company 1",
         {"T1", "11"},
         R"([["JR東日本","文字線"]])",
         R"(["文字線"])",
         R"(["JR東日本"])"},
        {"no lines", Json::array(), "[]", "[]", "[]"},
        {"absent lines", nullptr, "[]", "[]", "[]"},
    };
    Json stations = Json::array();
    int code = 0;
    for (const auto& c : cases)
        stations.push_back(c.lines.is_null() ? station(++code, c.what)
                                             : station(++code, c.what, {{"lines", c.lines}}));
    Dataset data(stations);
    data.run();
    const auto written = data.stations();
    code = 0;
    for (const auto& c : cases) {
        const auto s = by_id(written, ++code);
        EXPECT_EQ(s["routes"].dump(), c.routes) << c.what;
        EXPECT_EQ(s["lines"].dump(), c.line_names) << c.what;
        EXPECT_EQ(s["operators"].dump(), c.operators) << c.what;
    }
}

TEST(Builder, ReadsPrefectureClosedAndTextMembers) {
    const struct {
        Json extra;
        const char* pref;
        int closed;
    } cases[] = {
        {{{"prefecture", 13}, {"closed", true}}, "東京都", 1},
        {{{"prefecture", 47}, {"closed", false}}, "沖縄県", 0},
        {Json::object(), "", 0},
        {{{"prefecture", 0}, {"closed", 1}}, "", 1},
        {{{"prefecture", 48}, {"closed", 0}}, "", 0},
        {{{"prefecture", "13"}, {"closed", "廃止"}}, "", 1},
        {{{"prefecture", nullptr}, {"closed", ""}}, "", 0},
        {{{"closed", 0.5}}, "", 1},
        {{{"closed", nullptr}}, "", 0},
    };
    Json stations = Json::array();
    int code = 0;
    for (const auto& c : cases) stations.push_back(station(++code, "駅", c.extra));
    Dataset data(stations);
    data.run();
    const auto written = data.stations();
    code = 0;
    for (const auto& c : cases) {
        const auto s = by_id(written, ++code);
        EXPECT_EQ(s["pref"], c.pref) << c.extra.dump();
        EXPECT_EQ(s["closed"], c.closed) << c.extra.dump();
        EXPECT_EQ(s["kana"], "");
        EXPECT_EQ(s["attr"], "");
        EXPECT_EQ(s["address"], "");
        EXPECT_EQ(s["railway"], "");
    }
}

TEST(Builder, SortsByPrefectureThenNameKeepingFileOrderForTies) {
    Dataset data(Json::array({
        station(1, "無県", {}),
        station(2, "い", {{"prefecture", 13}}),
        station(3, "あ", {{"prefecture", 13}}),
        station(4, "札幌", {{"prefecture", 1}}),
        station(5, "零県", {{"prefecture", 0}}),
        station(6, "い", {{"prefecture", 13}}),
        station(7, "那覇", {{"prefecture", 47}}),
        station(8, "四十八", {{"prefecture", 48}}),
        station(9, "Ａ", {{"prefecture", 13}}),  // fullwidth letters sort after kana by code point
        station(10, "い", {{"prefecture", 13}}),
    }));
    data.run();
    std::vector<int> ids;
    for (const auto& s : data.stations()) ids.push_back(s["id"]);
    EXPECT_EQ(ids, (std::vector<int>{4, 3, 2, 6, 10, 9, 7, 8, 1, 5}));
}

TEST(Builder, KeepsFileOrderAmongManyEqualStations) {
    // Enough entries that a sort which is not stable would shuffle the ties.
    Json stations = Json::array();
    for (int code = 1; code <= 60; ++code)
        stations.push_back(
            station(code, code % 3 ? "中央" : "本町", {{"prefecture", code % 2 ? 13 : 27}}));
    Dataset data(stations);
    data.run();
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& s : data.stations())
        seen.emplace_back(s["pref"].get<std::string>() + s["name"].get<std::string>(), s["id"]);
    ASSERT_EQ(seen.size(), 60u);
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i - 1].first == seen[i].first) {
            EXPECT_LT(seen[i - 1].second, seen[i].second) << seen[i].first;
        }
    }
    EXPECT_EQ(seen.front(), (std::pair<std::string, int>{"東京都中央", 1}));
    EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"大阪府本町", 60}));
}

TEST(Builder, WritesOneRingPerStationArea) {
    Dataset data(Json::array({
        station(
            1, "穴あき",
            {{"voronoi", polygon({{{135, 35}, {136, 35}, {136, 36}, {135, 35}},
                                  {{135.2, 35.1}, {135.3, 35.1}, {135.3, 35.2}, {135.2, 35.1}}})}}),
        station(2, "閉じる",
                {{"lng", 113.0}, {"lat", 21.0}, {"voronoi", line_string({{120, 20}, {112, 30}})}}),
        station(3, "領域なし", {}),
        station(4, "空", {{"voronoi", nullptr}}),
        station(5, "空の地物", {{"voronoi", Json::object()}}),
        station(6, "空の形", {{"voronoi", {{"geometry", Json::object()}}}}),
        station(7, "点",
                {{"voronoi", {{"geometry", {{"type", "Point"}, {"coordinates", {135, 35}}}}}}}),
        station(8, "壊れた座標", {{"voronoi", polygon("oops")}}),
        station(9, "空の輪", {{"voronoi", polygon(Json::array())}}),
    }));
    EXPECT_EQ(data.run(), 9u);
    EXPECT_EQ(data.text("voronoi.json"),
              R"({"count":2,"polygons":{"1":[[135.0,35.0],[136.0,35.0],[136.0,36.0],[135.0,35.0]],)"
              R"("2":[[120.0,20.0],[112.0,30.0],[112.0,20.0]]}})");
    EXPECT_EQ(data.area_summary(),
              "領域 2 駅ぶん（うち 1 駅は開いていたので矩形の縁で閉じたぬん、7 駅は閉じられなかったぬん）");
}

TEST(Builder, RoundsAreaCoordinatesToFiveDecimalsInTheShortestForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {139.123456, "139.12346"},
        {-12.345678, "-12.34568"},
        {139.000001, "139.0"},
        {112, "112.0"},
        {35.5, "35.5"},
        {0.0015, "0.0015"},
        {0.001, "0.001"},
        {-0.0009995, "-0.001"},
        {0.00004, "4e-05"},
        {-0.0000049, "-0.0"},
        {999999999.999996, "1000000000.0"},
        {1234567890.123456, "1234567890.12346"},
        {1e20, "1e+20"},
    };
    Json stations = Json::array();
    int code = 0;
    for (const auto& c : cases)
        stations.push_back(station(++code, "駅", {{"voronoi", polygon({{{c.value, 35.5}}})}}));
    Dataset data(stations);
    data.run();
    const std::string text = data.text("voronoi.json");
    code = 0;
    for (const auto& c : cases) {
        const std::string entry = "\"" + std::to_string(++code) + "\":[[" + c.text + ",35.5]]";
        EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n  in " << text;
    }
}

TEST(Builder, CountsAnOpenAreaThatCannotBeClosedAsFailed) {
    const struct {
        const char* what;
        Json points;
        const char* summary;
        const char* polygons;
    } cases[] = {
        {"both ends on the box",
         {{120, 20}, {112, 30}},
         "領域 1 駅ぶん（うち 1 駅は開いていたので矩形の縁で閉じたぬん）",
         R"({"2":[[120.0,20.0],[112.0,30.0],[112.0,20.0]]})"},
        {"an end off the box",
         {{120, 20}, {115, 30}},
         "領域 0 駅ぶん（うち 0 駅は開いていたので矩形の縁で閉じたぬん、1 駅は閉じられなかったぬん）",
         "{}"},
    };
    for (const auto& c : cases) {
        Dataset data(Json::array({station(
            2, "端", {{"lng", 113.0}, {"lat", 21.0}, {"voronoi", line_string(c.points)}})}));
        data.run();
        EXPECT_EQ(data.area_summary(), c.summary) << c.what;
        EXPECT_EQ(data.polygons().dump(), c.polygons) << c.what;
    }
}

TEST(Builder, KeepsTheFirstOfStationsWithOneCodeAndSaysSo) {
    const Json a = polygon({{{135, 35}, {136, 35}, {135, 36}}});
    const Json b = polygon({{{137, 35}, {138, 35}, {137, 36}}});
    const Json c = polygon({{{139, 35}, {140, 35}, {139, 36}}});
    Json stations = Json::array({
        station(9, "初", {{"voronoi", a}}), station(10, "次", {{"voronoi", b}}),
        station(9, "再", {{"voronoi", c}}),  // its ring goes with it
        station(10, "再々", {}),
    });
    // Seven more of code 9: the log names five and counts the rest.
    for (int i = 0; i < 7; ++i) stations.push_back(station(9, "また"));
    Dataset data(stations);
    EXPECT_EQ(data.run(), 2u);
    EXPECT_EQ(data.text("voronoi.json"),
              R"({"count":2,"polygons":{"9":[[135.0,35.0],[136.0,35.0],[135.0,36.0]],)"
              R"("10":[[137.0,35.0],[138.0,35.0],[137.0,36.0]]}})");
    const auto written = data.stations();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(by_id(written, 9)["name"], "初");
    EXPECT_EQ(by_id(written, 10)["name"], "次");
    EXPECT_EQ(nlohmann::json::parse(data.text("stations.json"))["count"], 2);
    EXPECT_EQ(std::vector<std::string>(data.log.begin() + 2, data.log.begin() + 8),
              (std::vector<std::string>{
                  "駅コード 9 の駅が 3 番目にもう一度出てきたので、最初の「初」を残して「再」は入れなかったぬん。",
                  "駅コード 10 の駅が 4 番目にもう一度出てきたので、最初の「次」を残して「再々」は入れなかったぬん。",
                  "駅コード 9 の駅が 5 番目にもう一度出てきたので、最初の「初」を残して「また」は入れなかったぬん。",
                  "駅コード 9 の駅が 6 番目にもう一度出てきたので、最初の「初」を残して「また」は入れなかったぬん。",
                  "駅コード 9 の駅が 7 番目にもう一度出てきたので、最初の「初」を残して「また」は入れなかったぬん。",
                  "ほかにも 4 駅、駅コードが前の駅と同じなので、最初の駅を残して入れなかったぬん。",
              }));
    EXPECT_EQ(data.log.back(), "路線 7 / 会社 4");
}

// [lon, lat] points of a ring of `n` points around (135, 35) at `radius` degrees, the first one
// repeated at the end; `wobble` moves every other point out by that much.
Json circle(size_t n, double radius, double wobble = 0.0) {
    Json ring = Json::array();
    auto& points = ring.get_ref<Json::array_t&>();
    points.reserve(n + 1);
    for (size_t i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(i % n) / static_cast<double>(n);
        const double r = radius + (i % 2 ? wobble : 0.0);
        points.push_back(Json::array({135.0 + r * std::cos(a), 35.0 + r * std::sin(a)}));
    }
    return ring;
}

TEST(Builder, ACraftedStationCostsWhatItsSizeDoes) {
    // 100,000 lines of two companies, named by the station twice over: the lists keep each once,
    // in the station's order (a search of the lists so far for each took a minute).
    constexpr int LINE_COUNT = 100000;
    std::string many_lines = "[";
    Json codes = Json::array();
    for (int i = 1; i <= LINE_COUNT; ++i) {
        const std::string n = std::to_string(i);
        many_lines += (i > 1 ? ",{\"code\":" : "{\"code\":") + n + ",\"name\":\"線" + n +
                      "\",\"company_code\":" + std::to_string(1 + i % 2) + "}";
        codes.push_back(i);
    }
    many_lines += "]";
    for (int i = 1; i <= LINE_COUNT; ++i) codes.push_back(i);

    const struct {
        const char* what;
        Json station;
        std::string lines;
        std::function<void(const Dataset&)> check;
    } cases[] = {
        {"a station of 100,000 line codes", station(1, "多線", {{"lines", codes}}), many_lines,
         [](const Dataset& data) {
             const auto st = data.stations()[0];
             ASSERT_EQ(st["routes"].size(), size_t{LINE_COUNT});
             EXPECT_EQ(st["routes"][0].dump(), R"(["京阪電鉄","線1"])");
             EXPECT_EQ(st["routes"][LINE_COUNT - 1].dump(), R"(["JR東日本","線100000"])");
             EXPECT_EQ(st["lines"].size(), size_t{LINE_COUNT});
             EXPECT_EQ(st["operators"].dump(), R"(["京阪電鉄","JR東日本"])");
         }},
        {"a ring of 200,000 points", station(1, "大輪", {{"voronoi", polygon(Json::array({circle(200000, 0.01)}))}}),
         LINES,
         [](const Dataset& data) {
             EXPECT_TRUE(data.logged("駅コード 1「大輪」の領域は点が 200,001 個もあったので、見た目の変わらない " +
                                     std::to_string(data.polygons()["1"].size()) + " 個に減らしたぬん。"));
             const auto ring = data.polygons()["1"];
             EXPECT_LE(ring.size(), MAX_AREA_POINTS);
             EXPECT_GE(ring.size(), 20u);
             EXPECT_EQ(ring.front(), ring.back());  // still closed
             for (const auto& p : ring) {
                 const double r = std::hypot(p[0].get<double>() - 135.0, p[1].get<double>() - 35.0);
                 EXPECT_NEAR(r, 0.01, 1e-5) << p.dump();
             }
         }},
        {"an open line of 200,000 points closed along the box",
         station(1, "端", {{"lng", 113.0}, {"lat", 21.0}, {"voronoi", line_string([] {
                               Json line = Json::array();
                               for (int i = 0; i <= 200000; ++i) line.push_back({120.0 - 4e-5 * i, 20.0 + 5e-5 * i});
                               return line;
                           }())}}),
         LINES,
         [](const Dataset& data) {
             // A straight line thins to its two ends.
             EXPECT_EQ(data.polygons()["1"].dump(), "[[120.0,20.0],[112.0,30.0],[112.0,20.0]]");
             EXPECT_EQ(data.area_summary(), "領域 1 駅ぶん（うち 1 駅は開いていたので矩形の縁で閉じたぬん）");
         }},
        {"a ring of 10,000 points that no thinning brings within the bound",
         station(1, "ぎざぎざ", {{"voronoi", polygon(Json::array({circle(10000, 0.01, 0.001)}))}}), LINES,
         [](const Dataset& data) {
             EXPECT_EQ(data.polygons().dump(), "{}");
             EXPECT_TRUE(data.logged("駅コード 1「ぎざぎざ」の領域は点が 10,001 個もあって、見た目を変えずには 4,096 "
                                     "個に減らせないので、入れなかったぬん（駅はそのままぬん）。"));
             EXPECT_EQ(data.area_summary(), "領域 0 駅ぶん（うち 0 駅は開いていたので矩形の縁で閉じたぬん）");
             EXPECT_EQ(data.stations().size(), 1u);  // the station stays
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dataset data(Json::array({c.station}), c.lines.c_str());
        EXPECT_EQ(data.run(), 1u);
        c.check(data);
    }
}

// The data folder's files and their contents.
std::map<std::string, std::string> folder_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = core::read_file(entry.path());
    return files;
}

TEST(Builder, ACancelledBuildLeavesTheFolderAsItWas) {
    const Json stations = Json::array({
        station(1, "甲", {{"voronoi", polygon({{{135, 35}, {136, 35}, {136, 36}, {135, 35}}})}}),
        station(2, "乙", {{"voronoi", polygon({{{137, 35}, {138, 35}, {138, 36}, {137, 35}}})}}),
    });
    // The token raised as the build says each of its steps, before anything is written.
    const char* const moments[] = {
        "路線と会社を読み込み中ぬん...",
        "駅を読み込み中ぬん...",
        "領域(ボロノイ)を書き出し中ぬん...",
        "領域 2 駅ぶん（うち 0 駅は開いていたので矩形の縁で閉じたぬん）",
    };
    for (const bool update : {false, true}) {
        for (const char* moment : moments) {
            SCOPED_TRACE(std::string(moment) + (update ? " (over the old files)" : " (a first build)"));
            Dataset data(stations);
            if (update) {
                data.dir.write("stations.json", "old stations");
                data.dir.write("voronoi.json", "old areas");
            }
            const auto before = folder_of(data.dir.path());
            net::CancelToken cancel;
            const core::Log log = [&](const std::string& m) {
                data.log.push_back(m);
                if (m == moment) cancel.cancel();
            };
            EXPECT_THROW(build(data.dir.path(), log, &cancel), net::Cancelled);
            EXPECT_EQ(folder_of(data.dir.path()), before);
            EXPECT_EQ(data.log.back(), moment);  // it went no further
        }
    }
}

TEST(Builder, NamesTheFirstMissingInputAndWritesNothing) {
    const struct {
        bool station, line, company;
        std::string message;
    } cases[] = {
        {false, false, false, "駅のデータ(kotorail_station.json)が "},
        {false, true, true, "駅のデータ(kotorail_station.json)が "},
        {true, false, false, "路線のデータ(kotorail_line.json)が "},
        {true, false, true, "路線のデータ(kotorail_line.json)が "},
        {true, true, false, "会社のデータ(kotorail_company.csv)が "},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.station) dir.write("kotorail_station.json", "[]");
        if (c.line) dir.write("kotorail_line.json", "[]");
        if (c.company) dir.write("kotorail_company.csv", "code,name\n");
        dir.write("stations.json", "old");
        std::vector<std::string> log;
        try {
            build(dir.path(), [&](const std::string& m) { log.push_back(m); });
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const BuildError& e) {
            // the folder it looked in is named
            EXPECT_EQ(e.what(), c.message + core::path_to_utf8(dir.path()) + " に無いぬん。");
            // the file at fault, for the caller that sets a damaged one aside
            EXPECT_NE(c.message.find("(" + e.file + ")"), std::string::npos) << e.file;
        }
        EXPECT_TRUE(log.empty()) << c.message;
        EXPECT_EQ(core::read_file(dir / "stations.json"), "old") << c.message;
        EXPECT_FALSE(fs::exists(dir / "voronoi.json")) << c.message;
    }
}

TEST(Builder, RejectsMalformedInputsWithoutTouchingTheOutputs) {
    const std::string good_station = Json::array({station(1, "駅")}).dump();
    const struct {
        const char* file;
        std::string content;
        const char* message;
    } cases[] = {
        {"kotorail_station.json", "[{\"code\": 1,",
         "駅のデータ(kotorail_station.json)がJSONとして読めないぬん"},
        {"kotorail_station.json", "", "駅のデータ(kotorail_station.json)がJSONとして読めないぬん"},
        {"kotorail_station.json", good_station + " x",
         "駅のデータ(kotorail_station.json)がJSONとして読めないぬん"},
        {"kotorail_station.json", "{\"stations\": []}",
         "駅のデータ(kotorail_station.json)が配列になっていないぬん。"},
        {"kotorail_station.json", "42",
         "駅のデータ(kotorail_station.json)が配列になっていないぬん。"},
        {"kotorail_station.json", "[{\"code\":1,\"name\":\"a\",\"lat\":1,\"lng\":2}, 7]",
         "駅のデータ(kotorail_station.json)の 2 番目の項目がオブジェクトでないぬん。"},
        {"kotorail_station.json", "[[1]]",
         "駅のデータ(kotorail_station.json)の 1 番目の項目がオブジェクトでないぬん。"},
        {"kotorail_station.json", R"([{"name":"a","lat":1,"lng":2}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「code」が無いか整数でないぬん。"},
        {"kotorail_station.json", R"([{"code":"1","name":"a","lat":1,"lng":2}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「code」が無いか整数でないぬん。"},
        {"kotorail_station.json", R"([{"code":1.5,"name":"a","lat":1,"lng":2}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「code」が無いか整数でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":{"ja":"a"},"lat":1,"lng":2}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「name」が無いか文字列でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":null,"lat":1,"lng":2}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「name」が無いか文字列でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":"a","lat":"35","lng":2}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「lat」が無いか数値でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":"a","lat":1}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「lng」が無いか数値でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":"a","lat":1,"lng":2,"lines":11}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「lines」が配列でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":"a","lat":1,"lng":2,"name_kana":5}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「name_kana」が文字列でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":"a","lat":1,"lng":2,"attr":["eco"]}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「attr」が文字列でないぬん。"},
        {"kotorail_station.json", R"([{"code":1,"name":"a","lat":1,"lng":2,"address":true}])",
         "駅のデータ(kotorail_station.json)の 1 番目の項目で「address」が文字列でないぬん。"},
        {"kotorail_station.json", "[\"\xff\"]",
         "駅のデータ(kotorail_station.json)がJSONとして読めないぬん"},
        {"kotorail_line.json", "[{\"code\":1,",
         "路線のデータ(kotorail_line.json)がJSONとして読めないぬん"},
        {"kotorail_line.json", "{}", "路線のデータ(kotorail_line.json)が配列になっていないぬん。"},
        {"kotorail_line.json", "[3]",
         "路線のデータ(kotorail_line.json)の 1 番目の項目がオブジェクトでないぬん。"},
        {"kotorail_line.json", R"([{"name":"x"}])",
         "路線のデータ(kotorail_line.json)の 1 番目の項目で「code」が無いか数値・文字列でないぬん。"},
        {"kotorail_line.json", R"([{"code":1,"name":"x"},{"code":2}])",
         "路線のデータ(kotorail_line.json)の 2 番目の項目で「name」が無いか文字列でないぬん。"},
        {"kotorail_line.json", R"([{"code":1,"name":"x","company_code":[1]}])",
         "路線のデータ(kotorail_line.json)の 1 番目の項目で「company_code」が数値・文字列でないぬん。"},
        {"kotorail_company.csv", "id,name\n1,JR\n",
         "会社のデータ(kotorail_company.csv)に「code」の列が無いぬん。"},
        {"kotorail_company.csv", "code,label\n1,JR\n",
         "会社のデータ(kotorail_company.csv)に「name」の列が無いぬん。"},
        {"kotorail_company.csv", "",
         "会社のデータ(kotorail_company.csv)に「code」の列が無いぬん。"},
        {"kotorail_company.csv", "code,name\n1,\x82\xa0\n",
         "会社のデータ(kotorail_company.csv)がUTF-8で読めないぬん。"},
    };
    for (const auto& c : cases) {
        Dataset data(Json::array({station(1, "駅")}));
        data.dir.write(c.file, c.content);
        data.dir.write("stations.json", "old stations");
        data.dir.write("voronoi.json", "old areas");
        try {
            data.run();
            ADD_FAILURE() << "no error for " << c.content;
        } catch (const BuildError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message))
                << e.what() << "\n  for " << c.content;
            EXPECT_EQ(e.file, c.file) << c.content;
        }
        EXPECT_EQ(data.text("stations.json"), "old stations") << c.content;
        EXPECT_EQ(data.text("voronoi.json"), "old areas") << c.content;
    }
}

TEST(Builder, ReadsACompanyFileWrittenBySpreadsheetPrograms) {
    // Byte-order mark, CR LF, quoted fields and a blank line.
    Dataset data(Json::array({station(1, "駅", {{"lines", {11, 21}}})}), LINES,
                 "\xEF\xBB\xBF"
                 "code,name\r\n1,\"JR東日本, 本社\"\r\n\r\n2,\"京阪\"\"電鉄\"\"\"\r\n");
    data.run();
    EXPECT_EQ(data.stations()[0]["operators"].dump(), R"(["JR東日本, 本社","京阪\"電鉄\""])");
    EXPECT_EQ(data.log.back(), "路線 7 / 会社 2");
}

TEST(Builder, ReportsAFailedWriteAsAFileError) {
    Dataset data(Json::array({station(1, "駅")}));
    data.dir.write("stations.json", "old stations");
    fs::create_directories(data.dir / "voronoi.json" / "in-the-way");
    EXPECT_THROW(data.run(), core::FileError);
    EXPECT_EQ(data.text("stations.json"), "old stations");
}

TEST(Builder, BuildsTheRealisticDataset) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(jp, "jp");
    Dataset data(Json::array());
    for (const char* name : {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"})
        fs::copy_file(jp / name, data.dir / name, fs::copy_options::overwrite_existing);

    EXPECT_EQ(data.run(), 9119u);
    const std::string master_text = data.text("stations.json");
    EXPECT_NE(master_text.substr(0, 500).find(R"("source": "kotorail station_database")"),
              std::string::npos);
    const auto master = nlohmann::json::parse(master_text);
    EXPECT_EQ(master["count"], 9119);
    const auto& list = master["stations"];
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [](const auto& s) { return s["closed"] == 1; }),
        315);

    const auto areas = nlohmann::json::parse(data.text("voronoi.json"));
    EXPECT_EQ(areas["count"], areas["polygons"].size());
    EXPECT_EQ(data.area_summary(),
              "領域 9,119 駅ぶん（うち 18 駅は開いていたので矩形の縁で閉じたぬん）");
    // No station left out, no area thinned: only the six lines of every build.
    EXPECT_EQ(data.log.size(), 6u);
}

}  // namespace
}  // namespace pitamaru::pipeline
