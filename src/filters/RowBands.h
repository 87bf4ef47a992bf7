#pragma once

#include "pixels/ParallelBands.h"
#include "pixels/WorkCancellation.h"

#include <algorithm>

namespace quill {

// Runs `work(firstRow, endRow)` over bands of 64 rows (the last one shorter): the float copies an
// operation makes of one band stay in cache. The bands are shared out over the project's threads
// (forEachBand); they are cut the same way whatever the thread count, so the result is too.
// Cancelled work stops between bands (WorkCancelled), also on one thread.
template <typename Work> void forEachRowBand(int rows, Work work)
{
    constexpr int bandRows = 64;
    const int bands = (rows + bandRows - 1) / bandRows;
    const CancelFlag* cancel = currentCancelFlag();
    forEachBand(bands, 1, [&](int firstBand, int endBand) {
        for (int band = firstBand; band < endBand; ++band) {
            stopIfCancelled(cancel);
            work(band * bandRows, std::min(rows, (band + 1) * bandRows));
        }
    });
}

} // namespace quill
