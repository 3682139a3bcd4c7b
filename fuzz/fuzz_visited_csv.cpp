// The user's list of taken stations (CSV or plain text, UTF-8 or cp932), read for the import.
#include <cstdlib>

#include "core/text.hpp"
#include "fuzz_support.hpp"
#include "ui/visited_csv.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    std::optional<std::vector<ui::VisitedRow>> rows;
    try {
        rows = ui::parse_visited_rows(fuzz::bytes(data, size));
    } catch (const ui::VisitedListError&) {
        return 0;  // more rows than a list has, told
    }
    if (!rows) return 0;
    // names go on into match_keys and the report, which expect text
    for (const auto& [name, pref] : *rows)
        if (name.empty() || !core::is_utf8(name) || !core::is_utf8(pref)) std::abort();
    return 0;
}
