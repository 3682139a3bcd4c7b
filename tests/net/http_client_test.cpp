#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::net {
namespace {

using test::HttpServer;

TEST(HttpClient, ReturnsStatusAndBodyAndSendsHeaders) {
    HttpServer server;
    server.route("/a", {.body = "東京", .headers = {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"}}});
    server.route("/missing", {.status = 404, .body = "no"});
    CurlHttpClient http;
    auto ok = http.get(server.base_url() + "a", {.headers = {{"User-Agent", "ua/1"}, {"X-Test", "1"}}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "東京");
    EXPECT_EQ(ok.header("etag"), "\"v1\"");
    EXPECT_EQ(ok.header("last-modified"), "Tue, 15 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(ok.header("x-none"), "");
    auto missing = http.get(server.base_url() + "missing", {});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(server.requests()[0].headers["user-agent"], "ua/1");
    EXPECT_EQ(server.requests()[0].headers["x-test"], "1");
}

TEST(HttpClient, FollowsRedirectsOnlyToTheWeb) {
    HttpServer server;
    server.route("/old", {.status = 302, .headers = {{"Location", "/new"}}});
    server.route("/new", {.body = "moved", .headers = {{"ETag", "\"new\""}}});
    test::TempDir dir;
    dir.write("secret.txt", "local file");
    server.route("/to-file", {.status = 302, .headers = {{"Location", "file://" + (dir / "secret.txt").string()}}});
    CurlHttpClient http;
    const HttpResponse moved = http.get(server.base_url() + "old", {});
    EXPECT_EQ(moved.body, "moved");
    // the headers of the answer that came last, not of the redirect
    EXPECT_EQ(moved.header("etag"), "\"new\"");
    EXPECT_EQ(moved.header("location"), "");
    EXPECT_THROW(http.get(server.base_url() + "to-file", {}), HttpError);
}

TEST(HttpClient, FailuresWithoutACompleteAnswerThrowAndSayOfWhatKind) {
    HttpServer server;
    server.route("/cut", {.body = std::string(10000, 'x'), .cut_after = 100});
    server.route("/slow", {.body = "late", .delay = std::chrono::milliseconds(3000)});
    server.route("/stalls", {.body = std::string(10000, 'x'), .stall_after = 100});
    CurlHttpClient http;
    const HttpTimeouts quick{std::chrono::seconds(5), std::chrono::seconds(1)};
    const struct {
        std::string url;
        HttpTimeouts waits;
        HttpFailure kind;
    } cases[] = {
        {server.base_url() + "cut", {}, HttpFailure::cut_off},
        {"http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/", {}, HttpFailure::unreachable},
        // Silent before the answer: no answer; silent in the middle of the body: a stall.
        {server.base_url() + "slow", quick, HttpFailure::timed_out},
        {server.base_url() + "stalls", quick, HttpFailure::stalled},
        {"ftp://127.0.0.1/x", {}, HttpFailure::unreachable},
    };
    for (const auto& c : cases) {
        try {
            http.get(c.url, {.timeouts = c.waits});
            ADD_FAILURE() << "no error for " << c.url;
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(e.kind, c.kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.url), std::string::npos) << e.what();
        }
    }
    const HttpError refused = status_error(503, server.base_url() + "x");
    EXPECT_EQ(refused.kind, HttpFailure::status);
    EXPECT_EQ(refused.status, 503);
}

// Whether a file is there reads the same for a web server and a local folder.
TEST(HttpClient, AnswersWhetherAFileIsThereWithOrWithoutItsBody) {
    HttpServer server;
    server.route("/there", {.body = std::string(5000, 't')});
    test::TempDir dir;
    dir.write("there", std::string(5000, 't'));
    const std::string folder = "file://" + dir.path().string() + "/";
    CurlHttpClient http;
    const struct {
        std::string url;
        int status;
    } cases[] = {
        {server.base_url() + "there", 200},
        {server.base_url() + "gone", 404},
        {folder + "there", 200},
        {folder + "gone", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpResponse head = http.get(c.url, {.headers_only = true});
        EXPECT_EQ(head.status, c.status);
        EXPECT_TRUE(head.body.empty());
        EXPECT_EQ(http.get(c.url, {}).status, c.status);
    }
    const auto methods = server.requests();
    ASSERT_EQ(methods.size(), 4u);
    EXPECT_EQ(methods[0].method, "HEAD");
    EXPECT_EQ(methods[1].method, "GET");
}

TEST(HttpClient, ReportsTheBytesReceivedOfTheAnnouncedTotal) {
    HttpServer server;
    const std::string body(300000, 'b');
    server.route("/big", {.body = body});
    CurlHttpClient http;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    const HttpResponse r = http.get(server.base_url() + "big", {.on_bytes = [&](std::uint64_t got, std::uint64_t total) {
                                                                   seen.emplace_back(got, total);
                                                               }});
    EXPECT_EQ(r.body, body);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t{body.size()}, std::uint64_t{body.size()}));
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1].first, seen[i].first);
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
                if (http.get(server.base_url() + "t", {}).body.size() == 20000) ++good;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 15);
}

TEST(HttpClient, BodiesPastTheLimitAreRefusedWhole) {
    HttpServer server;
    server.route("/k", {.body = std::string(1000, 'k')});
    // Announced far larger and then silent: refused as the bytes pass the limit, not at the end.
    server.route("/endless", {.body = std::string(100000, 'e'), .stall_after = 2000});
    test::TempDir dir;
    dir.write("k.txt", std::string(1000, 'k'));
    CurlHttpClient http;
    const struct {
        std::string url;
        std::size_t limit;
        bool ok;
    } cases[] = {
        {server.base_url() + "k", 1000, true},
        {server.base_url() + "k", 999, false},
        {server.base_url() + "k", 0, false},
        {server.base_url() + "endless", 1000, false},
        {"file://" + (dir / "k.txt").string(), 1000, true},
        {"file://" + (dir / "k.txt").string(), 999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " limit " + std::to_string(c.limit));
        try {
            const HttpResponse r = http.get(c.url, {.max_bytes = c.limit});
            EXPECT_TRUE(c.ok);
            EXPECT_EQ(r.body, std::string(1000, 'k'));
        } catch (const HttpError& e) {
            EXPECT_FALSE(c.ok) << e.what();
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(e.kind, HttpFailure::too_large);
            EXPECT_EQ(std::string(e.what()), "larger than " + std::to_string(c.limit) + " bytes: " + c.url);
        }
    }
}

TEST(HttpClient, TheDeadlineEndsATransferThatTricklesOn) {
    HttpServer server;
    // Twenty bytes a second: every idle check passes, and the body would take over an hour.
    server.route("/trickle", {.body = std::string(100000, 't'), .trickle = std::chrono::milliseconds(50)});
    server.route("/quick", {.body = "whole"});
    CurlHttpClient http;
    const HttpTimeouts deadline{.total = std::chrono::milliseconds(800)};
    EXPECT_EQ(http.get(server.base_url() + "quick", {.timeouts = deadline}).body, "whole");
    CancelToken token;  // ends the request should the deadline not, so that the test ends
    const std::string url = server.base_url() + "trickle";
    auto request = std::async(std::launch::async, [&] { return http.get(url, {.timeouts = deadline, .cancel = &token}); });
    const bool ended = request.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    token.cancel();
    EXPECT_TRUE(ended) << "still trickling after ten seconds";
    try {
        request.get();
        ADD_FAILURE() << "no error";
    } catch (const Cancelled&) {
        ADD_FAILURE() << "only the token ended it";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status, 0);
        EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
    }
}

