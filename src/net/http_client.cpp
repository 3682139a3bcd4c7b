// HTTP GET on libcurl: one easy handle per call, so calls from several threads never share one.
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pitamaru::net {

namespace {

size_t _append(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

void _global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpError status_error(int status, const std::string& url) {
    return HttpError(status, "HTTP " + std::to_string(status) + ": " + url);
}

CurlHttpClient::CurlHttpClient() { _global_init(); }

HttpResponse CurlHttpClient::get(const std::string& url, const HttpHeaders& headers,
                                 const HttpTimeouts& timeouts) {
    _global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw HttpError(0, "HTTP client could not start: " + url);

    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, &curl_slist_free_all);

    HttpResponse response;
    char error[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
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
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
    // "No data for idle seconds": below one byte per second for that long ends the transfer.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.idle.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &_append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        const std::string why = error[0] ? error : curl_easy_strerror(rc);
        throw HttpError(0, why + ": " + url);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // file:// has no status; a file that could be read is a success.
    response.status = status == 0 ? 200 : static_cast<int>(status);
    return response;
}

}  // namespace pitamaru::net
