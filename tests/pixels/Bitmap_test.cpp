/*
 * Checks the Bitmap pixel buffer with GoogleTest: row length under each bit alignment, allocation
 * and reshaping, resizing around an anchor, fills and the full flag, the alpha plane, deep copies,
 * clipped rectangle copies and display settings. Most tests write known bytes straight through
 * getScanLine, often with the pattern helpers, then read them back after the call under test.
 * Parameterised suites take their cases from tables whose expected numbers are worked out by hand.
 * Rgb24 pixels are read in memory order, so makeColor(r, g, b) reads back as {b, g, r}.
 */
#include "BitmapPattern_test.h"

#include "pixels/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quill {
namespace {

using testing::patternByte;
using testing::pixelBytes;
using testing::pixelRgb;
using testing::writePattern;

// Shared colours for fills and merge backgrounds; in Rgb24 memory, red reads back as {0, 0, 255}.
constexpr Color red = makeColor(255, 0, 0);
constexpr Color white = makeColor(255, 255, 255);

// One row-length case: the expected bytes per row for a format, a width in pixels and an alignment
// in bits.
struct RowCase {
    PixelFormat format;
    int width;
    int alignment;
    int rowLength;
};

class RowLength : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowLength, FollowsTheAlignmentRule)
{
    const RowCase c = GetParam();
    // The format's bit count, not the format itself, goes into calcRowLength, so every format of
    // the same depth gives the same length.
    EXPECT_EQ(calcRowLength(c.width, bitsPerPixel(c.format), c.alignment), c.rowLength);
}

// Bits are width times depth, rounded up to the alignment, then turned into bytes. Rgb24 at 47:
// 1128 bits, up to 1152, so 144. Rgb48: 2256 bits, up to 2272, so 284. Gray1 at 33: 64 bits, so 8.
// At 8-bit alignment Rgb24 gives exactly 141, and at 16 it gives 142.
INSTANTIATE_TEST_SUITE_P(
    Table, RowLength,
    ::testing::Values(RowCase{PixelFormat::Rgb24, 3, 32, 12}, RowCase{PixelFormat::Gray1, 1, 32, 4},
                      RowCase{PixelFormat::Gray1, 33, 32, 8}, RowCase{PixelFormat::Palette8, 47, 32, 48},
                      RowCase{PixelFormat::Gray8, 47, 32, 48}, RowCase{PixelFormat::Gray16, 47, 32, 96},
                      RowCase{PixelFormat::Rgb24, 47, 32, 144}, RowCase{PixelFormat::Float32, 47, 32, 188},
                      RowCase{PixelFormat::Cmyk, 47, 32, 188}, RowCase{PixelFormat::Rgb48, 47, 32, 284},
                      RowCase{PixelFormat::CieLab, 47, 32, 144}, RowCase{PixelFormat::Gray1, 3, 8, 1},
                      RowCase{PixelFormat::Rgb24, 47, 8, 141}, RowCase{PixelFormat::Rgb24, 47, 16, 142},
                      RowCase{PixelFormat::Gray1, 47, 64, 8}));

TEST(RowLength, RejectsAlignmentThatIsNotWholeBytes)
{
    // 12 bits is not a whole number of bytes, and 0 gives nothing to round to; both throw.
    EXPECT_THROW(calcRowLength(3, 24, 12), std::invalid_argument);
    EXPECT_THROW(calcRowLength(3, 24, 0), std::invalid_argument);
}

class EveryFormat : public ::testing::TestWithParam<PixelFormat> {};

// Rows are top-down, start on a 32-byte boundary and never overlap: a pattern written into all
// rows reads back intact.
TEST_P(EveryFormat, MemoryRowsAreAlignedTopDownAndDisjoint)
{
    // 47 pixels leaves the row unpadded for no depth in the table, so the padding rule is always
    // in use.
    Bitmap bitmap(47, 33, GetParam());
    ASSERT_EQ(bitmap.getLocation(), Location::Memory);
    // With no alignment given, the row length must match calcRowLength's default.
    EXPECT_EQ(bitmap.getRowLen(), calcRowLength(47, bitsPerPixel(GetParam())));
    EXPECT_EQ(bitmap.getBitCount(), bitsPerPixel(GetParam()));
    // The first row must start at an address that is a multiple of 32.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.getScanLine(0)) % 32, 0u);
    // Row 1 follows row 0 exactly one row length later, which shows the rows run top-down and are
    // packed.
    EXPECT_EQ(bitmap.getScanLine(1) - bitmap.getScanLine(0), bitmap.getRowLen());
    // Each row is filled with its own index; if rows overlapped, a later memset would overwrite an
    // earlier row's first or last byte.
    for (int y = 0; y < 33; ++y)
        std::memset(bitmap.getScanLine(y), y, std::size_t(bitmap.getRowLen()));
    for (int y = 0; y < 33; ++y) {
        const std::uint8_t* row = bitmap.getScanLine(y);
        EXPECT_EQ(row[0], y);
        EXPECT_EQ(row[bitmap.getRowLen() - 1], y);
    }
    // Only Palette8 carries a palette, of 256 entries.
    EXPECT_EQ(bitmap.getPaletteLen(), GetParam() == PixelFormat::Palette8 ? 256 : 0);
}

