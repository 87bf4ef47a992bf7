#include "formats/PngBlock.h"

#include "formats/ByteSource.h"
#include "formats/DeflateBlock.h"
#include "formats/PngErrorHandler.h"
#include "formats/PngFilters.h"
#include "formats/PngRows.h"
#include "pixels/HugePages.h"
#include "pixels/PictureLimits.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quill {

using namespace pngrows;

// Red, green, blue (and alpha) as the buffer's blue, green, red (and its alpha plane), in one
// pass out of the PNG's row.
void unpackSwapped(const std::uint8_t* png, const TargetRow& row)
{
    reverseTriples(png, row.colour, row.width);
}

void unpackSwappedWithAlpha(const std::uint8_t* png, const TargetRow& row)
{
    splitQuadsReversed(png, row.colour, row.alpha, row.width);
}

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr png_uint_32 maxChunkLength = 0x7FFFFFFF;

std::uint32_t readBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::string chunkName(const std::uint8_t* type)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (type[i] >= 0x20 && type[i] < 0x7F) ? char(type[i]) : '?';
    return name;
}

int channelsOfColorType(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

void checkPictureSides(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide)
        throw FormatError("the PNG picture size " + std::to_string(width) + " x " + std::to_string(height) +
                          " is outside 1 to " + std::to_string(maxPictureSide) + " pixels a side");
}

std::string decodedText(PixelFormat format, bool alpha)
{
    const char* colour = format == PixelFormat::Gray1   ? "1-bit grey"
                         : format == PixelFormat::Rgb24 ? "24-bit colour"
                                                        : "8-bit values";
    return std::string(colour) + (alpha ? " and an alpha plane" : "");
}

// The buffer a picture decodes to, in the format it is decoded to, must stay within the limits.
std::int64_t checkDecodedSize(std::int64_t width, std::int64_t height, PixelFormat format, bool alpha)
{
    checkPictureSides(width, height);
    const std::int64_t bytes = pictureBytes(width, height, bitsPerPixel(format), alpha);
    if (bytes > maxPictureBytes)
        throw FormatError("the PNG picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels decodes to " + std::to_string(bytes) + " bytes (" +
                          decodedText(format, alpha) + "), more than the limit of " +
                          std::to_string(maxPictureBytes));
    return bytes;
}

struct PngShape {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    PixelFormat format = PixelFormat::Rgb24;
    bool alpha = false;
    int passes = 1;
    std::size_t rowBytes = 0;
    int paletteLength = 0;
    std::array<Rgb, 256> palette{};
    int transCount = 0;
    std::array<std::uint8_t, 256> trans{};
};

struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSource* source = nullptr;
    std::uint64_t remaining = 0; // bytes of the datastream not yet handed to libpng
    UnpackRow unpack = unpackCopy; // rows written straight from libpng's row buffer ...
    TargetRow target;              // ... into this row of the buffer
    char message[pngMessageSize] = {};
    char readFailure[pngMessageSize] = {};
};

// The source's own failure (a read error of the file) becomes a libpng error; the exception is
// gone before the jump, so nothing is left undestroyed.
void onPngRead(png_structp png, png_bytep data, png_size_t size)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (size > state->remaining)
        png_error(png, "the PNG data ends early");
    bool failed = false;
    try {
        state->source->read(data, size);
    } catch (const std::exception& error) {
        std::snprintf(state->readFailure, sizeof state->readFailure, "%s", error.what());
        failed = true;
    }
    if (failed)
        png_error(png, state->readFailure);
    state->remaining -= size;
}

PixelFormat chooseFormat(int colorType, int bitDepth, bool hasTrns, PngPixels pixels)
{
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 && !hasTrns)
        return PixelFormat::Gray1;
    if (pixels == PngPixels::Converted)
        return PixelFormat::Rgb24;
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        return PixelFormat::Gray8;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        return PixelFormat::Palette8;
    return PixelFormat::Rgb24;
}

// Who puts colour bytes into the buffer's blue, green, red order.
enum class ColourOrder : std::uint8_t { SwappedByLibpng, SwappedByRowKernel };

