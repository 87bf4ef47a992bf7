/*
 * Tests Bitmap's pixel-format conversions. Most tests copy a filled bitmap with assign, change the
 * copy's format with setPixelFormat, then either convert it back and compare with the original
 * through maxChannelError, or read its bytes directly. The tests cover round trips through Rgb48,
 * Cmyk, CieLab, the grey formats and Palette8, as well as float clamping, thresholding and ordered
 * dithering to one bit, palette reduction to setQuantizeColorCount, and the byte encodings of
 * rgbToLab and rgbToCmyk. The helpers randomColours, maxChannelError and bitAt are shared by these
 * tests.
 */
#include "BitmapPattern_test.h"

#include "pixels/Bitmap.h"
#include "pixels/ColorSpaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

namespace quill {
namespace {

using testing::pixelBytes;
using testing::pixelRgb;

// A 47 x 33 colour picture of seeded random pixels.
Bitmap& randomColours(Bitmap& bitmap, unsigned seed)
{
    // Rgb24 rows are 47 * 3 bytes, three per pixel. Each byte is filled from a seeded mt19937
    // truncated to its low 8 bits, so a given seed yields the same picture on every run.
    bitmap.allocate(47, 33, PixelFormat::Rgb24);
    std::mt19937 random(seed);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47 * 3; ++x)
            bitmap.getScanLine(y)[x] = std::uint8_t(random());
    return bitmap;
}

// Reads a.getWidth() * 3 bytes per row from both bitmaps, so both must be three-byte-per-pixel
// bitmaps at least as large as a. Returns the largest absolute byte difference, which is 0 for
// identical pictures.
int maxChannelError(const Bitmap& a, const Bitmap& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth() * 3; ++x)
            worst = std::max(worst, std::abs(a.getScanLine(y)[x] - b.getScanLine(y)[x]));
    return worst;
}

// Pairs the intermediate format with the largest channel error allowed after converting back to
// Rgb24; a tolerance of 0 requires an exact round trip.
struct RoundTrip {
    PixelFormat via;
    int tolerance;
};

class ColourRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ColourRoundTrip, ComesBackWithinTolerance)
{
    Bitmap original;
    randomColours(original, 7);
    Bitmap converted;
    converted.assign(original);
    // The alpha value is set before the conversion so the test can check that setPixelFormat
    // carries the alpha plane through.
    converted.setAlpha(3, 3, 99);
    converted.setPixelFormat(GetParam().via);
    EXPECT_EQ(converted.getPixelFormat(), GetParam().via);
    EXPECT_EQ(converted.getAlpha(3, 3), 99); // the alpha plane stays
    // Converting back to Rgb24 gives the three-byte layout that maxChannelError compares against
    // the original.
    converted.setPixelFormat(PixelFormat::Rgb24);
    EXPECT_LE(maxChannelError(original, converted), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, ColourRoundTrip,
                         ::testing::Values(RoundTrip{PixelFormat::Rgb48, 0},
                                           RoundTrip{PixelFormat::Cmyk, 1}));

// 8-bit Lab is coarser than sRGB near the gamut edge, so the check is made in Lab: converting
// the round-tripped picture again gives the same Lab bytes within one step.
TEST(LabConversion, RoundTripIsStableInLab)
{
    Bitmap original;
    randomColours(original, 11);
    Bitmap lab;
    lab.assign(original);
    // The Lab picture is the reference here: it goes to RGB and back to Lab, and the two Lab
    // pictures are compared byte for byte.
    lab.setPixelFormat(PixelFormat::CieLab);
    Bitmap again;
    again.assign(lab);
    again.setPixelFormat(PixelFormat::Rgb24);
    again.setPixelFormat(PixelFormat::CieLab);
    EXPECT_LE(maxChannelError(lab, again), 1);

    Bitmap grey(47, 33, PixelFormat::Rgb24);
    grey.fill(makeColor(77, 77, 77));
    Bitmap greyCopy;
    greyCopy.assign(grey);
    greyCopy.setPixelFormat(PixelFormat::CieLab);
    // For a neutral grey, the a and b bytes sit at 128, the zero point of the offset encoding that
    // KnownValues also shows for black.
    EXPECT_EQ(greyCopy.getScanLine(0)[1], 128);
    EXPECT_EQ(greyCopy.getScanLine(0)[2], 128);
    greyCopy.setPixelFormat(PixelFormat::Rgb24);
    EXPECT_LE(maxChannelError(grey, greyCopy), 1);
}

TEST(GreyConversion, GreyRoundTripsAreExact)
{
    Bitmap grey(47, 33, PixelFormat::Gray8);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47; ++x)
            grey.getScanLine(y)[x] = std::uint8_t(x * 5 + y);
    // The values x * 5 + y run up to 46 * 5 + 32 = 262 and wrap modulo 256 through the uint8_t
    // cast, giving many distinct grey levels.
    const auto original = pixelBytes(grey);
    for (PixelFormat via : {PixelFormat::Rgb24, PixelFormat::Gray16, PixelFormat::Float32, PixelFormat::Rgb48,
                            PixelFormat::Palette8}) {
        Bitmap copy;
        copy.assign(grey);
        copy.setPixelFormat(via);
        copy.setPixelFormat(PixelFormat::Gray8);
        // Streaming int(via) makes a failure name the intermediate format.
        EXPECT_EQ(pixelBytes(copy), original) << int(via);
    }
}

