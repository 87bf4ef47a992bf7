/*
 * Changes the tones of each channel through 256-entry byte tables. Each operation checks the
 * picture type, clamps its settings, evaluates a curve at every byte value into a table, and lets
 * cv::LUT map every pixel through it.
 */
#include "filters/ToneCurves.h"

#include "filters/FilterThreads.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quill {

namespace {

// nearbyint rounds in the current rounding mode, half to even by default; saturate_cast then
// clamps, so curves may leave 0..255 freely.
template <typename Curve> cv::Mat makeTable(Curve curve)
{
    cv::Mat table(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v)
        table.at<std::uint8_t>(v) = cv::saturate_cast<std::uint8_t>(std::nearbyint(curve(double(v))));
    return table;
}

void checkByteChannels(const cv::Mat& source)
{
    if (source.depth() != CV_8U || (source.channels() != 1 && source.channels() != 3))
        throw std::invalid_argument("Tone changes need a grey or colour picture of 8 bits per channel");
}

} // namespace

void adjustContrast(const cv::Mat& source, cv::Mat& target, const ContrastBrightness& settings)
{
    useProjectThreadCount();
    checkByteChannels(source);
    const double c = std::clamp(settings.contrast, -100, 99);
    // Example: c = 50 gives 150 / 50 = 3, so 137.5 maps to 157.5 before the offset. The cap at 99
    // keeps the denominator above 0.
    const double factor = (100.0 + c) / (100.0 - c);
    const double offset = 2.55 * std::clamp(settings.brightness, -100, 100);
    cv::LUT(source, makeTable([&](double v) { return (v - 127.5) * factor + 127.5 + offset; }), target);
}

void offsetChannels(const cv::Mat& source, cv::Mat& target, const RgbOffsets& settings)
{
    useProjectThreadCount();
    if (source.type() != CV_8UC3)
        throw std::invalid_argument("Channel offsets need a colour picture");
    // Merged in the buffer's channel order: blue, green, red.
    const int offsets[3] = {settings.blue, settings.green, settings.red};
    cv::Mat channels[3];
    for (int i = 0; i < 3; ++i) {
        const int offset = std::clamp(offsets[i], -255, 255);
        channels[i] = makeTable([offset](double v) { return v + offset; });
    }
    cv::Mat table;
    // Merging three one-channel tables gives a three-channel table, so cv::LUT maps each channel
    // through its own table.
    cv::merge(channels, 3, table);
    cv::LUT(source, table, target);
}

void correctGamma(const cv::Mat& source, cv::Mat& target, const GammaCorrection& settings)
{
    useProjectThreadCount();
    checkByteChannels(source);
    const double exponent = 1.0 / std::clamp(settings.gamma, 0.1, 10.0);
    // Example: gamma 2 gives exponent 0.5, and 64 becomes 255 * sqrt(64 / 255) ≈ 127.75, stored as
    // 128.
    cv::LUT(source, makeTable([exponent](double v) { return 255.0 * std::pow(v / 255.0, exponent); }), target);
}

} // namespace quill
