// The capped child: fork, RLIMIT_AS at the mapped size plus the headroom, the outcome by exit status.
#include "support/memory_cap.hpp"

#include <fstream>
#include <string>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PITAMARU_NO_MEMORY_CAP 1
#endif

namespace pitamaru::test {

namespace {

#if defined(__linux__) && !defined(PITAMARU_NO_MEMORY_CAP)
// The bytes of address space the process maps now (VmSize).
std::size_t _mapped() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}
#endif

}  // namespace

bool runs_within(std::size_t headroom, const std::function<void()>& fn) {
#if defined(__linux__) && !defined(PITAMARU_NO_MEMORY_CAP)
    const pid_t child = fork();
    if (child == 0) {
        const rlimit cap{_mapped() + headroom, _mapped() + headroom};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
        try {
            fn();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    if (child < 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    fn();
    return true;
#endif
}

}  // namespace pitamaru::test
