/*
 * Reads a TIFF with libtiff straight into a QImage's rows, but only when the file's layout is one
 * the toolkit stores the same way. libtiff's messages are silenced. Every failure simply yields no
 * image: the file does not open, the layout is not supported, the size is beyond the picture
 * limits, or a row does not fit or fails to read. After reading, a 1-bit image gets a
 * black-then-white colour table. A white-is-zero image is inverted so that 0 reads as black.
 */
#include "formats/picture/TiffReader.h"

#include "pixels/PictureLimits.h"

#include <QFile>
#include <QString>

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quill {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Returning without printing keeps libtiff quiet; failures show only through the return values
// checked below.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// TIFFGetFieldDefaulted supplies the tag's default when the file lacks the tag. The fallback is
// used only when libtiff has neither. T has to be the type libtiff stores for the tag, since
// libtiff writes through the pointer.
template <class T> T field(TIFF* tiff, ttag_t tag, T fallback)
{
    T value = fallback;
    if (!TIFFGetFieldDefaulted(tiff, tag, &value))
        return fallback;
    return value;
}

// The toolkit layout for the file's layout, or Format_Invalid when it is not one of the plain ones.
QImage::Format layoutFormat(TIFF* tiff, bool& whiteIsZero)
{
    const auto bits = field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 0);
    const auto samples = field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 0);
    // 0xFFFF matches none of the values tested below, so a file without the tag ends as
    // Format_Invalid.
    const auto photometric = field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xFFFF);
    const auto planar = field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const auto orientation = field<std::uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Separate planes, other orientations and tiles would need their rows rearranged, so such
    // files get no image here.
    if (planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT || TIFFIsTiled(tiff))
        return QImage::Format_Invalid;
    whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || whiteIsZero;
    if (grey && samples == 1 && bits == 1)
        return QImage::Format_Mono;
    if (grey && samples == 1 && bits == 8)
        return QImage::Format_Grayscale8;
    if (photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 3)
        return QImage::Format_RGB888;
    // Four samples are accepted only with exactly one unassociated-alpha extra sample; associated
    // alpha or any other extra falls through to Format_Invalid.
    if (photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 4) {
        std::uint16_t count = 0;
        std::uint16_t* kinds = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds[0] == EXTRASAMPLE_UNASSALPHA)
            return QImage::Format_RGBA8888;
    }
    return QImage::Format_Invalid;
}

} // namespace

std::optional<QImage> readTiffExactly(const QString& fileName)
{
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(QFile::encodeName(fileName).constData(), "r", options.get()));
    if (!tiff)
        return std::nullopt;
    bool whiteIsZero = false;
    const QImage::Format format = layoutFormat(tiff.get(), whiteIsZero);
    const auto width = field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
    const auto height = field<std::uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
    // Every layout is held to 4 bytes per pixel, so a grey file gets the same budget as an RGBA
    // one. The std::int64_t cast keeps width * height * 4 from overflowing 32 bits: 60000 x 60000
    // x 4 would wrap.
    if (format == QImage::Format_Invalid || width == 0 || height == 0 || width > maxPictureSide ||
        height > maxPictureSide || std::int64_t(width) * height * 4 > maxPictureBytes)
        return std::nullopt;
    QImage image(int(width), int(height), format);
    if (image.isNull())
        return std::nullopt;
    const auto rowBytes = std::size_t(TIFFScanlineSize(tiff.get()));
    // libtiff writes a whole scanline into each row, so a scanline longer than the toolkit row is
    // refused rather than allowed to overrun it.
    if (rowBytes > std::size_t(image.bytesPerLine()))
        return std::nullopt;
    // The bytes past a scanline up to the row's length are zeroed: they are saved and copied too.
    for (int y = 0; y < image.height(); ++y) {
        if (TIFFReadScanline(tiff.get(), image.scanLine(y), std::uint32_t(y), 0) < 0)
            return std::nullopt;
        std::memset(image.scanLine(y) + rowBytes, 0, std::size_t(image.bytesPerLine()) - rowBytes);
    }
    // The toolkit's Mono format needs a colour table.
    if (format == QImage::Format_Mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // Inverting the bits rather than swapping the table keeps the table black then white. That
        // is the only 1-bit table the writer's layoutFor stores as 1-bit.
        if (whiteIsZero)
            image.invertPixels();
    } else if (whiteIsZero) {
        // For 8-bit grey this maps each value v to 255 - v.
        image.invertPixels();
    }
    return image;
}

} // namespace quill
