#pragma once

#include "pixels/PixelTypes.h"

#include <array>
#include <cstdint>

namespace quill {

// What fill(value) writes into one pixel of a format.
struct FillPixel {
    std::array<std::uint8_t, 8> bytes{}; // the pixel as stored (bytesPerPixel of them)
    int size = 0;                        // bytes per pixel; 0 for Gray1 (see `bit`)
    bool bit = false;                    // Gray1: the bit value
    bool full = false;                   // the value is the format's maximum
};

// Reads value as the format takes it: v = trunc(value); Gray1 v != 0; Palette8/Gray8 the low
// byte of v; Gray16 its low 16 bits; Float32 the value itself; the colour formats v as a colour
// 0x00BBGGRR (system colours resolved), converted for Cmyk/CieLab, c * 257 per channel of Rgb48.
FillPixel encodeFillValue(PixelFormat format, double value);

// Writes the pixel to pixels x1..x2 (inclusive) of a row; for Gray1 only those bits change.
void fillRowSpan(std::uint8_t* row, int x1, int x2, const FillPixel& pixel);

} // namespace quill
