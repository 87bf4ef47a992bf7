#pragma once

#include <opencv2/core.hpp>

#include <algorithm>

namespace quill {

// Runs `work(firstRow, endRow)` over bands of about 64 rows: the float copies an operation
// makes of one band stay in cache, and the bands may run on OpenCV's worker threads.
template <typename Work> void forEachRowBand(int rows, Work work)
{
    constexpr int bandRows = 64;
    const int bands = (rows + bandRows - 1) / bandRows;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band)
            work(band * bandRows, std::min(rows, (band + 1) * bandRows));
    });
}

} // namespace quill