INSTANTIATE_TEST_SUITE_P(All, EveryFormat,
                         ::testing::Values(PixelFormat::Gray1, PixelFormat::Palette8, PixelFormat::Gray8,
                                           PixelFormat::Gray16, PixelFormat::Rgb24, PixelFormat::Float32,
                                           PixelFormat::Cmyk, PixelFormat::Rgb48, PixelFormat::CieLab));

TEST(BitmapShape, NewBufferIsEmptyAndRowsOutsideThrow)
{
    Bitmap bitmap;
    EXPECT_TRUE(bitmap.isEmpty());
    EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::None);
    // A default bitmap has no rows, so even row 0 is out of range.
    EXPECT_THROW(bitmap.getScanLine(0), std::out_of_range);
    bitmap.allocate(5, 4, PixelFormat::Gray8);
    EXPECT_FALSE(bitmap.isEmpty());
    EXPECT_THROW(bitmap.getScanLine(4), std::out_of_range);
    EXPECT_THROW(bitmap.getScanLine(-1), std::out_of_range);
    // Allocating zero width or format None leaves the bitmap empty instead of throwing.
    bitmap.allocate(0, 4, PixelFormat::Gray8);
    EXPECT_TRUE(bitmap.isEmpty());
    bitmap.allocate(5, 4, PixelFormat::None);
    EXPECT_TRUE(bitmap.isEmpty());
}

TEST(BitmapShape, AllocateWithTheSameShapeKeepsPixelsAndAlpha)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    writePattern(bitmap);
    bitmap.setAlpha(3, 4, 17);
    const auto before = pixelBytes(bitmap);
    // Reallocating with the same width, height and format keeps both the pixel bytes and the alpha
    // plane.
    bitmap.allocate(47, 33, PixelFormat::Rgb24);
    EXPECT_EQ(pixelBytes(bitmap), before);
    ASSERT_TRUE(bitmap.getHasAlphaChannel());
    EXPECT_EQ(bitmap.getAlpha(3, 4), 17);

    // With forced allocation, even the same shape gets a new buffer, and the alpha plane is
    // dropped.
    bitmap.setForceAllocate(true);
    bitmap.allocate(47, 33, PixelFormat::Rgb24);
    EXPECT_FALSE(bitmap.getHasAlphaChannel());
    bitmap.allocate(47, 34, PixelFormat::Rgb24);
    EXPECT_EQ(bitmap.getHeight(), 34);
}

TEST(BitmapShape, SetWidthAndHeightKeepTheTopLeftAndTheAlphaPlane)
{
    Bitmap bitmap(47, 33, PixelFormat::Gray8);
    writePattern(bitmap);
    bitmap.setAlpha(46, 32, 9);
    // Width 50 in Gray8 is 50 bytes, padded to 52 at the default alignment, as checked below.
    bitmap.setWidth(50);
    bitmap.setHeight(20);
    EXPECT_EQ(bitmap.getWidth(), 50);
    EXPECT_EQ(bitmap.getHeight(), 20);
    EXPECT_EQ(bitmap.getRowLen(), 52);
    // Only the old width of 47 is compared: columns 47 to 49 are new, while rows 0 to 19 keep the
    // top-left pixels at their old offsets.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 47; ++x)
            ASSERT_EQ(bitmap.getScanLine(y)[x], patternByte(x, y)) << x << "," << y;
    // The alpha plane follows the new shape, and the full flag ends up cleared.
    EXPECT_EQ(bitmap.getAlphaChannel().getWidth(), 50);
    EXPECT_EQ(bitmap.getAlphaChannel().getHeight(), 20);
    EXPECT_FALSE(bitmap.getFull());

    Bitmap none;
    // Setting a width on an empty bitmap records the number but allocates nothing, since there is
    // still no format.
    none.setWidth(12);
    EXPECT_EQ(none.getWidth(), 12);
    EXPECT_TRUE(none.isEmpty());
}

