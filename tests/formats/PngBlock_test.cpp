#include "formats/PngBlock.h"

#include "formats/ByteSource.h"
#include "formats/lyr/LayersFileSupport_test.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace quill;
using namespace quill::lyrtest;

namespace {

std::vector<std::uint8_t> pngBytes(const Bitmap& bitmap)
{
    MemorySink sink;
    writePngBlock(sink, bitmap);
    return sink.takeBytes();
}

std::unique_ptr<Bitmap> decode(const std::vector<std::uint8_t>& bytes, PngPixels pixels)
{
    auto bitmap = std::make_unique<Bitmap>();
    readPngBlock(bytes, *bitmap, pixels);
    return bitmap;
}

// A PNG written by plain libpng, for kinds this program never writes: 16-bit, palettes with
// transparency, interlacing. `rows` holds the PNG's own row bytes.
struct ForeignPng {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> trans;
    std::vector<std::vector<std::uint8_t>> rows;
    int filters = PNG_ALL_FILTERS;
};

void appendBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

std::vector<std::uint8_t> encodeForeign(const ForeignPng& picture)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rowPointers;
    for (const auto& row : picture.rows)
        rowPointers.push_back(const_cast<png_bytep>(row.data()));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("test PNG could not be written");
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.bitDepth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    if (!picture.trans.empty())
        png_set_tRNS(png, info, picture.trans.data(), int(picture.trans.size()), nullptr);
    png_set_filter(png, 0, picture.filters);
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Rewrites the IHDR size and its checksum.
void setIhdrSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
        png[20 + std::size_t(i)] = std::uint8_t(height >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(value >> (24 - 8 * i)));
}

void appendChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    putBigEndian(png, std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBigEndian(png, std::uint32_t(crc32(0, png.data() + typeAt, uInt(4 + data.size()))));
}

// A PNG put together chunk by chunk around `imageData`, an 8-bit picture of the colour type.
std::vector<std::uint8_t> assemblePng(std::uint32_t width, std::uint32_t height, std::uint8_t colorType,
                                      const std::vector<std::uint8_t>& imageData)
{
    std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {8, colorType, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", imageData);
    appendChunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> zlibOf(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> out(compressBound(uLong(data.size())));
    uLongf size = uLongf(out.size());
    if (compress(out.data(), &size, data.data(), uLong(data.size())) != Z_OK)
        throw std::runtime_error("test data could not be compressed");
    out.resize(size);
    return out;
}

// The same datastream with a private ancillary chunk after IHDR: a kind that only libpng decodes,
// with the same pixels.
std::vector<std::uint8_t> withPrivateChunk(const std::vector<std::uint8_t>& png)
{
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
    appendChunk(out, "prIv", {1, 2, 3});
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

std::string errorOf(const std::vector<std::uint8_t>& bytes)
{
    try {
        decode(bytes, PngPixels::Converted);
    } catch (const FormatError& error) {
        return error.what();
    }
    return "no error";
}

// Leaves freed blocks of about `bytes` full of 0xA5, so that a buffer allocated next and not
// written shows it.
void dirtyFreedMemory(std::size_t bytes)
{
    [[maybe_unused]] static void* volatile escaped = nullptr;
    for (const std::size_t size : {bytes, bytes + 32, bytes + 64}) {
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, size);
        escaped = block;
        std::free(block);
    }
}

// The bytes past each row's pixels, up to its length, of a buffer and its alpha plane.
std::vector<std::uint8_t> rowPadding(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> padding;
    const std::size_t used = (std::size_t(bitmap.getWidth()) * std::size_t(bitmap.getBitCount()) + 7) / 8;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const std::uint8_t* row = bitmap.getScanLine(y);
        padding.insert(padding.end(), row + used, row + bitmap.getRowLen());
    }
    if (const Bitmap* alpha = bitmap.getAlphaChannelIfAny())
        for (const std::uint8_t byte : rowPadding(*alpha))
            padding.push_back(byte);
    return padding;
}

} // namespace

