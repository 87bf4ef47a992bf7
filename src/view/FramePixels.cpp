#include "view/FramePixels.h"

#include "pixels/PixelFill.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quill {

namespace {

constexpr std::uint8_t shadeGrey = 97;

void invertPixel(std::uint8_t* row, std::int64_t x)
{
    std::uint8_t* p = row + 3 * x;
    p[0] = std::uint8_t(~p[0]);
    p[1] = std::uint8_t(~p[1]);
    p[2] = std::uint8_t(~p[2]);
}

void setPixel(std::uint8_t* row, std::int64_t x, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    std::uint8_t* p = row + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// One straight run of the outline. Outline position `start` belongs to the run's first pixel
// (at `from`); positions count on along the run in `step` direction (+1 or -1). Pixels at even
// positions are inverted.
struct OutlineRun {
    std::int64_t fixed; // the row of a horizontal run, the column of a vertical one
    std::int64_t from;
    std::int64_t count;
    int step;
    std::int64_t start;
};

void invertHorizontal(const TargetRows& target, const OutlineRun& run)
{
    if (run.count <= 0 || run.fixed < 0 || run.fixed >= target.height())
        return;
    const std::int64_t a = run.step > 0 ? run.from : run.from - run.count + 1;
    const std::int64_t lo = std::max<std::int64_t>(a, 0);
    const std::int64_t hi = std::min<std::int64_t>(a + run.count - 1, target.width() - 1);
    if (lo > hi)
        return;
    std::uint8_t* row = target.row(int(run.fixed));
    for (std::int64_t x = lo; x <= hi; ++x) {
        const std::int64_t position = run.start + (x - run.from) * run.step;
        if ((position & 1) == 0)
            invertPixel(row, x);
    }
}

void invertVertical(const TargetRows& target, const OutlineRun& run)
{
    if (run.count <= 0 || run.fixed < 0 || run.fixed >= target.width())
        return;
    const std::int64_t a = run.step > 0 ? run.from : run.from - run.count + 1;
    const std::int64_t lo = std::max<std::int64_t>(a, 0);
    const std::int64_t hi = std::min<std::int64_t>(a + run.count - 1, target.height() - 1);
    for (std::int64_t y = lo; y <= hi; ++y) {
        const std::int64_t position = run.start + (y - run.from) * run.step;
        if ((position & 1) == 0)
            invertPixel(target.row(int(y)), run.fixed);
    }
}

} // namespace

// The outline is walked clockwise from the top-left corner: the top row, the right column, the
// bottom row backwards, the left column upwards. A box one pixel wide or high has no second
// column or row, so no pixel is met twice.
void invertDottedFrame(const TargetRows& target, const IntRect& box)
{
    const std::int64_t l = box.left, t = box.top, r = std::int64_t(box.right) - 1,
                       b = std::int64_t(box.bottom) - 1;
    if (r < l || b < t)
        return;
    const std::int64_t width = r - l + 1, height = b - t + 1;
    const std::int64_t sides = height - 2 > 0 ? height - 2 : 0;
    std::int64_t position = 0;
    invertHorizontal(target, {t, l, width, +1, position});
    position += width;
    invertVertical(target, {r, t + 1, sides, +1, position});
    position += sides;
    if (b > t) {
        invertHorizontal(target, {b, r, width, -1, position});
        position += width;
    }
    if (r > l)
        invertVertical(target, {l, b - 1, sides, -1, position});
}

void drawGripSquare(const TargetRows& target, const IntRect& grip, std::int32_t border)
{
    const std::int64_t left = grip.left, top = grip.top;
    const std::int64_t right = std::int64_t(grip.right) - 1, bottom = std::int64_t(grip.bottom) - 1;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0),
                       x1 = std::min<std::int64_t>(right, target.width() - 1);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0),
                       y1 = std::min<std::int64_t>(bottom, target.height() - 1);
    const std::int64_t inLeft = left + border, inRight = right - border;
    const std::int64_t inTop = top + border, inBottom = bottom - border;
    for (std::int64_t y = y0; y <= y1; ++y) {
        std::uint8_t* row = target.row(int(y));
        const bool edgeRow = y < inTop || y > inBottom;
        for (std::int64_t x = x0; x <= x1; ++x) {
            const std::uint8_t v = edgeRow || x < inLeft || x > inRight ? 0 : 255;
            setPixel(row, x, v, v, v);
        }
    }
}

namespace {

// Pixels first..last of a row (clipped by the caller) whose x + y is even.
void shadeSpan(std::uint8_t* row, std::int64_t y, std::int64_t first, std::int64_t last)
{
    for (std::int64_t x = first + ((first + y) & 1); x <= last; x += 2)
        setPixel(row, x, shadeGrey, shadeGrey, shadeGrey);
}

} // namespace

void shadeOutside(const TargetRows& target, const IntRect& box)
{
    const std::int64_t w = target.width();
    const std::int64_t leftEnd = std::min<std::int64_t>(std::int64_t(box.left) - 1, w - 1);
    const std::int64_t rightStart = std::max<std::int64_t>(std::int64_t(box.right) + 1, 0);
    for (std::int64_t y = 0; y < target.height(); ++y) {
        std::uint8_t* row = target.row(int(y));
        if (y < box.top || y > box.bottom) {
            shadeSpan(row, y, 0, w - 1);
            continue;
        }
        shadeSpan(row, y, 0, leftEnd);
        shadeSpan(row, y, rightStart, w - 1);
    }
}

void fillRgb24(const TargetRows& target, const IntRect& area, Color colour)
{
    const int x0 = std::max(area.left, 0), x1 = std::min(area.right, target.width());
    const int y0 = std::max(area.top, 0), y1 = std::min(area.bottom, target.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    // One row is built and copied to the others.
    const FillPixel pixel = encodeFillValue(PixelFormat::Rgb24, double(colour));
    std::vector<std::uint8_t> span(std::size_t(x1 - x0) * 3);
    fillRowSpan(span.data(), 0, x1 - x0 - 1, pixel);
    for (int y = y0; y < y1; ++y)
        std::memcpy(target.row(y) + std::size_t(x0) * 3, span.data(), span.size());
}

} // namespace quill
