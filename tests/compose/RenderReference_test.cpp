// The row routines against a plain per-pixel drawing written straight from the rules: clip, map
// every destination pixel to its source pixel, adjust, blend, mix. Seeded random placements,
// operations, transparencies and alpha planes, on odd sizes.

#include "RenderPictures_test.h"

#include "compose/Blend.h"
#include "compose/Render.h"
#include "pixels/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>

namespace quill {
namespace {

using namespace rendertest;

// Multiplies in long double before truncating, so a product such as 3 · (10/30) that lands just
// below a whole number truncates down, as RenderCopy's ratio test expects of the drawing.
std::int64_t truncTimes(std::int64_t k, double ratio)
{
    return std::int64_t(std::trunc(static_cast<long double>(k) * static_cast<long double>(ratio)));
}

std::uint8_t adjustedChannel(int s, int offset, int contrast)
{
    const double f = contrast >= 0 ? 1.0 + contrast / 10.0 : 1.0 - std::sqrt(double(-contrast)) / 10.0;
    const std::int64_t k = std::int64_t(f * 65536.0);
    return std::uint8_t(std::clamp<std::int64_t>((std::int64_t(s) + offset - 128) * k / 65536 + 128, 0, 255));
}

// A Gray8 pixel becomes a grey of its byte; any other source is read as 24-bit.
Rgb sourceColour(const Bitmap& source, int x, int y)
{
    if (source.getPixelFormat() == PixelFormat::Gray8) {
        const std::uint8_t v = source.getScanLine(y)[x];
        return Rgb{v, v, v};
    }
    return pixelAt(source, x, y);
}

// Nearest-neighbour drawing, one pixel at a time.
void referenceDraw(const Bitmap& source, Bitmap& dest, const RenderParams& p)
{
    const int W = dest.getWidth(), H = dest.getHeight(), w = source.getWidth(), h = source.getHeight();
    // Zero sizes, or a start at or past the right or bottom edge, draw nothing; negative sizes are
    // caught by the clamps below.
    if (p.destWidth == 0 || p.destHeight == 0 || p.sourceWidth == 0 || p.sourceHeight == 0 || p.destY >= H ||
        p.destX >= W)
        return;
    // Source pixels per destination pixel on each axis; for example, 100 / 50 = 2.
    const double rx = double(p.sourceWidth) / p.destWidth, ry = double(p.sourceHeight) / p.destHeight;
    std::int64_t dx = p.destX, dy = p.destY, dw = p.destWidth, dh = p.destHeight;
    std::int64_t sx = p.sourceX, sy = p.sourceY, sw = p.sourceWidth, sh = p.sourceHeight;
    // Clipping the top skips trunc(-dy · ry) source rows: dy = -10 with ry = 2 drops 10
    // destination rows and 20 source rows.
    if (dy < 0) {
        const std::int64_t t = truncTimes(-dy, ry);
        dh += dy, sy += t, sh -= t, dy = 0;
    }
    if (dx < 0) {
        const std::int64_t t = truncTimes(-dx, rx);
        dw += dx, sx += t, sw -= t, dx = 0;
    }
    // An overshoot past the bottom or right edge shortens both rectangles in the same way.
    if (dy + dh > H)
        sh -= truncTimes(dy + dh - H, ry), dh = H - dy;
    if (dx + dw > W)
        sw -= truncTimes(dx + dw - W, rx), dw = W - dx;
    // Starts are kept inside each picture, but ends only within its size, so a source rectangle
    // can still run past the picture; the mapping loop skips such pixels.
    dx = std::clamp<std::int64_t>(dx, 0, W - 1), dy = std::clamp<std::int64_t>(dy, 0, H - 1);
    dw = std::clamp<std::int64_t>(dw, 0, W), dh = std::clamp<std::int64_t>(dh, 0, H);
    sx = std::clamp<std::int64_t>(sx, 0, w - 1), sy = std::clamp<std::int64_t>(sy, 0, h - 1);
    sw = std::clamp<std::int64_t>(sw, 0, w), sh = std::clamp<std::int64_t>(sh, 0, h);
    // A negative width such as -4 clamps to 0 and returns here, as does any transparency of 0 or
    // less.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || p.transparency <= 0)
        return;

    // Without an update rectangle, the bounds are so wide that only the drawn rectangle limits the
    // loop.
    const RenderRect r = p.updateRect.value_or(RenderRect{-2147483646, -2147483646, 2147483646, 2147483646});
    // The bounds are inclusive: the update rectangle is met with the drawn rectangle, then clamped
    // into the destination.
    const std::int64_t left = std::clamp<std::int64_t>(std::max<std::int64_t>(r.left, dx), 0, W - 1);
    const std::int64_t top = std::clamp<std::int64_t>(std::max<std::int64_t>(r.top, dy), 0, H - 1);
    const std::int64_t right = std::clamp<std::int64_t>(std::min<std::int64_t>(r.right, dx + dw - 1), 0, W - 1);
    const std::int64_t bottom = std::clamp<std::int64_t>(std::min<std::int64_t>(r.bottom, dy + dh - 1), 0, H - 1);

    const Bitmap* plane = source.getAlphaChannelIfAny();
    // A plane counts only when useAlpha is set, the source has a plane, and that plane's full flag
    // is clear.
    const bool alphaUsed = p.useAlpha && plane && !plane->getFull();
    const bool colour = source.getPixelFormat() == PixelFormat::Rgb24;
    // Only 24-bit sources are adjusted and blended, and only when an offset, a contrast or an
    // operation other than Normal asks for it.
    const bool adjust = colour && (source.getChannelOffsetActive() || source.getContrast() != 0 ||
                                   p.operation != BlendOp::Normal);
    // Opaque pixels skip the mix; a transparency above 255, such as 300, is opaque too when no
    // plane counts.
    const bool opaque = p.transparency >= 255 && !alphaUsed;
    for (std::int64_t y = top; y <= bottom; ++y) {
        // Each row maps from the clipped origin; rows that land past the source are left
        // untouched.
        const auto v = std::int64_t(std::trunc(static_cast<long double>(y - dy) * ry + sy));
        if (v >= h)
            continue;
        for (std::int64_t x = left; x <= right; ++x) {
            const auto u = std::int64_t(std::trunc(static_cast<long double>(x - dx) * rx + sx));
            if (u >= w)
                continue;
            const Rgb s = sourceColour(source, int(u), int(v));
            const Rgb d = pixelAt(dest, int(x), int(y));
            Rgb c = s;
            if (adjust) {
                const Rgb a{adjustedChannel(s.b, source.getChannelOffset(2), source.getContrast()),
                            adjustedChannel(s.g, source.getChannelOffset(1), source.getContrast()),
                            adjustedChannel(s.r, source.getChannelOffset(0), source.getContrast())};
                // The adjusted colour is blended over the current destination pixel.
                c = d;
                blend(a, c, p.operation);
            }
            if (!opaque) {
                const int planeValue = alphaUsed ? plane->getScanLine(int(v))[u] : p.transparency;
                // The smaller of the transparency and the plane value is used for mixing, so 100
                // and 200 give 100; with no plane, it is the transparency itself.
                const int alpha = std::min(p.transparency, planeValue);
                const auto mixOne = [alpha](int cv, int dv) {
                    return std::uint8_t(dv + int(std::floor((cv - dv) * alpha / 256.0)));
                };
                c = Rgb{mixOne(c.b, d.b), mixOne(c.g, d.g), mixOne(c.r, d.r)};
            }
            setPixel(dest, int(x), int(y), c);
        }
    }
}

struct Scenario {
    std::unique_ptr<Bitmap> source;
    Rgb background;
    RenderParams params;
    std::string description;
};

Scenario randomScenario(std::mt19937& rng, int destW, int destH)
{
    const auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    // Normal appears twice, so it is drawn a fifth of the time; the transparencies include 0, 1
    // and 300 around the limits.
    const BlendOp ops[] = {BlendOp::Normal, BlendOp::Normal, BlendOp::Mul,       BlendOp::Overlay,
                           BlendOp::SoftLight, BlendOp::Hue, BlendOp::Luminosity, BlendOp::Sub,
                           BlendOp::Screen,    BlendOp::Interpolation};
    const int transparencies[] = {0, 1, 127, 128, 254, 255, 255, 255, 300};

    Scenario s;
    // One source in six is Gray8, and one width or height in four is the fixed 47 or 33.
    const bool grey = pick(0, 5) == 0;
    const int w = pick(0, 3) == 0 ? 47 : pick(1, 60);
    const int h = pick(0, 3) == 0 ? 33 : pick(1, 50);
    s.source = randomPicture(w, h, unsigned(rng()), grey ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    // Two sources in three get a plane whose values are 0, 255 or random; one plane in six is
    // marked full and so is ignored.
    if (pick(0, 2) > 0) {
        Bitmap& plane = s.source->getAlphaChannel();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int kind = pick(0, 3);
                plane.getScanLine(y)[x] = std::uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : pick(0, 255));
            }
        plane.setFull(pick(0, 5) == 0);
    }
    // One colour source in five gets a contrast and an offset on one random channel.
    if (!grey && pick(0, 4) == 0) {
        s.source->setContrast(pick(-30, 30));
        s.source->setChannelOffset(pick(0, 2), pick(-80, 80));
    }
    s.background = Rgb{std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 255))};

    RenderParams& p = s.params;
    // 0 keeps the source size, 1 enlarges 2 or 3 times, 2 reduces (for example, width 5 divided by
    // 3 gives max(1, 1) = 1), and 3 picks any size up to twice the destination.
    const int scale = pick(0, 3); // 1:1, enlarge, reduce, anything
    // The source rectangle may start 2 pixels before the picture and end up to 3 pixels past it.
    p.sourceX = pick(-2, w - 1);
    p.sourceY = pick(-2, h - 1);
    p.sourceWidth = pick(1, w + 3);
    p.sourceHeight = pick(1, h + 3);
    p.destWidth = scale == 0 ? p.sourceWidth : scale == 1 ? p.sourceWidth * pick(2, 3) : scale == 2 ? std::max(1, p.sourceWidth / pick(2, 3)) : pick(1, 2 * destW);
    p.destHeight = scale == 0 ? p.sourceHeight : scale == 1 ? p.sourceHeight * pick(2, 3) : scale == 2 ? std::max(1, p.sourceHeight / pick(2, 3)) : pick(1, 2 * destH);
    // The destination start ranges from wholly left of or above the picture to 2 pixels past its
    // far edge.
    p.destX = pick(-p.destWidth, destW + 2);
    p.destY = pick(-p.destHeight, destH + 2);
    p.useAlpha = pick(0, 3) > 0;
    p.uniformBackground = pick(0, 1) == 1; // the background below is one colour, so it may
    p.transparency = transparencies[pick(0, 8)];
    p.operation = ops[pick(0, 9)];
    if (pick(0, 3) == 0)
        p.updateRect = RenderRect{pick(-5, destW), pick(-5, destH), pick(0, destW + 5), pick(0, destH + 5)};
    // The description holds everything needed to rebuild a failing case.
    s.description = std::string(grey ? "Gray8 " : "Rgb24 ") + std::to_string(w) + "x" + std::to_string(h) +
                    " src (" + std::to_string(p.sourceX) + "," + std::to_string(p.sourceY) + "," +
                    std::to_string(p.sourceWidth) + "," + std::to_string(p.sourceHeight) + ") dst (" +
                    std::to_string(p.destX) + "," + std::to_string(p.destY) + "," + std::to_string(p.destWidth) +
                    "," + std::to_string(p.destHeight) + ") op " + std::to_string(int(p.operation)) + " t " +
                    std::to_string(p.transparency) + " alpha " + std::to_string(p.useAlpha);
    return s;
}