TEST(BitmapResize, GrowingTopLeftFillsTheNewPixelsAndTheirAlpha)
{
    for (const bool withAlpha : {true, false}) {
        SCOPED_TRACE(withAlpha ? "with alpha" : "without alpha");
        // Each pass runs once with an alpha plane and once without, so resize is checked for
        // adding no plane of its own.
        Bitmap bitmap(2, 2, PixelFormat::Rgb24);
        bitmap.fill(makeColor(1, 2, 3));
        if (withAlpha)
            bitmap.setAlpha(1, 1, 77);
        // The old 2 by 2 picture stays at the top left; the new column and row strip take red and
        // alpha 0.
        bitmap.resize(4, 3, red, 0, HAlign::Left, VAlign::Top);
        ASSERT_EQ(bitmap.getWidth(), 4);
        ASSERT_EQ(bitmap.getHeight(), 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool old = x < 2 && y < 2;
                // makeColor(1, 2, 3) is stored as bytes {3, 2, 1}, and red as {0, 0, 255}.
                EXPECT_EQ(pixelRgb(bitmap, x, y), old ? (Rgb{3, 2, 1}) : (Rgb{0, 0, 255})) << x << "," << y;
            }
        }
        ASSERT_EQ(bitmap.getHasAlphaChannel(), withAlpha);
        if (!withAlpha)
            continue;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // setAlpha created the plane opaque, so old pixels read 255 except (1, 1), which
                // was set to 77, and new pixels take the alpha of 0 passed to resize.
                const int expected = (x == 1 && y == 1) ? 77 : (x < 2 && y < 2) ? 255 : 0;
                EXPECT_EQ(bitmap.getAlpha(x, y), expected) << x << "," << y;
            }
    }
}

// Offsets are the old picture's shift inside the new size. Centre uses (new - old) / 2 truncated
// toward zero: 47 to 50 gives 1 and 33 to 40 gives 3, while 47 to 40 gives -3, not -4. Right and
// Bottom use the whole difference, e.g. 40 - 33 = 7.
struct ResizeCase {
    int width, height;
    HAlign h;
    VAlign v;
    int dx, dy; // new (x, y) = old (x, y) + (dx, dy)
};

class Resize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, KeepsTheOldPictureAtItsAlignment)
{
    const ResizeCase c = GetParam();
    Bitmap bitmap(47, 33, PixelFormat::Gray8);
    writePattern(bitmap);
    bitmap.getAlphaChannel().fill(200);
    // New pixels get grey 5 and alpha 6, so they differ from the pattern and from the old alpha of
    // 200.
    bitmap.resize(c.width, c.height, 5, 6, c.h, c.v);
    ASSERT_EQ(bitmap.getWidth(), c.width);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Maps each new pixel back to its old position; anything that lands outside the 47 by
            // 33 source must be fill.
            const int ox = x - c.dx, oy = y - c.dy;
            const bool old = ox >= 0 && ox < 47 && oy >= 0 && oy < 33;
            ASSERT_EQ(bitmap.getScanLine(y)[x], old ? patternByte(ox, oy) : 5) << x << "," << y;
            ASSERT_EQ(bitmap.getAlpha(x, y), old ? 200 : 6) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Alignments, Resize,
                         ::testing::Values(ResizeCase{50, 40, HAlign::Center, VAlign::Center, 1, 3},
                                           ResizeCase{50, 40, HAlign::Right, VAlign::Bottom, 3, 7},
                                           ResizeCase{40, 30, HAlign::Right, VAlign::Bottom, -7, -3},
                                           ResizeCase{40, 30, HAlign::Center, VAlign::Center, -3, -1},
                                           ResizeCase{40, 40, HAlign::Center, VAlign::Bottom, -3, 7}));

// One fill case: the value passed to fill, whether the bitmap should then be full, and the bytes
// expected for one pixel.
struct FillCase {
    PixelFormat format;
    double value;
    bool full;
    std::vector<std::uint8_t> pixel; // the first pixel's bytes
};

class Fill : public ::testing::TestWithParam<FillCase> {};

TEST_P(Fill, WritesTheValueAndSetsFullOnlyAtTheMaximum)
{
    const FillCase c = GetParam();
    Bitmap bitmap(47, 33, c.format);
    // The flag starts at the opposite of the expected result, so fill has to set or clear it
    // actively.
    bitmap.setFull(!c.full);
    bitmap.fill(c.value);
    EXPECT_EQ(bitmap.getFull(), c.full);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{46, 32}, std::pair{13, 20}}) {
        const std::size_t size = c.pixel.size();
        // For Gray1 the first byte of the row is read whatever x is, since one byte holds eight
        // pixels and the fill covers them all.
        const std::uint8_t* p = bitmap.getScanLine(y) + (c.format == PixelFormat::Gray1 ? 0 : x * size);
        EXPECT_EQ(std::vector<std::uint8_t>(p, p + size), c.pixel) << x << "," << y;
    }
}

// Gives the in-memory bytes of a float, to compare with what a Float32 fill writes.
std::vector<std::uint8_t> floatBytes(float f)
{
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &f, 4);
    return bytes;
}

