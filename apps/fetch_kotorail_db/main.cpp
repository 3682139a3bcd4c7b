// Command-line fetcher: downloads the station dataset into "data" beside this program.
#include <cstdio>
#include <exception>

#include "pipeline/fetcher.hpp"

int main() {
    try {
        pitamaru::pipeline::fetch();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
