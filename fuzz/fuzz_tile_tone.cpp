// Downloaded background tiles: decoded as PNG, then toned down for the dark map.
#include <QImage>

#include <cstdlib>

#include "fuzz_support.hpp"
#include "map/tile_layer.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    QImage raw;
    if (!raw.loadFromData(data, static_cast<int>(size), "PNG")) return 0;
    const QImage toned = map::TileLayer::_tone(raw);
    if (toned.isNull() != raw.isNull() || (!toned.isNull() && toned.size() != raw.size())) std::abort();
    return 0;
}