TEST(PngBlock, RowPaddingOfDecodedPicturesIsZero)
{
    ForeignPng interlaced{9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, {}, {}, {}};
    interlaced.rows.assign(7, std::vector<std::uint8_t>(9 * 4, 0x5A));
    const struct {
        const char* name;
        std::vector<std::uint8_t> png;
        PngPixels pixels;
    } cases[] = {
        {"colour", pngBytes(*makeBitmap(7, 5, PixelFormat::Rgb24, 1, true)), PngPixels::Converted},
        {"grey", pngBytes(*makeBitmap(5, 3, PixelFormat::Gray8, 2, true)), PngPixels::Native},
        {"1-bit", pngBytes(*makeBitmap(13, 3, PixelFormat::Gray1, 3, false)), PngPixels::Native},
        {"interlaced", encodeForeign(interlaced), PngPixels::Converted},
    };
    for (const auto& c : cases) {
        for (const Location location : {Location::Memory, Location::PlatformBitmap}) {
            SCOPED_TRACE(std::string(c.name) + (location == Location::Memory ? " in memory" : " in a QImage"));
            const auto sized = decode(c.png, c.pixels);
            ASSERT_LT((sized->getWidth() * sized->getBitCount() + 7) / 8, sized->getRowLen());
            Bitmap bitmap;
            bitmap.setLocation(location);
            dirtyFreedMemory(std::size_t(sized->getRowLen()) * std::size_t(sized->getHeight()));
            readPngBlock(c.png, bitmap, c.pixels);
            const std::vector<std::uint8_t> padding = rowPadding(bitmap);
            ASSERT_FALSE(padding.empty());
            EXPECT_EQ(padding, std::vector<std::uint8_t>(padding.size(), 0));
        }
    }
}

// Widths where the row kernels' vector steps cover none, some and most of a row.
TEST(PngBlock, RgbWithAndWithoutAlphaRoundTrips)
{
    for (const int width : {1, 7, 37})
        for (const bool alpha : {true, false}) {
            SCOPED_TRACE("width " + std::to_string(width) + (alpha ? " with alpha" : ""));
            auto source = makeBitmap(width, 5, PixelFormat::Rgb24, 1, alpha);
            const auto loaded = decode(pngBytes(*source), PngPixels::Converted);
            expectSameRows(*source, *loaded, width * 3);
            expectSameAlpha(*source, *loaded);
        }
}

// Grey stays grey only in native mode (masks); 1-bit stays 1-bit in both.
TEST(PngBlock, GreyKeepsItsFormatOnlyWhenNative)
{
    auto grey = makeBitmap(5, 3, PixelFormat::Gray8, 2, true);
    const std::vector<std::uint8_t> greyPng = pngBytes(*grey);
    const auto native = decode(greyPng, PngPixels::Native);
    expectSameRows(*grey, *native, 5);
    expectSameAlpha(*grey, *native);

    const auto converted = decode(greyPng, PngPixels::Converted);
    ASSERT_EQ(converted->getPixelFormat(), PixelFormat::Rgb24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t v = grey->getScanLine(y)[x];
            const std::uint8_t* p = converted->getScanLine(y) + 3 * x;
            ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v) << x << "," << y;
        }

    auto bits = makeBitmap(13, 3, PixelFormat::Gray1, 3, false);
    for (const PngPixels pixels : {PngPixels::Native, PngPixels::Converted})
        expectSameRows(*bits, *decode(pngBytes(*bits), pixels), 1); // 13 pixels: first byte exact
}

TEST(PngBlock, PaletteIsStoredAsColour)
{
    auto source = makeBitmap(4, 2, PixelFormat::Palette8, 4, false);
    const auto loaded = decode(pngBytes(*source), PngPixels::Native);
    ASSERT_EQ(loaded->getPixelFormat(), PixelFormat::Rgb24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgb c = source->getPalette(source->getScanLine(y)[x]);
            const std::uint8_t* p = loaded->getScanLine(y) + 3 * x;
            ASSERT_EQ((Rgb{p[0], p[1], p[2]}), c);
        }
}

