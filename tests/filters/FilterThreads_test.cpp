// The filters run OpenCV's own loops on the project's thread count, set before each filter.

#include "filters/ToneCurves.h"

#include "pixels/ParallelBands.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(FilterThreads, OpenCvFollowsTheThreadCount)
{
    const cv::Mat source(4, 4, CV_8UC1, cv::Scalar(10));
    for (const int count : {1, 3, 2}) {
        const ScopedThreadCount threads(count);
        cv::Mat target;
        adjustContrast(source, target, ContrastBrightness{10, 0});
        EXPECT_EQ(cv::getNumThreads(), count);
    }
}

} // namespace
} // namespace quill
