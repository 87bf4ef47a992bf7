/*
 * Tests the raw picture block. calcRAWSize gives the block's size, and saveRAWToBufferOrStream
 * writes the block either into a buffer of that size (with a null stream) or to a sink (with an
 * empty buffer). loadRAWFromBufferOrStream reads the block from either source into a Bitmap. The
 * block holds a 12-byte tag, a version, the palette length and entries, the size, format and
 * settings, the rows with their padding and a has-alpha byte, then any alpha plane. Loading
 * returns false for a foreign tag or a negative version and throws FormatError for short or
 * implausible blocks; in both cases the target stays as it was.
 */
#include "formats/lyr/RawBlock.h"

#include "formats/lyr/LayersFileSupport_test.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace quill;
using namespace quill::lyrtest;

namespace {

std::vector<std::uint8_t> rawBytes(const Bitmap& bitmap)
{
    // The buffer is sized by calcRAWSize, and with a null stream the block is written into it.
    std::vector<std::uint8_t> bytes(std::size_t(calcRAWSize(bitmap)));
    saveRAWToBufferOrStream(bitmap, bytes, nullptr);
    return bytes;
}

void setSettings(Bitmap& bitmap)
{
    // Gives every stored setting a distinctive value, negative or fractional where the field
    // allows, so a field lost between save and load shows up.
    bitmap.setFull(true);
    bitmap.setQuantizeColorCount(17);
    bitmap.setBlackValue(-0.25);
    bitmap.setWhiteValue(3.5);
    bitmap.setChannelOffset({4, -5, 6, 0});
    bitmap.setContrast(-12);
}

void expectSameSettings(const Bitmap& expected, const Bitmap& actual)
{
    EXPECT_EQ(expected.getFull(), actual.getFull());
    EXPECT_EQ(expected.getQuantizeColorCount(), actual.getQuantizeColorCount());
    EXPECT_EQ(expected.getBlackValue(), actual.getBlackValue());
    EXPECT_EQ(expected.getWhiteValue(), actual.getWhiteValue());
    EXPECT_EQ(expected.getChannelOffset(), actual.getChannelOffset());
    // Also checked are whether the channel offset counts as active and the bit alignment, which
    // the block stores although setSettings leaves it alone.
    EXPECT_EQ(expected.getChannelOffsetActive(), actual.getChannelOffsetActive());
    EXPECT_EQ(expected.getContrast(), actual.getContrast());
    EXPECT_EQ(expected.getBitAlignment(), actual.getBitAlignment());
}

} // namespace

TEST(RawBlock, Palette8TwoByTwoKeepsPalettePixelsAndAlpha)
{
    Bitmap source(2, 2, PixelFormat::Palette8);
    // Each palette entry gets three different bytes derived from its index, so a swapped channel
    // or a shifted entry fails the comparison.
    for (int i = 0; i < 256; ++i)
        source.setPalette(i, {std::uint8_t(i), std::uint8_t(i ^ 0x55), std::uint8_t(255 - i)});
    source.getScanLine(0)[0] = 0;
    source.getScanLine(0)[1] = 255;
    source.getScanLine(1)[0] = 17;
    source.getScanLine(1)[1] = 128;
    // The four alpha values run from 0 to 255.
    source.setAlpha(0, 0, 0);
    source.setAlpha(1, 0, 64);
    source.setAlpha(0, 1, 255);
    source.setAlpha(1, 1, 200);

    // 76 + 3 x 256 palette bytes + 2 rows of 4 bytes + 2 alpha rows of 4 bytes + 1.
    EXPECT_EQ(calcRAWSize(source), 76 + 768 + 8 + 8 + 1);
    const std::vector<std::uint8_t> block = rawBytes(source);

    Bitmap loaded;
    ASSERT_TRUE(loadRAWFromBufferOrStream(loaded, block, nullptr));
    ASSERT_EQ(loaded.getPixelFormat(), PixelFormat::Palette8);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(loaded.getPalette(i), source.getPalette(i)) << "entry " << i;
    // 2 bytes per row, one byte for each of the two Palette8 pixels; the row padding is left out
    // of the comparison.
    expectSameRows(source, loaded, 2);
    expectSameAlpha(source, loaded);
    EXPECT_EQ(loaded.getAlpha(1, 0), 64);
}

