/*
 * Writes a Bitmap as a PNG datastream. writePngBlock first turns any format other than 1-bit grey,
 * 8-bit grey, palette or 24-bit colour into 24-bit colour, and planWrite chooses the PNG colour
 * type, bit depth and row packer. filteredRows then packs and adaptively filters every row into
 * one buffer, each row led by its filter type byte. That buffer is deflated as a single zlib
 * stream, and the signature, IHDR, the IDAT chunks and IEND follow, each chunk framed with its
 * length and CRC.
 */
#include "formats/PngBlock.h"

#include "formats/DeflateBlock.h"
#include "formats/PngFilters.h"
#include "formats/PngRows.h"
#include "pixels/HugePages.h"
#include "pixels/PixelConversion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

using namespace pngrows;

// The buffer's blue, green, red (and alpha plane) as PNG's red, green, blue (and alpha).
void packSwapped(const SourceRow& row, std::uint8_t* png)
{
    reverseTriples(row.colour, png, row.width);
}

void packSwappedWithAlpha(const SourceRow& row, std::uint8_t* png)
{
    joinQuadsReversed(row.colour, row.alpha, png, row.width);
}

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature = {137, 80, 78, 71, 13, 10, 26, 10};
// PNG's IHDR colour type codes: grey, truecolour, grey with alpha and truecolour with alpha.
constexpr std::uint8_t colorGray = 0, colorRgb = 2, colorGrayAlpha = 4, colorRgbAlpha = 6;
// Image data goes into chunks of at most this many bytes.
constexpr std::size_t maxIdatLength = std::size_t(1) << 30;

struct WritePlan {
    std::uint8_t colorType = colorRgb;
    std::uint8_t bitDepth = 8;
    PackRow pack = packCopy;
    std::size_t pngRowBytes = 0;
    std::size_t colourBytes = 0;
    int pixelBytes = 3; // for the filters: bytes to the same channel of the pixel on the left
};

// Gray1 with an alpha plane becomes 8-bit grey with alpha, because PNG has no 1-bit grey-alpha;
// colourBytes stays the packed source width. For a width of 10 that is 20 PNG bytes a row from 2
// source bytes. Palettes are expanded to truecolour by packPalette, so no PLTE chunk is ever
// written. For Rgb24 with alpha and a width of 100, a row is 400 PNG bytes from 300 colour bytes.
WritePlan planWrite(PixelFormat format, bool alpha, int width)
{
    const auto w = std::size_t(width);
    switch (format) {
    case PixelFormat::Gray1:
        if (alpha)
            return {colorGrayAlpha, 8, packBitsWithAlpha, 2 * w, (w + 7) / 8, 2};
        return {colorGray, 1, packCopy, (w + 7) / 8, (w + 7) / 8, 1};
    case PixelFormat::Gray8:
        if (alpha)
            return {colorGrayAlpha, 8, packWithAlpha<1>, 2 * w, w, 2};
        return {colorGray, 8, packCopy, w, w, 1};
    case PixelFormat::Palette8:
        if (alpha)
            return {colorRgbAlpha, 8, packPalette<true>, 4 * w, w, 4};
        return {colorRgb, 8, packPalette<false>, 3 * w, w, 3};
    default: // Rgb24; other formats are converted to it first
        if (alpha)
            return {colorRgbAlpha, 8, packSwappedWithAlpha, 4 * w, 3 * w, 4};
        return {colorRgb, 8, packSwapped, 3 * w, 3 * w, 3};
    }
}

void putBigEndian32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

// The CRC covers the four type bytes and then the data, but not the length, as PNG requires. It is
// computed before anything is written.
void writeChunk(ByteSink& sink, const char (&type)[5], std::span<const std::uint8_t> data)
{
    std::array<std::uint8_t, 8> header{};
    putBigEndian32(header.data(), std::uint32_t(data.size()));
    std::copy(type, type + 4, header.begin() + 4);
    std::array<std::uint8_t, 4> crc{};
    putBigEndian32(crc.data(), crc32Of(data, crc32Of({header.data() + 4, 4})));
    sink.write(header.data(), header.size());
    sink.write(data.data(), data.size());
    sink.write(crc.data(), crc.size());
}

