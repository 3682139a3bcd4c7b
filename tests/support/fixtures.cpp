// Locations of the test data.
#include "support/fixtures.hpp"

#include <cstdlib>

namespace pitamaru::test {

// The base folder is fixed when the tests are compiled. Whether the file exists is not checked
// here.
std::filesystem::path test_fixture(const std::string& relative) {
    return std::filesystem::path(PITAMARU_TEST_FIXTURES) / relative;
}

std::optional<std::filesystem::path> shared_fixture(const std::string& relative) {
    const char* env = std::getenv("PITAMARU_SHARED_FIXTURES");
    // The environment goes before the compiled-in folder; a variable set to nothing counts as
    // unset.
    std::filesystem::path base = (env && *env) ? env : PITAMARU_SHARED_FIXTURES;
    auto p = base / relative;
    if (std::filesystem::exists(p)) return p;
    return std::nullopt;
}

}  // namespace pitamaru::test
