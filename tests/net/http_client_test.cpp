#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::net {
namespace {

using test::HttpServer;

TEST(HttpClient, ReturnsStatusAndBodyAndSendsHeaders) {
    HttpServer server;
    server.route("/a", {.body = "東京"});
    server.route("/missing", {.status = 404, .body = "no"});
    CurlHttpClient http;
    auto ok = http.get(server.base_url() + "a", {{"User-Agent", "ua/1"}, {"X-Test", "1"}}, {});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "東京");
    auto missing = http.get(server.base_url() + "missing", {}, {});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(server.requests()[0].headers["user-agent"], "ua/1");
    EXPECT_EQ(server.requests()[0].headers["x-test"], "1");
}

TEST(HttpClient, FollowsRedirectsOnlyToTheWeb) {
    HttpServer server;
    server.route("/old", {.status = 302, .headers = {{"Location", "/new"}}});
    server.route("/new", {.body = "moved"});
    test::TempDir dir;
    dir.write("secret.txt", "local file");
    server.route("/to-file", {.status = 302, .headers = {{"Location", "file://" + (dir / "secret.txt").string()}}});
    CurlHttpClient http;
    EXPECT_EQ(http.get(server.base_url() + "old", {}, {}).body, "moved");
    EXPECT_THROW(http.get(server.base_url() + "to-file", {}, {}), HttpError);
}

TEST(HttpClient, FailuresWithoutACompleteAnswerThrow) {
    HttpServer server;
    server.route("/cut", {.body = std::string(10000, 'x'), .cut_after = 100});
    server.route("/slow", {.body = "late", .delay = std::chrono::milliseconds(3000)});
    CurlHttpClient http;
    const struct {
        std::string url;
        HttpTimeouts waits;
    } cases[] = {
        {server.base_url() + "cut", {}},
        {"http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/", {}},
        {server.base_url() + "slow", {std::chrono::seconds(5), std::chrono::seconds(1)}},
        {"file:///no/such/file", {}},
        {"ftp://127.0.0.1/x", {}},
    };
    for (const auto& c : cases) {
        try {
            http.get(c.url, {}, c.waits);
            ADD_FAILURE() << "no error for " << c.url;
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status, 0);
            EXPECT_NE(std::string(e.what()).find(c.url), std::string::npos) << e.what();
        }
    }
}

TEST(HttpClient, ServesSeveralThreadsAtOnce) {
    HttpServer server;
    server.route("/t", {.body = std::string(20000, 't')});
    CurlHttpClient http;
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 5; ++k)
                if (http.get(server.base_url() + "t", {}, {}).body.size() == 20000) ++good;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 15);
}

}  // namespace
}  // namespace pitamaru::net
