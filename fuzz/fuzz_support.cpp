#include "fuzz_support.hpp"

#include <cstdlib>
#include <fstream>

#include "core/atomic_file.hpp"

namespace pitamaru::fuzz {

namespace fs = std::filesystem;

namespace {

void _remove_scratch() {
    std::error_code ec;
    fs::remove_all(scratch(), ec);
}

}  // namespace

const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("pitamaru-fuzz-" + std::to_string(std::rand()) + "-" +
                                                  std::to_string(reinterpret_cast<std::uintptr_t>(&p)));
        fs::create_directories(p);
        std::atexit(_remove_scratch);
        return p;
    }();
    return folder;
}

void put(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string tiny(const char* name) { return core::read_file(fs::path(PITAMARU_FUZZ_TINY) / name); }

}  // namespace pitamaru::fuzz
