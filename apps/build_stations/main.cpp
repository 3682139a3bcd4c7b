// Command-line builder: turns the dataset in "data" beside this program into stations.json and
// voronoi.json there, printing progress as it goes.
#include <cstdio>
#include <exception>

#include "pipeline/builder.hpp"

int main() {
    try {
        const std::size_t count = pitamaru::pipeline::build();
        std::printf("-> %zu 駅\n", count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
