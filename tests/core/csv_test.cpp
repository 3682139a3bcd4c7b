// The program's CSV dialect: what spreadsheet files read as, and what the program writes.
#include "core/csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pitamaru::core {
namespace {

using Rows = std::vector<CsvRecord>;

TEST(ReadCsv, ReadsTheSpreadsheetDialect) {
    const struct {
        const char* text;
        Rows rows;
    } cases[] = {
        {"a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a\nb\rc", {{"a"}, {"b"}, {"c"}}},
        {"a,b", {{"a", "b"}}},
        {"a\r", {{"a"}}},
        {"\"a,b\",c", {{"a,b", "c"}}},
        {"\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
        // A quote inside an unquoted field is an ordinary character.
        {"ab\"c\"d,e", {{"ab\"c\"d", "e"}}},
        // Spaces after a comma belong to the field, and keep a quote after them ordinary.
        {"a, b , \"c\"", {{"a", " b ", " \"c\""}}},
        // Text after a closing quote joins the field.
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"\"a\" ,b", {{"a ", "b"}}},
        {",,", {{"", "", ""}}},
        {"a,", {{"a", ""}}},
        {"\"\"", {{""}}},
        {"\"a\"\r\n\"b\"", {{"a"}, {"b"}}},
        // Quoted fields keep the line breaks they span.
        {"\"line1\r\nline2\",x\r\n", {{"line1\r\nline2", "x"}}},
        {"x,\"y\rz\"\r", {{"x", "y\rz"}}},
        // An empty line is a record without fields.
        {"a\n\nb", {{"a"}, {}, {"b"}}},
        {"a\r\n\r\nb", {{"a"}, {}, {"b"}}},
        {"\r\n", {{}}},
        // A quote never closed runs to the end of the text.
        {"\"abc\ndef", {{"abc\ndef"}}},
        {"\"unterminated,\r\n", {{"unterminated,\r\n"}}},
        {"", {}},
        {"駅名,都道府県\r\n東京,\"東京都\"\r\n", {{"駅名", "都道府県"}, {"東京", "東京都"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_csv(c.text), c.rows) << testing::PrintToString(c.text);
}

TEST(ReadCsvLines, JoinsAnOpenQuotedFieldWithTheNextLineWithoutABreak) {
    EXPECT_EQ(read_csv_lines({"\"abc", "def\",x", "y"}), (Rows{{"abcdef", "x"}, {"y"}}));
    EXPECT_EQ(read_csv_lines({"\"abc", "def"}), (Rows{{"abcdef"}}));
    EXPECT_EQ(read_csv_lines({"a", "", " b"}), (Rows{{"a"}, {}, {" b"}}));
    EXPECT_EQ(read_csv_lines({}), Rows{});
}

TEST(CsvLineParser, SignalsARecordThatContinuesOnTheNextLine) {
    CsvLineParser parser;
    EXPECT_EQ(parser.feed("1,\"first"), std::nullopt);
    EXPECT_TRUE(parser.open());
    EXPECT_EQ(parser.feed("second\",3"), (CsvRecord{"1", "firstsecond", "3"}));
    EXPECT_FALSE(parser.open());
    EXPECT_EQ(parser.finish(), std::nullopt);

    EXPECT_EQ(parser.feed("\"open"), std::nullopt);
    EXPECT_EQ(parser.finish(), (CsvRecord{"open"}));
    EXPECT_FALSE(parser.open());
    EXPECT_EQ(parser.feed("next"), (CsvRecord{"next"}));
}

TEST(CsvRecord, QuotesOnlyFieldsThatNeedIt) {
    const struct {
        std::vector<std::string> fields;
        const char* line;
    } cases[] = {
        {{"東京", "東京都", "JR山手線/JR中央線(快速)", "35.681236", "139.767125"},
         "東京,東京都,JR山手線/JR中央線(快速),35.681236,139.767125\r\n"},
        {{"a,b", "c"}, "\"a,b\",c\r\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{"x\ny", "x\ry"}, "\"x\ny\",\"x\ry\"\r\n"},
        {{" lead", "tail ", "mid\"dle"}, " lead,tail ,\"mid\"\"dle\"\r\n"},
        {{"", ""}, ",\r\n"},
        {{""}, "\"\"\r\n"},
        {{}, "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_record(c.fields), c.line);
}

TEST(CsvRecord, ReadsBackAsWritten) {
    const std::vector<std::vector<std::string>> records = {
        {"駅名", "都道府県", "路線"},
        {"a,b", "\"quoted\"", "two\r\nlines", " spaced ", ""},
        {"\"", ",", "\r", "\n"},
        {""},
    };
    std::string text;
    for (const auto& r : records) text += csv_record(r);
    EXPECT_EQ(read_csv(text), records);
}

}  // namespace
}  // namespace pitamaru::core