TEST(RenderReference, RowRoutinesMatchAPlainPerPixelDrawing)
{
    // A fixed seed makes the case numbers in failure messages reproducible.
    std::mt19937 rng(20240611);
    constexpr int destW = 53, destH = 41;
    for (int i = 0; i < 400; ++i) {
        Scenario s = randomScenario(rng, destW, destH);
        // Both pictures start with the same uniform background, which the uniformBackground flag
        // may rely on.
        auto expected = filled(destW, destH, s.background);
        auto actual = filled(destW, destH, s.background);
        referenceDraw(*s.source, *expected, s.params);
        renderToBitmap(*s.source, *actual, s.params);
        // ASSERT stops at the first mismatch, so later cases do not bury it.
        ASSERT_EQ(bytesOf(*actual), bytesOf(*expected)) << "case " << i << ": " << s.description;
    }
}

TEST(RenderReference, WideRowsUseTheBlockMixAndItsTail)
{
    // 1:1 with an alpha plane takes the 16-pixel block mix; 37 leaves a tail of 5.
    std::mt19937 rng(7);
    // 16 is one block; 37 is two blocks and a tail of 5; 100 is six blocks and a tail of 4.
    for (int width : {16, 37, 100}) {
        auto source = randomPicture(width, 3, unsigned(rng()));
        Bitmap& plane = source->getAlphaChannel();
        randomize(plane, rng);
        // Row 1 gets one clear pixel, and row 2 a clear run of up to 16 pixels.
        plane.getScanLine(1)[0] = 0;
        std::fill_n(plane.getScanLine(2), std::min(width, 16), std::uint8_t(0)); // a wholly clear block
        plane.setFull(false);
        for (int transparency : {255, 200}) {
            // Both destinations come from seed 99, so they start alike.
            auto expected = randomPicture(width, 3, 99);
            auto actual = randomPicture(width, 3, 99);
            RenderParams p = wholeOnto(*source, *actual);
            p.transparency = transparency;
            referenceDraw(*source, *expected, p);
            renderToBitmap(*source, *actual, p);
            EXPECT_EQ(bytesOf(*actual), bytesOf(*expected)) << "width " << width << " at " << transparency;
        }
    }
}

} // namespace
} // namespace quill
