// The dataset fetcher.
#include "pipeline/fetcher.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/atomic_file.hpp"
#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace pitamaru::pipeline {

namespace fs = std::filesystem;

namespace {
FileStamp _stamp(const net::HttpResponse& response) {
    return {response.header("etag"), response.header("last-modified")};
}

bool _present(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > PRESENT_ABOVE && !ec;
}

bool _is_folder(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
           });
}

struct Answer {
    std::string url;  // where the file was asked for (the dataset's own place when it is nowhere)
    net::HttpResponse response;
};

// Asks for `file` under the dataset address `base`. A folder may also hold the files under the
// names the program keeps them by (a copy of another install's data folder, or the tools' own
// `data`): there the dataset's own layout is tried first, then those names.
Answer _ask(net::HttpClient& http, const std::string& base, const DatasetFile& file, const net::HttpOptions& options) {
    Answer answer{base + std::string(file.remote), {}};
    answer.response = http.get(answer.url, options);
    if (!_is_folder(base) || !net::status_blames_address(answer.response.status)) return answer;
    Answer kept{base + std::string(file.local), {}};
    kept.response = http.get(kept.url, options);
    return net::status_blames_address(kept.response.status) ? answer : kept;
}
}  // namespace

std::vector<std::string_view> missing_here(const fs::path& data) {
    std::vector<std::string_view> missing;
    for (const DatasetFile& file : FILES)
        if (!_present(data / file.local)) missing.push_back(file.local);
    return missing;
}

std::vector<std::string_view> missing_at(net::HttpClient& http, const std::string& url, const net::CancelToken* cancel) {
    std::vector<std::string_view> missing;
    for (const DatasetFile& file : FILES) {
        const Answer answer =
            _ask(http, url, file, {.headers = {{"User-Agent", std::string(UA)}}, .cancel = cancel, .headers_only = true});
        if (net::status_blames_address(answer.response.status)) {
            missing.push_back(file.remote);
        } else if (answer.response.status >= 400) {
            throw net::status_error(answer.response.status, answer.url);
        }
    }
    return missing;
}

Freshness dataset_freshness(net::HttpClient& http, const std::string& url, const DatasetStamps& stamps,
                            const net::CancelToken* cancel) {
    bool unknown = false;
    for (const DatasetFile& file : FILES) {
        const auto kept = stamps.find(file.local);
        net::HttpHeaders headers = {{"User-Agent", std::string(UA)}};
        if (kept != stamps.end() && !kept->second.etag.empty()) headers.emplace_back("If-None-Match", kept->second.etag);
        if (kept != stamps.end() && !kept->second.last_modified.empty())
            headers.emplace_back("If-Modified-Since", kept->second.last_modified);
        const auto [asked, response] = _ask(http, url, file, {.headers = headers, .cancel = cancel, .headers_only = true});
        if (response.status == 304) continue;
        if (response.status >= 400) throw net::status_error(response.status, asked);
        const FileStamp now = _stamp(response);
        if (kept == stamps.end() || now.empty()) {
            unknown = true;
            continue;
        }
        // Compared by what both sides have: a server may send only one of the two.
        const FileStamp& then = kept->second;
        const bool etag_differs = !now.etag.empty() && !then.etag.empty() && now.etag != then.etag;
        const bool date_differs =
            !now.last_modified.empty() && !then.last_modified.empty() && now.last_modified != then.last_modified;
        if (etag_differs || date_differs) return Freshness::changed;
        if ((now.etag.empty() || then.etag.empty()) && (now.last_modified.empty() || then.last_modified.empty()))
            unknown = true;
    }
    return unknown ? Freshness::unknown : Freshness::same;
}

bool fetch(net::HttpClient& http, const fs::path& data_arg, const core::Log& log, const FetchOptions& options) {
    const fs::path data = data_arg.empty() ? core::tool_data_dir() : data_arg;
    std::error_code ec;
    if (!fs::is_directory(data)) {
        fs::create_directories(data, ec);
        if (ec) throw core::FileError(core::path_to_utf8(data) + ": " + ec.message());
    }

    const size_t n = FILES.size();
    std::string raw = options.url;  // looked up only when something has to be downloaded
    for (size_t i = 1; i <= n; ++i) {
        const DatasetFile& file = FILES[i - 1];
        const fs::path local = data / file.local;
        if (!options.force && _present(local)) {
            log(fmt::format("{}/{} {} は取得済みぬん", i, n, file.local));
            continue;
        }
        if (raw.empty()) {
            const core::Settings settings = core::Settings::load(core::Paths::in(data));
            raw = settings.dataset_url;
            if (raw.empty())
                throw FetchError(fmt::format(
                    "駅データの取得先が決まっていないぬん。{} の \"dataset_url\" に、データセットの"
                    "アドレス（/ で終わる https:// または file:// のアドレス）を書いてほしいぬん。",
                    core::path_to_utf8(settings.file())));
        }
        log(fmt::format("{}/{} {} をダウンロード中ぬん...", i, n, file.local));
        net::ByteProgress on_bytes;
        if (options.on_bytes)
            on_bytes = [&options, i](std::uint64_t got, std::uint64_t total) { options.on_bytes(i, got, total); };
        auto [url, response] = _ask(http, raw, file,
                                    {.headers = {{"User-Agent", std::string(UA)}},
                                     .timeouts = options.timeouts,
                                     .max_bytes = file.max_bytes,
                                     .cancel = options.cancel,
                                     .on_bytes = std::move(on_bytes)});
        if (response.status >= 400) throw net::status_error(response.status, url);
        // Written whole or not at all: a cut-off copy larger than the skip size would otherwise
        // count as present forever and break every later build.
        core::write_file_atomic(local, response.body);
        if (options.stamps) (*options.stamps)[std::string(file.local)] = _stamp(response);
        const auto size = fs::file_size(local);
        log(fmt::format("{}/{} {} ({} bytes)", i, n, file.local,
                        core::group_thousands(static_cast<std::int64_t>(size))));
    }
    return true;
}

}  // namespace pitamaru::pipeline