TEST(PngBlock, ForeignKindsDecode)
{
    // Interlaced RGBA: later passes must keep what earlier passes wrote.
    ForeignPng rgba{9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, {}, {}, {}};
    for (int y = 0; y < 7; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 4; ++c)
                row.push_back(patternByte(4 * x + c, y, 7));
        rgba.rows.push_back(row);
    }
    const auto fromRgba = decode(encodeForeign(rgba), PngPixels::Converted);
    ASSERT_TRUE(fromRgba->getHasAlphaChannel());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint8_t* want = rgba.rows[std::size_t(y)].data() + 4 * x;
            const std::uint8_t* got = fromRgba->getScanLine(y) + 3 * x;
            ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0]) << x << "," << y;
            ASSERT_EQ(fromRgba->getAlphaChannelIfAny()->getScanLine(y)[x], want[3]);
        }

    // A 2-bit palette with transparency: native keeps the indexes and the palette, alpha per index.
    ForeignPng indexed{5, 2, 2, PNG_COLOR_TYPE_PALETTE, false, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {0, 128}, {}};
    indexed.rows = {{0b00011000, 0b01000000}, {0b10100100, 0b00000000}}; // 0 1 2 0 1 / 2 2 1 0 0
    const auto fromIndexed = decode(encodeForeign(indexed), PngPixels::Native);
    ASSERT_EQ(fromIndexed->getPixelFormat(), PixelFormat::Palette8);
    EXPECT_EQ(rowBytes(*fromIndexed, 0, 5), (std::vector<std::uint8_t>{0, 1, 2, 0, 1}));
    EXPECT_EQ(rowBytes(*fromIndexed->getAlphaChannelIfAny(), 0, 5), (std::vector<std::uint8_t>{0, 128, 255, 0, 128}));
    EXPECT_EQ(fromIndexed->getPalette(2), (Rgb{90, 80, 70}));

    // 16-bit grey keeps its high bytes.
    ForeignPng grey16{2, 1, 16, PNG_COLOR_TYPE_GRAY, false, {}, {}, {{0x12, 0x34, 0xAB, 0xCD}}};
    const auto fromGrey16 = decode(encodeForeign(grey16), PngPixels::Native);
    ASSERT_EQ(fromGrey16->getPixelFormat(), PixelFormat::Gray8);
    EXPECT_EQ(rowBytes(*fromGrey16, 0, 2), (std::vector<std::uint8_t>{0x12, 0xAB}));
}

