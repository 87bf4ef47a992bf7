#pragma once

#include <cstdint>

namespace quill {

class Bitmap;

// Inclusive pixel rectangle of a buffer.
struct PixelRegion {
    int x1 = 0;
    int y1 = 0;
    int x2 = -1;
    int y2 = -1;
};

// The shadow margin for a radius and offsets: max(2 * max(|offsetX|, |offsetY|) + trunc(5 * radius), 1).
int softShadowMargin(double radius, std::int32_t offsetX, std::int32_t offsetY);

// Turns the coverage in the alpha plane of `work` (a PixelFormat::Rgb24 buffer with an alpha plane)
// into the object plus its soft shadow around `region`: the coverage is blurred (Gaussian of
// standard deviation `radius`; a fixed small kernel for radius 0) inside the region grown by half
// the margin, shifted by the offsets, and then, inside the region grown by the whole margin, every
// pixel the object covers gets its own coverage back while every other pixel turns black with the
// blurred coverage as its alpha. Returns the margin.
int applySoftShadow(Bitmap& work, double radius, std::int32_t offsetX, std::int32_t offsetY,
                    const PixelRegion& region);

} // namespace quill