// Sets the transforms that turn the PNG's rows into the target format's bytes.
void setReadTransforms(png_structp png, int colorType, int bitDepth, bool hasTrns, PixelFormat format,
                       ColourOrder order)
{
    switch (format) {
    case PixelFormat::Gray1:
        break;
    case PixelFormat::Gray8:
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (hasTrns)
            png_set_tRNS_to_alpha(png);
        break;
    case PixelFormat::Palette8:
        if (bitDepth < 8)
            png_set_packing(png);
        break;
    default:
        png_set_expand(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (order == ColourOrder::SwappedByLibpng)
            png_set_bgr(png);
        break;
    }
    if (bitDepth == 16)
        png_set_strip_16(png);
}

// The last transform of every row of a picture that is not interlaced: it writes the row from
// libpng's row buffer where it belongs in the buffer, so png_read_row needs no row of its own and
// copies nothing more.
void onRowDecoded(png_structp png, png_row_infop info, png_bytep data)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (!state->target.colour || info->width != png_uint_32(state->target.width))
        png_error(png, "a row of unexpected width");
    state->unpack(data, state->target);
}

bool readPngHeader(PngReadState& state, PngPixels pixels, PngShape& shape)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_read_info(state.png, state.info);
    shape.width = png_get_image_width(state.png, state.info);
    shape.height = png_get_image_height(state.png, state.info);
    const int colorType = png_get_color_type(state.png, state.info);
    const int bitDepth = png_get_bit_depth(state.png, state.info);
    const bool hasTrns = png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
    shape.format = chooseFormat(colorType, bitDepth, hasTrns, pixels);
    shape.alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(state.png, state.info, &entries, &count) && count <= 256) {
            shape.paletteLength = count;
            for (int i = 0; i < count; ++i)
                shape.palette[std::size_t(i)] = {entries[i].blue, entries[i].green, entries[i].red};
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (hasTrns && png_get_tRNS(state.png, state.info, &alphas, &alphaCount, nullptr) && alphas &&
            alphaCount <= 256) {
            shape.transCount = alphaCount;
            std::memcpy(shape.trans.data(), alphas, std::size_t(alphaCount));
        }
    }
    shape.passes = png_set_interlace_handling(state.png);
    // Later passes of an interlaced picture need whole rows to fill in; the others go straight in.
    const bool direct = shape.passes == 1;
    setReadTransforms(state.png, colorType, bitDepth, hasTrns, shape.format,
                      direct ? ColourOrder::SwappedByRowKernel : ColourOrder::SwappedByLibpng);
    if (direct)
        png_set_read_user_transform_fn(state.png, onRowDecoded);
    png_read_update_info(state.png, state.info);
    shape.rowBytes = png_get_rowbytes(state.png, state.info);
    return true;
}

struct ReadPlan {
    PackRow pack = packCopy; // rebuilds a row for the later passes of an interlaced picture
    UnpackRow unpack = unpackCopy;
    UnpackRow unpackDirect = unpackCopy; // from libpng's row buffer, colour not yet swapped
    std::size_t pngRowBytes = 0;
    std::size_t colourBytes = 0;
};

ReadPlan planRead(const PngShape& shape)
{
    const std::size_t w = shape.width;
    switch (shape.format) {
    case PixelFormat::Gray1:
        return {packCopy, unpackCopy, unpackCopy, (w + 7) / 8, (w + 7) / 8};
    case PixelFormat::Gray8:
        if (shape.alpha)
            return {packWithAlpha<1>, unpackWithAlpha<1>, unpackWithAlpha<1>, 2 * w, w};
        return {packCopy, unpackCopy, unpackCopy, w, w};
    case PixelFormat::Palette8: {
        const UnpackRow unpack = shape.alpha ? unpackIndexWithTrans : unpackCopy;
        return {packCopy, unpack, unpack, w, w};
    }
    default:
        if (shape.alpha)
            return {packWithAlpha<3>, unpackWithAlpha<3>, unpackSwappedWithAlpha, 4 * w, 3 * w};
        return {packCopy, unpackCopy, unpackSwapped, 3 * w, 3 * w};
    }
}

