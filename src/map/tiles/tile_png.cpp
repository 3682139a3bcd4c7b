// The walk over a tile's PNG chunks and the count of its inflated image data (zlib, stopped as
// soon as the count passes its bound, so that a decompression bomb inflates only that far).
#include "map/tiles/tile_png.hpp"

#include <zlib.h>

#include <array>
#include <cstdint>

namespace pitamaru::map {

namespace {

constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";
// A chunk: 4 bytes of length, 4 of type, the data, 4 of checksum.
constexpr std::size_t CHUNK_FRAME = 12;
constexpr std::size_t HEADER_DATA = 13;
// The end chunk, whose checksum never changes.
constexpr std::string_view IEND_CHUNK = std::string_view("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

std::uint32_t _big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Samples per pixel of a colour type; 0 for none PNG has.
int _channels(int colour) {
    switch (colour) {
        case 0: return 1;  // grey
        case 2: return 3;  // RGB
        case 3: return 1;  // palette index
        case 4: return 2;  // grey and alpha
        case 6: return 4;  // RGB and alpha
        default: return 0;
    }
}

bool _depth_allowed(int depth, int colour) {
    switch (colour) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// Whether the zlib stream inflates to between `least` and `most` bytes, without error. The
// output goes to a small scratch buffer and is thrown away: only its length matters.
bool _inflates_within(std::string_view stream, std::size_t least, std::size_t most) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::array<unsigned char, 16 * 1024> scratch{};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::size_t total = 0;
    bool within = false;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        total += scratch.size() - z.avail_out;
        if (total > most) break;
        if (rc == Z_STREAM_END) {
            within = total >= least;
            break;
        }
        // Out of input before the stream's end: a cut-off stream reads whole only if the
        // picture's rows all came before the cut (the decoder then takes them as they are).
        if (rc == Z_BUF_ERROR) {
            within = total >= least;
            break;
        }
        if (rc != Z_OK) break;
    }
    inflateEnd(&z);
    return within;
}

}  // namespace

std::size_t png_image_data_size(std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace) {
    if (!_depth_allowed(depth, colour) || (interlace != 0 && interlace != 1)) return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(depth) * static_cast<std::uint64_t>(_channels(colour));
    const auto rows_of = [&](std::uint64_t cols, std::uint64_t rows) -> std::uint64_t {
        if (cols == 0 || rows == 0) return 0;
        return rows * (1 + (cols * bits + 7) / 8);  // one filter byte a row
    };
    std::uint64_t size = 0;
    if (interlace == 0) {
        size = rows_of(w, h);
    } else {
        // Adam7: seven passes, each a smaller picture of every dx-th column and dy-th row.
        constexpr std::array<std::array<std::uint32_t, 4>, 7> PASSES = {{
            {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
        }};
        for (const auto& [x0, y0, dx, dy] : PASSES) {
            const std::uint64_t cols = w > x0 ? (std::uint64_t{w} - x0 + dx - 1) / dx : 0;
            const std::uint64_t rows = h > y0 ? (std::uint64_t{h} - y0 + dy - 1) / dy : 0;
            size += rows_of(cols, rows);
        }
    }
    return static_cast<std::size_t>(size);
}

std::optional<std::string> png_picture(std::string_view bytes, std::uint32_t side, int factor) {
    if (!bytes.starts_with(SIGNATURE)) return std::nullopt;
    std::string kept(SIGNATURE);
    std::string stream;  // the image data chunks' contents, one zlib stream
    std::size_t need = 0;
    bool ended = false;
    for (std::size_t at = SIGNATURE.size(); !ended;) {
        if (bytes.size() - at < CHUNK_FRAME) return std::nullopt;  // cut off before the end chunk
        const std::uint32_t length = _big_endian(bytes, at);
        if (length > bytes.size() - at - CHUNK_FRAME) return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view data = bytes.substr(at + 8, length);
        const std::string_view whole = bytes.substr(at, CHUNK_FRAME + length);
        const bool first = at == SIGNATURE.size();
        at += whole.size();
        if (first != (type == "IHDR")) return std::nullopt;  // the header comes first, and once
        if (type == "IHDR") {
            if (length != HEADER_DATA) return std::nullopt;
            const std::uint32_t w = _big_endian(data, 0), h = _big_endian(data, 4);
            const int depth = static_cast<unsigned char>(data[8]), colour = static_cast<unsigned char>(data[9]);
            const int compression = static_cast<unsigned char>(data[10]), filter = static_cast<unsigned char>(data[11]);
            const int interlace = static_cast<unsigned char>(data[12]);
            if (w != side || h != side || compression != 0 || filter != 0) return std::nullopt;
            need = png_image_data_size(w, h, depth, colour, interlace);
            if (need == 0) return std::nullopt;
            kept += whole;
        } else if (type == "IDAT") {
            stream += data;
            kept += whole;
        } else if (type == "PLTE" || type == "tRNS") {
            kept += whole;
        } else if (type == "IEND") {
            ended = true;
        }
    }
    if (!_inflates_within(stream, need, need * static_cast<std::size_t>(factor))) return std::nullopt;
    kept += IEND_CHUNK;
    return kept;
}

}  // namespace pitamaru::map