// The common kinds are decoded from the whole image data at once; each of the five filters,
// undone for every pixel width, must give what libpng gives for the same datastream. Pictures one
// and two pixels wide end where the vector loops hand the last pixel to the plain ones; at six, one
// four-pixel step of the running sums is followed by the plain loop; the odd rows take full-range
// bytes, where the predictors' ties and wrap-arounds happen.
TEST(PngBlock, WholeImageDataDecodingAgreesWithLibpng)
{
    struct Kind {
        int colorType;
        int channels;
        PngPixels pixels;
    };
    const Kind kinds[] = {{PNG_COLOR_TYPE_RGB, 3, PngPixels::Converted},
                          {PNG_COLOR_TYPE_RGB_ALPHA, 4, PngPixels::Converted},
                          {PNG_COLOR_TYPE_GRAY, 1, PngPixels::Native},
                          {PNG_COLOR_TYPE_GRAY_ALPHA, 2, PngPixels::Native}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    for (const int width : {1, 2, 6, 37}) {
        for (const Kind& kind : kinds)
            for (const int filter : filters) {
                ForeignPng picture{width, 9, 8, kind.colorType, false, {}, {}, {}, filter};
                for (int y = 0; y < picture.height; ++y) {
                    std::vector<std::uint8_t> row;
                    for (int x = 0; x < picture.width * kind.channels; ++x)
                        row.push_back(y % 2 ? patternByte(x, y, 5)
                                            : std::uint8_t(x * 7 + y * 13 + (patternByte(x, y, 3) & 15)));
                    picture.rows.push_back(row);
                }
                const std::vector<std::uint8_t> png = encodeForeign(picture);
                const auto whole = decode(png, kind.pixels);
                const auto byLibpng = decode(withPrivateChunk(png), kind.pixels);
                SCOPED_TRACE("width " + std::to_string(width) + ", colour type " + std::to_string(kind.colorType) +
                             ", filter " + std::to_string(filter));
                ASSERT_EQ(whole->getPixelFormat(), byLibpng->getPixelFormat());
                expectSameRows(*byLibpng, *whole);
                expectSameAlpha(*byLibpng, *whole);
                // Both decodings share the row kernels: the colour order and alpha are checked
                // against the PNG's own bytes.
                if (kind.channels < 3)
                    continue;
                const std::uint8_t* decoded = whole->getScanLine(1);
                const std::uint8_t* alpha = kind.channels == 4 ? whole->getAlphaChannel().getScanLine(1) : nullptr;
                const std::uint8_t* stored = picture.rows[1].data();
                for (int x = 0; x < picture.width; ++x) {
                    const std::uint8_t* png = stored + x * kind.channels;
                    ASSERT_TRUE(decoded[3 * x] == png[2] && decoded[3 * x + 1] == png[1] && decoded[3 * x + 2] == png[0])
                        << "pixel " << x;
                    if (alpha) {
                        ASSERT_EQ(alpha[x], png[3]) << "pixel " << x;
                    }
                }
            }
    }
}

// Damage in image data that the whole-data decoding refuses ends in libpng's error, as before; the
// zlib stream's own checksum is checked as well as the chunks'.
TEST(PngBlock, DamagedImageDataIsRefused)
{
    const std::uint32_t width = 4, height = 3;
    std::vector<std::uint8_t> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(std::uint8_t(y % 5));
        for (std::uint32_t x = 0; x < 3 * width; ++x)
            rows.push_back(std::uint8_t(x * 31 + y));
    }
    const auto assembled = [&](const std::vector<std::uint8_t>& data) { return assemblePng(width, height, 2, data); };
    ASSERT_EQ(errorOf(assembled(zlibOf(rows))), "no error");

    std::vector<std::uint8_t> badFilter = rows;
    badFilter[1 + 3 * width] = 5;
    std::vector<std::uint8_t> shortRows(rows.begin(), rows.end() - 1);
    std::vector<std::uint8_t> longRows = rows;
    longRows.push_back(0);
    std::vector<std::uint8_t> badChecksum = zlibOf(rows);
    badChecksum.back() ^= 1;
    std::vector<std::uint8_t> trailing = zlibOf(rows);
    trailing.push_back(0);
    std::vector<std::uint8_t> badCrc = assembled(zlibOf(rows));
    badCrc[33 + 8] ^= 0x40; // the first byte of IDAT's data

    for (const auto& [png, what] : std::vector<std::pair<std::vector<std::uint8_t>, std::string>>{
             {assembled(zlibOf(badFilter)), "unknown filter"},
             {assembled(zlibOf(shortRows)), "rows cut short"},
             {assembled(zlibOf(longRows)), "data past the rows"},
             {assembled(badChecksum), "Adler-32"},
             {assembled(trailing), "bytes after the stream"},
             {badCrc, "chunk CRC"}}) {
        const std::string error = errorOf(png);
        EXPECT_NE(error, "no error") << what;
        EXPECT_NE(error.find("the PNG datastream is damaged"), std::string::npos) << what << ": " << error;
    }
}

