#include "core/name_key.hpp"

#include <gtest/gtest.h>

namespace pitamaru::core {
namespace {

TEST(NameKey, NormalisesNamesAndBuildsKeys) {
    const struct {
        const char* in;
        const char* norm;
        const char* key;
    } cases[] = {
        {" 東京駅 ", "東京", "東京"},
        {"東京 駅", "東京", "東京"},
        {"駅", "駅", "駅"},
        {"新宿;しんじゅく", "新宿", "新宿"},
        {"北町停留場駅", "北町", "北町"},
        {"中央\u3000公園前停留所", "中央公園前", "中央公園前"},
        {"梅田（大阪メトロ）", "梅田（大阪メトロ）", "梅田"},
        {"ＡＢＣ町", "ＡＢＣ町", "abc町"},
        {"ＪＲ難波", "ＪＲ難波", "jr難波"},
        {"ﾄｳｷｮｳ", "ﾄｳｷｮｳ", "トウキョウ"},
        {"Ⅱ番", "Ⅱ番", "ii番"},
        {"霞ヶ丘", "霞ヶ丘", "霞ケ丘"},
        {"西ヵ原", "西ヵ原", "西カ原"},
        {"（仮）", "（仮）", "(仮)"},
        {"〈北〉", "〈北〉", "〈北〉"},
        {"(北)(南)", "(北)(南)", "(北)(南)"},
        {"本町［東］", "本町［東］", "本町[東]"},
        {"Ａ(Ｂ(Ｃ)Ｄ)", "Ａ(Ｂ(Ｃ)Ｄ)", "ad)"},
        {"x】y(z】", "x】y(z】", "x】y"},
        {"北(", "北(", "北("},
        {"", "", ""},
        {"\u3000", "", ""},
        // beyond the basic table: other white space, NFC of decomposed kana, full lower-casing
        {"\u00A0\t大宮\u2003駅\n", "大宮\u2003", "大宮"},  // inner spaces other than U+0020/U+3000 fall to NFKC
        {"か\u3099わ", "がわ", "がわ"},
        {"İ町", "İ町", "i\u0307町"},
        {"停留所", "停留所", "停留所"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(norm_name(c.in), c.norm) << c.in;
        EXPECT_EQ(match_key(c.in), c.key) << c.in;
    }
}

TEST(NameKey, KeysHoldNameThenAliasesThenReadingOnceEach) {
    using Keys = std::vector<std::string>;
    const struct {
        const char* name;
        const char* kana;
        Keys keys;
    } cases[] = {
        {"本町(中央線)", "ほんまち", {"本町", "中央線", "ほんまち"}},
        {"森(東)(西)", "もり", {"森", "東", "西", "もり"}},
        {"（仮）", "", {"(仮)", "仮"}},
        {"", "", {}},
        {"成田空港（第１旅客ターミナル）", "なりたくうこう", {"成田空港", "第1旅客ターミナル", "なりたくうこう"}},
        {"北()", "", {"北"}},  // empty brackets vanish from the key but give no alias
        {"東京", "トウキョウ", {"東京", "トウキョウ"}},
        {"駅前(駅)", "", {"駅前", "駅"}},
        {"本町（堺筋）", "ほんまち", {"本町", "堺筋", "ほんまち"}},  // not in code point order
        {"西鉄福岡（天神）", "にしてつふくおか", {"西鉄福岡", "天神", "にしてつふくおか"}},
        {"東京(東京)", "東京", {"東京"}},  // a key found again is not repeated
        {"梅田(大阪)(梅田)", "うめだ", {"梅田", "大阪", "うめだ"}},
    };
    for (const auto& c : cases) EXPECT_EQ(match_keys(c.name, c.kana), c.keys) << c.name;
}

}  // namespace
}  // namespace pitamaru::core
