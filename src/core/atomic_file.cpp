// Temporary-file-and-rename writes, and whole-file reads.
#include "core/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/paths.hpp"
#include "core/platform.hpp"


namespace pitamaru::core {

namespace {

[[noreturn]] void _fail(const fs::path& p, int err) {
    throw FileError(path_to_utf8(p) + ": " + std::generic_category().message(err));
}

}  // namespace

void write_file_atomic(const fs::path& target, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    // The process id and the counter keep writers apart, in other processes and on other threads:
    // "a.json" may become "a.json.tmp4321-0", then "a.json.tmp4321-1".
    tmp += ".tmp" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++);

    std::FILE* f = platform::open_file(tmp, "wb");
    if (!f) _fail(target, errno);
    // Empty content skips fwrite, since an empty view's pointer may be null; the result is an
    // empty file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = ok ? 0 : errno;
    if (ok && (std::fflush(f) != 0 || platform::sync_file(f) != 0)) {
        ok = false;
        err = errno;
    }
    // The file is closed even after a failure, but a close error counts only when nothing failed
    // earlier, so the first cause is reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, target, ec);
        if (!ec) return;
        err = ec.value();
    }
    // Reuses `ec`, so the rename's error had to be saved in `err` first.
    fs::remove(tmp, ec);
    _fail(target, err ? err : EIO);
}

std::string read_file(const fs::path& path) {
    std::FILE* f = platform::open_file(path, "rb");
    if (!f) _fail(path, errno);
    std::string out;
    std::error_code ec;
    // Only a hint to save reallocations: the loop reads to the end whatever the size says.
    if (const auto size = fs::file_size(path, ec); !ec) out.reserve(static_cast<size_t>(size));
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart, and errno is kept
    // before fclose can change it.
    const bool bad = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (bad) _fail(path, err ? err : EIO);
    return out;
}

}  // namespace pitamaru::core
