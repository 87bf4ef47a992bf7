#include "view/LayerGrips.h"

#include "view/ViewMath.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

IntRect gripAround(std::int32_t cx, std::int32_t cy, std::int32_t half)
{
    // Saturated so that a box at the edge of the int32 range cannot overflow.
    return {clampToInt32(std::int64_t(cx) - half), clampToInt32(std::int64_t(cy) - half),
            clampToInt32(std::int64_t(cx) + half), clampToInt32(std::int64_t(cy) + half)};
}

} // namespace

std::int32_t gripHalfSizeAt(double devicePixelRatio)
{
    // Ratios beyond any screen's are held to 16 so that a bad value cannot make grips absurd.
    if (!(devicePixelRatio > 1.0))
        return gripHalfSize;
    return std::int32_t(std::lround(gripHalfSize * std::min(devicePixelRatio, 16.0)));
}

std::int32_t gripBorderAt(double devicePixelRatio)
{
    if (!(devicePixelRatio >= 2.0))
        return 1;
    return std::int32_t(std::floor(std::min(devicePixelRatio, 16.0)));
}

std::array<IntRect, 8> calcLayerGripCoords(const IntRect& box, std::int32_t half)
{
    // Summed in 64 bits so that boxes near the int32 range cannot overflow; / truncates toward 0.
    const auto mx = std::int32_t((std::int64_t(box.left) + box.right) / 2);
    const auto my = std::int32_t((std::int64_t(box.top) + box.bottom) / 2);
    return {gripAround(box.left, box.top, half),     gripAround(box.right, box.top, half),
            gripAround(box.right, box.bottom, half), gripAround(box.left, box.bottom, half),
            gripAround(box.left, my, half),          gripAround(box.right, my, half),
            gripAround(mx, box.top, half),           gripAround(mx, box.bottom, half)};
}

Grip findLayerGripAt(const IntRect& screenBox, std::int32_t x, std::int32_t y, std::int32_t half)
{
    const std::array<IntRect, 8> grips = calcLayerGripCoords(screenBox, half);
    for (std::size_t i = 0; i < grips.size(); ++i) {
        const IntRect& g = grips[i];
        if (g.left <= x && x <= g.right && g.top <= y && y <= g.bottom)
            return Grip(i + 1);
    }
    return Grip::None;
}

} // namespace quill