TargetRow targetRow(const PngShape& shape, const ReadPlan& plan, Bitmap& colour, Bitmap* alpha, int y)
{
    return {colour.getScanLine(y), alpha ? alpha->getScanLine(y) : nullptr, int(shape.width), plan.colourBytes,
            shape.trans.data(), shape.transCount};
}

// Each row is decoded into libpng's row buffer and written from there into the buffer's rows by
// onRowDecoded.
bool readPngRowsDirect(PngReadState& state, const PngShape& shape, const ReadPlan& plan, Bitmap& colour,
                       Bitmap* alpha)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    state.unpack = plan.unpackDirect;
    for (int y = 0; y < int(shape.height); ++y) {
        state.target = targetRow(shape, plan, colour, alpha, y);
        png_read_row(state.png, nullptr, nullptr);
    }
    state.target = {};
    png_read_end(state.png, nullptr);
    return true;
}

bool readPngRows(PngReadState& state, const PngShape& shape, const ReadPlan& plan, Bitmap& colour, Bitmap* alpha,
                 std::uint8_t* pngRow)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    for (int pass = 0; pass < shape.passes; ++pass) {
        for (int y = 0; y < int(shape.height); ++y) {
            const TargetRow row = targetRow(shape, plan, colour, alpha, y);
            // Later passes of an interlaced picture fill in pixels of rows the earlier passes began.
            if (pass > 0)
                plan.pack({row.colour, row.alpha, row.width, row.colourBytes, nullptr, 0}, pngRow);
            png_read_row(state.png, pngRow, nullptr);
            plan.unpack(pngRow, row);
        }
    }
    png_read_end(state.png, nullptr);
    return true;
}

struct PngReadGuard {
    PngReadState& state;
    ~PngReadGuard() { png_destroy_read_struct(&state.png, &state.info, nullptr); }
};

} // namespace

PngBlockInfo measurePngBlock(ByteSource& source, PngPixels pixels)
{
    const std::uint64_t size = source.remainingBound();
    std::array<std::uint8_t, 8> signature{};
    if (size < signature.size())
        throw FormatError("the picture block is not a PNG datastream");
    source.read(signature.data(), signature.size());
    if (signature != pngSignature)
        throw FormatError("the picture block is not a PNG datastream");
    std::uint64_t at = pngSignature.size();
    std::int64_t width = 0, height = 0, bitDepth = 0, colorType = 0, interlace = 0;
    std::int64_t imageData = 0;
    bool hasTrns = false;
    for (bool first = true;; first = false) {
        if (size - at < 12)
            throw FormatError("the PNG datastream is cut short at byte " + std::to_string(at) + " of its " +
                              std::to_string(size) + " bytes, before its IEND chunk");
        std::array<std::uint8_t, 8> header{};
        source.read(header.data(), header.size());
        const std::uint32_t length = readBigEndian32(header.data());
        const std::uint8_t* type = header.data() + 4;
        const std::string name = chunkName(type);
        if (length > maxChunkLength || length > size - at - 12)
            throw FormatError("the PNG chunk " + name + " at byte " + std::to_string(at) + " claims " +
                              std::to_string(length) + " bytes, past the end of the data");
        std::uint64_t rest = std::uint64_t(length) + 4; // the data and the checksum
        if (first) {
            if (name != "IHDR" || length != 13)
                throw FormatError("the PNG datastream does not start with its IHDR chunk");
            std::array<std::uint8_t, 13> ihdr{};
            source.read(ihdr.data(), ihdr.size());
            rest -= ihdr.size();
            width = readBigEndian32(ihdr.data());
            height = readBigEndian32(ihdr.data() + 4);
            bitDepth = ihdr[8];
            colorType = ihdr[9];
            interlace = ihdr[12];
        }
        source.skip(rest);
        if (name == "IDAT")
            imageData += length;
        if (name == "tRNS")
            hasTrns = true;
        at += 12 + std::uint64_t(length);
        if (name == "IEND")
            break;
    }
    checkPictureSides(width, height);
    // A transparency chunk that libpng ignores (for a kind that has an alpha channel) is refused
    // when decoding, so counting it here never lets a picture through.
    const PixelFormat format = chooseFormat(int(colorType), int(bitDepth), hasTrns, pixels);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    const std::int64_t decoded = checkDecodedSize(width, height, format, alpha);
    // The pixels alone, without filter bytes, are a lower bound of what the image data inflates to.
    const std::int64_t rowBits = width * bitDepth * channelsOfColorType(int(colorType));
    const std::int64_t pixelBytes = (rowBits + 7) / 8 * height;
    if (pixelBytes > maxInflatedSize(imageData))
        throw FormatError("the PNG picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels needs " + std::to_string(pixelBytes) + " bytes, but its " +
                          std::to_string(imageData) + " bytes of image data cannot inflate to that");
    // The kinds the whole-data decoding takes: 8 bits a channel, not interlaced, no palette.
    std::int64_t wholeData = 0;
    if (bitDepth == 8 && interlace == 0 && colorType != PNG_COLOR_TYPE_PALETTE)
        wholeData = (1 + width * channelsOfColorType(int(colorType))) * height;
    return {at, width, height, format, alpha, decoded, wholeData};
}