// Gray8 254.9 is truncated to 254. Gray16 0x10203 keeps the low 16 bits, stored low byte first as
// {0x03, 0x02}, and is not full. Rgb48 repeats each 8-bit channel in both bytes, red first. Cmyk
// red is C 0, M 255, Y 255, K 0, and white is all zeros. CieLab white is L 255 with a and b at
// 128.
INSTANTIATE_TEST_SUITE_P(
    Formats, Fill,
    ::testing::Values(
        FillCase{PixelFormat::Gray1, 1, true, {0xFF}}, FillCase{PixelFormat::Gray1, 0, false, {0}},
        FillCase{PixelFormat::Gray8, 255, true, {255}}, FillCase{PixelFormat::Gray8, 254.9, false, {254}},
        FillCase{PixelFormat::Palette8, 0x1FF, true, {255}},
        FillCase{PixelFormat::Gray16, 65535, true, {0xFF, 0xFF}},
        FillCase{PixelFormat::Gray16, 0x10203, false, {0x03, 0x02}},
        FillCase{PixelFormat::Rgb24, double(white), true, {255, 255, 255}},
        FillCase{PixelFormat::Rgb24, double(makeColor(10, 20, 30)), false, {30, 20, 10}},
        FillCase{PixelFormat::Float32, 1.0, true, floatBytes(1.0f)},
        FillCase{PixelFormat::Float32, 0.25, false, floatBytes(0.25f)},
        FillCase{PixelFormat::Cmyk, double(red), false, {0, 255, 255, 0}},
        FillCase{PixelFormat::Cmyk, double(white), true, {0, 0, 0, 0}},
        FillCase{PixelFormat::Rgb48, double(makeColor(1, 2, 255)), false, {1, 1, 2, 2, 255, 255}},
        FillCase{PixelFormat::CieLab, double(white), true, {255, 128, 128}}));

TEST(BitmapFill, FillRectIsInclusiveClippedAndKeepsOtherBits)
{
    Bitmap bitmap(47, 33, PixelFormat::Gray1);
    bitmap.fill(0);
    // Corners are inclusive, and y2 of 100 is cut off at the last row, 32, so only rows 30 to 32
    // and columns 3 to 45 get set.
    bitmap.fillRect(3, 30, 45, 100, 1); // clipped at the bottom
    // A rectangle with x1 greater than x2 writes nothing and does not throw.
    bitmap.fillRect(10, 5, 9, 5, 1);    // x1 > x2: empty
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47; ++x) {
            // Gray1 keeps the leftmost pixel in the top bit, so x = 3 is bit 4 of byte 0.
            const bool set = (bitmap.getScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
            ASSERT_EQ(set, x >= 3 && x <= 45 && y >= 30) << x << "," << y;
        }

    Bitmap grey(47, 33, PixelFormat::Gray8);
    grey.fill(255);
    // Clipping the negative corner leaves only pixel (0, 0), and writing 7 there clears the full
    // flag.
    grey.fillRect(-5, -5, 0, 0, 7);
    EXPECT_FALSE(grey.getFull());
    EXPECT_EQ(grey.getScanLine(0)[0], 7);
    EXPECT_EQ(grey.getScanLine(0)[1], 255);
    // Refilling every pixel with the maximum through fillRect sets the flag again.
    grey.fillRect(0, 0, 46, 32, 255);
    EXPECT_TRUE(grey.getFull());
}

TEST(BitmapAlpha, ReadingAlphaCreatesAnOpaquePlane)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    EXPECT_FALSE(bitmap.getHasAlphaChannel());
    // Reading alpha on a bitmap without a plane creates one as a side effect, filled opaque, so
    // the first read returns 255.
    EXPECT_EQ(bitmap.getAlpha(0, 0), 255);
    ASSERT_TRUE(bitmap.getHasAlphaChannel());
    const Bitmap& plane = *bitmap.getAlphaChannelIfAny();
    EXPECT_TRUE(plane.getIsAlphaPlane());
    EXPECT_TRUE(plane.getFull());
    EXPECT_EQ(plane.getPixelFormat(), PixelFormat::Gray8);
    EXPECT_EQ(plane.getWidth(), 47);
    EXPECT_EQ(plane.getHeight(), 33);
    EXPECT_EQ(plane.getScanLine(32)[46], 255);
}

