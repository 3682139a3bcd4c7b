// The 47 prefectures in JIS X 0401 code order: the dataset numbers them 1..47 in this order, and
// every list of the program is sorted by it.
#pragma once
#include <array>
#include <string_view>

namespace pitamaru::core {

inline constexpr std::array<std::string_view, 47> PREF_ORDER = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県", "群馬県",
    "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県", "石川県", "福井県", "山梨県", "長野県",
    "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県",
    "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県",
};

// Sort rank of a prefecture name: 0 for 北海道 … 46 for 沖縄県, 99 for anything else.
inline constexpr int PREF_UNKNOWN_RANK = 99;
int pref_rank(std::string_view pref);

}  // namespace pitamaru::core
