// Where the test data live: small hand-made files in tests/fixtures, and the realistic dataset
// beside the clone (absent in a user's clone, so tests that need it skip).
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace pitamaru::test {

std::filesystem::path test_fixture(const std::string& relative);

// The realistic dataset's file, or nullopt when the dataset is not beside the clone.
std::optional<std::filesystem::path> shared_fixture(const std::string& relative);

}  // namespace pitamaru::test

// Skips the current test with a message when the realistic dataset is absent.
#define PITAMARU_SHARED_FIXTURE_OR_SKIP(var, relative)                                  \
    const auto var##_opt = ::pitamaru::test::shared_fixture(relative);                  \
    if (!var##_opt) GTEST_SKIP() << "realistic dataset not found beside the clone: " << relative; \
    const std::filesystem::path var = *var##_opt
