// Keeps every test on this machine: a test program's connect() and getaddrinfo() are these, which
// fail the running test on any host outside the loopback range and hand the rest to the C library.
// The program itself defines the two names, so its own calls and libcurl's come here first.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// The next definition after the program's: the C library's, or a sanitizer's in front of it.
template <class Fn>
Fn* _next(const char* name) {
    return reinterpret_cast<Fn*>(dlsym(RTLD_NEXT, name));
}

bool _loopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

bool _loopback(const in6_addr& a) {
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
}

// The address as the failure names it, or empty when it stays on this machine. Unix sockets
// (Qt talks through them) and the other kinds reach no host.
std::string _outside(const sockaddr* addr, socklen_t len) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        if (_loopback(in->sin_addr)) return {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (addr->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(addr);
        if (_loopback(in->sin6_addr)) return {};
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(in->sin6_port));
    }
    return {};
}

bool _local_name(const char* node) {
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, node, &v4) == 1) return _loopback(v4);
    if (inet_pton(AF_INET6, node, &v6) == 1) return _loopback(v6);
    return strcasecmp(node, "localhost") == 0;
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* addr, socklen_t len) {
    static const auto real = _next<int(int, const sockaddr*, socklen_t)>("connect");
    if (addr) {
        const std::string outside = _outside(addr, len);
        if (!outside.empty()) {
            ADD_FAILURE() << "the test connects to " << outside << ", outside the loopback range";
            errno = ECONNREFUSED;
            return -1;
        }
    }
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, addr, len);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    static const auto real =
        _next<int(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    // No name: an address of this machine to listen on.
    if (node && !_local_name(node)) {
        ADD_FAILURE() << "the test looks up \"" << node << "\", a host outside the loopback range";
        return EAI_FAIL;
    }
    if (!real) return EAI_SYSTEM;
    return real(node, service, hints, res);
}