struct FilteredRows {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// Every row packed into PNG's layout and filtered, each with its filter type byte in front.
FilteredRows filteredRows(const WritePlan& plan, const Bitmap& colour, const Bitmap* alpha,
                          const std::vector<Rgb>& palette)
{
    const int height = colour.getHeight();
    const std::size_t stride = plan.pngRowBytes + 1;
    // Every byte is written below, so none is cleared first.
    FilteredRows out{std::make_unique_for_overwrite<std::uint8_t[]>(stride * std::size_t(height)),
                     stride * std::size_t(height)};
    adviseHugePages(out.data.get(), out.size);
    // The rows alternate between the two halves by the parity of y. At y = 0 the half used as the
    // row above has never been written, so it is all zeros, which is what PNG's filters assume
    // above the first row.
    std::vector<std::uint8_t> rows(2 * plan.pngRowBytes, 0); // this row and the one above, packed
    // Working room of pngRowBytes bytes for each filter type, used by filterRowAdaptive for its
    // candidates.
    std::vector<std::uint8_t> scratch(pngfilters::filterCount * plan.pngRowBytes);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rows.data() + std::size_t(y & 1) * plan.pngRowBytes;
        const std::uint8_t* above = rows.data() + std::size_t((y + 1) & 1) * plan.pngRowBytes;
        const SourceRow source{colour.getScanLine(y), alpha ? alpha->getScanLine(y) : nullptr, colour.getWidth(),
                               plan.colourBytes, palette.data(), int(palette.size())};
        plan.pack(source, row);
        pngfilters::filterRowAdaptive(row, above, plan.pngRowBytes, plan.pixelBytes, out.data.get() + stride * std::size_t(y),
                                      scratch.data());
    }
    return out;
}

} // namespace

void writePngBlock(ByteSink& sink, const Bitmap& bitmap, int level)
{
    if (bitmap.isEmpty())
        throw std::invalid_argument("An empty picture cannot be stored as PNG");
    const Bitmap* colour = &bitmap;
    std::unique_ptr<Bitmap> converted;
    const PixelFormat format = bitmap.getPixelFormat();
    // Other formats are converted with the bitmap's own dither method and colour count before
    // packing.
    if (format != PixelFormat::Gray1 && format != PixelFormat::Gray8 && format != PixelFormat::Palette8 &&
        format != PixelFormat::Rgb24) {
        converted = std::make_unique<Bitmap>(bitmap.getWidth(), bitmap.getHeight(), PixelFormat::Rgb24);
        convertPixels(bitmap, *converted, bitmap.getDitherMethod(), bitmap.getQuantizeColorCount());
        colour = converted.get();
    }
    // The alpha plane always comes from the original bitmap, even when the colour was converted.
    const Bitmap* alpha = bitmap.getAlphaChannelIfAny();
    const WritePlan plan = planWrite(colour->getPixelFormat(), alpha != nullptr, colour->getWidth());
    std::vector<Rgb> palette(std::size_t(colour->getPaletteLen()));
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = colour->getPalette(int(i));

    DeflatedBlock compressed;
    {
        const FilteredRows rows = filteredRows(plan, *colour, alpha, palette);
        compressed = deflateZlibBlock({rows.data.get(), rows.size}, level);
    }
    std::array<std::uint8_t, 13> header{}; // compression, filter and interlace methods stay 0
    putBigEndian32(header.data(), std::uint32_t(colour->getWidth()));
    putBigEndian32(header.data() + 4, std::uint32_t(colour->getHeight()));
    header[8] = plan.bitDepth;
    header[9] = plan.colorType;
    const std::span<const std::uint8_t> data = compressed.bytes();
    // For example, 2.5 GiB of compressed data takes three chunks of at most 2^30 bytes.
    const std::size_t idatChunks = std::max<std::size_t>(1, (data.size() + maxIdatLength - 1) / maxIdatLength);
    // The exact output size: 8 signature bytes, 25 for IHDR, 12 bytes of framing per IDAT chunk
    // plus the data, and 12 for IEND.
    sink.expect(pngSignature.size() + (12 + header.size()) + 12 * idatChunks + data.size() + 12);
    sink.write(pngSignature.data(), pngSignature.size());
    writeChunk(sink, "IHDR", header);
    // Data of 2^30 + 10 bytes goes out as one full chunk of 2^30 bytes followed by a chunk of 10
    // bytes.
    for (std::size_t at = 0; at < data.size(); at += maxIdatLength)
        writeChunk(sink, "IDAT", data.subspan(at, std::min(maxIdatLength, data.size() - at)));
    writeChunk(sink, "IEND", {});
}

} // namespace quill
