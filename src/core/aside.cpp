// Names for files kept aside, and setting one aside.
#include "core/aside.hpp"

#include <ctime>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/platform.hpp"

namespace pitamaru::core {

namespace fs = std::filesystem;

std::string local_stamp() {
    const std::tm tm = platform::local_time(std::time(nullptr));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

fs::path aside_name(const fs::path& file, std::string_view kind, std::string_view stamp) {
    const std::string base = path_to_utf8(file.filename()) + "." + std::string(kind) + "-" + std::string(stamp);
    fs::path aside = file.parent_path() / path_from_utf8(base);
    std::error_code ec;
    // A name that cannot even be looked at ends the search: whatever uses it then says why.
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = file.parent_path() / path_from_utf8(base + "-" + std::to_string(n));
    return aside;
}

fs::path set_aside(const fs::path& file, std::string_view kind) {
    const fs::path aside = aside_name(file, kind, local_stamp());
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) throw FileError(path_to_utf8(file) + ": " + ec.message());
    return aside;
}

std::optional<fs::path> keep_aside_replaced(const fs::path& file, std::string_view replacement, std::string& failure) {
    fs::path kept;
    try {
        kept = set_aside(file);
    } catch (const FileError&) {
        try {
            kept = aside_name(file, "broken", local_stamp());
            write_file_atomic(kept, read_file(file));
        } catch (const FileError& copying) {
            failure = copying.what();
            return std::nullopt;
        }
    }
    try {
        write_file_atomic(file, replacement);
    } catch (const FileError&) {
        // Renamed, the file is missing, which reads the same; copied, it stays as it was and is
        // kept aside again at the next start.
    }
    return kept;
}

}  // namespace pitamaru::core
