// Locating the realistic dataset.
#include "bench_data.hpp"

#include <cstdio>
#include <cstdlib>

namespace pitamaru::bench {

std::optional<std::filesystem::path> shared_fixture(const std::string& relative) {
    const char* env = std::getenv("PITAMARU_SHARED_FIXTURES");
    std::filesystem::path base = (env && *env) ? env : PITAMARU_SHARED_FIXTURES;
    auto p = base / relative;
    if (std::filesystem::exists(p)) return p;
    std::fprintf(stderr, "skipped: realistic dataset not found at %s\n", p.string().c_str());
    return std::nullopt;
}

}  // namespace pitamaru::bench
