#pragma once

#include "view/IntRect.h"

#include <array>
#include <cstdint>

namespace quill {

// The grips around a layer's frame, in the order of their rectangles (index = value - 1).
enum class Grip : std::uint8_t {
    None,
    TopLeft,
    TopRight,
    BottomRight,
    BottomLeft,
    LeftSide,
    RightSide,
    TopSide,
    BottomSide
};

// A grip is its centre +- gripHalfSize client pixels in both directions.
inline constexpr std::int32_t gripHalfSize = 4;

// The eight grip rectangles of a frame (left, top, right, bottom in client pixels), centred on
// the corners and edge middles of screenBox; the middles are (L + R) / 2 and (T + B) / 2
// truncated toward zero. Each rectangle is centre - 4 .. centre + 4, so drawn with the right and
// bottom edges excluded it covers 8 x 8 pixels.
std::array<IntRect, 8> calcLayerGripCoords(const IntRect& screenBox);

// The grip under (x, y), testing the rectangles in index order with every edge included
// (9 x 9 pixels each), so corners win over sides where they overlap. Grip::None when none.
Grip findLayerGripAt(const IntRect& screenBox, std::int32_t x, std::int32_t y);

} // namespace quill
