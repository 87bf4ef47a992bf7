/*
 * Turns a Bitmap into a QImage for the toolkit's writers. Pixel formats with a direct toolkit
 * counterpart are copied row by row. Any other format is deep-copied, converted to Rgb24 and
 * copied as BGR888. When the bitmap has an alpha plane, the result is widened to ARGB32 and each
 * pixel's top byte is replaced with the plane's value.
 */
#include "formats/picture/PictureImage.h"

#include "pixels/Bitmap.h"
#include "pixels/PlatformImageFormat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

QList<QRgb> colourTable(const Bitmap& bitmap)
{
    // Gray1 ignores any palette: a cleared bit is black and a set bit is white.
    if (bitmap.getPixelFormat() == PixelFormat::Gray1)
        return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    QList<QRgb> table;
    for (int i = 0; i < bitmap.getPaletteLen(); ++i) {
        const Rgb entry = bitmap.getPalette(i);
        table.push_back(qRgb(entry.r, entry.g, entry.b));
    }
    return table;
}

QImage copyRows(const Bitmap& bitmap, QImage::Format format)
{
    QImage image(bitmap.getWidth(), bitmap.getHeight(), format);
    if (image.isNull())
        throw std::runtime_error("there is not enough memory for a picture of " +
                                 std::to_string(bitmap.getWidth()) + " x " +
                                 std::to_string(bitmap.getHeight()) + " pixels");
    // Only the shorter of the two row lengths is copied, so neither row is overrun when their
    // paddings differ. The rest of each toolkit row is zeroed, so its padding does not carry
    // whatever the heap held.
    const auto bytes = std::size_t(std::min<qsizetype>(image.bytesPerLine(), bitmap.getRowLen()));
    const auto padding = std::size_t(image.bytesPerLine()) - bytes;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.getScanLine(y), bytes);
        std::memset(image.scanLine(y) + bytes, 0, padding);
    }
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8)
        image.setColorTable(colourTable(bitmap));
    return image;
}

QImage withAlpha(const QImage& image, const Bitmap& alpha)
{
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        throw std::runtime_error("there is not enough memory for the picture with its alpha plane");
    for (int y = 0; y < argb.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(argb.scanLine(y));
        const std::uint8_t* values = alpha.getScanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            pixels[x] = (pixels[x] & RGB_MASK) | (QRgb(values[x]) << 24);
    }
    return argb;
}

} // namespace

QImage toPlatformImage(const Bitmap& bitmap)
{
    if (bitmap.isEmpty())
        return {};
    QImage image;
    const QImage::Format format = directImageFormat(bitmap.getPixelFormat());
    if (format != QImage::Format_Invalid) {
        image = copyRows(bitmap, format);
    } else {
        // The conversion runs on a deep copy, so the caller's bitmap is left untouched.
        Bitmap converted;
        converted.assign(bitmap);
        converted.convertToPixelFormat(PixelFormat::Rgb24);
        image = copyRows(converted, QImage::Format_BGR888);
    }
    if (const Bitmap* alpha = bitmap.getAlphaChannelIfAny())
        image = withAlpha(image, *alpha);
    return image;
}

} // namespace quill
