/*
 * Encodes a QImage as a TIFF entirely in memory. layoutFor picks rows that libtiff can take
 * unchanged: black-and-white mono or 8-bit grey as they are, anything else converted to RGB or
 * RGBA bytes. setFields then writes the tags. encodeTiff opens libtiff on a MemoryFile through
 * client callbacks, writes each row and the directory, and closes. The first libtiff error is kept
 * in the MemoryFile so each throw can give it. The close is checked as well, because closing
 * flushes the last data.
 */
#include "formats/picture/TiffWriter.h"

#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

// libtiff writes through these callbacks into a growing byte array; it seeks back to patch
// directory offsets, so writes may land anywhere.
struct MemoryFile {
    QByteArray bytes;
    qint64 position = 0;
    std::string error;
};

// The file is opened only with "w", so reads yield nothing.
tmsize_t readBytes(thandle_t, void*, tmsize_t)
{
    return 0;
}

tmsize_t writeBytes(thandle_t handle, void* data, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // A write past the current size first grows the array: 8 bytes at position 100 of a 100-byte
    // array resize it to 108.
    const qint64 end = file->position + size;
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, data, std::size_t(size));
    file->position = end;
    return size;
}

toff_t seekBytes(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // SEEK_SET, and any other value, counts from 0. The position is not clamped; a later write
    // beyond the end grows the array.
    const auto base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    file->position = qint64(base + qint64(offset));
    return toff_t(file->position);
}

int closeFile(thandle_t)
{
    return 0;
}

toff_t fileSize(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->bytes.size());
}

// vsnprintf cuts the message to fit the 512-byte buffer. Only the first error is kept, so later
// ones cannot replace it.
int keepError(TIFF*, void* handle, const char*, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->error.empty())
        file->error = text;
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct Layout {
    QImage image;
    int samples;
    int bits;
    int photometric;
};

// The image in a layout whose rows libtiff takes as they are.
Layout layoutFor(const QImage& source)
{
    switch (source.format()) {
    case QImage::Format_Mono:
        // Only a black-then-white table can be stored as min-is-black 1-bit; any other mono table
        // falls through and is converted to RGB.
        if (source.colorTable() == QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)})
            return {source, 1, 1, PHOTOMETRIC_MINISBLACK};
        break;
    case QImage::Format_Grayscale8:
        return {source, 1, 8, PHOTOMETRIC_MINISBLACK};
    default:
        break;
    }
    // RGBA8888 is not premultiplied, which matches the unassociated alpha tag that setFields
    // writes for four samples.
    if (source.hasAlphaChannel())
        return {source.convertToFormat(QImage::Format_RGBA8888), 4, 8, PHOTOMETRIC_RGB};
    return {source.convertToFormat(QImage::Format_RGB888), 3, 8, PHOTOMETRIC_RGB};
}

int compressionTag(TiffCompression compression)
{
    switch (compression) {
    case TiffCompression::Lzw:
        return COMPRESSION_LZW;
    case TiffCompression::Deflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::None:
        break;
    }
    return COMPRESSION_NONE;
}

void setFields(TIFF* tiff, const Layout& layout, TiffCompression compression)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(layout.image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(layout.image.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(layout.samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(layout.photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, std::uint16_t(compressionTag(compression)));
    // The horizontal predictor is set only for 8-bit layouts that are compressed; 1-bit rows and
    // uncompressed files get none.
    if (compression != TiffCompression::None && layout.bits == 8)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, std::uint16_t(PREDICTOR_HORIZONTAL));
    if (layout.samples == 4) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    // Passing 0 lets libtiff choose the rows per strip from the scanline size. This call therefore
    // comes after the width, sample and bit tags it depends on.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

} // namespace

QByteArray encodeTiff(const QImage& image, TiffCompression compression)
{
    if (image.isNull())
        throw std::runtime_error("the picture is empty");
    const Layout layout = layoutFor(image);
    // convertToFormat gives a null image when it cannot allocate the converted copy.
    if (layout.image.isNull())
        throw std::runtime_error("there is not enough memory to convert the picture for TIFF");
    MemoryFile file;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    // The MemoryFile's address is the handle every callback receives, so it must outlive the TIFF.
    // Because file is declared before tiff, it is destroyed after it.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "w", &file, readBytes, writeBytes,
                                                             seekBytes, closeFile, fileSize, nullptr,
                                                             nullptr, options.get()));
    if (!tiff)
        throw std::runtime_error("the TIFF writer cannot start: " + file.error);
    setFields(tiff.get(), layout, compression);
    // libtiff takes a non-const row; copy each into a scratch row so the image is never detached.
    const auto rowBytes = std::size_t(TIFFScanlineSize(tiff.get()));
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < layout.image.height(); ++y) {
        // Copying at most the shorter length keeps the source row from being overread when
        // libtiff's scanline is longer than it.
        std::memcpy(row.data(), layout.image.constScanLine(y), std::min<std::size_t>(rowBytes, std::size_t(layout.image.bytesPerLine())));
        if (TIFFWriteScanline(tiff.get(), row.data(), std::uint32_t(y), 0) < 0)
            throw std::runtime_error("the TIFF writer failed: " + file.error);
    }
    if (!TIFFWriteDirectory(tiff.get()))
        throw std::runtime_error("the TIFF writer failed: " + file.error);
    // Closing writes pending data through the callbacks, so any error it raises can be checked
    // only after the reset.
    tiff.reset();
    if (!file.error.empty())
        throw std::runtime_error("the TIFF writer failed: " + file.error);
    return std::move(file.bytes);
}

} // namespace quill
