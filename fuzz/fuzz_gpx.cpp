// GPX files the user lays over the map.
#include <cmath>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "tracks/track_files.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    try {
        const auto track = tracks::parse_gpx_bytes(fuzz::bytes(data, size));
        // the map and the list window do arithmetic on every point
        for (const auto& [lat, lon] : track.points)
            if (!std::isfinite(lat) || !std::isfinite(lon)) std::abort();
    } catch (const tracks::TrackFileError&) {
    }
    return 0;
}
