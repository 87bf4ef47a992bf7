/*
 * Produces the pixels of a magnifier lens. stretchCopyRgb24 first maps each lens column and row to
 * a target index with stretchIndexes, then copies 3-byte pixels row by row, using the outside
 * colour wherever an index is -1. drawEllipseAlpha clears the plane and sets one opaque span per
 * row.
 */
#include "view/MagnifyPixels.h"

#include "pixels/PixelFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quill {

namespace {

// Target index of every lens column (or row), -1 outside the target.
std::vector<std::int32_t> stretchIndexes(std::int32_t lensSize, std::int64_t from, std::int64_t size,
                                         std::int32_t targetSize)
{
    std::vector<std::int32_t> indexes(std::size_t(lensSize), -1);
    for (std::int32_t i = 0; i < lensSize; ++i) {
        // For lensSize 4, from 10 and size 2, t runs 10, 10, 11, 11, so each source pixel is
        // repeated twice; i and size are never negative, so the product cannot go below zero.
        const std::int64_t t = from + std::int64_t(i) * size / lensSize;
        if (t >= 0 && t < targetSize)
            indexes[std::size_t(i)] = std::int32_t(t);
    }
    return indexes;
}

} // namespace

void stretchCopyRgb24(const TargetRows& target, const IntRect& from, Bitmap& lens, Color outside)
{
    const int w = lens.getWidth(), h = lens.getHeight();
    if (w <= 0 || h <= 0)
        return;
    // If right is at or left of left, the width is 0 and every row takes the outside colour.
    const std::int64_t width = std::max<std::int64_t>(std::int64_t(from.right) - from.left, 0);
    const std::int64_t height = std::max<std::int64_t>(std::int64_t(from.bottom) - from.top, 0);
    const auto columns = stretchIndexes(w, from.left, width, target.width());
    const auto rows = stretchIndexes(h, from.top, height, target.height());
    // Encoded once; its bytes also fill single columns that fall outside the target.
    const FillPixel fill = encodeFillValue(PixelFormat::Rgb24, double(outside));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = lens.getScanLine(y);
        const std::int32_t ty = rows[std::size_t(y)];
        if (ty < 0 || width == 0) {
            fillRowSpan(out, 0, w - 1, fill);
            continue;
        }
        const std::uint8_t* in = target.row(ty);
        for (int x = 0; x < w; ++x) {
            const std::int32_t tx = columns[std::size_t(x)];
            const std::uint8_t* p = tx < 0 ? fill.bytes.data() : in + std::size_t(tx) * 3;
            std::memcpy(out + std::size_t(x) * 3, p, 3);
        }
    }
}

void drawEllipseAlpha(Bitmap& plane)
{
    const int w = plane.getWidth(), h = plane.getHeight();
    plane.fill(0);
    plane.setFull(false);
    // Centre and radii of the ellipse in continuous coordinates over [0, W - 1) x [0, H - 1).
    const double a = (w - 1) / 2.0, b = (h - 1) / 2.0;
    // A plane one pixel wide or high stays all 0.
    if (a <= 0 || b <= 0)
        return;
    for (int y = 0; y < h; ++y) {
        const double dy = (y + 0.5 - b) / b;
        if (dy * dy > 1.0)
            continue;
        const double half = a * std::sqrt(1.0 - dy * dy);
        // The span holds the columns whose centre x + 0.5 lies within a ± half; for w = h = 5 and
        // y = 2, half is about 1.936, which gives columns 0 to 3.
        const int x0 = std::max(int(std::ceil(a - half - 0.5)), 0);
        const int x1 = std::min(int(std::floor(a + half - 0.5)), w - 1);
        if (x0 <= x1)
            std::memset(plane.getScanLine(y) + x0, 255, std::size_t(x1 - x0 + 1));
    }
}

} // namespace quill
