/*
 * Applies erode, dilate, open or close with OpenCV, turning the project's operation and shape
 * enums into OpenCV's codes and building a structuring element from the clamped size.
 */
#include "filters/Morphology.h"

#include "filters/FilterThreads.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace quill {

namespace {

int cvOperation(MorphOperation operation)
{
    switch (operation) {
    case MorphOperation::Erode:
        return cv::MORPH_ERODE;
    case MorphOperation::Dilate:
        return cv::MORPH_DILATE;
    case MorphOperation::Open:
        return cv::MORPH_OPEN;
    case MorphOperation::Close:
        return cv::MORPH_CLOSE;
    }
    // Reached only for a value outside the enumerators, which falls back to erosion.
    return cv::MORPH_ERODE;
}

int cvShape(MorphShape shape)
{
    switch (shape) {
    case MorphShape::Rectangle:
        return cv::MORPH_RECT;
    case MorphShape::Ellipse:
        return cv::MORPH_ELLIPSE;
    case MorphShape::Cross:
        return cv::MORPH_CROSS;
    }
    return cv::MORPH_RECT;
}

} // namespace

void morph(const cv::Mat& source, cv::Mat& target, const Morphology& settings)
{
    useProjectThreadCount();
    // Sizes below 0 become 0 and above 50 become 50, so the element is at most 101 by 101 pixels.
    const int size = std::clamp(settings.size, 0, 50);
    if (size == 0) {
        source.copyTo(target);
        return;
    }
    const cv::Mat element =
        cv::getStructuringElement(cvShape(settings.shape), cv::Size(2 * size + 1, 2 * size + 1));
    // Anchor (-1, -1) centres the element, the operation runs once, and replicated edges make
    // border pixels see copies of themselves beyond the picture.
    cv::morphologyEx(source, target, cvOperation(settings.operation), element, cv::Point(-1, -1), 1,
                     cv::BORDER_REPLICATE);
}

} // namespace quill
