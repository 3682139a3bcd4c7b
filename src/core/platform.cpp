#include "core/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace pitamaru::core::platform {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
std::string _utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}
#endif

fs::path _from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

}  // namespace

std::string env(const char* name) {
#ifdef _WIN32
    std::wstring wname(name, name + std::strlen(name));
    const wchar_t* v = _wgetenv(wname.c_str());
    return v ? _utf8(fs::path(v)) : std::string();
#else
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
#endif
}

fs::path home() {
#ifdef _WIN32
    if (auto v = env("USERPROFILE"); !v.empty()) return _from_utf8(v);
    return _from_utf8(env("HOMEDRIVE") + env("HOMEPATH"));
#else
    if (auto v = env("HOME"); !v.empty()) return _from_utf8(v);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    std::error_code ec;
    return fs::current_path(ec);  // empty when even that is gone: the caller's folder checks tell
#endif
}

fs::path executable() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return fs::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
#endif
}

bool may_write_in(const fs::path& dir) {
#ifdef _WIN32
    return _waccess(dir.c_str(), 2) == 0;  // the read-only flag only: ACLs are left to the probe at start
#else
    return access(dir.c_str(), W_OK) == 0;
#endif
}

bool system_program_folder(const fs::path& dir) {
    const fs::path folder = dir.lexically_normal();
#ifdef _WIN32
    // Windows compares names without case.
    const auto lower = [](fs::path p) {
        std::wstring w = p.lexically_normal().generic_wstring();
        while (w.size() > 3 && w.back() == L'/') w.pop_back();
        for (wchar_t& c : w) c = static_cast<wchar_t>(std::towlower(c));
        return w;
    };
    const std::wstring f = lower(folder);
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        const std::string v = env(name);
        if (v.empty()) continue;
        const std::wstring root = lower(_from_utf8(v));
        if (f == root || f.starts_with(root + L'/')) return true;
    }
    return false;
#else
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/local/games", "/usr/libexec", "/snap/bin"})
        if (folder == fs::path(system) || folder == fs::path(system) / "") return true;  // "/usr/bin/" too
    return false;
#endif
}

bool lacks_display() {
#if defined(_WIN32) || defined(__APPLE__)
    return false;
#else
    return env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty();
#endif
}

std::FILE* open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

int sync_file(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f));
#else
    return fsync(fileno(f));
#endif
}

int process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

void declare_dpi_aware() noexcept {
#ifdef _WIN32
    // Looked up at run time: shcore is missing on Windows before 8.1, and then the call is skipped.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore) return;
    using SetAwareness = HRESULT(WINAPI*)(int);
    // Through void(*)(): MinGW's GCC rejects a direct cast from FARPROC under -Werror.
    auto set = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void (*)()>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (set) set(1);  // system DPI awareness
    FreeLibrary(shcore);
#endif
}

void let_others_come_forward() noexcept {
#ifdef _WIN32
    AllowSetForegroundWindow(ASFW_ANY);
#endif
}

LockRemoval remove_unheld_lock(const fs::path& path) {
#ifdef _WIN32
    if (DeleteFileW(path.c_str())) return {LockRemoval::REMOVED, {}};
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return {LockRemoval::REMOVED, {}};
    if (e == ERROR_SHARING_VIOLATION) return {LockRemoval::HELD, {}};
    return {LockRemoval::FAILED, std::system_category().message(static_cast<int>(e))};
#else
    const auto failed = [](int e) { return LockRemoval{LockRemoval::FAILED, std::generic_category().message(e)}; };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? LockRemoval{LockRemoval::REMOVED, {}} : failed(errno);
    // Held while it unlinks, so that no owner can take the file in between. A file system without
    // flock() says nothing of an owner; the silent socket has already said no one is there.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return {LockRemoval::HELD, {}};
    }
    const int gone = ::unlink(path.c_str());
    const int e = errno;
    ::close(fd);
    if (gone != 0 && e != ENOENT) return failed(e);
    return {LockRemoval::REMOVED, {}};
#endif
}

void run_in_background() noexcept {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
#elif defined(__linux__)
    const sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
#endif
}

unsigned usable_processors() noexcept {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned n = 0;
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
#elif defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0)
        return static_cast<unsigned>(CPU_COUNT(&mask));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

long scheduler_thread_id() noexcept {
#ifdef _WIN32
    return static_cast<long>(GetCurrentThreadId());
#elif defined(__linux__)
    return static_cast<long>(syscall(SYS_gettid));
#else
    return 0;
#endif
}

int current_processor() noexcept {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessorNumber());
#elif defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

bool keep_thread_off(long thread, int cpu) noexcept {
    if (thread == 0 || cpu < 0) return false;
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (cpu >= static_cast<int>(8 * sizeof(DWORD_PTR)) || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return false;
    const DWORD_PTR others = process & ~(static_cast<DWORD_PTR>(1) << cpu);
    if (others == 0) return false;
    HANDLE h = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(thread));
    if (!h) return false;
    const bool set = SetThreadAffinityMask(h, others) != 0;
    CloseHandle(h);
    return set;
#elif defined(__linux__)
    if (cpu >= CPU_SETSIZE) return false;
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return false;
    CPU_CLR(cpu, &mask);
    if (CPU_COUNT(&mask) == 0) return false;
    return sched_setaffinity(static_cast<pid_t>(thread), sizeof mask, &mask) == 0;
#else
    return false;
#endif
}

}  // namespace pitamaru::core::platform
