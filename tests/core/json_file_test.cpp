#include "core/json_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <optional>

#include "core/atomic_file.hpp"
#include "support/nested_json.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

using test::Nesting;
using test::nested_json;
using test::TempDir;

const Json FALLBACK = {{"fallback", true}};

TEST(LoadJson, ReturnsTheFallbackForAnyUnreadableFile) {
    TempDir dir;
    const struct {
        const char* name;
        const char* bytes;  // nullptr: the file is not created
    } cases[] = {
        {"missing.json", nullptr},
        {"two_boms.json", "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\": 1}"},
        {"bom_only.json", "\xEF\xBB\xBF"},
        {"latin1.json", "{\"a\": \"caf\xE9\"}"},
        {"sjis.json", "{\"a\": \"\x93\x8C\x8B\x9E\"}"},
        {"broken.json", "{\"a\": 1,"},
        {"trailing.json", "{\"a\": 1} x"},
        {"empty.json", ""},
    };
    for (const auto& c : cases) {
        auto path = dir / c.name;
        if (c.bytes) dir.write(c.name, c.bytes);
        EXPECT_EQ(load_json(path, FALLBACK), FALLBACK) << c.name;
    }
    // a folder where a file is expected
    EXPECT_EQ(load_json(dir.path(), FALLBACK), FALLBACK);
}

TEST(LoadJson, ReadsAFileWithOrWithoutOneByteOrderMark) {
    TempDir dir;
    for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
        EXPECT_EQ(load_json(dir.write("o.json", bom + "{\"名前\": \"東京\"}"), FALLBACK), (Json{{"名前", "東京"}}));
        EXPECT_EQ(load_json(dir.write("a.json", bom + " [1]\r\n"), FALLBACK), Json::array({1}));
    }
}

TEST(LoadJson, ReturnsAnyJsonTypeAsItIsInFileOrder) {
    TempDir dir;
    EXPECT_EQ(load_json(dir.write("a.json", "[1, 2]"), FALLBACK), Json::array({1, 2}));
    EXPECT_EQ(load_json(dir.write("s.json", "\"駅\""), FALLBACK), Json("駅"));
    Json obj = load_json(dir.write("o.json", "{\"z\": 1, \"a\": {\"名前\": \"東京\"}}"), FALLBACK);
    ASSERT_TRUE(obj.is_object());
    EXPECT_EQ(obj.begin().key(), "z");
    EXPECT_EQ(obj["a"]["名前"], "東京");
}

// Hand edits and crafted files alike: nesting past the bound reads as the fallback (before, a
// tree 100,000 levels deep was copied one call a level and overflowed the stack), and a document
// within it reads whole.
TEST(LoadJson, NestingPastTheBoundReadsAsTheFallback) {
    TempDir dir;
    const std::string member = "{\"window\":\"1360x860\",\"deep\":";
    const struct {
        const char* what;
        std::string text;
        bool reads;
    } cases[] = {
        {"100,000 arrays", nested_json(100000, Nesting::arrays), false},
        {"100,000 objects", nested_json(100000, Nesting::objects), false},
        {"100,000 in turn", nested_json(100000, Nesting::mixed), false},
        {"one past the bound", nested_json(JSON_MAX_DEPTH + 1, Nesting::arrays), false},
        {"objects one past the bound", nested_json(JSON_MAX_DEPTH + 1, Nesting::objects), false},
        {"at the bound", nested_json(JSON_MAX_DEPTH, Nesting::mixed), true},
        {"100,000 as a member", member + nested_json(100000, Nesting::objects) + "}", false},
        {"a member one past the bound", member + nested_json(JSON_MAX_DEPTH, Nesting::arrays) + "}", false},
        {"a member at the bound", member + nested_json(JSON_MAX_DEPTH - 1, Nesting::arrays) + "}", true},
        {"deep text is no nesting", member + "\"" + std::string(100000, '[') + "\"}", true},
    };
    for (const auto& c : cases) {
        const Json value = load_json(dir.write("deep.json", c.text), FALLBACK);
        EXPECT_EQ(value == FALLBACK, !c.reads) << c.what;
        if (c.reads) {
            EXPECT_EQ(dump_json(value, JSON_COMPACT), c.text) << c.what;
        }
    }
}

TEST(ParseJson, SaysWhyADocumentDoesNotRead) {
    const struct {
        std::string text;
        const char* detail;  // the start of it; "" for a document that reads
    } cases[] = {
        {nested_json(100000, Nesting::arrays), "nested deeper than 64 levels"},
        {"{\"a\": " + nested_json(JSON_MAX_DEPTH, Nesting::objects) + "}", "nested deeper than 64 levels"},
        {"{\"a\": " + nested_json(JSON_MAX_DEPTH - 1, Nesting::objects) + "}", ""},
        {"\xEF\xBB\xBF[1]", ""},
        {"{\"a\": 1,", "[json.exception.parse_error.101]"},
    };
    for (const auto& c : cases) {
        std::string detail;
        const Json value = parse_json(c.text, &detail);
        EXPECT_EQ(value.is_discarded(), *c.detail != 0) << c.text.substr(0, 40);
        EXPECT_TRUE(*c.detail ? detail.starts_with(c.detail) : detail.empty()) << detail;
    }
}