std::size_t measurePngBlock(std::span<const std::uint8_t> bytes)
{
    SpanSource source(bytes);
    return std::size_t(measurePngBlock(source, PngPixels::Converted).length);
}

namespace {

// --- Whole-block decoding ---------------------------------------------------------------------
// The kinds most files hold (8-bit colour or grey, with or without alpha, not interlaced, no
// chunks but IHDR, IDAT and IEND) are decoded here: the image data inflated in one call into
// one buffer, each row unfiltered in place and moved into the buffer's row. Whatever this does
// not cover, or finds anything wrong with, goes to libpng instead, which decodes the rest and
// words every error, so damage is reported as it always was.

struct DirectPlan {
    UnpackRow unpack = unpackCopy;
    int channels = 3;
    PixelFormat format = PixelFormat::Rgb24;
    bool alpha = false;
};

struct DirectImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    DirectPlan plan;
    std::vector<std::span<const std::uint8_t>> idat;
    std::size_t idatBytes = 0;
};

bool planDirect(int colorType, PngPixels pixels, DirectPlan& plan)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        plan = {unpackSwapped, 3, PixelFormat::Rgb24, false};
        return true;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        plan = {unpackSwappedWithAlpha, 4, PixelFormat::Rgb24, true};
        return true;
    case PNG_COLOR_TYPE_GRAY:
        plan = {unpackCopy, 1, PixelFormat::Gray8, false};
        return pixels == PngPixels::Native;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        plan = {unpackWithAlpha<1>, 2, PixelFormat::Gray8, true};
        return pixels == PngPixels::Native;
    default:
        return false;
    }
}

