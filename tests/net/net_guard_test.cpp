// The test programs' guard against reaching other hosts: a connection or a name lookup outside
// the loopback range fails the test and is refused, from the test's own code and from libcurl;
// loopback, localhost and Unix sockets pass.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "net/http_client.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::net {
namespace {

// What connect() gave for a TCP connection to the address: 0, or the errno of the failure.
int connect_to(const char* ip, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &addr.sin_addr);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = rc == 0 ? 0 : errno;
    close(fd);
    return err;
}

int look_up(const char* name) {
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name, "80", nullptr, &found);
    if (found) freeaddrinfo(found);
    return rc;
}

void fetch(const std::string& url) {
    try {
        CurlHttpClient().get(url, {});
    } catch (const HttpError&) {
        return;  // refused, as it must be
    }
    ADD_FAILURE() << "an answer from " << url;
}

TEST(NetGuard, OtherHostsFailTheTestAndAreRefused) {
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(connect_to("192.0.2.1", 80), ECONNREFUSED), "192.0.2.1:80");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(look_up("example.invalid"), EAI_FAIL), "example.invalid");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(look_up("192.0.2.1"), EAI_FAIL), "192.0.2.1");
    // libcurl's calls come to the guard too, its name lookups from a thread of its own
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(fetch("http://192.0.2.1/"), "192.0.2.1:80");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(fetch("http://example.invalid/"), "example.invalid");
}

TEST(NetGuard, LoopbackLocalhostAndUnixSocketsPass) {
    test::HttpServer server;
    EXPECT_EQ(connect_to("127.0.0.1", server.port()), 0);
    EXPECT_EQ(connect_to("127.0.0.1", test::HttpServer::closed_port()), ECONNREFUSED);
    for (const char* name : {"localhost", "LocalHost", "127.0.0.1", "127.8.9.10", "::1"})
        EXPECT_EQ(look_up(name), 0) << name;
    server.route("/a", {.body = "here"});
    EXPECT_EQ(CurlHttpClient().get("http://localhost:" + std::to_string(server.port()) + "/a", {}).body, "here");

    test::TempDir dir;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (dir / "s").string();
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    close(fd);
    close(listening);
}

}  // namespace
}  // namespace pitamaru::net
