// The fuzz targets' scratch folder, removed when the process ends, and the tiny dataset.
#include "fuzz_support.hpp"

#include <cstdlib>
#include <fstream>

#include "core/atomic_file.hpp"
#include "core/platform.hpp"

namespace pitamaru::fuzz {

namespace fs = std::filesystem;

namespace {

// The folder, removed with the program's other statics at its end. (An atexit() call made while
// the static was being made would run only after the static was gone, and remove nothing.)
struct Scratch {
    fs::path path;
    Scratch() {
        path = fs::temp_directory_path() / ("pitamaru-fuzz-" + std::to_string(core::platform::process_id()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

const fs::path& scratch() {
    static const Scratch folder;
    return folder.path;
}

void put(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string tiny(const char* name) { return core::read_file(fs::path(PITAMARU_FUZZ_TINY) / name); }

}  // namespace pitamaru::fuzz
