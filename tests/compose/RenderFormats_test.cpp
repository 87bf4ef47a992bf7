// The colour each source pixel format is drawn with, and the colour adjustment of 24-bit and
// 48-bit sources. Expected values are worked out here from the formulas, not by the drawing code.

#include "RenderPictures_test.h"

#include "compose/Blend.h"
#include "compose/Render.h"
#include "pixels/Bitmap.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace quill {
namespace {

using namespace rendertest;

// The destination colour under every case; its three channels differ, so a swapped channel shows.
constexpr Rgb below{40, 90, 160};

// d + floor((c - d) · alpha / 256) on each channel.
Rgb mixed(Rgb c, Rgb d, int alpha)
{
    // For example, black over white at 128: 255 + floor(-255 · 128 / 256) = 255 - 128 = 127.
    const auto one = [alpha](int cv, int dv) {
        return std::uint8_t(dv + int(std::floor((cv - dv) * alpha / 256.0)));
    };
    // Rgb takes blue first, so each channel is mixed with its own counterpart.
    return Rgb{one(c.b, d.b), one(c.g, d.g), one(c.r, d.r)};
}

template <typename T>
void put(Bitmap& b, int x, T value)
{
    // memcpy writes pixel x of row 0 without assuming the row is aligned for T.
    std::memcpy(b.getScanLine(0) + x * int(sizeof(T)), &value, sizeof(T));
}

struct FormatCase {
    std::string what;
    std::function<std::unique_ptr<Bitmap>()> make; // a 2 × 1 source; pixel 0 is checked
    Rgb expected;
};

std::unique_ptr<Bitmap> rgb48(std::uint16_t r, std::uint16_t g, std::uint16_t b)
{
    auto p = picture(2, 1, PixelFormat::Rgb48);
    const std::uint16_t channels[3] = {r, g, b};
    // Red goes first in memory; the first format case shows that only the high byte of each
    // channel is drawn.
    std::memcpy(p->getScanLine(0), channels, sizeof channels);
    return p;
}

// Leaving both bounds at 0 draws the plain value, as the Gray8 77 case expects.
std::unique_ptr<Bitmap> gray8(std::uint8_t v, double low = 0, double high = 0)
{
    auto p = picture(2, 1, PixelFormat::Gray8);
    p->getScanLine(0)[0] = v;
    p->setBlackValue(low);
    p->setWhiteValue(high);
    return p;
}

std::unique_ptr<Bitmap> gray16(std::uint16_t v, double low = 0, double high = 0)
{
    auto p = picture(2, 1, PixelFormat::Gray16);
    put(*p, 0, v);
    p->setBlackValue(low);
    p->setWhiteValue(high);
    return p;
}

std::unique_ptr<Bitmap> float32(float v, double low = 0, double high = 0)
{
    auto p = picture(2, 1, PixelFormat::Float32);
    put(*p, 0, v);
    p->setBlackValue(low);
    p->setWhiteValue(high);
    return p;
}

std::unique_ptr<Bitmap> bytes(PixelFormat format, std::initializer_list<std::uint8_t> first)
{
    auto p = picture(2, 1, format);
    // The whole row is zeroed first, so every byte after the given ones, including the second
    // pixel, is 0.
    std::memset(p->getScanLine(0), 0, std::size_t(p->getRowLen()));
    std::copy(first.begin(), first.end(), p->getScanLine(0));
    return p;
}

std::unique_ptr<Bitmap> palette8()
{
    auto p = picture(2, 1, PixelFormat::Palette8);
    // Only entry 7 is set, and pixel 0 points at it.
    p->setPalette(7, Rgb{3, 2, 1});
    p->getScanLine(0)[0] = 7;
    return p;
}

// Rgb48 adjustment, computed from the formula: trunc((v + offset - 32768) · f + 32768.0), divided
// by 256 rounding down, clamped.
std::uint8_t adjusted16(int v, int offset, double f)
{
    // Worked for red: 0x8000 + 1000 - 32768 = 1000, times 1.5 plus 32768 is 34268, and 34268 / 256
    // floors to 133. For blue, 61440 - 50000 - 32768 = -21328 gives 776 and so 3. For green, the
    // result is -10240, which floors to -40 and is clamped to 0.
    const double t = std::trunc((v + offset - 32768) * f + 32768.0);
    return std::uint8_t(std::clamp(int(std::floor(t / 256.0)), 0, 255));
}

std::unique_ptr<Bitmap> rgb48Adjusted()
{
    auto p = rgb48(0x8000, 0x1000, 0xF000);
    p->setContrast(5); // f = 1.5
    // Channel 0 is red and channel 2 is blue, as the expected colour in formatCases shows.
    p->setChannelOffset(0, 1000);
    p->setChannelOffset(2, -50000);
    return p;
}

std::vector<FormatCase> formatCases()
{
    // Expected colours are listed blue first. Gray16 1500 in 1000..2000 gives 500 / 1000 · 255 =
    // 127.5, drawn as 127. The Float32 cases expect a scale of 255, so 0.5 gives 127, and 2.0
    // gives 510, of which only the low byte 254 is kept. Cmyk {0, 255, 51, 0} gives red 255, green
    // 0 and blue 255 · (1 - 51/255) = 204.
    return {
        {"Rgb48 shifted right by 8", [] { return rgb48(0x1234, 0xFF00, 0x00FF); }, Rgb{0x00, 0xFF, 0x12}},
        {"Rgb48 adjusted", rgb48Adjusted,
         Rgb{adjusted16(0xF000, -50000, 1.5), adjusted16(0x1000, 0, 1.5), adjusted16(0x8000, 1000, 1.5)}},
        {"Gray1 set bit", [] { return bytes(PixelFormat::Gray1, {0x80}); }, Rgb{255, 255, 255}},
        {"Gray1 clear bit", [] { return bytes(PixelFormat::Gray1, {0x7F}); }, Rgb{0, 0, 0}},
        {"Palette8 entry", palette8, Rgb{3, 2, 1}},
        {"Gray8", [] { return gray8(77); }, Rgb{77, 77, 77}},
        // Range 50.7..100.2: bounds trunc to 50..100, (75 - 50) / 49.5 · 255 = 128.79.
        {"Gray8 in display range", [] { return gray8(75, 50.7, 100.2); }, Rgb{128, 128, 128}},
        {"Gray8 below display range", [] { return gray8(20, 50.7, 100.2); }, Rgb{0, 0, 0}},
        {"Gray8 at the top of the range overshoots and is clamped", [] { return gray8(100, 50.7, 100.2); },
         Rgb{255, 255, 255}},
        {"Gray16 shifted right by 8", [] { return gray16(0xABCD); }, Rgb{0xAB, 0xAB, 0xAB}},
        {"Gray16 in display range", [] { return gray16(1500, 1000, 2000); }, Rgb{127, 127, 127}},
        {"Float32 0.5", [] { return float32(0.5f); }, Rgb{127, 127, 127}},
        {"Float32 2.0 keeps the low byte of 510", [] { return float32(2.0f); }, Rgb{254, 254, 254}},
        {"Float32 in display range", [] { return float32(0.0f, -1.0, 1.0); }, Rgb{127, 127, 127}},
        {"Float32 above display range", [] { return float32(7.0f, -1.0, 1.0); }, Rgb{255, 255, 255}},
        // r = (1 - c)(1 - k), likewise g, b; rounded to bytes.
        {"Cmyk", [] { return bytes(PixelFormat::Cmyk, {0, 255, 51, 0}); }, Rgb{204, 0, 255}},
        {"Cmyk with black", [] { return bytes(PixelFormat::Cmyk, {0, 0, 0, 128}); }, Rgb{127, 127, 127}},
        {"CieLab white", [] { return bytes(PixelFormat::CieLab, {255, 128, 128}); }, Rgb{255, 255, 255}},
        {"CieLab black", [] { return bytes(PixelFormat::CieLab, {0, 128, 128}); }, Rgb{0, 0, 0}},
    };
}

TEST(RenderFormats, EachFormatIsDrawnWithItsColourOpaqueAndMixed)
{
    for (const FormatCase& c : formatCases()) {
        auto source = c.make();
        // Each case is checked opaque and at 128; at 128 the converted colour is mixed over below.
        for (int transparency : {255, 128}) {
            auto dest = filled(2, 1, below);
            RenderParams p = wholeOnto(*source, *dest);
            p.transparency = transparency;
            renderToBitmap(*source, *dest, p);
            const Rgb expected = transparency == 255 ? c.expected : mixed(c.expected, below, transparency);
            const Rgb got = pixelAt(*dest, 0, 0);
            EXPECT_EQ(got, expected) << c.what << " at transparency " << transparency << ": got " << int(got.r)
                                     << ", " << int(got.g) << ", " << int(got.b);
        }
    }
}

TEST(RenderFormats, OnlyColourFormatsApplyTheOperation)
{
    // blends tells whether the drawing applies the operation for this source format.
    struct Case {
        std::unique_ptr<Bitmap> source;
        Rgb colour;
        bool blends;
    };
    // Gray8, Palette8 and Cmyk are drawn in their converted colour whatever the operation, while
    // Rgb48 and Rgb24 take the operation.
    Case cases[] = {
        {gray8(77), Rgb{77, 77, 77}, false},
        {palette8(), Rgb{3, 2, 1}, false},
        {bytes(PixelFormat::Cmyk, {0, 255, 51, 0}), Rgb{204, 0, 255}, false},
        {rgb48(0x1234, 0xFF00, 0x00FF), Rgb{0x00, 0xFF, 0x12}, true},
        {filled(2, 1, Rgb{9, 99, 199}), Rgb{9, 99, 199}, true},
    };
    for (Case& c : cases) {
        for (int transparency : {255, 200}) {
            auto dest = filled(2, 1, below);
            RenderParams p = wholeOnto(*c.source, *dest);
            p.operation = BlendOp::Screen;
            p.transparency = transparency;
            renderToBitmap(*c.source, *dest, p);
            Rgb drawn = c.colour;
            if (c.blends) {
                drawn = below;
                // blend writes the operation's result into its second argument, which here starts
                // as the destination colour.
                blend(c.colour, drawn, BlendOp::Screen);
            }
            // Mixing comes after the operation and is done over the untouched destination.
            const Rgb expected = transparency == 255 ? drawn : mixed(drawn, below, transparency);
            EXPECT_EQ(pixelAt(*dest, 0, 0), expected)
                << "format " << int(c.source->getPixelFormat()) << " at " << transparency;
        }
    }
}

TEST(RenderFormats, Palette8WithoutAPaletteDrawsNothing)
{
    // Every pixel holds index 3, and the image has no colour table.
    QImage indexed(4, 4, QImage::Format_Indexed8); // no colour table
    indexed.fill(3);
    Bitmap source;
    source.wrapPlatformBitmap(&indexed, false);
    ASSERT_EQ(source.getPixelFormat(), PixelFormat::Palette8);
    // Both assertions make sure that an empty palette is really what gets drawn.
    ASSERT_EQ(source.getPaletteLen(), 0);
    auto dest = filled(4, 4, below);
    renderToBitmap(source, *dest, wholeOnto(source, *dest));
    // The destination keeps its own colour.
    EXPECT_EQ(pixelAt(*dest, 2, 2), below);
}

// --- Colour adjustment of 24-bit sources -------------------------------------------------------

// k = trunc((1 + contrast / 10) · 65536), or trunc((1 - sqrt(-contrast) / 10) · 65536) below 0;
// s -> clamp(((s + offset - 128) · k) / 65536 + 128), the division truncating toward zero.
std::uint8_t adjusted(int s, int offset, int contrast)
{
    // Negative contrast, for example -4: f = 1 - 2/10 = 0.8 and k = 52428, so s = 200 gives 72 ·
    // 52428 / 65536 = 57, and the result is 185. At -400, f = -1 and k = -65536 inverts: s = 0
    // gives 256, which is clamped to 255.
    const double f = contrast >= 0 ? 1.0 + contrast / 10.0 : 1.0 - std::sqrt(double(-contrast)) / 10.0;
    const std::int64_t k = std::int64_t(f * 65536.0);
    // The product is formed in 64 bits before the division.
    const std::int64_t v = (std::int64_t(s) + offset - 128) * k / 65536 + 128;
    return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255));
}

