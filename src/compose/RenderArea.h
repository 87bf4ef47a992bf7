#pragma once

#include "compose/Render.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Geometry of one layer drawing: the two rectangles clipped to their pictures, the area of the
// destination actually drawn, and the tables that map destination columns and rows to source ones.
namespace quill::render {

// Both rectangles after clipping: inside their pictures, every size at least 1. rx and ry are the
// ratios of the sizes as the caller gave them (source ÷ destination); clipping does not change them.
struct ClippedArea {
    int destX = 0;
    int destY = 0;
    int destWidth = 0;
    int destHeight = 0;
    int sourceX = 0;
    int sourceY = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    double rx = 0.0;
    double ry = 0.0;
};

// Clips the rectangles of `params` to a destination of destW × destH and a source of
// sourceW × sourceH pixels; nothing when there is nothing to draw. Each product with rx or ry is
// truncated toward zero from extended precision, so that 3 × (1/3) gives 0, not 1.
std::optional<ClippedArea> clipArea(const RenderParams& params, int destW, int destH, int sourceW,
                                    int sourceH);

// trunc(source ÷ destination × 16384): 16384 means 1:1.
int stepOf(int sourceSize, int destSize);
inline constexpr int unitStep = 16384;

// Inclusive bounds of the destination pixels drawn. Empty when left > right or top > bottom.
struct DrawBounds {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool empty() const { return left > right || top > bottom; }
};

// The clipped destination rectangle cut by the update rectangle and kept inside the destination.
DrawBounds drawBounds(const ClippedArea& area, const std::optional<RenderRect>& updateRect, int destW,
                      int destH);

// Entry i = trunc(i · ratio + start) for i in 0..count-1, the product and sum taken in extended
// precision. Entries beyond int32 are saturated.
std::vector<std::int32_t> buildSourceTable(int count, double ratio, int start);

// The last destination column (or row) at or before `last` whose entry may be read from a table
// whose entry 0 belongs to destination column `origin`: `last` is cut back to the table's length,
// then moved back while its entry is `limit` or more. Returns a value below `first` when none is.
int lastReadable(std::span<const std::int32_t> table, int origin, int first, int last, int limit);

// Whether entries [begin, end) of the table all lie in 0..limit-1.
bool entriesWithin(std::span<const std::int32_t> table, int begin, int end, int limit);

// Whether entries [begin, end) of the table count up by one (a 1:1 run of columns).
bool entriesConsecutive(std::span<const std::int32_t> table, int begin, int end);

} // namespace quill::render
