#pragma once

#include "filters/PicturePlanes.h"
#include "pixels/PixelTypes.h"

#include <cstdint>

namespace quill {

// Turning the picture about its centre by `angle` degrees, counter-clockwise for positive
// angles. With growCanvas the canvas becomes the turned picture's bounding box; otherwise it
// keeps its size and the corners are cut off. Uncovered areas take `fill` (0x00BBGGRR; its grey
// for a grey picture) and, with CornerFill::Transparent, alpha 0, with CornerFill::Color alpha
// 255. The alpha plane turns with the picture; Transparent gives the result an alpha plane when
// the source has none. Antialias reads bilinearly, else the nearest pixel. Multiples of 90
// degrees move pixels exactly.
enum class CornerFill : std::uint8_t { Transparent, Color };

struct Rotation {
    double angle = 0.0;
    bool antialias = true;
    bool growCanvas = true;
    CornerFill cornerFill = CornerFill::Transparent;
    Color fill = 0;
};

// The target's size for a source of the given size.
cv::Size rotatedSize(cv::Size source, const Rotation& settings);

void rotate(const PicturePlanes& source, PicturePlanes& target, const Rotation& settings);

} // namespace quill
