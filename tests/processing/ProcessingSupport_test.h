#pragma once

// Pictures and a picture holder shared by the processing tests.

#include "filters/BitmapMat.h"
#include "filters/PicturePlanes.h"
#include "pixels/Bitmap.h"
#include "processing/PictureHost.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace quill::test {

// Seeded noise of the given type, the same on every run.
inline cv::Mat noise(int width, int height, int type, unsigned seed = 7)
{
    cv::Mat mat(height, width, type);
    cv::RNG rng(seed);
    rng.fill(mat, cv::RNG::UNIFORM, 0, 256);
    return mat;
}

// Colour noise with a noise alpha plane, at an odd size so that row padding would show.
inline PicturePlanes noisePlanes(int width = 47, int height = 33, bool withAlpha = true)
{
    PicturePlanes planes{noise(width, height, CV_8UC3), cv::Mat()};
    if (withAlpha)
        planes.alpha = noise(width, height, CV_8UC1, 11);
    return planes;
}

inline bool sameMat(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The largest difference of any channel of any pixel.
inline double maxDifference(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

// A buffer holding the planes (Rgb24 or Gray8, with an alpha plane when they have one).
inline std::unique_ptr<Bitmap> pictureOf(const PicturePlanes& planes)
{
    auto picture = std::make_unique<Bitmap>(planes.color.cols, planes.color.rows,
                                            planes.color.channels() == 3 ? PixelFormat::Rgb24 : PixelFormat::Gray8);
    storeRows(planes.color, *picture);
    if (planes.hasAlpha())
        storeRows(planes.alpha, picture->getAlphaChannel());
    return picture;
}

// Fills the bytes that hold a buffer's pixels, row by row, from a CV_8UC1 Mat of their shape.
inline void storeBytes(Bitmap& picture, const cv::Mat& bytes)
{
    storeRows(bytes, picture, BitmapMat::Shape::Bytes);
}

// A buffer's colour and alpha as Mats (copies).
inline PicturePlanes planesOf(const Bitmap& picture)
{
    PicturePlanes planes{BitmapMat(picture).mat().clone(), cv::Mat()};
    if (const Bitmap* alpha = picture.getAlphaChannelIfAny())
        planes.alpha = BitmapMat(*alpha).mat().clone();
    return planes;
}

// A holder of several pictures, one of them current, that counts how often it was told of a
// change.
class TestHost : public PictureHost {
  public:
    std::vector<std::unique_ptr<Bitmap>> pictures;
    int current = 0;
    int changes = 0;

    Bitmap& currentPicture() override { return *pictures.at(std::size_t(current)); }
    const void* currentPictureOwner() const override { return pictures.at(std::size_t(current)).get(); }
    Bitmap* pictureOf(const void* owner) override
    {
        for (auto& picture : pictures)
            if (picture.get() == owner)
                return picture.get();
        return nullptr;
    }
    void pictureChanged() override { ++changes; }
};

} // namespace quill::test
