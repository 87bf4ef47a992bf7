#pragma once

#include "filters/PicturePlanes.h"

namespace quill {

class Bitmap;

// The picture a preview dialog works on: the current picture reduced (never enlarged) to fit a
// bound, as colour (CV_8UC3, a grey picture repeated in all three channels) and its alpha plane,
// made once when the dialog opens so that every preview runs on the small copy.
struct PreviewSource {
    PicturePlanes planes;
    double factor = 1.0; // reduced size / full size
    cv::Size fullSize;
};

inline constexpr int previewBoundWidth = 640;
inline constexpr int previewBoundHeight = 480;
// The most a preview copy holds: beyond it some pages take longer than a frame to compute.
inline constexpr int largestPreviewWidth = 1920;
inline constexpr int largestPreviewHeight = 1080;

// The bound of the copy for panes on a screen of the given device pixel ratio: the bound above in
// logical pixels, counted in device pixels (so that a preview is as large on every scale, and
// crisp), up to the largest copy. A ratio that is no number above zero counts as 1.
cv::Size previewBound(double devicePixelRatio);

PreviewSource makePreviewSource(const Bitmap& picture, cv::Size bound = {previewBoundWidth, previewBoundHeight});

} // namespace quill