TEST(LoadJsonObject, AnEmptyObjectOnlyForAMissingFile) {
    TempDir dir;
    EXPECT_EQ(load_json_object(dir / "missing.json"), Json::object());
    EXPECT_EQ(load_json_object(dir.write("o.json", "{\"a\": 1}")), (Json{{"a", 1}}));
    for (const char* text : {"[1]", "{\"a\": ", "", "\"駅\""})
        EXPECT_EQ(load_json_object(dir.write("x.json", text)), std::nullopt) << text;
    EXPECT_EQ(load_json_object(dir.path()), std::nullopt);  // a folder where the file is expected
}

TEST(JsonNumbers, OnlyFiniteNumbersInRangeAreRead) {
    // As the parser hands them over: past 2^63 unsigned, past 2^64 a double.
    const struct {
        const char* text;
        std::optional<double> number;       // in [-180, 180]
        std::optional<std::int64_t> whole;  // in [0, 2^63 - 1]
    } cases[] = {
        {"139.7", 139.7, std::nullopt},
        {"-180", -180, std::nullopt},
        {"7", 7, 7},
        {"7.0", 7, std::nullopt},
        {"180.0001", std::nullopt, std::nullopt},
        {"-1e308", std::nullopt, std::nullopt},
        {"-1", -1, std::nullopt},
        {"9223372036854775807", std::nullopt, INT64_MAX},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::nullopt},
        {"123456789012345678901234567890", std::nullopt, std::nullopt},
        {"\"7\"", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"[7]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json v = Json::parse(c.text);
        EXPECT_EQ(json_number(v, -180, 180), c.number) << c.text;
        EXPECT_EQ(json_integer(v, 0, INT64_MAX), c.whole) << c.text;
    }
    EXPECT_EQ(json_number(Json(std::nan("")), -1e308, 1e308), std::nullopt);
    EXPECT_EQ(json_number(Json(HUGE_VAL), 0, HUGE_VAL), std::nullopt);
}

TEST(SaveJson, WritesTheExactLayout) {
    TempDir dir;
    Json v;
    v["views"] = Json::array();
    save_json(dir / "views.json", v);
    EXPECT_EQ(read_file(dir / "views.json"), "{\n \"views\": []\n}");

    Json s;
    s["name"] = "東京\t\"駅\"\\\x01";
    s["lat"] = 35.68;
    s["lon"] = 140.0;
    s["eps"] = 1e-05;
    s["n"] = -3;
    s["big"] = 18446744073709551615ull;
    s["on"] = true;
    s["none"] = nullptr;
    s["nan"] = std::nan("");
    s["list"] = Json::array({1, Json::object(), Json::array({"a", false})});
    s["empty"] = Json::object();
    save_json(dir / "settings.json", s);
    EXPECT_EQ(read_file(dir / "settings.json"),
              "{\n"
              " \"name\": \"東京\\t\\\"駅\\\"\\\\\\u0001\",\n"
              " \"lat\": 35.68,\n"
              " \"lon\": 140.0,\n"
              " \"eps\": 1e-05,\n"
              " \"n\": -3,\n"
              " \"big\": 18446744073709551615,\n"
              " \"on\": true,\n"
              " \"none\": null,\n"
              " \"nan\": null,\n"
              " \"list\": [\n"
              "  1,\n"
              "  {},\n"
              "  [\n"
              "   \"a\",\n"
              "   false\n"
              "  ]\n"
              " ],\n"
              " \"empty\": {}\n"
              "}");
    EXPECT_EQ(load_json(dir / "settings.json", FALLBACK)["name"], s["name"]);
}

TEST(SaveJson, OneLineLayoutsForTheStationFiles) {
    Json v = {{"id", 1}, {"xy", {139.5, 35.0}}, {"e", Json::array()}};
    EXPECT_EQ(dump_json(v, JSON_SPACED), "{\"id\": 1, \"xy\": [139.5, 35.0], \"e\": []}");
    EXPECT_EQ(dump_json(v, JSON_COMPACT), "{\"id\":1,\"xy\":[139.5,35.0],\"e\":[]}");
}

TEST(SaveJson, IgnoresAMissingFolder) {
    TempDir dir;
    save_json(dir / "no/such/folder/settings.json", Json::object());
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(SaveJson, FailedWriteLeavesTheOldFileIntactAndNoLeftovers) {
    TempDir dir;
    const auto path = dir / "settings.json";
    save_json(path, Json{{"zoom", 5.0}});
    const std::string before = read_file(path);

    // A full disk, produced for real: the file-size limit makes the write fail part-way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_json(path, Json{{"zoom", std::string(100000, 'x')}});
    EXPECT_THROW(write_file_atomic(path, std::string(100000, 'y')), FileError);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace pitamaru::core
