#include "view/LayerGrips.h"

#include "view/ViewMath.h"

namespace quill {

namespace {

IntRect gripAround(std::int32_t cx, std::int32_t cy)
{
    // Saturated so that a box at the edge of the int32 range cannot overflow.
    return {clampToInt32(std::int64_t(cx) - gripHalfSize), clampToInt32(std::int64_t(cy) - gripHalfSize),
            clampToInt32(std::int64_t(cx) + gripHalfSize), clampToInt32(std::int64_t(cy) + gripHalfSize)};
}

} // namespace

std::array<IntRect, 8> calcLayerGripCoords(const IntRect& box)
{
    // Summed in 64 bits so that boxes near the int32 range cannot overflow; / truncates toward 0.
    const auto mx = std::int32_t((std::int64_t(box.left) + box.right) / 2);
    const auto my = std::int32_t((std::int64_t(box.top) + box.bottom) / 2);
    return {gripAround(box.left, box.top),     gripAround(box.right, box.top),
            gripAround(box.right, box.bottom), gripAround(box.left, box.bottom),
            gripAround(box.left, my),          gripAround(box.right, my),
            gripAround(mx, box.top),           gripAround(mx, box.bottom)};
}

Grip findLayerGripAt(const IntRect& screenBox, std::int32_t x, std::int32_t y)
{
    const std::array<IntRect, 8> grips = calcLayerGripCoords(screenBox);
    for (std::size_t i = 0; i < grips.size(); ++i) {
        const IntRect& g = grips[i];
        if (g.left <= x && x <= g.right && g.top <= y && y <= g.bottom)
            return Grip(i + 1);
    }
    return Grip::None;
}

} // namespace quill
