// One blocking HTTP(S) GET at a time per call, safe to call from several threads at once: the
// dataset fetcher and the tile download workers share one client.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pitamaru::net {

// What kind of failure a request met, so that the words the player reads can say what to do
// about it (wait for the server, check the address, check the connection).
enum class HttpFailure {
    unreachable,  // no usable answer from the address: refused, no such host, no route, a bad address
    timed_out,    // no answer began within the waits, whether or not a connection was made
    stalled,      // an answer began, then nothing more came for the idle wait
    cut_off,      // the connection broke in the middle of the answer
    too_large,    // the body grew past max_bytes
    cancelled,    // the owner raised the request's token
    status,       // an answer with an error status, raised by the caller (status_error)
};

// A failed request. The message is the library's own (curl's, or the status line) and names the
// address: for a "詳しく:" line, never for the player's first words.
struct HttpError : std::runtime_error {
    HttpError(HttpFailure kind, const std::string& message, int status = 0)
        : std::runtime_error(message), kind(kind), status(status) {}
    // An error status when `status` is 400 or above, else a request that got no answer.
    HttpError(int status, const std::string& message)
        : HttpError(status >= 400 ? HttpFailure::status : HttpFailure::unreachable, message, status) {}
    HttpFailure kind;
    int status;  // the answer's status for HttpFailure::status, else 0
};

// A request ended because its owner raised the token it was given.
struct Cancelled : HttpError {
    explicit Cancelled(const std::string& url) : HttpError(HttpFailure::cancelled, "cancelled: " + url) {}
};

// Whether an error status says the address is wrong (no such file, or not for us) rather than
// that the server is in trouble or busy for now (5xx, 408 time-out, 429 too many requests), which
// a later try may mend.
constexpr bool status_blames_address(int status) {
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

// The error for an answer with an error status: "HTTP 404: https://…".
HttpError status_error(int status, const std::string& url);

// Raised by the owner of a request, from any thread, when it no longer wants the answer (its
// window or layer is going away). Requests given the token then end with Cancelled soon,
// whether bytes are flowing or the server has gone silent; requests started afterwards end
// at once. It stays raised.
class CancelToken {
public:
    void cancel() noexcept { raised_.store(true); }
    bool cancelled() const noexcept { return raised_.load(); }
    // Throws Cancelled for `url` when raised; a point where a job of several requests stops.
    void check(const std::string& url) const {
        if (cancelled()) throw Cancelled(url);
    }

private:
    std::atomic<bool> raised_{false};
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpTimeouts {
    std::chrono::seconds connect{30};
    // Longest wait for the next bytes; a slow but steady transfer never times out.
    std::chrono::seconds idle{30};
    // The whole transfer, from the first try to connect to the last byte; zero: no limit. A
    // server that trickles a byte or two a second passes the idle check for as long as it likes.
    std::chrono::milliseconds total{0};
};

inline constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();

// Bytes of the body received so far and the whole body's size, 0 while the server has not said.
using ByteProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// What one GET asks for besides its address.
struct HttpOptions {
    HttpHeaders headers{};
    HttpTimeouts timeouts{};
    // The longest body accepted (after any compression is undone): a longer one is an error,
    // raised as soon as it grows past the limit, and none of it is returned.
    std::size_t max_bytes = NO_LIMIT;
    // Ends the request when raised; it must outlive the call.
    const CancelToken* cancel = nullptr;
    // Asks for the answer's status alone (a HEAD request): whether the file is there, without it.
    bool headers_only = false;
    // Called on the requesting thread whenever more of the body has come in.
    ByteProgress on_bytes{};
};

struct HttpResponse {
    int status = 0;  // for a file:// address 200 when it could be read, 404 when there is no such file
    std::string body;
    HttpHeaders headers;  // of the last answer (after redirects), names in lower case

    // The value of the header `name` (lower case), empty when the answer has none.
    std::string header(std::string_view name) const;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Follows redirects (to http and https only). Any status is returned as it came; a request
    // that got no complete answer within the options throws HttpError (Cancelled when its token
    // was raised).
    virtual HttpResponse get(const std::string& url, const HttpOptions& options) = 0;
};

// libcurl with certificate verification on; http, https and file addresses. Only the programs'
// entries make one and hand it down, so that nothing below them reaches the network on its own.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    HttpResponse get(const std::string& url, const HttpOptions& options) override;
};

}  // namespace pitamaru::net
