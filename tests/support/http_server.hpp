// A real HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for tests of the downloaders:
// fixed replies per path, failures on demand (error status, cut-off body, silence before the
// answer or in the middle of the body, a body one byte at a time), and a record of the requests it received.
#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pitamaru::test {

class HttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body{};
        // When set, the reply announces the whole body but sends only this many bytes and closes.
        long cut_after = -1;
        // When set, the reply announces the whole body, sends only this many bytes and then holds
        // the connection open without a word until the client leaves or the server stops.
        long stall_after = -1;
        // Waits this long before answering (for time-out tests).
        std::chrono::milliseconds delay{0};
        // When set, the body goes out one byte at a time with this pause after each (a server
        // slow enough to pass every idle check), until the client leaves or the server stops.
        std::chrono::milliseconds trickle{0};
        std::vector<std::pair<std::string, std::string>> headers{};
    };
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string base_url() const;

    // Paths not routed answer 404.
    void route(const std::string& path, Reply reply);
    std::vector<Request> requests() const;
    // Connections held in the middle of a body right now (see stall_after).
    int stalled() const;
    // Waits until exactly `n` connections are held mid-body (0: the clients have all hung up), or
    // gives up after ten seconds; whether it came to that.
    bool wait_stalled(int n) const;
    // The most requests that were waiting for their answer at one time so far: each counts from
    // its arrival until its reply starts, so a client's next request, sent once it has an answer,
    // never overlaps the one before it.
    int most_waiting() const;

    // A loopback port on which nothing listens (connections are refused).
    static int closed_port();

private:
    void _serve();
    void _handle(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::vector<Request> requests_;
    std::atomic<int> stalled_{0};
    int waiting_ = 0;       // under mutex_
    int most_waiting_ = 0;  // under mutex_
    std::vector<std::thread> handlers_;
    std::thread thread_;
};

}  // namespace pitamaru::test
