// Prefecture ranks.
#include "core/prefectures.hpp"

namespace pitamaru::core {

int pref_rank(std::string_view pref) {
    // Only the whole name matches: "東京都" gives 12, "東京" gives 99.
    for (size_t i = 0; i < PREF_ORDER.size(); ++i)
        if (PREF_ORDER[i] == pref) return static_cast<int>(i);
    return PREF_UNKNOWN_RANK;
}

}  // namespace pitamaru::core
