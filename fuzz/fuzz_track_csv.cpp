// CSV GPS logs the user lays over the map.
#include <cmath>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "tracks/track_files.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    try {
        const auto track = tracks::parse_csv_bytes(fuzz::bytes(data, size));
        for (const auto& [lat, lon] : track.points)
            if (!(std::abs(lat) <= 90.0 && std::abs(lon) <= 180.0)) std::abort();  // rows off the globe are skipped
    } catch (const tracks::TrackFileError&) {
        // a quote left open with no points beside it, told by its line
    }
    return 0;
}
