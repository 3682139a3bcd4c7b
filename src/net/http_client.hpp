// One blocking HTTP(S) GET at a time per call, safe to call from several threads at once: the
// dataset fetcher and the tile download workers share one client.
#pragma once
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pitamaru::net {

// A failed request: no answer (status 0: refused, unreachable, timed out, cut off) or, when the
// caller raises it for one, an error status. The message names the address.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    int status;
};

// The error for an answer with an error status: "HTTP 404: https://…".
HttpError status_error(int status, const std::string& url);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpTimeouts {
    std::chrono::seconds connect{30};
    // Longest wait for the next bytes; a slow but steady transfer never times out.
    std::chrono::seconds idle{30};
};

struct HttpResponse {
    int status = 0;  // 200 for a file:// address that could be read
    std::string body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Follows redirects (to http and https only). Any status is returned as it came; a request
    // that got no complete answer throws HttpError.
    virtual HttpResponse get(const std::string& url, const HttpHeaders& headers,
                             const HttpTimeouts& timeouts) = 0;
};

// libcurl with certificate verification on; http, https and file addresses. Only the programs'
// entries make one and hand it down, so that nothing below them reaches the network on its own.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    HttpResponse get(const std::string& url, const HttpHeaders& headers,
                     const HttpTimeouts& timeouts) override;
};

}  // namespace pitamaru::net
