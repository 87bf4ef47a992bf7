#pragma once

#include "pixels/Bitmap.h"

namespace quill {

// Converts every pixel of source into dest, which must already be allocated with the same width
// and height in the target format. Rules:
// - grey from colour: luma 0.299 R + 0.587 G + 0.114 B; colour from grey: R = G = B;
// - 16-bit and float channels hold the same intensity as 0..65535 and 0.0..1.0 (floats outside
//   0..1 are clamped when stored as integers), rounded to nearest;
// - Gray1: luma >= 128 is white (Threshold), or an 8 x 8 ordered (Bayer) dither (Ordered);
// - Palette8: the exact colours when there are at most quantizeColorCount of them, otherwise a
//   median-cut palette of quantizeColorCount colours with each pixel mapped to the nearest;
// - Cmyk and CieLab through ColorSpaces.
void convertPixels(const Bitmap& source, Bitmap& dest, DitherMethod ditherMethod, int quantizeColorCount);

} // namespace quill
