#pragma once

#include <opencv2/core.hpp>

namespace quill {

// A picture as the processing operations see it: the colour plane (CV_8UC3 in the byte order
// blue, green, red, or CV_8UC1 grey) and the alpha plane (CV_8UC1 of the same size, or empty when
// the picture has none).
//
// An operation reads `source` and writes `target`. Where the target planes already have the
// result's size and type they are written in place (they may be views of a picture's rows);
// otherwise they are allocated. Source and target never share memory.
struct PicturePlanes {
    cv::Mat color;
    cv::Mat alpha;

    bool hasAlpha() const { return !alpha.empty(); }
};

} // namespace quill
