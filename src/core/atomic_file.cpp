// Temporary-file-and-rename writes, and whole-file reads.
#include "core/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/paths.hpp"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pitamaru::core {

namespace {

std::FILE* _open(const fs::path& p, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wmode.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

int _sync(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f));
#else
    return fsync(fileno(f));
#endif
}

int _pid() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

[[noreturn]] void _fail(const fs::path& p, int err) {
    throw FileError(path_to_utf8(p) + ": " + std::generic_category().message(err));
}

}  // namespace

void write_file_atomic(const fs::path& target, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(_pid()) + "-" + std::to_string(counter++);

    std::FILE* f = _open(tmp, "wb");
    if (!f) _fail(target, errno);
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = ok ? 0 : errno;
    if (ok && (std::fflush(f) != 0 || _sync(f) != 0)) {
        ok = false;
        err = errno;
    }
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
    fs::remove(tmp, ec);
    _fail(target, err ? err : EIO);
}

std::string read_file(const fs::path& path) {
    std::FILE* f = _open(path, "rb");
    if (!f) _fail(path, errno);
    std::string out;
    std::error_code ec;
    if (const auto size = fs::file_size(path, ec); !ec) out.reserve(static_cast<size_t>(size));
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool bad = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (bad) _fail(path, err ? err : EIO);
    return out;
}

}  // namespace pitamaru::core
