// Setting a damaged file aside.
#include "bootstrap/set_aside.hpp"

#include <ctime>
#include <string>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/platform.hpp"

namespace pitamaru::bootstrap {

namespace fs = std::filesystem;

fs::path set_aside(const fs::path& file) {
    const std::tm tm = core::platform::local_time(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = core::path_to_utf8(file.filename()) + ".broken-" + stamp;
    std::error_code ec;
    fs::path aside = file.parent_path() / core::path_from_utf8(base);
    for (int n = 2; fs::exists(aside, ec) || ec; ++n) {
        if (ec) throw core::FileError(core::path_to_utf8(aside) + ": " + ec.message());
        aside = file.parent_path() / core::path_from_utf8(base + "-" + std::to_string(n));
    }
    fs::rename(file, aside, ec);
    if (ec) throw core::FileError(core::path_to_utf8(file) + ": " + ec.message());
    return aside;
}

}  // namespace pitamaru::bootstrap
