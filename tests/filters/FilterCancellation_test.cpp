// Cancelled work stops between bands of rows: a filter whose thread's CancelFlag is raised throws
// WorkCancelled instead of running on, and leaves rows it had not reached as they were.

#include "filters/ColorShift.h"
#include "filters/Displace.h"
#include "filters/FrequencyFilter.h"
#include "filters/Rotate.h"
#include "filters/RowBands.h"
#include "pixels/ParallelBands.h"
#include "pixels/WorkCancellation.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace quill {
namespace {

// Every band raises the flag, so once a band has run no further band may start on any thread.
TEST(FilterCancellation, BandsAfterTheFlagIsRaisedAreNotRun)
{
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const ScopedThreadCount count(threads);
        CancelFlag flag;
        // Installs the flag for this scope, so the banded loop below can see it between bands.
        const ScopedCancelFlag cancellable(flag);
        // Atomic because on two threads two bands may increment it at once.
        std::atomic<int> bands{0};
        EXPECT_THROW(forEachRowBand(64 * 40,
                                    [&](int, int) {
                                        ++bands;
                                        flag.raise();
                                    }),
                     WorkCancelled);
        // Each thread may have started one band before it saw the flag.
        EXPECT_GE(bands.load(), 1);
        EXPECT_LE(bands.load(), threads);
    }
}

TEST(FilterCancellation, RaisedFlagStopsTheFiltersBeforeTheyWrite)
{
    PicturePlanes source{cv::Mat(200, 150, CV_8UC3, cv::Scalar(10, 100, 200)), cv::Mat(200, 150, CV_8UC1, cv::Scalar(90))};
    const std::vector<std::pair<std::string, std::function<void(PicturePlanes&)>>> filters = {
        {"wave", [&](PicturePlanes& target) { applyWave(source, target, Wave{}); }},
        {"rotate", [&](PicturePlanes& target) { rotate(source, target, Rotation{30, true, true, CornerFill::Transparent, 0}); }},
        {"hsv", [&](PicturePlanes& target) { shiftHsv(source.color, target.color, HsvShift{30, 10, -10}); }},
        {"fft blur", [&](PicturePlanes& target) { filterFrequencies(source.color, target.color, FrequencyFilter{FrequencyPass::LowPass, 20}); }},
        {"fft sharpen", [&](PicturePlanes& target) { filterFrequencies(source.color, target.color, FrequencyFilter{FrequencyPass::HighPass, 20}); }},
    };
    for (const auto& [name, filter] : filters) {
        SCOPED_TRACE(name);
        CancelFlag flag;
        // Raised before any filter starts, so no band may run at all and every byte of the target
        // must keep its fill of 7.
        flag.raise();
        const ScopedCancelFlag cancellable(flag);
        // A rotation's output has the rotated size, so its target is made that size; the other
        // filters keep the source size.
        const cv::Size size = name == "rotate" ? rotatedSize(source.color.size(), Rotation{30, true, true, CornerFill::Transparent, 0}) : source.color.size();
        PicturePlanes target{cv::Mat(size, CV_8UC3, cv::Scalar::all(7)), cv::Mat(size, CV_8UC1, cv::Scalar(7))};
        EXPECT_THROW(filter(target), WorkCancelled);
        // countNonZero takes a single channel, so the three-channel mask is reshaped to count
        // every byte rather than every pixel.
        EXPECT_EQ(cv::countNonZero(target.color.reshape(1) != 7), 0);
        EXPECT_EQ(cv::countNonZero(target.alpha != 7), 0);
    }
}

} // namespace
} // namespace quill
