#pragma once

#include <opencv2/core.hpp>

namespace quill {

// Shifts in a cylindrical colour model, computed in floating point so that a zero shift gives
// the picture back exactly. Hue in degrees -180..180 turns the colour wheel; the other two in
// percent -100..100 move a component x (0..1) toward 1 by x + (1 - x) * k for k = shift / 100 >= 0,
// and toward 0 by x * (1 + k) below. Both need a colour (CV_8UC3) picture.

// Hue, saturation and value.
struct HsvShift {
    int hue = 0;
    int saturation = 0;
    int value = 0;
};
void shiftHsv(const cv::Mat& source, cv::Mat& target, const HsvShift& settings);

// Hue, saturation and lightness.
struct HslShift {
    int hue = 0;
    int saturation = 0;
    int lightness = 0;
};
void shiftHsl(const cv::Mat& source, cv::Mat& target, const HslShift& settings);

// The same shifts computed with OpenCV's conversions (cv::cvtColor on floats). shiftHsv and
// shiftHsl give the same bytes in one pass of their own where that is known to hold, and fall
// back on these elsewhere; tests hold them to it.
void shiftHsvWithOpenCv(const cv::Mat& source, cv::Mat& target, const HsvShift& settings);
void shiftHslWithOpenCv(const cv::Mat& source, cv::Mat& target, const HslShift& settings);

} // namespace quill
