// The realistic dataset for benchmarks, located beside the clone (or by PITAMARU_SHARED_FIXTURES).
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace pitamaru::bench {

// The dataset file, or nullopt (after printing why) when it is absent.
std::optional<std::filesystem::path> shared_fixture(const std::string& relative);

// A folder holding the three dataset files and the stations.json and voronoi.json built from
// them, made once per run; nullptr when the dataset is absent.
const test::TempDir* built_dataset();

// A GPX log of `points` points from 鹿児島 to 札幌, one a second, with times.
std::string generated_gpx(int points = 100000);

}  // namespace pitamaru::bench