TEST(HttpClient, ARaisedTokenEndsTheRequestWhereverItWaits) {
    HttpServer server;
    server.route("/mid-body", {.body = std::string(100000, 'm'), .stall_after = 100});
    server.route("/silent", {.body = "late", .delay = std::chrono::milliseconds(20000)});
    CurlHttpClient http;
    const struct {
        const char* path;
        std::function<bool()> waiting;  // true once the server holds the request
    } cases[] = {
        {"mid-body", [&] { return server.wait_stalled(1); }},
        {"silent",
         [&] {
             for (int i = 0; i < 2000 && server.requests().size() < 2; ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return server.requests().size() == 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CancelToken token;
        const std::string url = server.base_url() + c.path;
        // Idle waits far longer than the test could take: only the token ends these.
        auto request = std::async(std::launch::async, [&] {
            return http.get(url, {.timeouts = {std::chrono::seconds(60), std::chrono::seconds(60)}, .cancel = &token});
        });
        ASSERT_TRUE(c.waiting());
        token.cancel();
        try {
            request.get();
            ADD_FAILURE() << "no error";
        } catch (const Cancelled& e) {
            EXPECT_EQ(std::string(e.what()), "cancelled: " + url);
            EXPECT_EQ(e.kind, HttpFailure::cancelled);
        }
    }
    // The connection held mid-body was closed, not left open.
    EXPECT_TRUE(server.wait_stalled(0));

    // Raised before the request: nothing is asked.
    CancelToken raised;
    raised.cancel();
    EXPECT_THROW(http.get(server.base_url() + "mid-body", {.cancel = &raised}), Cancelled);
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace pitamaru::net
