#include "core/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "support/fixtures.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pitamaru::core {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The characters of UTF-8 text, each as its own bytes.
std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    for (char ch : s) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) out.emplace_back();
        out.back() += ch;
    }
    return out;
}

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

// Every byte alone and every pair against Windows' table, written out by
// tests/fixtures/cp932/make_table.py.
TEST(Text, DecodesCp932ByteForByteAsWindows) {
    std::ifstream in(test::test_fixture("cp932/table.txt"));
    ASSERT_TRUE(in) << "cp932/table.txt";
    int singles = 0, rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('#')) continue;
        std::istringstream fields(line);
        std::string kind, hex, decoded;
        fields >> kind >> hex >> decoded;
        const auto first = static_cast<unsigned char>(std::stoi(hex, nullptr, 16));
        if (kind == "1") {
            ++singles;
            const std::string byte(1, static_cast<char>(first));
            const std::optional<std::string> want =
                decoded == "-" ? std::nullopt : std::optional(utf8(std::stoul(decoded, nullptr, 16)));
            EXPECT_EQ(decode_cp932(byte), want) << hex;
            continue;
        }
        ++rows;
        const std::vector<std::string> chars = characters(decoded);
        ASSERT_EQ(chars.size(), 0xFDu - 0x40u) << hex;
        for (int second = 0; second < 0x100; ++second) {
            const bool in_table = second >= 0x40 && second < 0xFD && chars[second - 0x40] != "-";
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            EXPECT_EQ(decode_cp932(pair), in_table ? std::optional(chars[second - 0x40]) : std::nullopt)
                << hex << " " << std::hex << second;
        }
    }
    EXPECT_EQ(singles, 256);
    EXPECT_EQ(rows, 60);  // first bytes 81..9F and E0..FC
}

TEST(Text, Cp932SingleBytesAmongPairs) {
    const struct {
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"\x95\x69\x90\xEC\x1C\x91\xE5\x8D\xE8", "品川\x1C大崎"},  // a line break between names
        {"\x1A\x7F\x1C", "\x1A\x7F\x1C"},
        {"\x81\x80\x80\xA0\x81\xA0", "÷\u0080\uF8F0□"},  // 0x80 and 0xA0 second in a pair, then alone
        {"\xFD\xFE\xFF\xB1\x82\xA0", "\uF8F1\uF8F2\uF8F3ｱあ"},
        {"\x82\xA0\x1A\x82", std::nullopt},  // a pair cut short at the end
        {"a\x85\x40\x80", std::nullopt},     // an unassigned pair before a byte of our own
        {"\x81\xFD", std::nullopt},           // 0xFD is no second byte
    };
    for (const auto& c : cases) EXPECT_EQ(decode_cp932(c.bytes), c.text) << c.bytes;
}

TEST(Text, LineCursorGivesTheLinesOfSplitLinesAndGoesBackByACopy) {
    for (const char* text : {"a\r\nb\rc\nd", "a\n\nb\n", "東\u0085京\u2028駅\u2029前", "a\r\r\nb", "", "x"}) {
        std::vector<std::string_view> lines;
        LineCursor cursor(text);
        while (const auto line = cursor.next()) {
            lines.push_back(*line);
            EXPECT_EQ(cursor.line(), lines.size());
        }
        EXPECT_EQ(lines, split_lines(text)) << text;
    }
    LineCursor cursor("one\ntwo\nthree");
    cursor.next();
    const LineCursor after_one = cursor;
    cursor.next();
    cursor.next();
    cursor = after_one;
    EXPECT_EQ(cursor.next(), "two");
    EXPECT_EQ(cursor.line(), 2u);
}

TEST(Text, Cp932DecodesTheSameAcrossIcusPieces) {
    // Runs of pairs and single bytes each longer than the pieces ICU is given, meeting in them.
    const size_t n = 700'000;
    std::string bytes, text;
    for (size_t i = 0; i < n; ++i) bytes += "\x93\x8C", text += "東";
    for (size_t i = 0; i < n; ++i) bytes += (i % 2 ? "a" : "\xB1"), text += (i % 2 ? "a" : "ｱ");
    bytes += "\x8B\x9E";
    text += "京";
    EXPECT_EQ(decode_cp932(bytes), text);
    bytes.back() = '\x7F';  // 0x8B 0x7F is no pair
    EXPECT_EQ(decode_cp932(bytes), std::nullopt);
}

TEST(Text, SizesAreToldInWholeMegabytesRoundedUp) {
    const struct {
        std::uintmax_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 MB"}, {1, "1 MB"}, {std::uintmax_t{64} << 20, "64 MB"}, {(std::uintmax_t{64} << 20) + 1, "65 MB"},
        {(std::uintmax_t{2} << 30) + (1 << 20), "2,049 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(size_in_mb(c.bytes), c.text) << c.bytes;
}

#if defined(__linux__)
// Text past 2 GiB, where 32-bit positions wrap: zero pages of an anonymous mapping, which cost no
// memory until written, with a few bytes of their own at the end.
TEST(Text, ChecksAndStripsTextPast2GiB) {
    const size_t size = (size_t{1} << 31) + 4096 * 2;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* bytes = static_cast<char*>(map);
    const std::string_view text(bytes, size);
    bytes[size - 1] = '\xFF';  // no UTF-8 byte
    EXPECT_FALSE(is_utf8(text));
    bytes[size - 1] = ' ';
    EXPECT_EQ(strip_ws(text).size(), size - 1);
    munmap(map, size);
}
#endif

}  // namespace
}  // namespace pitamaru::core
