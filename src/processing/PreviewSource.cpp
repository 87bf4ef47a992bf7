/*
 * Makes the reduced copy every preview runs on. The bound follows the screen's pixel ratio, and
 * the factor is the largest one up to 1 that fits both sides into it. The colour and alpha planes
 * are shrunk to the same size.
 */
#include "processing/PreviewSource.h"

#include "filters/BitmapMat.h"
#include "filters/FilterThreads.h"
#include "pixels/Bitmap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace quill {

namespace {

cv::Mat reduced(const cv::Mat& full, cv::Size size)
{
    useProjectThreadCount();
    cv::Mat small;
    // An equal size still copies, so the result has data of its own rather than the matrix it was
    // given; shrinking uses area averaging.
    if (size == full.size())
        full.copyTo(small);
    else
        cv::resize(full, small, size, 0, 0, cv::INTER_AREA);
    return small;
}

} // namespace

cv::Size previewBound(double devicePixelRatio)
{
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Example: ratio 2 gives 1280x960, while ratio 4 would give 2560x1920 and is capped to
    // 1920x1080.
    return {std::min(largestPreviewWidth, int(std::lround(previewBoundWidth * ratio))),
            std::min(largestPreviewHeight, int(std::lround(previewBoundHeight * ratio)))};
}

PreviewSource makePreviewSource(const Bitmap& picture, cv::Size bound)
{
    if (picture.isEmpty())
        throw std::invalid_argument("An empty picture has no preview");
    PreviewSource source;
    source.fullSize = cv::Size(picture.getWidth(), picture.getHeight());
    // Example: 4000x3000 in a 640x480 bound gives 0.16 and a 640x480 copy; a picture inside the
    // bound keeps factor 1.
    source.factor = std::min({1.0, double(bound.width) / source.fullSize.width,
                              double(bound.height) / source.fullSize.height});
    // Each side is at least 1: 10000x5 in 640x480 has factor 0.064, a height of 0.32 rounds to 0
    // and is raised to 1.
    const cv::Size size(std::max(1, int(std::lround(source.fullSize.width * source.factor))),
                        std::max(1, int(std::lround(source.fullSize.height * source.factor))));

    const PixelFormat format = picture.getPixelFormat();
    // Rgb24 and Gray8 are read as they are; other formats go through an Rgb24 copy, leaving the
    // picture untouched.
    if (format == PixelFormat::Rgb24 || format == PixelFormat::Gray8) {
        BitmapMat color(picture);
        source.planes.color = reduced(color.mat(), size);
    } else {
        Bitmap converted;
        converted.assignImage(picture);
        converted.convertToPixelFormat(PixelFormat::Rgb24);
        BitmapMat color(std::as_const(converted));
        source.planes.color = reduced(color.mat(), size);
    }
    // A grey picture comes out with one channel and is spread to three, so every preview source is
    // CV_8UC3.
    if (source.planes.color.channels() == 1)
        cv::cvtColor(source.planes.color, source.planes.color, cv::COLOR_GRAY2BGR);
    if (const Bitmap* alpha = picture.getAlphaChannelIfAny()) {
        BitmapMat plane(*alpha);
        source.planes.alpha = reduced(plane.mat(), size);
    }
    return source;
}

} // namespace quill
