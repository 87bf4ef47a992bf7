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

// A grip is its centre +- gripHalfSize pixels in both directions at a device pixel ratio of 1.
inline constexpr std::int32_t gripHalfSize = 4;

// The half-size in client pixels when client pixels are device pixels at this ratio (logical
// pixels times ratio), so that a grip keeps its size on the screen: 6 at 1.5, 8 at 2.
std::int32_t gripHalfSizeAt(double devicePixelRatio);

// The width of a grip's black border in client pixels at this ratio: 1 up to ratio 2, then the
// whole device pixels of one logical pixel.
std::int32_t gripBorderAt(double devicePixelRatio);

// The eight grip rectangles of a frame (left, top, right, bottom in client pixels), centred on
// the corners and edge middles of screenBox; the middles are (L + R) / 2 and (T + B) / 2
// truncated toward zero. Each rectangle is centre - halfSize .. centre + halfSize, so drawn with
// the right and bottom edges excluded it covers 2 halfSize pixels square (8 x 8 at ratio 1).
std::array<IntRect, 8> calcLayerGripCoords(const IntRect& screenBox, std::int32_t halfSize = gripHalfSize);

// The grip under (x, y), testing the rectangles in index order with every edge included
// (9 x 9 pixels each at ratio 1), so corners win over sides where they overlap. Grip::None when
// none.
Grip findLayerGripAt(const IntRect& screenBox, std::int32_t x, std::int32_t y,
                     std::int32_t halfSize = gripHalfSize);

} // namespace quill
