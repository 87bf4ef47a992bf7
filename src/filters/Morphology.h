#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace quill {

// Grey-level morphology with a structuring element of side 2 * size + 1: erode takes each
// channel's minimum over the element, dilate its maximum; open is erode then dilate (removes
// bright details smaller than the element), close dilate then erode (fills dark ones). Size 0
// leaves the picture as it is.
enum class MorphOperation : std::uint8_t { Erode, Dilate, Open, Close };
enum class MorphShape : std::uint8_t { Rectangle, Ellipse, Cross };

struct Morphology {
    MorphOperation operation = MorphOperation::Erode;
    int size = 1; // 0..50
    MorphShape shape = MorphShape::Rectangle;
};

void morph(const cv::Mat& source, cv::Mat& target, const Morphology& settings);

} // namespace quill
