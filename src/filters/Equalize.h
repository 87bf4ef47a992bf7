#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace quill {

// Histogram equalisation: the values are spread so that their cumulative histogram becomes a
// straight line; the lowest value present goes to 0 and the highest to 255. PerChannel treats
// blue, green and red apart (colours may shift); Luminance equalises the brightness (Y of YCrCb)
// and keeps the colour difference channels. A grey picture has one channel either way.
enum class EqualizeMode : std::uint8_t { PerChannel, Luminance };

struct Equalization {
    EqualizeMode mode = EqualizeMode::Luminance;
};

void equalize(const cv::Mat& source, cv::Mat& target, const Equalization& settings);

} // namespace quill
