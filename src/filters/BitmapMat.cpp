/*
 * Wraps a Bitmap's pixel rows as a cv::Mat so that the filters can work on them. shapeOf picks the
 * Mat's rows, columns and element type, either from the pixel format or as raw bytes. A
 * constructor then either points the Mat at the buffer's rows, using the buffer's row length as
 * stride, or copies the rows one by one when the buffer lives in a mapped file. A copy reaches the
 * picture only through store(), which calls storeRows; storeRows first checks that the Mat still
 * has the shape the buffer gives.
 */
#include "filters/BitmapMat.h"

#include "pixels/Bitmap.h"

#include <cstring>
#include <stdexcept>

namespace quill {

int matTypeOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Gray8:
        return CV_8UC1;
    case PixelFormat::Rgb24:
    case PixelFormat::CieLab:
        return CV_8UC3;
    case PixelFormat::Gray16:
        return CV_16UC1;
    case PixelFormat::Rgb48:
        return CV_16UC3;
    case PixelFormat::Cmyk:
        return CV_8UC4;
    case PixelFormat::Float32:
        return CV_32FC1;
    // Any format not listed above lands here; shapeOf treats the negative result as a format with
    // no direct type.
    default:
        return -1;
    }
}

namespace {

struct MatShape {
    int rows;
    int cols;
    int type;
};

MatShape shapeOf(const Bitmap& bitmap, BitmapMat::Shape shape)
{
    if (bitmap.isEmpty())
        throw std::invalid_argument("An empty picture cannot be processed");
    // With Bytes the column count is calcRowLength's result for the width and bit count, so packed
    // and indexed formats come through as plain bytes.
    if (shape == BitmapMat::Shape::Bytes)
        return {bitmap.getHeight(), calcRowLength(bitmap.getWidth(), bitmap.getBitCount(), 8), CV_8UC1};
    const int type = matTypeOf(bitmap.getPixelFormat());
    if (type < 0)
        throw std::invalid_argument("This pixel format cannot be processed directly");
    return {bitmap.getHeight(), bitmap.getWidth(), type};
}

// Rows in a mapped file come and go with their mapping window; every other location keeps all
// rows at one stride from the first.
bool rowsInOneBlock(const Bitmap& bitmap)
{
    return bitmap.getLocation() != Location::File;
}

cv::Mat copyRows(const Bitmap& bitmap, const MatShape& shape)
{
    cv::Mat mat(shape.rows, shape.cols, shape.type);
    // Each row copies cols * elemSize bytes into a freshly allocated, continuous Mat, so the
    // buffer's own row length plays no part in the copy.
    const std::size_t bytes = mat.cols * mat.elemSize();
    for (int y = 0; y < shape.rows; ++y)
        std::memcpy(mat.ptr(y), bitmap.getScanLine(y), bytes);
    return mat;
}

} // namespace

BitmapMat::BitmapMat(Bitmap& bitmap, Shape shape) : bitmap_(&bitmap), shape_(shape)
{
    const MatShape s = shapeOf(bitmap, shape);
    isView_ = rowsInOneBlock(bitmap);
    // A view uses getRowLen as its step, so any gap between rows is skipped. It shares the
    // buffer's memory, so writes through the Mat change the picture at once.
    mat_ = isView_ ? cv::Mat(s.rows, s.cols, s.type, bitmap.getScanLine(0), std::size_t(bitmap.getRowLen()))
                   : copyRows(bitmap, s);
}

// bitmap_ stays null here, which makes store() do nothing for a Mat built from a const buffer,
// whether it is a view or a copy.
BitmapMat::BitmapMat(const Bitmap& bitmap, Shape shape) : shape_(shape)
{
    const MatShape s = shapeOf(bitmap, shape);
    isView_ = rowsInOneBlock(bitmap);
    // The view is only ever read through: the const_cast serves cv::Mat's lack of a const view.
    mat_ = isView_ ? cv::Mat(s.rows, s.cols, s.type, const_cast<std::uint8_t*>(bitmap.getScanLine(0)),
                             std::size_t(bitmap.getRowLen()))
                   : copyRows(bitmap, s);
}

void BitmapMat::store()
{
    // Only a copy built from a mutable buffer is written back, because a view already shares the
    // rows.
    if (!isView_ && bitmap_)
        storeRows(mat_, *bitmap_, shape_);
}

void storeRows(const cv::Mat& mat, Bitmap& bitmap, BitmapMat::Shape shape)
{
    const MatShape s = shapeOf(bitmap, shape);
    // A filter that resized the Mat or changed its type is stopped here, before any row of the
    // picture is written.
    if (mat.rows != s.rows || mat.cols != s.cols || mat.type() != s.type)
        throw std::logic_error("A processed plane does not match its picture's shape");
    const std::size_t bytes = mat.cols * mat.elemSize();
    for (int y = 0; y < s.rows; ++y)
        std::memcpy(bitmap.getScanLine(y), mat.ptr(y), bytes);
}

} // namespace quill