TEST(BitmapAlpha, FullFlagFollowsFillAndSetAlpha)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    Bitmap& plane = bitmap.getAlphaChannel();
    // Filling the plane moves its own full flag just as it does for an image.
    plane.fill(0);
    EXPECT_FALSE(plane.getFull());
    plane.fill(255);
    EXPECT_TRUE(plane.getFull());
    bitmap.setFull(true);
    // One alpha below 255 must clear the full flag of both the bitmap and its plane.
    bitmap.setAlpha(5, 6, 254);
    EXPECT_FALSE(bitmap.getFull());
    // The plane must not go on claiming to be opaque, or drawing would skip it.
    EXPECT_FALSE(plane.getFull());
    EXPECT_EQ(bitmap.getAlpha(5, 6), 254);
    // On the plane itself the accessors address its own pixels.
    EXPECT_EQ(plane.getAlpha(5, 6), 254);
    // A plane is its own alpha channel, so getAlpha and setAlpha on it work on its grey pixels.
    EXPECT_EQ(&plane.getAlphaChannel(), &plane);
    EXPECT_THROW(bitmap.getAlpha(47, 0), std::out_of_range);
}

TEST(BitmapAlpha, SetAlphaChannelInstallsOnlyAMatchingGreyPlane)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    auto plane = std::make_unique<Bitmap>(47, 33, PixelFormat::Gray8);
    plane->fill(9);
    // The return value is the plane it replaced, null here since none existed; the new plane is
    // marked as an alpha plane.
    EXPECT_EQ(bitmap.setAlphaChannel(std::move(plane)), nullptr);
    EXPECT_TRUE(bitmap.getAlphaChannel().getIsAlphaPlane());
    EXPECT_EQ(bitmap.getAlpha(46, 32), 9);

    // A plane one column narrower, or in a format other than Gray8, is refused.
    EXPECT_THROW(bitmap.setAlphaChannel(std::make_unique<Bitmap>(46, 33, PixelFormat::Gray8)),
                 std::invalid_argument);
    EXPECT_THROW(bitmap.setAlphaChannel(std::make_unique<Bitmap>(47, 33, PixelFormat::Rgb24)),
                 std::invalid_argument);
    // Passing null detaches the plane and hands it back, pixels intact.
    auto old = bitmap.setAlphaChannel(nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getScanLine(0)[0], 9);
    EXPECT_FALSE(bitmap.getHasAlphaChannel());
}

TEST(BitmapAlpha, RemoveWithMergeUsesTheFlooredFormula)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    bitmap.fill(makeColor(0, 200, 0));
    bitmap.setAlpha(0, 0, 128);
    bitmap.setAlpha(1, 0, 0);
    bitmap.setAlpha(2, 0, 255);
    // Merging composites over the background as bg + floor((c - bg) * a / 256), then drops the
    // plane.
    bitmap.removeAlphaChannel(true, white);
    EXPECT_FALSE(bitmap.getHasAlphaChannel());
    // red 0 over 255: 255 + floor(-255 * 128 / 256) = 127; green 200 over 255: 255 + floor(-55 * 128 / 256) =
    // 227
    EXPECT_EQ(pixelRgb(bitmap, 0, 0), (Rgb{127, 227, 127}));
    // Alpha 0 yields the background. Alpha 255 still keeps 0 and 200 because the negative products
    // floor: (0 - 255) * 255 / 256 = -254.004 floors to -255.
    EXPECT_EQ(pixelRgb(bitmap, 1, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixelRgb(bitmap, 2, 0), (Rgb{0, 200, 0}));

    Bitmap over(3, 1, PixelFormat::Rgb24);
    over.fill(makeColor(200, 200, 200));
    over.setAlpha(0, 0, 255);
    over.setAlpha(1, 0, 0);
    over.removeAlphaChannel(true, makeColor(100, 50, 7));
    // Dividing by 256 means alpha 255 does not copy the pixel: (200 - 100) * 255 / 256 = 99.6
    // floors to 99, so 199, and the other two channels come out at 199 as well.
    EXPECT_EQ(pixelRgb(over, 0, 0), (Rgb{199, 199, 199}));
    // Alpha 0 gives the background bytes, which makeColor(100, 50, 7) stores as {7, 50, 100}.
    EXPECT_EQ(pixelRgb(over, 1, 0), (Rgb{7, 50, 100}));
}

// Every channel value against every alpha, for backgrounds at both ends and between.
TEST(BitmapAlpha, MergeMatchesTheFormulaForEveryValue)
{
    for (const int bg : {0, 1, 100, 254, 255}) {
        // A 256 by 256 image puts every channel value against every alpha in one bitmap.
        Bitmap bitmap(256, 256, PixelFormat::Rgb24); // x = channel value, y = alpha
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                std::uint8_t* p = bitmap.getScanLine(y) + 3 * x;
                p[0] = std::uint8_t(x);
                p[1] = std::uint8_t(255 - x);
                // XOR with a constant reorders 0 to 255, so the third channel does not just repeat
                // the first.
                p[2] = std::uint8_t(x ^ 0x55);
                bitmap.setAlpha(x, y, y);
            }
        bitmap.removeAlphaChannel(true, makeColor(std::uint8_t(bg), std::uint8_t(bg), std::uint8_t(bg)));
        auto expected = [bg](int c, int a) {
            const int product = (c - bg) * a;
            // C++ integer division truncates toward zero, so negative products are floored by
            // hand: -7040 becomes -((7040 + 255) / 256) = -28.
            const int floored = product >= 0 ? product / 256 : -((-product + 255) / 256);
            return bg + floored;
        };
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const std::uint8_t* p = bitmap.getScanLine(y) + 3 * x;
                ASSERT_EQ(p[0], expected(x, y)) << "bg " << bg << " c " << x << " a " << y;
                ASSERT_EQ(p[1], expected(255 - x, y));
                ASSERT_EQ(p[2], expected(x ^ 0x55, y));
            }
    }
}