TEST(PngBlock, MeasureFindsTheEndAndRefusesBombs)
{
    auto source = makeBitmap(6, 4, PixelFormat::Rgb24, 5, false);
    std::vector<std::uint8_t> png = pngBytes(*source);
    const std::size_t size = png.size();
    png.insert(png.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(measurePngBlock(png), size);

    std::vector<std::uint8_t> huge = pngBytes(*source);
    setIhdrSize(huge, 30000, 10000);
    try {
        measurePngBlock(huge);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot inflate to that"), std::string::npos) << error.what();
    }
    setIhdrSize(huge, 300001, 1);
    EXPECT_THROW(measurePngBlock(huge), FormatError);
    for (std::size_t cut = 0; cut < size; ++cut)
        EXPECT_THROW(measurePngBlock(std::span(png).first(cut)), FormatError) << cut;
}

// The image data must be able to inflate to the PNG's own pixel bytes: 1500 x 1000 grey needs
// 1,500,000 bytes, which 1,000 bytes of deflate cannot give (at most 1000 * 1032 + 1024) but 1,500
// can. Both sides of the bound are pinned, so a bound moved either way shows.
TEST(PngBlock, ImageDataTooSmallForThePictureIsABomb)
{
    const std::vector<std::uint8_t> bomb = handMadePng(1500, 1000, 8, PNG_COLOR_TYPE_GRAY, false, 1000);
    try {
        measurePngBlock(bomb);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(),
                     "the PNG picture of 1500 x 1000 pixels needs 1500000 bytes, but its 1000 bytes of "
                     "image data cannot inflate to that");
    }
    const std::vector<std::uint8_t> enough = handMadePng(1500, 1000, 8, PNG_COLOR_TYPE_GRAY, false, 1500);
    EXPECT_EQ(measurePngBlock(enough), enough.size());
}

// A 1-bit palette picture is small as a PNG but decodes to 24-bit colour, plus an alpha plane
// with a transparency chunk: the limit is held against what it decodes to. 37837 x 37837 with
// transparency is 113,512 + 37,840 bytes a row, 5,726,705,624 in all: refused. Without it, or as
// a mask (kept as 8-bit palette indexes), it stays within 4 GiB.
TEST(PngBlock, DecodedSizeIsCountedInTheFormatItDecodesTo)
{
    struct Case {
        bool transparency;
        PngPixels pixels;
        std::int64_t decodedBytes; // 0: refused
    };
    const Case cases[] = {
        {true, PngPixels::Converted, 0},
        {false, PngPixels::Converted, 113'512LL * 37837},
        {true, PngPixels::Native, 2 * 37'840LL * 37837},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "transparency " << c.transparency << " native " << (c.pixels == PngPixels::Native));
        // 4730 bytes a row of the PNG's own: 174,000 bytes of image data are enough to hold them.
        const std::vector<std::uint8_t> png =
            handMadePng(37837, 37837, 1, PNG_COLOR_TYPE_PALETTE, c.transparency, 174'000);
        SpanSource source(png);
        try {
            const PngBlockInfo info = measurePngBlock(source, c.pixels);
            EXPECT_EQ(info.decodedBytes, c.decodedBytes);
            EXPECT_EQ(info.length, png.size());
        } catch (const FormatError& error) {
            EXPECT_EQ(c.decodedBytes, 0) << error.what();
            EXPECT_STREQ(error.what(),
                         "the PNG picture of 37837 x 37837 pixels decodes to 5726705624 bytes (24-bit "
                         "colour and an alpha plane), more than the limit of 4294967296");
        }
    }
}

// A PNG whose header names another size than its image data holds ends in an error.
TEST(PngBlock, SizeThatDisagreesWithDataIsRefused)
{
    auto source = makeBitmap(6, 4, PixelFormat::Rgb24, 6, false);
    std::vector<std::uint8_t> taller = pngBytes(*source);
    setIhdrSize(taller, 6, 9);
    EXPECT_NE(errorOf(taller), "no error");
    std::vector<std::uint8_t> narrower = pngBytes(*source);
    setIhdrSize(narrower, 5, 4);
    EXPECT_NE(errorOf(narrower), "no error");
    std::vector<std::uint8_t> damaged = pngBytes(*source);
    damaged[damaged.size() - 20] ^= 0x40; // inside the image data: its checksum fails
    EXPECT_NE(errorOf(damaged), "no error");
}

TEST(PngBlock, EmptyBufferCannotBeWritten)
{
    MemorySink sink;
    EXPECT_THROW(writePngBlock(sink, Bitmap()), std::invalid_argument);
}

// An output that fails half-way reports its own error, not a libpng one.
TEST(PngBlock, SinkFailurePropagates)
{
    struct FailingSink final : ByteSink {
        void write(const void*, std::size_t) override { throw std::runtime_error("disk full"); }
    } sink;
    auto source = makeBitmap(3, 3, PixelFormat::Rgb24, 7, false);
    try {
        writePngBlock(sink, *source);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
}