TEST(RawBlock, LayoutOfOneRgbPixel)
{
    Bitmap source(1, 1, PixelFormat::Rgb24);
    source.getScanLine(0)[0] = 0x11;
    source.getScanLine(0)[1] = 0x22;
    source.getScanLine(0)[2] = 0x33;
    source.getScanLine(0)[3] = 0x44; // padding travels too
    const std::vector<std::uint8_t> block = rawBytes(source);

    // The 75 header bytes, one Rgb24 row padded to 32 bits, and the has-alpha byte at 79.
    ASSERT_EQ(block.size(), 76u + 4u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 12), "QUILLMOORRAW");
    EXPECT_EQ(int32At(block, 12), 0);  // raw version
    EXPECT_EQ(int32At(block, 16), 0);  // palette length
    EXPECT_EQ(int32At(block, 20), 1);  // width
    EXPECT_EQ(int32At(block, 24), 1);  // height
    EXPECT_EQ(block[28], 5);           // Rgb24
    EXPECT_EQ(int32At(block, 30), 256); // quantizeColorCount
    EXPECT_EQ(int32At(block, 71), 32); // bit alignment
    EXPECT_EQ((std::vector<std::uint8_t>{block.begin() + 75, block.begin() + 79}),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(block[79], 0); // no alpha plane
}

// Every pixel format, odd sizes so row padding differs, with and without an alpha plane: the
// buffer comes back byte for byte, settings included, from memory and through a stream.
TEST(RawBlock, EveryPixelFormatRoundTrips)
{
    const std::array formats = {PixelFormat::Gray1,   PixelFormat::Palette8, PixelFormat::Gray8,
                                PixelFormat::Gray16,  PixelFormat::Rgb24,    PixelFormat::Float32,
                                PixelFormat::Cmyk,    PixelFormat::Rgb48,    PixelFormat::CieLab};
    for (const PixelFormat format : formats) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " alpha " << alpha);
            // A width of 7 leaves pixel bytes that are not a multiple of 4 for most formats, so
            // padding is exercised; the format's value seeds the pixels.
            auto source = makeBitmap(7, 3, format, int(format), alpha);
            setSettings(*source);
            MemorySink stream;
            // An empty buffer and a sink: the stream path must give the same bytes as the buffer
            // path, and as many as calcRAWSize says.
            saveRAWToBufferOrStream(*source, {}, &stream);
            ASSERT_EQ(stream.bytes(), rawBytes(*source));
            ASSERT_EQ(std::int64_t(stream.bytes().size()), calcRAWSize(*source));

            Bitmap loaded;
            SpanSource input(stream.bytes());
            ASSERT_TRUE(loadRAWFromBufferOrStream(loaded, {}, &input));
            // The loader must consume the block exactly, leaving nothing unread in the source.
            EXPECT_EQ(input.remainingBound(), 0u);
            expectSameRows(*source, loaded);
            expectSameAlpha(*source, loaded);
            expectSameSettings(*source, loaded);
            // The palette is compared entry by entry for formats that carry one.
            for (int i = 0; i < source->getPaletteLen(); ++i)
                ASSERT_EQ(loaded.getPalette(i), source->getPalette(i));
        }
    }
}

TEST(RawBlock, EmptyBufferRoundTrips)
{
    Bitmap source;
    // An empty bitmap still writes 76 bytes: the header and the has-alpha byte.
    const std::vector<std::uint8_t> block = rawBytes(source);
    EXPECT_EQ(block.size(), 76u);
    // The target starts 3x3 with alpha, so loading the empty block must empty it and drop the
    // plane.
    auto loaded = makeBitmap(3, 3, PixelFormat::Rgb24, 1, true);
    ASSERT_TRUE(loadRAWFromBufferOrStream(*loaded, block, nullptr));
    EXPECT_TRUE(loaded->isEmpty());
    EXPECT_FALSE(loaded->getHasAlphaChannel());
}