TEST(BitmapAlpha, RemoveWithoutMergeOrOnOtherFormatsKeepsPixels)
{
    Bitmap rgb(47, 33, PixelFormat::Rgb24);
    writePattern(rgb);
    rgb.setAlpha(0, 0, 0);
    const auto before = pixelBytes(rgb);
    // Without merging, the plane is dropped and the colour bytes are left as they were, even where
    // alpha was 0.
    rgb.removeAlphaChannel(false, white);
    EXPECT_EQ(pixelBytes(rgb), before);

    Bitmap grey(47, 33, PixelFormat::Gray8);
    writePattern(grey);
    grey.setAlpha(0, 0, 0);
    // Gray8 is not merged even when asked; its plane goes away and its bytes stay.
    grey.removeAlphaChannel(true, white);
    EXPECT_FALSE(grey.getHasAlphaChannel());
    EXPECT_EQ(grey.getScanLine(0)[0], patternByte(0, 0));
}

TEST(BitmapAlpha, SyncFullScansEveryPixelByte)
{
    Bitmap bitmap(47, 33, PixelFormat::Gray8);
    bitmap.fill(255);
    // The flag is made stale on purpose, so that only syncFull can set it again from the pixels.
    bitmap.setFull(false);
    bitmap.syncFull();
    EXPECT_TRUE(bitmap.getFull());
    // Only the last byte of the last row is changed, so the scan has to reach the end of the
    // buffer.
    bitmap.getScanLine(32)[46] = 254;
    bitmap.syncFull();
    EXPECT_FALSE(bitmap.getFull());
}

TEST(BitmapAssign, DeepCopiesPixelsPaletteAlphaAndSettings)
{
    Bitmap source(47, 33, PixelFormat::Palette8);
    writePattern(source);
    source.setPalette(200, {1, 2, 3});
    source.setAlpha(4, 5, 66);
    source.setDitherMethod(DitherMethod::Ordered);

    // The target starts in another shape and format, so assign has to reallocate.
    Bitmap copy(3, 3, PixelFormat::Rgb24);
    copy.assign(source);
    EXPECT_EQ(copy.getPixelFormat(), PixelFormat::Palette8);
    EXPECT_EQ(pixelBytes(copy), pixelBytes(source));
    EXPECT_EQ(copy.getPalette(200), (Rgb{1, 2, 3}));
    EXPECT_EQ(copy.getAlpha(4, 5), 66);
    EXPECT_EQ(copy.getDitherMethod(), DitherMethod::Ordered);

    // Changing the copy's pixels and alpha must leave the source alone, which shows nothing is
    // shared.
    copy.getScanLine(0)[0] ^= 0xFF;
    copy.setAlpha(4, 5, 1);
    EXPECT_EQ(source.getScanLine(0)[0], patternByte(0, 0));
    EXPECT_EQ(source.getAlpha(4, 5), 66);

    // A source without an alpha plane removes the copy's; assignImage keeps it.
    Bitmap plain(47, 33, PixelFormat::Gray8);
    plain.setFull(true);
    // assignImage takes the pixels but keeps the copy's own alpha plane, and the copy's full flag
    // ends up false even though plain was marked full.
    copy.assignImage(plain);
    EXPECT_TRUE(copy.getHasAlphaChannel());
    EXPECT_FALSE(copy.getFull());
    // assign takes everything, including the absence of a plane and plain's full flag.
    copy.assign(plain);
    EXPECT_FALSE(copy.getHasAlphaChannel());
    EXPECT_TRUE(copy.getFull());
}

