// Fetching the three dataset files of the realistic dataset from a loopback server, as the
// first start does (forced, so every iteration downloads and writes all three).
#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "net/http_client.hpp"
#include "pipeline/fetcher.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace pitamaru;

void BM_FetchDatasetLoopback(benchmark::State& state) {
    test::HttpServer server;
    size_t bytes = 0;
    for (const auto& f : pipeline::FILES) {
        auto path = bench::shared_fixture("jp/" + std::string(f.local));
        if (!path) {
            state.SkipWithError("realistic dataset not found");
            return;
        }
        std::string body = core::read_file(*path);
        bytes += body.size();
        server.route("/" + std::string(f.remote), {.body = std::move(body)});
    }
    test::TempDir dir;
    core::save_json(dir / "settings.json", core::Json{{"dataset_url", server.base_url()}});
    net::CurlHttpClient http;
    for (auto _ : state) pipeline::fetch(http, dir.path(), [](const std::string&) {}, {.force = true});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FetchDatasetLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
