/*
 * Clips a layer drawing's two rectangles to their pictures and derives the bounds and tables the
 * drawing loops use. clipArea widens each axis to 64 bits, cuts pixels off the destination's start
 * and then off its end, and removes from the source the truncated share of those pixels under the
 * fixed size ratio. Its result feeds drawBounds and buildSourceTable, whose entries lastReadable,
 * entriesWithin and entriesConsecutive check before any row is read.
 */
#include "compose/RenderArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill::render {

namespace {

// One axis of the two rectangles, wide enough that no step of the clipping overflows.
struct Axis {
    std::int64_t dest;
    std::int64_t destSize;
    std::int64_t source;
    std::int64_t sourceSize;
};

// trunc(k · ratio) with the product in extended precision: 3 × (1/3) stays just below 1 and gives
// 0, where a product rounded to double would give 1.
std::int64_t truncProduct(std::int64_t k, double ratio)
{
    const long double product = static_cast<long double>(k) * static_cast<long double>(ratio);
    // Clamped so that the cast to int64 stays in range (int64 holds about 9.2e18) when a huge k
    // meets a huge ratio.
    constexpr long double bound = 4.0e18L;
    return static_cast<std::int64_t>(std::clamp(std::trunc(product), -bound, bound));
}

// A destination rectangle starting before the picture loses its first k pixels, and the source
// rectangle the k · ratio pixels they showed.
void clipStart(Axis& a, double ratio)
{
    if (a.dest >= 0)
        return;
    const std::int64_t k = -a.dest;
    // Example: dest −4, destSize 10, sourceSize 5 (ratio 0.5): k 4 skips 2 source pixels, leaving
    // dest 0, destSize 6, source +2, sourceSize 3.
    const std::int64_t skipped = truncProduct(k, ratio);
    a.destSize -= k;
    a.source += skipped;
    a.sourceSize -= skipped;
    a.dest = 0;
}

void clipEnd(Axis& a, double ratio, int limit)
{
    // Example: dest 90, destSize 20, limit 100, ratio 2: an overhang of 10 drops 20 source pixels
    // and destSize becomes 10.
    const std::int64_t overhang = a.dest + a.destSize - limit;
    if (overhang <= 0)
        return;
    a.sourceSize -= truncProduct(overhang, ratio);
    a.destSize = limit - a.dest;
}

int clampTo(std::int64_t v, int low, int high)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, low, high));
}

} // namespace

std::optional<ClippedArea> clipArea(const RenderParams& p, int destW, int destH, int sourceW, int sourceH)
{
    if (p.destWidth == 0 || p.destHeight == 0 || p.sourceWidth == 0 || p.sourceHeight == 0)
        return std::nullopt;
    // A start before the picture is not rejected here; clipStart moves it to 0.
    if (p.destY >= destH || p.destX >= destW)
        return std::nullopt;
    if (destW <= 0 || destH <= 0 || sourceW <= 0 || sourceH <= 0)
        return std::nullopt;

    const double rx = static_cast<double>(p.sourceWidth) / static_cast<double>(p.destWidth);
    const double ry = static_cast<double>(p.sourceHeight) / static_cast<double>(p.destHeight);
    Axis x{p.destX, p.destWidth, p.sourceX, p.sourceWidth};
    Axis y{p.destY, p.destHeight, p.sourceY, p.sourceHeight};
    // Start clipping comes first because clipEnd measures the overhang from the already moved
    // start.
    clipStart(y, ry);
    clipStart(x, rx);
    clipEnd(y, ry, destH);
    clipEnd(x, rx, destW);

    ClippedArea area;
    // A rectangle lying wholly before the picture leaves a size of 0 or less (destX −50, width 20
    // gives −30), which clamps to 0 and returns nothing below.
    area.destX = clampTo(x.dest, 0, destW - 1);
    area.destY = clampTo(y.dest, 0, destH - 1);
    area.destWidth = clampTo(x.destSize, 0, destW);
    area.destHeight = clampTo(y.destSize, 0, destH);
    area.sourceX = clampTo(x.source, 0, sourceW - 1);
    area.sourceY = clampTo(y.source, 0, sourceH - 1);
    area.sourceWidth = clampTo(x.sourceSize, 0, sourceW);
    area.sourceHeight = clampTo(y.sourceSize, 0, sourceH);
    area.rx = rx;
    area.ry = ry;
    if (area.destWidth == 0 || area.destHeight == 0 || area.sourceWidth == 0 || area.sourceHeight == 0)
        return std::nullopt;
    return area;
}

int stepOf(int sourceSize, int destSize)
{
    // Example: 100 source pixels over 50 destination pixels give 32768, a step of two.
    return static_cast<int>(std::trunc(static_cast<double>(sourceSize) / destSize * unitStep));
}

DrawBounds drawBounds(const ClippedArea& area, const std::optional<RenderRect>& updateRect, int destW,
                      int destH)
{
    // Without an update rectangle every pixel counts as inside.
    constexpr std::int32_t far = 2147483646;
    const RenderRect rect = updateRect.value_or(RenderRect{-far, -far, far, far});
    const int lastColumn = std::min(area.destX + area.destWidth - 1, destW - 1);
    const int lastRow = std::min(area.destY + area.destHeight - 1, destH - 1);
    DrawBounds b;
    // Each side is cut to the clipped area and then clamped into the picture, so every bound is a
    // valid pixel index.
    b.left = std::clamp(std::max(rect.left, area.destX), 0, destW - 1);
    b.top = std::clamp(std::max(rect.top, area.destY), 0, destH - 1);
    b.right = std::clamp(std::min(rect.right, lastColumn), 0, destW - 1);
    b.bottom = std::clamp(std::min(rect.bottom, lastRow), 0, destH - 1);
    return b;
}

std::vector<std::int32_t> buildSourceTable(int count, double ratio, int start)
{
    // A negative count gives an empty table.
    std::vector<std::int32_t> table(static_cast<std::size_t>(std::max(count, 0)));
    constexpr long double low = std::numeric_limits<std::int32_t>::min();
    constexpr long double high = std::numeric_limits<std::int32_t>::max();
    for (int i = 0; i < count; ++i) {
        // Example: ratio 0.5, start 10 gives 10, 10, 11, 11, 12 and so on.
        const long double v = static_cast<long double>(i) * static_cast<long double>(ratio) + start;
        table[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::clamp(std::trunc(v), low, high));
    }
    return table;
}

int lastReadable(std::span<const std::int32_t> table, int origin, int first, int last, int limit)
{
    // The destination column of the table's last entry. Example: origin 10, 5 entries, last 20
    // gives 14, then 13 if entry 4 is limit or more.
    const std::int64_t tableEnd = static_cast<std::int64_t>(origin) + static_cast<std::int64_t>(table.size()) - 1;
    int result = static_cast<int>(std::min<std::int64_t>(last, tableEnd));
    while (result >= first && table[static_cast<std::size_t>(result - origin)] >= limit)
        --result;
    return result;
}

bool entriesWithin(std::span<const std::int32_t> table, int begin, int end, int limit)
{
    // begin and end index the table itself, not destination columns, and must lie within it.
    return std::all_of(table.begin() + begin, table.begin() + end,
                       [limit](std::int32_t v) { return v >= 0 && v < limit; });
}

bool entriesConsecutive(std::span<const std::int32_t> table, int begin, int end)
{
    // An empty or one-entry range counts as consecutive.
    for (int i = begin + 1; i < end; ++i)
        if (table[static_cast<std::size_t>(i)] != table[static_cast<std::size_t>(i - 1)] + 1)
            return false;
    return true;
}

} // namespace quill::render