// The way a picture is drawn travels with its copy, whatever buffer the copy is made into (a
// buffer of the same shape is reused rather than allocated anew).
TEST(BitmapAssign, CopiesTheDisplaySettings)
{
    Bitmap source(47, 33, PixelFormat::Gray16);
    source.setBlackValue(-0.25);
    source.setWhiteValue(3.5);
    source.setChannelOffset({4, -5, 6, 0});
    source.setChannelOffsetActive(false); // stored as a file had it, apart from the offsets
    source.setContrast(-40);
    // Fields in order: black value, white value, four channel offsets, whether offsets are active,
    // contrast.
    const DisplaySettings expected{-0.25, 3.5, {4, -5, 6, 0}, false, -40};
    ASSERT_EQ(source.getDisplaySettings(), expected);

    Bitmap fresh;
    Bitmap sameShape(47, 33, PixelFormat::Gray16);
    sameShape.setContrast(9);
    Bitmap other(5, 5, PixelFormat::Rgb24);
    other.setChannelOffset(0, 7);
    // Three targets: empty, same shape with its own contrast, and another shape with its own
    // offset. In every case the source's settings must replace what was there.
    for (Bitmap* copy : {&fresh, &sameShape, &other}) {
        copy->assign(source);
        EXPECT_EQ(copy->getDisplaySettings(), expected);
    }
    Bitmap plain(3, 3, PixelFormat::Rgb24);
    // A source that has default settings resets the target's to the defaults.
    other.assign(plain);
    EXPECT_EQ(other.getDisplaySettings(), DisplaySettings{});
}

TEST(BitmapAssign, AssignImageResizesTheKeptAlphaPlane)
{
    Bitmap bitmap(10, 10, PixelFormat::Rgb24);
    bitmap.setAlpha(2, 2, 3);
    Bitmap larger(47, 33, PixelFormat::Rgb24);
    // The kept plane grows from 10 by 10 to 47 by 33, keeping the value at (2, 2).
    bitmap.assignImage(larger);
    EXPECT_EQ(bitmap.getAlphaChannel().getWidth(), 47);
    EXPECT_EQ(bitmap.getAlphaChannel().getHeight(), 33);
    EXPECT_EQ(bitmap.getAlpha(2, 2), 3);
}

TEST(BitmapCopyRect, CopiesClippedRectanglesWithAlpha)
{
    Bitmap source(47, 33, PixelFormat::Rgb24);
    writePattern(source);
    source.setAlpha(10, 10, 50);
    Bitmap dest(20, 20, PixelFormat::Rgb24);
    dest.fill(0);
    // Arguments: source corners x1, y1, x2, y2 (inclusive), the destination's top-left corner, and
    // whether alpha is copied. The source is clipped to 46 by 32, and the destination to its own
    // edges.
    source.copyRectTo(dest, 5, 5, 100, 100, -2, 3, true);
    // (5,5) lands at (-2,3): clipped to source column 7 at dest column 0.
    EXPECT_EQ(pixelRgb(dest, 0, 3), pixelRgb(source, 7, 5));
    // Destination (x, y) takes source (x + 7, y + 2), so (19, 19) comes from (26, 21).
    EXPECT_EQ(pixelRgb(dest, 19, 19), pixelRgb(source, 26, 21));
    EXPECT_EQ(pixelRgb(dest, 0, 2), (Rgb{0, 0, 0}));
    // Source alpha at (10, 10) lands at (3, 8). The destination gets a plane that is not full.
    EXPECT_EQ(dest.getAlpha(3, 8), 50);
    EXPECT_FALSE(dest.getAlphaChannel().getFull());

    Bitmap grey(5, 5, PixelFormat::Gray8);
    // Copying between different formats throws.
    EXPECT_THROW(source.copyRectTo(grey, 0, 0, 1, 1, 0, 0, false), std::invalid_argument);
}

// Rows of 4 pixels of 3 or 1 bytes have no padding, so a rectangle clipped one column too far
// reads (or writes) the first pixel of the next row instead of padding nobody looks at.
TEST(BitmapCopyRect, RectangleAtTheRightEdgeStopsAtTheLastColumn)
{
    struct Case {
        PixelFormat format;
        int x2; // right edge asked for, inclusive
        int destWidth;
        int destX;
        int lastColumn; // last source column copied
    };
    // x2 beyond column 3 is cut back to 3. With destWidth 4 and destX 2, the destination keeps
    // only two columns, so source columns 1 and 2 are copied.
    const Case cases[] = {
        {PixelFormat::Rgb24, 3, 8, 1, 3},   {PixelFormat::Rgb24, 4, 8, 1, 3},
        {PixelFormat::Rgb24, 100, 8, 1, 3}, {PixelFormat::Gray8, 4, 8, 1, 3},
        {PixelFormat::Rgb24, 3, 4, 2, 2},   {PixelFormat::Gray8, 100, 4, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << int(c.format) << " x2 " << c.x2 << " into "
                                          << c.destWidth << " at " << c.destX);
        Bitmap source(4, 3, c.format);
        Bitmap dest(c.destWidth, 3, c.format);
        ASSERT_EQ(source.getRowLen(), 4 * source.getBitCount() / 8);
        for (int y = 0; y < 3; ++y) {
            // Every byte of a row gets a row value, then each pixel's first byte is made unique;
            // padding read by mistake would show up as a wrong value.
            std::fill_n(source.getScanLine(y), source.getRowLen(), std::uint8_t(10 * y + 1));
            for (int x = 0; x < 4; ++x)
                source.getScanLine(y)[x * source.getBitCount() / 8] = std::uint8_t(10 * y + x + 1);
            std::fill_n(dest.getScanLine(y), dest.getRowLen(), std::uint8_t(0));
        }
        source.copyRectTo(dest, 1, 0, c.x2, 2, c.destX, 0, false);
        const int bytes = source.getBitCount() / 8;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < c.destWidth; ++x) {
                // The rectangle starts at source column 1, placed at destX, so destination column
                // x takes source column x - destX + 1; e.g. destX 2, x 3 gives column 2.
                const int from = x - c.destX + 1;
                const bool copied = from >= 1 && from <= c.lastColumn;
                EXPECT_EQ(dest.getScanLine(y)[x * bytes], copied ? 10 * y + from + 1 : 0) << x << ", " << y;
            }
        }
    }
}

