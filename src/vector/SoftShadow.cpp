/*
 * Builds an object's soft shadow in place, in the alpha plane of a work buffer. applySoftShadow
 * first saves the object's coverage within the region grown by the margin. It then blurs the alpha
 * within the region grown by half the margin and shifts the blurred block by the offsets. Finally,
 * pixels with saved coverage get it back, and every other pixel has its colour set to black so it
 * shows the blurred alpha as shadow. planeRows demands evenly spaced alpha rows so that the blur
 * can address them through one stride.
 */
#include "vector/SoftShadow.h"

#include "pixels/Bitmap.h"
#include "vector/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quill {

namespace {

PixelRegion grownWithin(const PixelRegion& r, int by, int width, int height)
{
    // The grown rectangle is clipped to the buffer. In a 100 x 100 buffer, (10, 10, 20, 20) grown
    // by 15 becomes (0, 0, 35, 35).
    return {std::max(r.x1 - by, 0), std::max(r.y1 - by, 0), std::min(r.x2 + by, width - 1),
            std::min(r.y2 + by, height - 1)};
}

bool isEmpty(const PixelRegion& r)
{
    return r.x1 > r.x2 || r.y1 > r.y2;
}

// The plane's rows as one evenly spaced block (memory and platform bitmaps hold them so).
PlaneRows planeRows(Bitmap& plane)
{
    std::uint8_t* first = plane.getScanLine(0);
    // A single-row plane takes its row length as the stride. Otherwise the stride is the distance
    // between the first two rows, and the last row is checked against it.
    const std::ptrdiff_t stride = plane.getHeight() > 1 ? plane.getScanLine(1) - first : plane.getRowLen();
    if (plane.getHeight() > 1 &&
        plane.getScanLine(plane.getHeight() - 1) != first + (plane.getHeight() - 1) * stride)
        throw std::logic_error("The shadow's alpha plane must lie in one block of memory");
    return {first, stride};
}

// Moves the rectangle's values by (dx, dy), clipped to the plane; what it leaves behind becomes 0.
void shiftRect(const PlaneRows& plane, const PixelRegion& r, int dx, int dy, int width, int height)
{
    const int w = r.x2 - r.x1 + 1;
    // The whole rectangle is copied out and cleared before anything is written back, so source and
    // destination may overlap in any direction.
    std::vector<std::uint8_t> copy(std::size_t(w) * std::size_t(r.y2 - r.y1 + 1));
    for (int y = r.y1; y <= r.y2; ++y) {
        std::uint8_t* row = plane.at(r.x1, y);
        std::memcpy(copy.data() + std::ptrdiff_t(y - r.y1) * w, row, std::size_t(w));
        std::memset(row, 0, std::size_t(w));
    }
    const int x1 = std::max(r.x1 + dx, 0), x2 = std::min(r.x2 + dx, width - 1);
    if (x1 > x2)
        return;
    for (int y = std::max(r.y1 + dy, 0); y <= std::min(r.y2 + dy, height - 1); ++y) {
        // This reads the copied row and column that the offsets move onto (x1, y).
        const std::uint8_t* from = copy.data() + std::ptrdiff_t(y - dy - r.y1) * w + (x1 - dx - r.x1);
        std::memcpy(plane.at(x1, y), from, std::size_t(x2 - x1 + 1));
    }
}

} // namespace

int softShadowMargin(double radius, std::int32_t offsetX, std::int32_t offsetY)
{
    const int offset = std::max(std::abs(offsetX), std::abs(offsetY));
    // With radius 3 and offsets (4, -2), the margin is 2 x 4 + 15 = 23. With radius 0 and no
    // offset, it is max(0, 1) = 1.
    return std::max(2 * offset + int(std::trunc(5.0 * radius)), 1);
}

int applySoftShadow(Bitmap& work, double radius, std::int32_t offsetX, std::int32_t offsetY,
                    const PixelRegion& region)
{
    const int margin = softShadowMargin(radius, offsetX, offsetY);
    const int width = work.getWidth();
    const int height = work.getHeight();
    const PixelRegion outer = grownWithin(region, margin, width, height);
    if (isEmpty(outer))
        return margin;
    const PlaneRows alpha = planeRows(work.getAlphaChannel());

    // The object's own coverage, given back to its pixels at the end.
    const int outerWidth = outer.x2 - outer.x1 + 1;
    std::vector<std::uint8_t> coverage(std::size_t(outerWidth) * std::size_t(outer.y2 - outer.y1 + 1));
    for (int y = outer.y1; y <= outer.y2; ++y)
        std::memcpy(coverage.data() + std::ptrdiff_t(y - outer.y1) * outerWidth, alpha.at(outer.x1, y),
                    std::size_t(outerWidth));

    // The margin is at least twice the larger offset. The blurred area, moved by the offsets,
    // therefore stays within the region grown by the full margin, where the final pass runs.
    const PixelRegion blurred = grownWithin(region, margin / 2, width, height);
    blurRect(alpha, blurred.x1, blurred.y1, blurred.x2, blurred.y2,
             radius == 0.0 ? smallBlurKernel() : gaussianKernel(radius));
    if (offsetX != 0 || offsetY != 0)
        shiftRect(alpha, blurred, offsetX, offsetY, width, height);

    for (int y = outer.y1; y <= outer.y2; ++y) {
        const std::uint8_t* own = coverage.data() + std::ptrdiff_t(y - outer.y1) * outerWidth;
        std::uint8_t* a = alpha.at(outer.x1, y);
        std::uint8_t* colour = work.getScanLine(y) + std::ptrdiff_t(outer.x1) * 3;
        for (int i = 0; i < outerWidth; ++i) {
            // Covered pixels keep their colour and regain their own alpha. Uncovered ones keep the
            // shifted, blurred alpha and become black.
            if (own[i] != 0) {
                a[i] = own[i];
            } else {
                colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = 0;
            }
        }
    }
    return margin;
}

} // namespace quill
