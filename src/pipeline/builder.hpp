// The station master builder: turns the three dataset files in the data folder into the station
// master (stations.json) and the station areas (voronoi.json) that the program reads.
#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/log.hpp"
#include "core/prefectures.hpp"

namespace pitamaru::pipeline {

// The source tag written into stations.json; the record store recognises the master by it.
inline constexpr std::string_view SOURCE = "kotorail station_database";

// Prefecture names by the dataset's prefecture number n (JIS X 0401 code) at index n - 1.
inline constexpr const auto& PREFS = core::PREF_ORDER;

// The folder "data" beside the running tool.
extern const std::filesystem::path DEFAULT_DATA;

// A dataset file that is missing, unreadable or not in the expected shape; the message is the
// one the user reads.
struct BuildError : std::runtime_error {
    explicit BuildError(const std::string& message, std::string file_name = {})
        : std::runtime_error(message), file(std::move(file_name)) {}
    // The dataset file at fault, by its name in the data folder; empty when none is.
    std::string file;
};

// Rebuilds stations.json and voronoi.json in `data` (DEFAULT_DATA when empty) from the dataset
// files there and returns the number of stations written. Progress goes to `log`. Throws
// BuildError for a bad input, before anything is written; a failed write throws core::FileError
// (voronoi.json is written first, so it may then stand beside the old stations.json).
std::size_t build(const std::filesystem::path& data = {}, const core::Log& log = core::print_line);

}  // namespace pitamaru::pipeline
