/*
 * Maps pixel formats to toolkit image layouts whose rows match them byte for byte, and converts a
 * loaded picture into one of those layouts so that its rows can be taken over directly.
 */
#include "pixels/PlatformImageFormat.h"

namespace quill {

QImage::Format directImageFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Gray1:
        return QImage::Format_Mono;
    case PixelFormat::Palette8:
        return QImage::Format_Indexed8;
    case PixelFormat::Gray8:
        return QImage::Format_Grayscale8;
    case PixelFormat::Rgb24:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_Invalid;
    }
}

void convertToDirectImageFormat(QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_BGR888:
        break;
    case QImage::Format_MonoLSB:
        image = image.convertToFormat(QImage::Format_Mono);
        break;
    default:
        // Every layout not listed, including those with alpha or more than 8 bits per channel,
        // becomes three bytes per pixel, so any alpha is dropped here.
        image = image.convertToFormat(QImage::Format_BGR888);
        break;
    }
}

} // namespace quill