TEST(GreyConversion, ColourToGreyUsesLumaAndKeepsPrecision)
{
    Bitmap bitmap(3, 1, PixelFormat::Rgb24);
    bitmap.fill(makeColor(255, 0, 0));
    bitmap.setPixelFormat(PixelFormat::Gray8);
    EXPECT_EQ(bitmap.getScanLine(0)[0], 76); // round(0.299 * 255)

    // 0x1234 must reach the third 16-bit value of the first Rgb48 pixel unchanged, and then become
    // 0x1234 / 65535 in Float32, so no 16-bit precision is lost.
    Bitmap wide(2, 1, PixelFormat::Gray16);
    reinterpret_cast<std::uint16_t*>(wide.getScanLine(0))[0] = 0x1234;
    wide.setPixelFormat(PixelFormat::Rgb48);
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(wide.getScanLine(0))[2], 0x1234);
    wide.setPixelFormat(PixelFormat::Float32);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(wide.getScanLine(0))[0], 0x1234 / 65535.0f);
}

TEST(GreyConversion, FloatOutsideTheUnitRangeIsClamped)
{
    // The values -3 and 9 lie outside 0..1 and must clamp to 0 and 255 rather than wrap.
    Bitmap bitmap(2, 1, PixelFormat::Float32);
    reinterpret_cast<float*>(bitmap.getScanLine(0))[0] = -3.0f;
    reinterpret_cast<float*>(bitmap.getScanLine(0))[1] = 9.0f;
    bitmap.setPixelFormat(PixelFormat::Gray8);
    EXPECT_EQ(bitmap.getScanLine(0)[0], 0);
    EXPECT_EQ(bitmap.getScanLine(0)[1], 255);
}

// One-bit rows pack eight pixels per byte, most significant bit first; for example, x = 10 reads
// byte 1, bit 7 - 2 = 5.
bool bitAt(const Bitmap& bitmap, int x, int y)
{
    return (bitmap.getScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

TEST(BitConversion, ThresholdSplitsAt128)
{
    // 127 and 128 sit on either side of the threshold.
    Bitmap bitmap(2, 1, PixelFormat::Gray8);
    bitmap.getScanLine(0)[0] = 127;
    bitmap.getScanLine(0)[1] = 128;
    bitmap.setPixelFormat(PixelFormat::Gray1);
    EXPECT_FALSE(bitAt(bitmap, 0, 0));
    EXPECT_TRUE(bitAt(bitmap, 1, 0));
}

TEST(BitConversion, OrderedDitherKeepsTheMeanGrey)
{
    // For 48 x 32 = 1536 pixels, a tolerance of 1/64 allows 24 pixels off; level 64 expects about
    // 0.251 * 1536 ≈ 386 white. Levels 0 and 255 must come out all black or all white.
    for (int level : {0, 64, 128, 191, 255}) {
        Bitmap bitmap(48, 32, PixelFormat::Gray8);
        bitmap.fill(level);
        bitmap.setDitherMethod(DitherMethod::Ordered);
        bitmap.setPixelFormat(PixelFormat::Gray1);
        int white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                white += bitAt(bitmap, x, y);
        EXPECT_NEAR(white / (48.0 * 32.0), level / 255.0, 1.0 / 64.0) << level;
    }
}

TEST(PaletteConversion, FewColoursAreKeptExactly)
{
    // x % 5 gives 5 red levels, y % 7 gives 7 green levels and blue is fixed, so at most 35
    // colours occur, few enough to keep without error.
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47; ++x) {
            std::uint8_t* p = bitmap.getScanLine(y) + 3 * x;
            p[0] = std::uint8_t((x % 5) * 60);
            p[1] = std::uint8_t((y % 7) * 40);
            p[2] = 9;
        }
    Bitmap original;
    original.assign(bitmap);
    bitmap.setPixelFormat(PixelFormat::Palette8);
    bitmap.setPixelFormat(PixelFormat::Rgb24);
    EXPECT_EQ(maxChannelError(original, bitmap), 0);
}

TEST(PaletteConversion, ManyColoursAreReducedToQuantizeColorCount)
{
    Bitmap bitmap;
    randomColours(bitmap, 3);
    Bitmap original;
    original.assign(bitmap);
    // Between 9 and 16 distinct palette indices must be used.
    bitmap.setQuantizeColorCount(16);
    bitmap.setPixelFormat(PixelFormat::Palette8);
    std::set<int> used;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47; ++x)
            used.insert(bitmap.getScanLine(y)[x]);
    EXPECT_LE(used.size(), 16u);
    EXPECT_GT(used.size(), 8u);
    bitmap.setPixelFormat(PixelFormat::Rgb24);
    // Each pixel maps to a near palette colour: 16 colours for the cube leave errors well below 128.
    EXPECT_LT(maxChannelError(original, bitmap), 128);
}

TEST(ColorSpaces, KnownValues)
{
    // rgbToLab takes channels in 0..1. Red's a of 80.09 plus the 128 offset gives 208, and its b
    // of 67.20 gives 195. The CMYK grey's k byte is 0.5 * 255 = 127.5, rounded to 128.
    const LabBytes black = rgbToLab({0, 0, 0});
    EXPECT_EQ(black.l, 0);
    EXPECT_EQ(black.a, 128);
    EXPECT_EQ(black.b, 128);
    // sRGB red is L 53.24, a 80.09, b 67.20 under D65.
    const LabBytes red = rgbToLab({1, 0, 0});
    EXPECT_EQ(red.l, 136); // round(53.24 * 2.55)
    EXPECT_EQ(red.a, 208);
    EXPECT_EQ(red.b, 195);
    const CmykBytes grey = rgbToCmyk({0.5, 0.5, 0.5});
    EXPECT_EQ(grey.c, 0);
    EXPECT_EQ(grey.k, 128);
}

} // namespace
} // namespace quill
