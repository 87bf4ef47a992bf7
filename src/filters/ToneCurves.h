#pragma once

#include <opencv2/core.hpp>

namespace quill {

// Tone changes of each channel through a 256-entry table: contrast and brightness, per-channel
// offsets, gamma. Each works on CV_8UC1 and CV_8UC3 pictures; the alpha plane is not touched.

// contrast and brightness in -100..100. Each channel v becomes
// (v - 127.5) * (100 + c) / (100 - c) + 127.5 + 2.55 * b, rounded and clamped to 0..255, with c
// capped at 99 so that the factor stays finite; c = -100 gives flat grey.
struct ContrastBrightness {
    int contrast = 0;
    int brightness = 0;
};
void adjustContrast(const cv::Mat& source, cv::Mat& target, const ContrastBrightness& settings);

// Offsets -255..255 added to each channel, clamped to 0..255. Needs a colour (CV_8UC3) picture.
struct RgbOffsets {
    int red = 0;
    int green = 0;
    int blue = 0;
};
void offsetChannels(const cv::Mat& source, cv::Mat& target, const RgbOffsets& settings);

// gamma 0.1..10: v becomes round(255 * (v / 255) ^ (1 / gamma)); above 1 brightens the mid-tones.
struct GammaCorrection {
    double gamma = 1.0;
};
void correctGamma(const cv::Mat& source, cv::Mat& target, const GammaCorrection& settings);

} // namespace quill
