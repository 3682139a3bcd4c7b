// What a tile's PNG passes before the toolkit decodes it: the chunks walked, the header's size
// and format read, and the image data inflated and counted, so that a crafted file costs little.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pitamaru::map {

// The inflated image data a picture of w × h pixels needs in the given PNG format (bit depth,
// colour type, interlace method), filter bytes included; 0 for a format PNG does not have.
std::size_t png_image_data_size(std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace);

// `bytes` again with only the chunks that make the picture (header, palette, transparency, image
// data), or nullopt unless it is a PNG of side × side pixels whose image data inflates without
// error to at least what its format needs and to no more than `factor` times that. The text,
// colour profile and private chunks are left out: none of them changes a tile's grey levels.
std::optional<std::string> png_picture(std::string_view bytes, std::uint32_t side, int factor);

}  // namespace pitamaru::map
