/*
 * Checks the single-pixel blend() on cases worked out by hand, on independent restatements of the
 * formulas over all 65,536 channel pairs, and on round trips through the HSL operations. The
 * hand-worked per-channel cases are also run through blendRow on a one-pixel run, so both paths
 * are held to the same values. Further tests pin down three things: operation values at or past
 * blendOpCount leave b as it is, blendRgba keeps the fourth byte, and roundHalfEven agrees with
 * std::nearbyint at every half from 0 to 255.
 */
#include "compose/Blend.h"
#include "compose/BlendRow.h"
#include "compose/BlendTables.h"
#include "compose/Hsl.h"

#include "compose/BlendPattern_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

namespace quill {
namespace {

using testing::patternA;
using testing::patternB;
using testing::patternSize;
using testing::rgb;

// blend writes its result into its second argument. Because both pixels arrive by value, the
// caller's pixels stay untouched and the result comes back as a value.
Rgb blended(Rgb a, Rgb b, BlendOp op)
{
    blend(a, b, op);
    return b;
}

// One hand-worked pixel; `what` is printed with any failure so the failing case can be named.
struct Case {
    const char* what;
    BlendOp op;
    Rgb a;
    Rgb b;
    Rgb expected;
};

const Rgb white = rgb(255, 255, 255);
const Rgb black = rgb(0, 0, 0);
const Rgb grey128 = rgb(128, 128, 128);
const Rgb pureRed = rgb(255, 0, 0);
const Rgb pureBlue = rgb(0, 0, 255);

// Values worked out by hand from the formulas, chosen where a plausible mistake (dividing by 255,
// swapped operands, the wrong rounding, the wrong channel) would show.
const Case listedCases[] = {
    {"Normal copies a whole", BlendOp::Normal, rgb(1, 2, 3), rgb(9, 9, 9), rgb(1, 2, 3)},
    {"Mul divides by 256", BlendOp::Mul, white, white, rgb(254, 254, 254)},
    {"XFader of white over white", BlendOp::XFader, white, white, rgb(254, 254, 254)},
    {"XFader of black over black", BlendOp::XFader, black, black, black},
    {"Div is b over a", BlendOp::Div, rgb(100, 100, 100), rgb(200, 200, 200), rgb(2, 2, 2)},
    {"Div by 0 divides by 1", BlendOp::Div, black, rgb(200, 200, 200), rgb(200, 200, 200)},
    {"Screen of black", BlendOp::Screen, black, rgb(100, 100, 100), rgb(101, 101, 101)},
    {"Screen of white", BlendOp::Screen, white, rgb(0, 77, 200), white},
    {"Exclusion of white over white", BlendOp::Exclusion, white, white, rgb(2, 2, 2)},
    {"Exclusion of 128 over 128", BlendOp::Exclusion, grey128, grey128, grey128},
    {"Negation of white over white", BlendOp::Negation, white, white, black},
    {"Negation of black over black", BlendOp::Negation, black, black, black},
    {"Sub is symmetric", BlendOp::Sub, rgb(100, 30, 0), rgb(30, 100, 0), rgb(70, 70, 0)},
    {"Overlay tests b", BlendOp::Overlay, rgb(200, 200, 200), rgb(100, 200, 255), rgb(156, 232, 255)},
    {"HardLight tests a", BlendOp::HardLight, rgb(200, 100, 255), rgb(100, 200, 100),
     rgb(189, 156, 255)},
    {"SoftLight of black", BlendOp::SoftLight, black, rgb(255, 128, 0), rgb(255, 64, 0)},
    {"SoftLight of white truncates", BlendOp::SoftLight, white, rgb(0, 64, 255), rgb(0, 127, 255)},
    {"Interpolation of black over black", BlendOp::Interpolation, black, black, black},
    {"Interpolation of white", BlendOp::Interpolation, white, rgb(255, 128, 0), rgb(255, 192, 128)},
    {"Stamp of 128 keeps b", BlendOp::Stamp, grey128, rgb(7, 100, 255), rgb(7, 100, 255)},
    {"Subtractive clips at 0", BlendOp::Subtractive, rgb(100, 200, 255), rgb(100, 100, 255),
     rgb(0, 44, 254)},
    {"Red takes only red", BlendOp::Red, rgb(10, 20, 30), rgb(40, 50, 60), rgb(10, 50, 60)},
    {"Green takes only green", BlendOp::Green, rgb(10, 20, 30), rgb(40, 50, 60), rgb(40, 20, 60)},
    {"Blue takes only blue", BlendOp::Blue, rgb(10, 20, 30), rgb(40, 50, 60), rgb(40, 50, 30)},
    {"Hue of red over blue", BlendOp::Hue, pureRed, pureBlue, pureRed},
    {"Hue of green turns b's hue", BlendOp::Hue, rgb(0, 255, 0), rgb(200, 100, 100), rgb(100, 200, 100)},
    {"Color of red over blue", BlendOp::Color, pureRed, pureBlue, pureRed},
    {"Color keeps b's lightness", BlendOp::Color, pureBlue, grey128, rgb(1, 1, 255)},
    {"Saturation of grey rounds 127.5 to even", BlendOp::Saturation, grey128, pureBlue, grey128},
    {"Saturation of grey rounds 2.5 to even", BlendOp::Saturation, grey128, rgb(5, 0, 0), rgb(2, 2, 2)},
    {"Luminosity takes a's hue", BlendOp::Luminosity, grey128, pureBlue, rgb(255, 1, 1)},
    {"ColorEdge with a = 255", BlendOp::ColorEdge, white, rgb(0, 1, 77), white},
    {"ColorBurn with a = 0", BlendOp::ColorBurn, black, rgb(0, 254, 255), black},
    {"InverseColorDodge with b = 255", BlendOp::InverseColorDodge, rgb(0, 1, 77), white, white},
    {"InverseColorBurn with b = 0", BlendOp::InverseColorBurn, rgb(0, 254, 255), black, black},
    {"SoftDodge of 255 over 0", BlendOp::SoftDodge, white, black, white},
    // The W3C definitions: luminosity 0.3 R + 0.59 G + 0.11 B, colours clipped back keeping it.
    // Blue lifted to grey 128's luminosity: (0.392, 0.392, 1.392), clipped to (112, 112, 255).
    {"W3C Luminosity keeps b's hue", BlendOp::W3cLuminosity, grey128, pureBlue, rgb(112, 112, 255)},
    {"W3C Color keeps b's luminosity", BlendOp::W3cColor, pureBlue, grey128, rgb(112, 112, 255)},
    {"W3C Hue over grey is grey", BlendOp::W3cHue, pureRed, grey128, grey128},
    // Green at red's luminosity 0.3: (-0.29, 0.71, -0.29) clipped to (0, 0.508, 0).
    {"W3C Hue clips below 0", BlendOp::W3cHue, rgb(0, 255, 0), pureRed, rgb(0, 130, 0)},
    // Red without saturation at its luminosity 0.3: 76.5 rounds to even.
    {"W3C Saturation of grey", BlendOp::W3cSaturation, grey128, pureRed, rgb(76, 76, 76)},
    // a = 255: sqrt(64/255) = 0.501 -> 128, and below 0.25 the cubic: 51 -> 0.448 -> 114; a = 0: d².
    {"W3C SoftLight of white", BlendOp::W3cSoftLight, white, rgb(64, 51, 255), rgb(128, 114, 255)},
    {"W3C SoftLight of black", BlendOp::W3cSoftLight, black, rgb(128, 255, 0), rgb(64, 255, 0)},
};

// The plain per-channel operations, worked out by hand: each row is three (a, b) pairs, one per
// channel, picked where rounding up, clipping at the wrong place, a swapped operand or a test on
// the wrong value would show. In the comments "a/b = r" is one channel.
const Case workedCases[] = {
    // (1 + 2) >> 1 = 1 (not 2); (255 + 254) >> 1 = 254; (0 + 255) >> 1 = 127
    {"Average rounds down", BlendOp::Average, rgb(1, 255, 0), rgb(2, 254, 255), rgb(1, 254, 127)},
    // 201 >> 1 = 100; 14 >> 1 = 7; 510 >> 1 = 255
    {"Average of neighbours", BlendOp::Average, rgb(100, 7, 255), rgb(101, 7, 255), rgb(100, 7, 255)},
    // 100 + 155 = 255; 100 + 154 = 254; 0 + 0 = 0
    {"Add up to 255", BlendOp::Add, rgb(100, 100, 0), rgb(155, 154, 0), rgb(255, 254, 0)},
    // 400 -> 255; 1 + 2 = 3; 255 -> 255
    {"Add clips at 255", BlendOp::Add, rgb(200, 1, 128), rgb(200, 2, 127), rgb(255, 3, 255)},
    {"MAX (Lighten) per channel", BlendOp::Max, rgb(10, 200, 77), rgb(20, 100, 77), rgb(20, 200, 77)},
    {"MAX (Lighten) of opposites", BlendOp::Max, rgb(0, 255, 128), rgb(255, 0, 128), rgb(255, 255, 128)},
    {"MIN (Darken) per channel", BlendOp::Min, rgb(10, 200, 77), rgb(20, 100, 77), rgb(10, 100, 77)},
    {"MIN (Darken) of opposites", BlendOp::Min, rgb(0, 255, 128), rgb(255, 0, 128), rgb(0, 0, 128)},
    // 0x0F | 0xF0 = 0xFF; 0xAA | 0x55 = 0xFF; 0x80 | 0x01 = 0x81
    {"OR of complements", BlendOp::Or, rgb(15, 170, 128), rgb(240, 85, 1), rgb(255, 255, 129)},
    // 1100 | 1010 = 1110; 101 | 011 = 111; 0
    {"OR of overlapping bits", BlendOp::Or, rgb(12, 5, 0), rgb(10, 3, 0), rgb(14, 7, 0)},
    // 1100 & 1010 = 1000; 101 & 011 = 001; 0xFF & 0x5A = 0x5A
    {"AND of overlapping bits", BlendOp::And, rgb(12, 5, 255), rgb(10, 3, 90), rgb(8, 1, 90)},
    {"AND of complements", BlendOp::And, rgb(15, 170, 128), rgb(240, 85, 1), rgb(0, 0, 0)},
    // 1100 ^ 1010 = 0110; 101 ^ 011 = 110; 0xFF ^ 0x5A = 0xA5
    {"XOR of overlapping bits", BlendOp::Xor, rgb(12, 5, 255), rgb(10, 3, 90), rgb(6, 6, 165)},
    {"XOR of equal and opposite", BlendOp::Xor, rgb(170, 0, 77), rgb(170, 255, 0), rgb(0, 255, 77)},
    // 255/3: a = 255 gives 255; 0/16: 256 div 255 = 1; 100/100: 10000 div 155 = 64
    {"Reflect divides b squared by 255 - a", BlendOp::Reflect, rgb(255, 0, 100), rgb(3, 16, 100),
     rgb(255, 1, 64)},
    // 254/1: 1 div 1 = 1; 200/120: 14400 div 55 = 261 -> 255; 55/200: 40000 div 200 = 200
    {"Reflect clips at 255", BlendOp::Reflect, rgb(254, 200, 55), rgb(1, 120, 200), rgb(1, 255, 200)},
    // 0/200: a = 0 gives 0; 255/0: 255 - 65025 div 255 = 0; 100/250: 255 - 25 div 100 = 255
    {"Freeze divides by a", BlendOp::Freeze, rgb(0, 255, 100), rgb(200, 0, 250), rgb(0, 0, 255)},
    // 128/200: 255 - 3025 div 128 = 232; 1/254: 255 - 1 = 254; 50/245: 255 - 100 div 50 = 253
    {"Freeze of small differences", BlendOp::Freeze, rgb(128, 1, 50), rgb(200, 254, 245), rgb(232, 254, 253)},
    // 200/0: b = 0 gives 0; 0/255: 255 - 65025 div 255 = 0; 250/100: 255 - 25 div 100 = 255
    {"Eat divides by b", BlendOp::Eat, rgb(200, 0, 250), rgb(0, 255, 100), rgb(0, 0, 255)},
    // 200/128: 255 - 3025 div 128 = 232; 254/1: 255 - 1 = 254; 245/50: 255 - 100 div 50 = 253
    {"Eat of small differences", BlendOp::Eat, rgb(200, 254, 245), rgb(128, 1, 50), rgb(232, 254, 253)},
};

// listedCases go through blend only. workedCases also go through blendRow with a count of 1, so
// the compiled row loop must reach the same value for a single pixel.
TEST(Blend, GivesTheListedResults)
{
    for (const Case& c : listedCases)
        EXPECT_EQ(blended(c.a, c.b, c.op), c.expected) << c.what;
    for (const Case& c : workedCases) {
        EXPECT_EQ(blended(c.a, c.b, c.op), c.expected) << c.what;
        // The row functions run their own compiled loops; they must agree with the worked values.
        Rgb row = c.b;
        blendRow(c.op, &c.a, &row, 1);
        EXPECT_EQ(row, c.expected) << c.what << " (row)";
    }
}

// Covers blendOpCount itself and values well past it. `out` starts black, so each row form must
// actually write b into it rather than leave it alone.
TEST(Blend, OperationBeyondTheListLeavesBUnchanged)
{
    const Rgb a = rgb(1, 2, 3), b = rgb(200, 100, 50);
    for (int value : {blendOpCount, 100, 255}) {
        const auto op = static_cast<BlendOp>(value);
        EXPECT_EQ(blended(a, b, op), b) << value;

        Rgb row = b, out = rgb(0, 0, 0);
        blendRow(op, &a, &row, 1);
        EXPECT_EQ(row, b) << value;
        blendRowTo(op, &a, &b, &out, 1);
        EXPECT_EQ(out, b) << value;
        const std::int32_t column = 0;
        // With column 0 the gather reads a, the only pixel behind the pointer.
        blendRowGather(op, &a, &column, &row, 1);
        EXPECT_EQ(row, b) << value;
    }
}

// The three colour bytes must come out as if they were blended as an Rgb. The fourth byte must
// stay 99, and a must not change.
TEST(BlendRgba, ChangesOnlyTheColourBytesOfB)
{
    const Rgba a{10, 20, 30, 7};
    for (BlendOp op : {BlendOp::Normal, BlendOp::Mul, BlendOp::Blue, BlendOp::Hue}) {
        Rgba b{200, 100, 50, 99};
        const Rgba aBefore = a;
        blendRgba(a, b, op);
        EXPECT_EQ(Rgb(b.b, b.g, b.r), blended(Rgb(a.b, a.g, a.r), Rgb(200, 100, 50), op));
        EXPECT_EQ(b.a, 99);
        EXPECT_EQ(a, aBefore);
    }
}

// Formulas restated in the test's own words (divisions instead of shifts, a table of its own),
// checked for every (a, b) channel pair.
struct Reference {
    BlendOp op;
    // Applied to one channel at a time. Its arguments are a's and b's values for that channel,
    // each 0 to 255.
    std::function<int(int, int)> channel;
};

// Truncates rather than rounds. For a = 255 and b = 64, c is 1, so v = sqrt(64/255) ≈ 0.50098;
// times 255 that gives 127.75, which becomes 127. This matches the listed "SoftLight of white
// truncates" case.
int softLightReference(int a, int b)
{
    const double c = a / 255.0, d = b / 255.0;
    const double v = c < 0.5 ? d * d * (1.0 - 2.0 * c) + 2.0 * d * c
                             : std::sqrt(d) * (2.0 * c - 1.0) + 2.0 * d * (1.0 - c);
    return static_cast<int>(std::trunc(v * 255.0));
}

// entry(i) runs from 0 at i = 0 to 128 at i = 255. For a = 255 and b = 128: entry(255) = 128 and
// entry(128) = round(64.39) = 64, so the sum is 192, as in the listed "Interpolation of white"
// case. The sum is capped at 255.
int interpolationReference(int a, int b)
{
    const auto entry = [](int i) { return int(std::round(64 - 64 * std::cos(i * std::numbers::pi / 255))); };
    return std::min(255, entry(a) + entry(b));
}

// Integer division here truncates, which for these nonnegative operands is the same as rounding
// down. For example, Mul of 255 by 255 gives 65025 / 256 = 254, and Screen of 0 over 100 gives 255
// − 38862 / 256 = 255 − 154 = 101.
const Reference references[] = {
    {BlendOp::Mul, [](int a, int b) { return a * b / 256; }},
    {BlendOp::Screen, [](int a, int b) { return 255 - (255 - a) * (255 - b) / 256; }},
    {BlendOp::Div, [](int a, int b) { return a == 0 ? b : b / a; }},
    {BlendOp::Sub, [](int a, int b) { return std::abs(a - b); }},
    {BlendOp::Exclusion, [](int a, int b) { return a + b - 2 * a * b / 256; }},
    {BlendOp::Overlay,
     [](int a, int b) { return b < 128 ? 2 * a * b / 256 : 255 - 2 * (255 - a) * (255 - b) / 256; }},
    {BlendOp::HardLight,
     [](int a, int b) { return a < 128 ? 2 * a * b / 256 : 255 - 2 * (255 - a) * (255 - b) / 256; }},
    {BlendOp::XFader,
     [](int a, int b) {
         // m is the Mul result and s the Screen result. For white over white, m = 254 and s = 255,
         // so the mix is 254 + 1 · 255 / 256 = 254.
         const int m = a * b / 256, s = 255 - (255 - a) * (255 - b) / 256;
         return m + (s - m) * b / 256; // s ≥ m, so the division rounds down as a shift would
     }},
    {BlendOp::ColorBurn, [](int a, int b) { return a == 0 ? 0 : std::max(0, 255 - (255 - b) * 256 / a); }},
    {BlendOp::SoftDodge,
     [](int a, int b) {
         // In this branch b ≥ 1, because a is at most 255, so the division cannot be by zero.
         if (a + b >= 256)
             return std::max(0, 255 - (255 - a) * 128 / b);
         // Reaching here with a = 255 means b = 0, and that case is answered without dividing.
         // SoftDodge of 255 over 0 therefore gives 255.
         return a == 255 ? 255 : std::min(255, b * 128 / (255 - a));
     }},
    {BlendOp::Glow, [](int a, int b) { return b == 255 ? 255 : std::min(255, a * a / (255 - b)); }},
    {BlendOp::Subtractive, [](int a, int b) { return std::max(0, a + b - 256); }},
    {BlendOp::Stamp, [](int a, int b) { return std::clamp(b + 2 * a - 256, 0, 255); }},
    {BlendOp::SoftLight, softLightReference},
    {BlendOp::Interpolation, interpolationReference},
};

// After five mismatches the inner loop stops for that operation, so a single wrong formula reports
// a handful of pixels instead of thousands.
TEST(Blend, AgreesWithIndependentFormulasOnEveryPair)
{
    for (const Reference& ref : references) {
        int mismatches = 0;
        for (int i = 0; i < patternSize && mismatches < 5; ++i) {
            const Rgb a = patternA(i), b = patternB(i);
            // The Rgb constructor takes blue first, the same order rgb() uses to build pixels, so
            // each channel's reference lands in the same channel.
            const Rgb expected(ref.channel(a.b, b.b), ref.channel(a.g, b.g), ref.channel(a.r, b.r));
            const Rgb actual = blended(a, b, ref.op);
            if (actual != expected) {
                ++mismatches;
                ADD_FAILURE() << "op " << int(ref.op) << " a " << ::testing::PrintToString(a) << " b "
                              << ::testing::PrintToString(b) << ": " << ::testing::PrintToString(actual)
                              << " instead of " << ::testing::PrintToString(expected);
            }
        }
    }
}

// These entries follow 64 − 64·cos(i·π/255). At i = 85 the angle is π/3, giving 64 − 32 = 32; at
// 255 it is π, giving 128. is_sorted only requires that no entry is lower than the one before it.
TEST(Blend, InterpolationTableHasTheListedEntries)
{
    const InterpolationTable& table = interpolationTable();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[85], 32);
    EXPECT_EQ(table[128], 64);
    EXPECT_EQ(table[255], 128);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
}

// With a pixel over itself each HSL operation picks all three components from that pixel, so a
// faithful conversion there and back must give the pixel again.
TEST(Blend, HslOperationsOfAPixelOverItselfKeepIt)
{
    // The step sizes of 15, 5 and 3 give 18 · 52 · 86 = 80,496 pixels per operation, and every
    // channel's 0 and 255 are among them. ASSERT stops at the first pixel that fails.
    for (BlendOp op : {BlendOp::Hue, BlendOp::Saturation, BlendOp::Color, BlendOp::Luminosity})
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 5)
                for (int b = 0; b < 256; b += 3) {
                    const Rgb p = rgb(r, g, b);
                    ASSERT_EQ(blended(p, p, op), p) << "op " << int(op);
                }
}

TEST(Hsl, RoundingMatchesNearbyintOnHalvesAndNeighbours)
{
    // twice / 2 covers 0, 0.5, … 255. Each half is tried together with its nearest double on
    // either side, so 2.5 must give 2 while the double just above 2.5 must give 3.
    for (int twice = 0; twice <= 510; ++twice) {
        const double half = twice / 2.0;
        for (double x : {half, std::nextafter(half, -1.0), std::nextafter(half, 256.0)}) {
            // For half = 0, stepping toward −1 gives a tiny negative value. Only x ≥ 0 is checked.
            if (x >= 0.0) {
                ASSERT_EQ(roundHalfEven(x), std::nearbyint(x)) << x;
            }
        }
    }
}

TEST(Blend, LuminosityOfAGreyOverAColourIsRedBased)
{
    // a's hue is 0 for every grey, so the result leans to red whatever b's hue is.
    const Rgb result = blended(rgb(100, 100, 100), rgb(0, 200, 50), BlendOp::Luminosity);
    // A red-leaning result with equal green and blue is what a hue of 0 gives. b here is
    // green-leaning, so the test tells the two hues apart.
    EXPECT_GT(result.r, result.g);
    EXPECT_EQ(result.g, result.b);
}

} // namespace
} // namespace quill
