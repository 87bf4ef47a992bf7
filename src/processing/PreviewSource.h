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

PreviewSource makePreviewSource(const Bitmap& picture, cv::Size bound = {previewBoundWidth, previewBoundHeight});

} // namespace quill