bool chunkIs(const std::uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Walks the chunks, checking each one's CRC; false for anything but a plain IHDR, one run of
// IDAT chunks and IEND.
bool scanDirect(std::span<const std::uint8_t> bytes, PngPixels pixels, DirectImage& image)
{
    if (bytes.size() < pngSignature.size() || !std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin()))
        return false;
    std::size_t at = pngSignature.size();
    bool idatEnded = false;
    for (bool first = true;; first = false) {
        if (bytes.size() - at < 12)
            return false;
        const std::uint32_t length = readBigEndian32(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        if (length > maxChunkLength || length > bytes.size() - at - 12)
            return false;
        const std::span<const std::uint8_t> data = bytes.subspan(at + 8, length);
        if (crc32Of(bytes.subspan(at + 4, std::size_t(length) + 4)) != readBigEndian32(data.data() + length))
            return false;
        at += 12 + std::size_t(length);
        if (first) {
            if (!chunkIs(type, "IHDR") || length != 13)
                return false;
            image.width = readBigEndian32(data.data());
            image.height = readBigEndian32(data.data() + 4);
            const bool plain = data[8] == 8 && data[10] == 0 && data[11] == 0 && data[12] == 0;
            if (!plain || !planDirect(data[9], pixels, image.plan))
                return false;
        } else if (chunkIs(type, "IDAT")) {
            if (idatEnded)
                return false;
            image.idat.push_back(data);
            image.idatBytes += length;
        } else if (chunkIs(type, "IEND")) {
            return length == 0 && !image.idat.empty();
        } else {
            return false;
        }
        idatEnded = !image.idat.empty() && !chunkIs(type, "IDAT");
    }
}

// The image data as one span: the chunk's own bytes when there is one, else a copy.
std::span<const std::uint8_t> joinedImageData(const DirectImage& image, std::vector<std::uint8_t>& joined)
{
    if (image.idat.size() == 1)
        return image.idat.front();
    joined.reserve(image.idatBytes);
    for (const auto& part : image.idat)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Every row of a buffer in memory is about to be written: its pages are mapped in one go.
void populateRows(Bitmap& bitmap)
{
    if (bitmap.getLocation() == Location::Memory)
        populatePages(bitmap.getScanLine(0), std::size_t(bitmap.getRowLen()) * std::size_t(bitmap.getHeight()));
}

bool readPngBlockDirect(std::span<const std::uint8_t> bytes, Bitmap& bitmap, PngPixels pixels,
                        PngReadScratch& scratch)
{
    DirectImage image;
    if (!scanDirect(bytes, pixels, image))
        return false;
    if (image.width < 1 || image.height < 1 || image.width > maxPictureSide || image.height > maxPictureSide)
        return false;
    const DirectPlan& plan = image.plan;
    checkDecodedSize(image.width, image.height, plan.format, plan.alpha);
    const std::size_t rowBytes = std::size_t(image.width) * std::size_t(plan.channels);
    const std::size_t stride = rowBytes + 1;
    const std::size_t inflatedBytes = stride * image.height;

    std::vector<std::uint8_t> joined;
    const std::span<const std::uint8_t> compressed = joinedImageData(image, joined);
    std::uint8_t* const inflated = scratch.inflated(inflatedBytes);
    const InflateOutcome outcome = inflateZlib(compressed, {inflated, inflatedBytes});
    if (outcome.status != InflateStatus::Complete || outcome.produced != inflatedBytes ||
        outcome.consumed != compressed.size())
        return false;

    bitmap.allocate(int(image.width), int(image.height), plan.format);
    Bitmap* alpha = nullptr;
    if (plan.alpha)
        alpha = &bitmap.getAlphaChannel();
    else
        bitmap.removeAlphaChannel(false);
    populateRows(bitmap);
    if (alpha)
        populateRows(*alpha);
    const std::vector<std::uint8_t> zeroRow(rowBytes, 0);
    const std::uint8_t* above = zeroRow.data();
    const std::size_t colourBytes = std::size_t(image.width) * (plan.format == PixelFormat::Gray8 ? 1 : 3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = inflated + stride * y;
        if (!pngfilters::unfilterRow(row[0], row + 1, above, rowBytes, plan.channels))
            return false;
        plan.unpack(row + 1, {bitmap.getScanLine(int(y)), alpha ? alpha->getScanLine(int(y)) : nullptr,
                              int(image.width), colourBytes, nullptr, 0});
        above = row + 1;
    }
    if (alpha)
        alpha->syncFull();
    return true;
}

void readPngBlockWithLibpng(ByteSource& source, std::uint64_t length, Bitmap& bitmap, PngPixels pixels);

} // namespace

std::uint8_t* PngReadScratch::Buffer::reserve(std::size_t bytes)
{
    if (bytes > capacity_) {
        data_.reset();
        capacity_ = populated_ = 0;
        const std::size_t capacity = std::max(bytes, expected_);
        data_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        capacity_ = capacity;
        adviseHugePages(data_.get(), capacity);
    }
    // Pages are mapped up to the size asked for; the rest of a larger expected size when asked.
    if (populate_ && bytes > populated_) {
        populatePages(data_.get() + populated_, bytes - populated_);
        populated_ = bytes;
    }
    return data_.get();
}

void readPngBlock(std::span<const std::uint8_t> bytes, Bitmap& bitmap, PngPixels pixels, PngReadScratch& scratch)
{
    if (readPngBlockDirect(bytes, bitmap, pixels, scratch))
        return;
    SpanSource source(bytes);
    readPngBlockWithLibpng(source, bytes.size(), bitmap, pixels);
}

void readPngBlock(std::span<const std::uint8_t> bytes, Bitmap& bitmap, PngPixels pixels)
{
    PngReadScratch scratch;
    readPngBlock(bytes, bitmap, pixels, scratch);
}

void readPngBlock(ByteSource& source, std::uint64_t length, Bitmap& bitmap, PngPixels pixels,
                  PngReadScratch& scratch)
{
    const auto size = std::size_t(length);
    std::uint8_t* const bytes = scratch.datastream(size);
    try {
        // In parts, so that no read holds the input (which threads may share) for long; parts
        // of a mebibyte keep the number of system calls small.
        constexpr std::size_t part = 1024 * 1024;
        for (std::size_t at = 0; at < size; at += part)
            source.read(bytes + at, std::min(part, size - at));
    } catch (const std::exception& error) {
        throw FormatError(std::string("the PNG datastream is damaged: ") + error.what());
    }
    readPngBlock(std::span<const std::uint8_t>(bytes, size), bitmap, pixels, scratch);
}

void readPngBlock(ByteSource& source, std::uint64_t length, Bitmap& bitmap, PngPixels pixels)
{
    PngReadScratch scratch;
    readPngBlock(source, length, bitmap, pixels, scratch);
}

namespace {

void readPngBlockWithLibpng(ByteSource& source, std::uint64_t length, Bitmap& bitmap, PngPixels pixels)
{
    PngReadState state;
    state.source = &source;
    state.remaining = length;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.message, onPngError, onPngWarning);
    if (!state.png)
        throw std::bad_alloc();
    PngReadGuard guard{state};
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        throw std::bad_alloc();
    png_set_read_fn(state.png, &state, onPngRead);
    png_set_user_limits(state.png, png_uint_32(maxPictureSide), png_uint_32(maxPictureSide));
    png_set_chunk_cache_max(state.png, 256);
    png_set_chunk_malloc_max(state.png, 8 * 1024 * 1024);
    // Damage that libpng would only warn about ends the read too: nothing half-right is accepted.
    png_set_benign_errors(state.png, 0);
    // The zlib stream's Adler-32 is checked as well as every chunk's CRC, as the whole-data
    // decoding does: a stream whose checksum fails was damaged before it was framed.

    auto shape = std::make_unique<PngShape>();
    if (!readPngHeader(state, pixels, *shape))
        throw FormatError(std::string("the PNG datastream is damaged: ") + state.message);
    checkDecodedSize(shape->width, shape->height, shape->format, shape->alpha);
    const ReadPlan plan = planRead(*shape);
    if (shape->rowBytes != plan.pngRowBytes)
        throw FormatError("the PNG datastream decodes to rows of " + std::to_string(shape->rowBytes) +
                          " bytes where " + std::to_string(plan.pngRowBytes) + " were expected");

    bitmap.allocate(int(shape->width), int(shape->height), shape->format);
    if (shape->format == PixelFormat::Palette8) {
        const int count = std::min(shape->paletteLength, bitmap.getPaletteLen());
        for (int i = 0; i < count; ++i)
            bitmap.setPalette(i, shape->palette[std::size_t(i)]);
    }
    Bitmap* alpha = nullptr;
    if (shape->alpha)
        alpha = &bitmap.getAlphaChannel();
    else
        bitmap.removeAlphaChannel(false);
    bool read = false;
    if (shape->passes == 1) {
        read = readPngRowsDirect(state, *shape, plan, bitmap, alpha);
    } else {
        std::vector<std::uint8_t> pngRow(plan.pngRowBytes);
        read = readPngRows(state, *shape, plan, bitmap, alpha, pngRow.data());
    }
    if (!read)
        throw FormatError(std::string("the PNG datastream is damaged: ") + state.message);
    if (alpha)
        alpha->syncFull();
}

} // namespace

} // namespace quill
