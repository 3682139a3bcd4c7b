#include "core/text.hpp"

#include <gtest/gtest.h>

namespace pitamaru::core {
namespace {

TEST(Text, StripsUnicodeWhiteSpaceAtBothEnds) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  東京 ", "東京"},
        {"\u3000\u00A0\t東 京\r\n\u2003", "東 京"},
        {"\u200B東京", "\u200B東京"},  // a zero-width space is not white space
        {"\u3000", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_ws(c.in), c.out) << c.in;
}

TEST(Text, SplitsLinesAtEveryLineBreak) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_lines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\vb\fc\x1c" "d\x1d" "e\x1e" "f"), (Lines{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(split_lines("東\u0085京\u2028駅\u2029前"), (Lines{"東", "京", "駅", "前"}));
    EXPECT_EQ(split_lines("a\r\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("\u3000x\t"), Lines{"\u3000x\t"});  // other white space is no break
}

TEST(Text, ChecksUtf8Strictly) {
    EXPECT_TRUE(is_utf8("東京 abc \U0001F683"));
    EXPECT_FALSE(is_utf8("\x93\x8C\x8B\x9E"));   // Shift_JIS 東京
    EXPECT_FALSE(is_utf8("\xC0\xAF"));           // overlong "/"
    EXPECT_FALSE(is_utf8("\xED\xA0\x80"));       // a surrogate
    EXPECT_FALSE(is_utf8("\xE6\x9D"));           // cut short
    EXPECT_FALSE(is_utf8("\xF4\x90\x80\x80"));   // past U+10FFFF
}

TEST(Text, DecodesUtf8WithOrWithoutBomAndFallsBackToCp932) {
    EXPECT_EQ(decode_text("\xEF\xBB\xBF駅名,都道府県\r\n"), "駅名,都道府県\r\n");
    EXPECT_EQ(decode_text("東京"), "東京");
    // Shift_JIS as Windows writes it: 東京, a backslash kept as a backslash, ① and half-width ｱ
    EXPECT_EQ(decode_text("\x93\x8C\x8B\x9E\\\x87\x40\xB1"), "東京\\①ｱ");
    EXPECT_EQ(decode_text("\x82\xA0\x82"), std::nullopt);  // a lead byte with no trail
    EXPECT_EQ(decode_text("\x85\x40"), std::nullopt);      // an unassigned code
    EXPECT_EQ(decode_text(""), "");
}

}  // namespace
}  // namespace pitamaru::core
