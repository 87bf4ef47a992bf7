#pragma once

#include "pixels/PixelTypes.h"

#include <opencv2/core.hpp>

namespace quill {

class Bitmap;

// The OpenCV element type of a pixel format whose pixels are whole bytes: Gray8 CV_8UC1, Rgb24
// CV_8UC3 (blue, green, red), Gray16 CV_16UC1, Rgb48 CV_16UC3, Cmyk CV_8UC4, Float32 CV_32FC1,
// CieLab CV_8UC3; -1 for Gray1, Palette8 and None.
int matTypeOf(PixelFormat format);

// A cv::Mat over a buffer's pixels. Rows in process memory or in a platform bitmap lie at one
// stride in one block, and the Mat is a view of them; rows in a mapped file are copied in, and
// store() writes the copy back. With Bytes the Mat is CV_8UC1 over the bytes that hold pixels
// (any format, palette indexes and packed bits included); with Pixels it has matTypeOf's type.
class BitmapMat {
  public:
    enum class Shape : std::uint8_t { Pixels, Bytes };

    // Throws std::invalid_argument for an empty buffer or, with Pixels, a format without a type.
    explicit BitmapMat(Bitmap& bitmap, Shape shape = Shape::Pixels);
    // Read-only use: nothing is ever written back.
    explicit BitmapMat(const Bitmap& bitmap, Shape shape = Shape::Pixels);

    cv::Mat& mat() { return mat_; }
    bool isView() const { return isView_; }
    // Writes a copy back into the buffer's rows; nothing for a view.
    void store();

  private:
    Bitmap* bitmap_ = nullptr;
    Shape shape_;
    cv::Mat mat_;
    bool isView_ = false;
};

// Copies a Mat of the buffer's size and type (as BitmapMat shapes it) into its rows.
void storeRows(const cv::Mat& mat, Bitmap& bitmap, BitmapMat::Shape shape = BitmapMat::Shape::Pixels);

} // namespace quill
