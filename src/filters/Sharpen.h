#pragma once

#include <opencv2/core.hpp>

namespace quill {

// Unsharp mask: the picture is blurred with a Gaussian of standard deviation `radius` pixels;
// where a channel differs from its blurred value by at least `threshold` (0..255) the difference
// times amount / 100 is added to it, rounded and clamped. amount 0 or a threshold above every
// difference leaves the picture as it is.
struct UnsharpMask {
    double amount = 100.0; // percent, 0..500
    double radius = 2.0;   // pixels, 0.1..50
    int threshold = 0;
};

void sharpen(const cv::Mat& source, cv::Mat& target, const UnsharpMask& settings);

} // namespace quill