TEST(BitmapCopyRect, CopiesBitsAtUnalignedOffsets)
{
    Bitmap source(47, 33, PixelFormat::Gray1);
    writePattern(source);
    Bitmap dest(47, 33, PixelFormat::Gray1);
    dest.fill(0);
    // The destination column 5 against source column 3 gives a two-bit shift, so bytes have to be
    // split across byte boundaries.
    source.copyRectTo(dest, 3, 2, 40, 30, 5, 1, false);
    auto bit = [](const Bitmap& b, int x, int y) { return (b.getScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1; };
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47; ++x) {
            // Destination (x, y) comes from source (x - 2, y + 1); bits outside the copied
            // rectangle stay 0.
            const int sx = x - 2, sy = y + 1;
            const bool inside = sx >= 3 && sx <= 40 && sy >= 2 && sy <= 30;
            ASSERT_EQ(bit(dest, x, y), inside ? bit(source, sx, sy) : 0) << x << "," << y;
        }
}

TEST(BitmapAlignment, MemoryBufferTakesANewAlignmentKeepingPixels)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    writePattern(bitmap);
    bitmap.setAlpha(1, 1, 5);
    const auto before = pixelBytes(bitmap);
    // Re-aligning to 8 bits packs the rows to 47 * 3 = 141 bytes while pixels and alpha carry
    // over.
    bitmap.setBitAlignment(8);
    EXPECT_EQ(bitmap.getBitAlignment(), 8);
    EXPECT_EQ(bitmap.getRowLen(), 141);
    EXPECT_EQ(pixelBytes(bitmap), before);
    EXPECT_EQ(bitmap.getAlpha(1, 1), 5);
    // An alignment of 7 bits is not whole bytes and throws.
    EXPECT_THROW(bitmap.setBitAlignment(7), std::invalid_argument);
}

TEST(BitmapSettings, ChannelOffsetActiveFollowsTheOffsets)
{
    Bitmap bitmap;
    // The active flag is worked out from the offsets: on when any is nonzero, off when all are
    // zero.
    bitmap.setChannelOffset(2, 5);
    EXPECT_TRUE(bitmap.getChannelOffsetActive());
    bitmap.setChannelOffset(2, 0);
    EXPECT_FALSE(bitmap.getChannelOffsetActive());
    bitmap.setChannelOffset({0, 0, 0, -1});
    EXPECT_TRUE(bitmap.getChannelOffsetActive());
    // Channel indices run from 0 to 3, so 4 is out of range.
    EXPECT_THROW(bitmap.setChannelOffset(4, 1), std::out_of_range);
}

TEST(BitmapSettings, AutoCalcBWValuesTakesTheRangeOfGreyAndFloatImages)
{
    Bitmap floats(47, 33, PixelFormat::Float32);
    floats.fill(0.5);
    // One low and one high sample far apart in the image, so black and white have to come from a
    // scan of every pixel.
    reinterpret_cast<float*>(floats.getScanLine(3))[4] = -2.0f;
    reinterpret_cast<float*>(floats.getScanLine(30))[46] = 7.5f;
    floats.autoCalcBWValues();
    EXPECT_EQ(floats.getBlackValue(), -2.0);
    EXPECT_EQ(floats.getWhiteValue(), 7.5);

    Bitmap colour(4, 4, PixelFormat::Rgb24);
    colour.fill(0);
    colour.autoCalcBWValues();
    // For an Rgb24 image filled with 0, only the white value is checked, and it must be 0.
    EXPECT_EQ(colour.getWhiteValue(), 0.0);
}

} // namespace
} // namespace quill