TEST(RenderFormats, ColourAdjustmentOfContrastAndOffsets)
{
    struct Case {
        int contrast;
        int red;
        int green;
        int blue;
    };
    const Case cases[] = {
        {5, 10, -20, 0},   // k = 98304; (101 - 128) · 1.5 = -40.5 truncates to -40, not -41
        {-4, 0, 0, 0},     // k = trunc(0.8 · 65536) = 52428
        {0, 0, 0, 300},    // offsets alone; blue saturates
        {0, -7, 0, 0},
        {-400, 0, 0, 0},   // k < 0 inverts
    };
    // Channels at 0, 255 and on either side of 128 cover both clamps and both signs of s - 128.
    const Rgb pixels[] = {{101, 0, 255}, {128, 200, 3}, {55, 127, 129}};
    for (const Case& c : cases) {
        auto source = picture(3, 1);
        for (int x = 0; x < 3; ++x)
            setPixel(*source, x, 0, pixels[x]);
        source->setContrast(c.contrast);
        // Offsets are set per channel: 0 is red, 1 green, 2 blue.
        source->setChannelOffset(0, c.red);
        source->setChannelOffset(1, c.green);
        source->setChannelOffset(2, c.blue);
        // Normal and Add both go through the adjustment, so the expected colour is the adjusted
        // pixel blended over below, with no mixing.
        for (BlendOp op : {BlendOp::Normal, BlendOp::Add}) {
            auto dest = filled(3, 1, below);
            RenderParams p = wholeOnto(*source, *dest);
            p.operation = op;
            renderToBitmap(*source, *dest, p);
            for (int x = 0; x < 3; ++x) {
                const Rgb s = pixels[x];
                const Rgb a{adjusted(s.b, c.blue, c.contrast), adjusted(s.g, c.green, c.contrast),
                            adjusted(s.r, c.red, c.contrast)};
                Rgb expected = below;
                blend(a, expected, op);
                EXPECT_EQ(pixelAt(*dest, x, 0), expected)
                    << "contrast " << c.contrast << ", pixel " << x << ", operation " << int(op);
            }
        }
    }
}

} // namespace
} // namespace quill
