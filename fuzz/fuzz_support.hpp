// What the fuzz targets share: a scratch folder of this process for the readers that take a
// path, and the tiny dataset beside these sources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pitamaru::fuzz {

// Created at first use, removed when the process ends.
const std::filesystem::path& scratch();
void put(const std::filesystem::path& path, std::string_view bytes);
// A file of fuzz/tiny: four stations, their two lines and their company.
std::string tiny(const char* name);

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace pitamaru::fuzz

// Each target defines both; the replay driver of the test suite calls them as libFuzzer does.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
