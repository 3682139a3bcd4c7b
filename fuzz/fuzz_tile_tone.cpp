// Downloaded background tiles: decoded as PNG (only ever of the server's size), then toned
// down for the dark map. A PNG whose bytes are mutated mostly fails its checksums, so half the
// inputs build the decoded image directly: any size and any format the decoder can hand over.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz_support.hpp"
#include "map/tiles/tile_layer.hpp"

namespace {

constexpr QImage::Format FORMATS[] = {
    QImage::Format_Indexed8, QImage::Format_RGB32,   QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
    QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_Mono,  QImage::Format_RGBA64,
    QImage::Format_Grayscale16,
};

QImage _raw_image(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return {};
    const int w = data[0] % 80 + 1, h = data[1] % 80 + 1;
    const QImage::Format format = FORMATS[data[2] % std::size(FORMATS)];
    QImage image(w, h, format);
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono) {
        QList<QRgb> colors;
        const int n = format == QImage::Format_Mono ? 2 : data[3] % 256 + 1;
        for (int i = 0; i < n; ++i) colors.push_back(qRgba(i * 7, i * 13, i * 29, i * 3));
        image.setColorTable(colors);
    }
    data += 4;
    size -= 4;
    std::size_t at = 0;
    for (int y = 0; y < h && size > 0; ++y) {
        const std::size_t line = static_cast<std::size_t>(image.bytesPerLine());
        for (std::size_t i = 0; i < line; ++i, at = (at + 1) % size) image.scanLine(y)[i] = data[at];
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    if (size == 0) return 0;
    QImage raw;
    if (data[0] % 2 == 0) {
        raw = map::TileLayer::_decode(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        if (raw.isNull()) return 0;
        if (raw.width() != map::TileLayer::TILE_PX || raw.height() != map::TileLayer::TILE_PX) std::abort();
    } else {
        raw = _raw_image(data + 1, size - 1);
    }
    const QImage toned = map::TileLayer::_tone(raw);
    if (toned.isNull() != raw.isNull() || (!toned.isNull() && toned.size() != raw.size())) std::abort();
    return 0;
}
