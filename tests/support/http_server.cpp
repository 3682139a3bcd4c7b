// Loopback HTTP server for tests.
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace pitamaru::test {

namespace {

int _listen(int& port, bool listen = true) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listen && ::listen(fd, 64) != 0)) {
        ::close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void _send_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return;
        p += k;
        n -= static_cast<size_t>(k);
    }
}

// One byte, then a pause, over and over; ends early when the client hangs up or the server stops.
void _trickle(int fd, std::string_view body, std::chrono::milliseconds pause, const std::atomic<bool>& stop) {
    for (const char byte : body) {
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
        for (auto waited = std::chrono::milliseconds(0); waited < pause; waited += std::chrono::milliseconds(10)) {
            if (stop) return;
            pollfd p{fd, POLLIN, 0};
            char buf[256];
            if (::poll(&p, 1, 10) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
    }
}

std::string _reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

HttpServer::HttpServer() {
    listen_fd_ = _listen(port_);
    thread_ = std::thread([this] { _serve(); });
}

HttpServer::~HttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& t : handlers_) t.join();
    ::close(listen_fd_);
}

std::string HttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void HttpServer::route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

std::vector<HttpServer::Request> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int HttpServer::stalled() const { return stalled_.load(); }

int HttpServer::most_waiting() const {
    std::lock_guard lock(mutex_);
    return most_waiting_;
}

bool HttpServer::wait_stalled(int n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stalled() != n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return stalled() == n;
}

int HttpServer::closed_port() {
    // Bound and never listening, for the rest of the process: a connection is refused at once,
    // and no server of a test running beside this one can be given the port in the meantime (a
    // port let go at once could be, and a connection to it would then wait for an answer).
    int port = 0;
    _listen(port, false);
    return port;
}

void HttpServer::_serve() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        handlers_.emplace_back([this, fd] { _handle(fd); });
    }
}

void HttpServer::_handle(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t k = ::recv(fd, buf, sizeof buf, 0);
        if (k <= 0) break;
        head.append(buf, static_cast<size_t>(k));
    }
    Request req;
    size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 != std::string::npos && sp2 > sp1) {
        req.method = first.substr(0, sp1);
        req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    for (size_t pos = line_end + 2; pos < head.size();) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos) break;
        std::string line = head.substr(pos, end - pos);
        if (size_t colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            size_t v = line.find_first_not_of(' ', colon + 1);
            req.headers[name] = v == std::string::npos ? "" : line.substr(v);
        }
        pos = end + 2;
    }

    Reply reply{.status = 404, .body = "not found"};
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
        most_waiting_ = std::max(most_waiting_, ++waiting_);
        if (auto it = routes_.find(req.path); it != routes_.end()) reply = it->second;
    }
    for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !stop_;
         waited += std::chrono::milliseconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard lock(mutex_);
        --waiting_;
    }

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + _reason(reply.status) +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    const long part = reply.stall_after >= 0 ? reply.stall_after : reply.cut_after;
    size_t body_len = part >= 0 ? std::min(reply.body.size(), static_cast<size_t>(part)) : reply.body.size();
    if (req.method == "HEAD") body_len = 0;  // the headers announce the body that a GET would get
    _send_all(fd, out.data(), out.size());
    if (reply.trickle.count() > 0) {
        _trickle(fd, std::string_view(reply.body).substr(0, body_len), reply.trickle, stop_);
        body_len = 0;
    }
    _send_all(fd, reply.body.data(), body_len);
    if (reply.stall_after >= 0) {
        ++stalled_;
        // Silent until the client hangs up (end of stream or an error) or the server stops.
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
        --stalled_;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace pitamaru::test
