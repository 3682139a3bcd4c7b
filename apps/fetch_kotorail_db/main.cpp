// Command-line fetcher: downloads the station dataset into "data" beside this program.
#include <cstdio>
#include <exception>

#include "net/http_client.hpp"
#include "pipeline/fetcher.hpp"

int main() {
    try {
        pitamaru::net::CurlHttpClient http;
        pitamaru::pipeline::fetch(http);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
