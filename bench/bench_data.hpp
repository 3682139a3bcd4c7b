// The realistic dataset for benchmarks, located beside the clone (or by PITAMARU_SHARED_FIXTURES).
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace pitamaru::bench {

// The dataset file, or nullopt (after printing why) when it is absent.
std::optional<std::filesystem::path> shared_fixture(const std::string& relative);

}  // namespace pitamaru::bench
