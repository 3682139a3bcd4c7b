// Station names and readings from the dataset, the search box and the user's CSV files.
#include "core/name_key.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    const std::string_view in = fuzz::bytes(data, size);
    const auto cut = in.find('\0');
    const std::string_view name = in.substr(0, cut);
    const std::string_view kana = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 1);
    core::norm_name(name);
    core::match_key(name);
    core::match_keys(name, kana);
    return 0;
}
