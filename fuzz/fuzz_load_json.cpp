// settings.json, views.json, tracks.json and the exclusion list as the program reads them; what
// it reads must survive being written back.
#include <cstdlib>

#include "core/json_file.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    const auto path = fuzz::scratch() / "settings.json";
    fuzz::put(path, fuzz::bytes(data, size));
    const core::Json fallback = "fallback";
    const core::Json value = core::load_json(path, fallback);
    for (const auto* layout : {&core::JSON_INDENTED, &core::JSON_SPACED, &core::JSON_COMPACT}) {
        const core::Json back = core::Json::parse(core::dump_json(value, *layout), nullptr, false);
        if (back.is_discarded() || back != value) std::abort();
    }
    return 0;
}
