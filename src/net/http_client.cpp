// HTTP GET on libcurl: one easy handle per call, so calls from several threads never share one,
// driven by a multi handle of its own so that the wait for bytes can be cut short.
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

namespace pitamaru::net {

namespace {

// The longest a transfer waits for bytes before it looks at its cancel token again; curl
// itself would sleep up to a second.
constexpr int TICK_MS = 50;

// The body as it comes in, refused past its limit.
struct Body {
    std::string* text;
    std::size_t limit;
    bool too_large = false;
};

size_t _append(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t bytes = size * n;
    if (bytes > body->limit - body->text->size()) {
        body->too_large = true;
        return 0;  // anything but `bytes` ends the transfer
    }
    body->text->append(data, bytes);
    return bytes;
}

// One header line as it comes: a status line starts a new answer (a redirect's headers are
// dropped), "Name: value" is kept with its name in lower case.
size_t _header(char* data, size_t size, size_t n, void* user) {
    auto* headers = static_cast<HttpHeaders*>(user);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        headers->clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        headers->emplace_back(std::move(name), std::string(value));
    }
    return size * n;
}

// What curl's progress callback looks at.
struct Watch {
    const CancelToken* cancel;
    const ByteProgress* on_bytes;
    std::chrono::steady_clock::duration idle;
    curl_off_t told = -1;  // bytes last reported
    curl_off_t seen = 0;   // bytes when they last grew
    std::chrono::steady_clock::time_point grew{};
    bool stalled = false;  // ended here: no bytes for the idle wait after some had come
};

// Called by curl while the transfer runs, on every turn of the loop; a non-zero answer ends it.
// Once bytes have come, the idle wait is kept here: curl's own low-speed check averages over
// the last few seconds, so that a server falling silent after a burst would be given up on
// only some five seconds past the wait. Before the first bytes that check is exact, and keeps it.
int _progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* watch = static_cast<Watch*>(user);
    if (watch->cancel && watch->cancel->cancelled()) return 1;
    const auto at = std::chrono::steady_clock::now();
    if (now != watch->seen) {
        watch->seen = now;
        watch->grew = at;
    } else if (watch->seen > 0 && at - watch->grew > watch->idle) {
        watch->stalled = true;
        return 1;
    }
    if (*watch->on_bytes && now != watch->told) {
        watch->told = now;
        (*watch->on_bytes)(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0)));
    }
    return 0;
}

void _global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The easy handle inside its multi handle, taken apart in the order curl asks for.
struct Transfer {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    bool added = false;
    ~Transfer() {
        if (added) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
};

// Runs the transfer to its end; the result curl gives it.
CURLcode _run(Transfer& t, const CancelToken* cancel, const std::string& url) {
    if (curl_multi_add_handle(t.multi, t.easy) != CURLM_OK) throw HttpError(HttpFailure::unreachable, "HTTP client could not start: " + url);
    t.added = true;
    for (int running = 1;;) {
        if (const CURLMcode rc = curl_multi_perform(t.multi, &running); rc != CURLM_OK)
            throw HttpError(HttpFailure::unreachable, std::string(curl_multi_strerror(rc)) + ": " + url);
        if (!running) break;
        // Curl calls the progress callback only while it sends or receives; a token raised while
        // the name is looked up or the connection is made is seen here.
        if (cancel) cancel->check(url);
        if (const CURLMcode rc = curl_multi_poll(t.multi, nullptr, 0, TICK_MS, nullptr); rc != CURLM_OK)
            throw HttpError(HttpFailure::unreachable, std::string(curl_multi_strerror(rc)) + ": " + url);
    }
    int left = 0;
    while (const CURLMsg* msg = curl_multi_info_read(t.multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == t.easy) return msg->data.result;
    return CURLE_RECV_ERROR;
}

// The kind of a transfer that ended without a complete answer. A time-out after the answer
// began is a server that stopped sending (the idle wait), before it one that never answered.
HttpFailure _failure(CURLcode rc, CURL* h) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: {
            long status = 0;
            curl_off_t received = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
            return status != 0 || received > 0 ? HttpFailure::stalled : HttpFailure::timed_out;
        }
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_HTTP2_STREAM:
            return HttpFailure::cut_off;
        default:
            return HttpFailure::unreachable;
    }
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

HttpError status_error(int status, const std::string& url) {
    return HttpError(HttpFailure::status, "HTTP " + std::to_string(status) + ": " + url, status);
}

CurlHttpClient::CurlHttpClient() { _global_init(); }

HttpResponse CurlHttpClient::get(const std::string& url, const HttpOptions& options) {
    _global_init();
    if (options.cancel) options.cancel->check(url);
    Transfer t;
    if (!t.easy || !t.multi) throw HttpError(HttpFailure::unreachable, "HTTP client could not start: " + url);

    curl_slist* list = nullptr;
    for (const auto& [name, value] : options.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, &curl_slist_free_all);

    HttpResponse response;
    Body body{&response.body, options.max_bytes};
    char error[CURL_ERROR_SIZE] = {0};
    CURL* h = t.easy;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // whatever compression curl can undo
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);          // required for time-outs off the main thread
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeouts.connect.count()));
    // "No data for idle seconds": below one byte per second for that long ends the transfer.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeouts.idle.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeouts.total.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &_append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
    if (options.headers_only) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    Watch watch{options.cancel, &options.on_bytes, options.timeouts.idle};
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, static_cast<void*>(&watch));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = _run(t, options.cancel, url);
    if (rc == CURLE_ABORTED_BY_CALLBACK && watch.stalled)
        throw HttpError(HttpFailure::stalled,
                        "no bytes for " + std::to_string(options.timeouts.idle.count()) + " seconds: " + url);
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw Cancelled(url);
    if (body.too_large) throw HttpError(HttpFailure::too_large, "larger than " + std::to_string(options.max_bytes) + " bytes: " + url);
    // A local folder without the file answers as a web server would, so that callers tell "not
    // there" from "no answer" the same way for both.
    if (rc == CURLE_FILE_COULDNT_READ_FILE) {
        response.status = 404;
        return response;
    }
    if (rc != CURLE_OK) {
        const std::string why = error[0] ? error : curl_easy_strerror(rc);
        throw HttpError(_failure(rc, h), why + ": " + url);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // file:// has no status; a file that could be read is a success.
    response.status = status == 0 ? 200 : static_cast<int>(status);
    return response;
}

}  // namespace pitamaru::net
