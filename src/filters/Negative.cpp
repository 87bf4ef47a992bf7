/*
 * Inverts a Bitmap in place. Palette pictures invert their palette entries, Float32 and CieLab
 * pictures are first converted to Rgb24, and every other format has its bytes flipped through a
 * BitmapMat view that store() writes back.
 */
#include "filters/Negative.h"

#include "filters/BitmapMat.h"
#include "filters/FilterThreads.h"
#include "pixels/Bitmap.h"

#include <opencv2/core.hpp>

namespace quill {

void invertPicture(Bitmap& picture)
{
    useProjectThreadCount();
    if (picture.isEmpty())
        return;
    switch (picture.getPixelFormat()) {
    case PixelFormat::Palette8:
        for (int i = 0; i < picture.getPaletteLen(); ++i) {
            const Rgb c = picture.getPalette(i);
            picture.setPalette(i, {std::uint8_t(255 - c.b), std::uint8_t(255 - c.g), std::uint8_t(255 - c.r)});
        }
        // The pixel indices stay; only the colours they point at change.
        return;
    case PixelFormat::Float32:
    case PixelFormat::CieLab:
        picture.convertToPixelFormat(PixelFormat::Rgb24);
        break;
    default:
        break;
    }
    BitmapMat bytes(picture, BitmapMat::Shape::Bytes);
    cv::bitwise_not(bytes.mat(), bytes.mat());
    bytes.store();
}

} // namespace quill
