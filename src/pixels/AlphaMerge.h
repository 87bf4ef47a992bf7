#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>

namespace quill {

// Merges an alpha row into an Rgb24 row over a background colour: each channel c with alpha a
// becomes bg + floor((c - bg) * a / 256) (the shift rounds toward minus infinity).
void mergeAlphaRow(std::uint8_t* bgrRow, const std::uint8_t* alphaRow, int width, Rgb background);

} // namespace quill
