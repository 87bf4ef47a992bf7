#pragma once

#include <opencv2/core.hpp>

namespace quill {

// Relief lighting: the picture's brightness is read as a height field, lit from `direction`
// (degrees counter-clockwise from the right, 0..360) at `elevation` degrees above the picture
// (1..90), and every pixel's channels are multiplied by the light its slope receives, relative
// to a flat area (so flat areas keep their colour). `depth` (0..20) scales the heights; 0 leaves
// the picture as it is.
struct BumpMap {
    double direction = 135.0;
    double elevation = 45.0;
    double depth = 3.0;
};

void bumpMap(const cv::Mat& source, cv::Mat& target, const BumpMap& settings);

} // namespace quill
