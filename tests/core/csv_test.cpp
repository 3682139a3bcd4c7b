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

// What read_csv_fields hands over, collected: the records, the line each began on, and the
// lines it reports for quotes left open.
struct Fielded {
    Rows rows;
    std::vector<size_t> begun;
    std::vector<size_t> unclosed;
    bool operator==(const Fielded&) const = default;
};

Fielded fielded(std::string_view text, bool skip_blank = false) {
    Fielded f;
    CsvRecord record;
    const CsvFields out{
        [&](size_t column, std::string_view cell) {
            if (column == 0) record.clear();
            record.emplace_back(cell);
        },
        [&](size_t n, size_t line) {
            record.resize(n);
            f.rows.push_back(std::move(record));
            record.clear();
            f.begun.push_back(line);
        },
    };
    const CsvReading reading = read_csv_fields(text, out, skip_blank);
    EXPECT_EQ(reading.records, f.rows.size());
    f.unclosed = reading.unclosed;
    return f;
}

std::string repeated(std::string_view line, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += line;
    return out;
}

TEST(ReadCsvFields, HandsOverEachFieldAndWhereItsRecordBegan) {
    const struct {
        const char* what;
        std::string text;
        bool skip_blank;
        Fielded out;
    } cases[] = {
        {"records and lines", "a,b\r\nc\n", false, {{{"a", "b"}, {"c"}}, {1, 2}, {}}},
        {"a quoted field over two lines", "\"abc\ndef\",x\ny", false, {{{"abcdef", "x"}, {"y"}}, {1, 3}, {}}},
        {"empty lines are records without fields", "a\n\n b", false, {{{"a"}, {}, {" b"}}, {1, 2, 3}, {}}},
        {"blank lines passed over, inside a quote too", "a\n  \n\"b\n\u3000\nc\"\n", true,
         {{{"a"}, {"bc"}}, {1, 3}, {}}},
        {"fields of a record after one that closed and one that opened", "1,\"x\n\",\"y\nz\"\n",
         false, {{{"1", "x", "yz"}}, {1}, {}}},
        // A quote never closed ends at its own line's end, and the lines after it are read.
        {"a quote never closed", "x\n\"open,1\nmore,2\nlast", false,
         {{{"x"}, {"open,1"}, {"more", "2"}, {"last"}}, {1, 2, 3, 4}, {2}}},
        {"a stray quote on line 2", "lat,lon\n\"35,139\n35.1,139.1\n35.2,139.2\n", false,
         {{{"lat", "lon"}, {"35,139"}, {"35.1", "139.1"}, {"35.2", "139.2"}}, {1, 2, 3, 4}, {2}}},
        {"empty text", "", false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fielded(c.text, c.skip_blank), c.out) << c.what;
}

TEST(ReadCsvFields, AQuotedFieldStopsAtItsLimitsAndTheLinesAfterItAreRead) {
    // Open at the end of 64 lines and closed on the 65th: one field.
    const std::string within = "\"a\n" + repeated("b\n", QUOTED_FIELD_MAX_LINES - 1) + "c\",d\n";
    const Fielded whole = fielded(within);
    ASSERT_EQ(whole.rows.size(), 1u);
    EXPECT_EQ(whole.rows[0], (CsvRecord{"a" + std::string(QUOTED_FIELD_MAX_LINES - 1, 'b') + "c", "d"}));
    EXPECT_TRUE(whole.unclosed.empty());

    // Still open at the end of the 65th line: cut where its first line ended.
    const std::string past = "x\n\"a\n" + repeated("b\n", QUOTED_FIELD_MAX_LINES) + "c\",d\n";
    const Fielded cut = fielded(past);
    ASSERT_EQ(cut.rows.size(), 3u + QUOTED_FIELD_MAX_LINES);
    EXPECT_EQ(cut.rows[1], CsvRecord{"a"});
    EXPECT_EQ(cut.rows[2], CsvRecord{"b"});
    EXPECT_EQ(cut.rows.back(), (CsvRecord{"c\"", "d"}));
    EXPECT_EQ(cut.unclosed, std::vector<size_t>{2});

    // By bytes: what later lines add may reach the limit, not pass it.
    const std::string bytes_within = "\"a\n" + std::string(QUOTED_FIELD_MAX_BYTES, 'x') + "\"\n";
    EXPECT_EQ(fielded(bytes_within).rows, (Rows{{"a" + std::string(QUOTED_FIELD_MAX_BYTES, 'x')}}));
    const std::string bytes_past = "\"a\n" + std::string(QUOTED_FIELD_MAX_BYTES + 1, 'x') + "\n\"q\",r\n";
    const Fielded long_cut = fielded(bytes_past);
    EXPECT_EQ(long_cut.rows, (Rows{{"a"}, {std::string(QUOTED_FIELD_MAX_BYTES + 1, 'x')}, {"q", "r"}}));
    EXPECT_EQ(long_cut.unclosed, std::vector<size_t>{1});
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