// A foreign tag or a negative raw version is not a raw block: false, and the buffer is untouched.
TEST(RawBlock, WrongTagOrNegativeVersionLeavesBufferAlone)
{
    auto source = makeBitmap(4, 2, PixelFormat::Rgb24, 3, false);
    std::vector<std::uint8_t> wrongTag = rawBytes(*source);
    // Changes the tag's last byte.
    wrongTag[11] = 'X';
    std::vector<std::uint8_t> negativeVersion = rawBytes(*source);
    putInt32(negativeVersion, 12, -1);

    for (const auto& block : {wrongTag, negativeVersion}) {
        auto target = makeBitmap(2, 2, PixelFormat::Gray8, 9, true);
        // A bitmap made from the same arguments serves as the reference for the unchanged target.
        auto before = makeBitmap(2, 2, PixelFormat::Gray8, 9, true);
        EXPECT_FALSE(loadRAWFromBufferOrStream(*target, block, nullptr));
        expectSameRows(*before, *target);
        expectSameAlpha(*before, *target);
    }
}

// A block cut anywhere fails before the buffer is touched.
TEST(RawBlock, TruncatedBlockThrowsAndLeavesBufferAlone)
{
    auto source = makeBitmap(3, 2, PixelFormat::Palette8, 4, true);
    const std::vector<std::uint8_t> block = rawBytes(*source);
    // Tries every length from the whole 12-byte tag up to one byte short of the block; each cut
    // must throw FormatError.
    for (std::size_t size = 12; size < block.size(); ++size) {
        SCOPED_TRACE(size);
        auto target = makeBitmap(2, 2, PixelFormat::Rgb24, 5, false);
        EXPECT_THROW(loadRAWFromBufferOrStream(*target, std::span(block).first(size), nullptr), FormatError);
        // Compared with a fresh bitmap made from the same arguments, the pixels stand as before
        // and there is still no alpha plane.
        expectSameRows(*makeBitmap(2, 2, PixelFormat::Rgb24, 5, false), *target);
        EXPECT_FALSE(target->getHasAlphaChannel());
    }
}

TEST(RawBlock, ImplausibleFieldsAreRefused)
{
    // A Gray8 block with alpha is the base, and each case changes one field in a copy of it.
    auto source = makeBitmap(3, 2, PixelFormat::Gray8, 6, true);
    const std::vector<std::uint8_t> good = rawBytes(*source);
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        bool isByte;
        const char* message;
    };
    // Offsets for a block without palette: width 20, height 24, format 28, full 29, colour
    // count 30, alignment 71, has-alpha after the rows at 75 + 2 x 4.
    const std::array cases = {
        Case{"palette too long", 16, 257, false, "palette length 257"},
        Case{"negative palette", 16, -1, false, "palette length -1"},
        Case{"negative width", 20, -3, false, "picture size -3 x 2"},
        Case{"side too large", 24, 300001, false, "picture size 3 x 300001"},
        Case{"rows beyond the limit", 20, 300000, false, "more than the limit"},
        Case{"unknown format", 28, 10, true, "pixel format 10 is unknown"},
        Case{"flag not 0 or 1", 29, 2, true, "full holds 2"},
        Case{"colour count", 30, 1, false, "colour count 1"},
        Case{"alignment", 71, 12, false, "alignment of 12 bits"},
        Case{"bigger than the data", 24, 1000, false, "can hold at most"},
        Case{"alpha flag", 83, 7, true, "has-alpha holds 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> block = good;
        // The format and the flags are single bytes; the other fields are 32-bit.
        if (c.isByte)
            block[c.at] = std::uint8_t(c.value);
        else
            putInt32(block, c.at, c.value);
        // Width and height of 300000 each pass the per-side check (300001 fails), so only their
        // product can exceed the limit.
        if (c.at == 20 && c.value == 300000)
            putInt32(block, 24, 300000);
        Bitmap target;
        try {
            loadRAWFromBufferOrStream(target, block, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& error) {
            // Each message must name the offending value or the limit it breaks.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(RawBlock, LoadingBlockWithoutAlphaDropsOldPlane)
{
    auto source = makeBitmap(3, 3, PixelFormat::Rgb24, 2, false);
    auto target = makeBitmap(3, 3, PixelFormat::Rgb24, 8, true);
    target->setForceAllocate(false); // same shape: allocate alone would keep the plane
    // The block has no alpha plane, so loading drops the target's plane even though the shape
    // matches.
    ASSERT_TRUE(loadRAWFromBufferOrStream(*target, rawBytes(*source), nullptr));
    EXPECT_FALSE(target->getHasAlphaChannel());
    expectSameRows(*source, *target);
}
