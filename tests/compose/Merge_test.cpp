// Merging two layers into one layer image: placement, coverage, masks, formats and display sizes.

#include "RenderPictures_test.h"

#include "compose/Blend.h"
#include "compose/Merge.h"
#include "compose/Resample.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "pixels/PictureLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quill {
namespace {

using namespace rendertest;

// Tests mergeLayers, which puts an upper layer, optionally limited by a grey mask, over a lower
// layer and produces one 24-bit bitmap, with an alpha plane only when some pixel is not opaque.
// referenceMerge recomputes every output pixel on its own from the layers' origins, coverages and
// blend operation. The randomised and multi-threaded tests compare the real merge against it
// through expectMatches. Hand-written cases then pin down placement with negative origins,
// cropping, blending past the lower rows, masks, round-half-to-even, picture limits, other pixel
// formats, display sizes with resampling, an in-place destination and file-backed storage.
constexpr Rgb white{255, 255, 255};
constexpr Rgb black{0, 0, 0};
constexpr Color blackColor = 0;

// The layer takes ownership of the bitmap; the default origin (0, 0) puts its top-left corner at
// the output's top-left when nothing lies at negative coordinates.
std::unique_ptr<Layer> layerOf(std::unique_ptr<Bitmap> bitmap, int x = 0, int y = 0)
{
    auto layer = std::make_unique<Layer>(std::move(bitmap));
    layer->originX = x;
    layer->originY = y;
    return layer;
}

std::unique_ptr<Layer> filledLayer(int width, int height, Rgb colour, int x = 0, int y = 0)
{
    return layerOf(filled(width, height, colour), x, y);
}

// The mask is one Gray8 value everywhere, so the upper coverage is capped by that value across the
// mask's area and is 0 outside it.
std::unique_ptr<Layer> maskLayer(int width, int height, int value, int x = 0, int y = 0)
{
    auto bitmap = std::make_unique<Bitmap>(width, height, PixelFormat::Gray8);
    bitmap->fill(value);
    auto layer = layerOf(std::move(bitmap), x, y);
    layer->mask = true;
    return layer;
}

// A bitmap without an alpha plane reads as 255 at every pixel, which is why expectMatches can
// require a plane exactly when some expected alpha is below 255.
int alphaAt(const Bitmap& b, int x, int y)
{
    const Bitmap* plane = b.getAlphaChannelIfAny();
    return plane ? plane->getScanLine(y)[x] : 255;
}

// getAlphaChannel is the accessor that yields a plane even on a bitmap that had none (the merge
// test below calls it for that alone), unlike getAlphaChannelIfAny; the full flag is cleared after
// the write, as in every helper here that writes alpha.
void setAlphaAt(Bitmap& b, int x, int y, int value)
{
    Bitmap& plane = b.getAlphaChannel();
    plane.getScanLine(y)[x] = std::uint8_t(value);
    plane.setFull(false);
}

// Formats a colour as (r, g, b) for failure messages.
std::string name(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// --- An independent reading of the merge, pixel by pixel --------------------------------------

struct Expected {
    // colour and alpha are row-major, one entry per output pixel at index y * width + x.
    int width = 0;
    int height = 0;
    std::vector<Rgb> colour;
    std::vector<int> alpha;
};

struct Pixel {
    Rgb colour;
    int alpha;
};

// A layer's pixel at (d, row) of its 24-bit buffer (read at buffer size), or the background with
// coverage 0 outside its rows.
Pixel layerPixel(const Layer& layer, long long d, long long row, Rgb background)
{
    // Only rows are checked here; the caller tests the column first. A column inside the lower
    // layer but a row outside it therefore yields the background at coverage 0, so an upper pixel
    // there still blends with the background.
    if (row < 0 || row >= layer.getHeight())
        return {background, 0};
    return {pixelAt(layer.getBitmap(), int(d), int(row)), alphaAt(layer.getBitmap(), int(d), int(row))};
}

std::uint8_t roundedByte(double v)
{
    // nearbyint follows the current rounding mode, by default round-half-to-even, which
    // ExactHalvesRoundToEven relies on; the clamp keeps the value in 0..255.
    return std::uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

Expected referenceMerge(const Layer& lower, const Layer& upper, const Layer* mask, Rgb background, bool crop)
{
    // The mask origin is shifted along with the layers below but never changes the output size.
    long long x1 = lower.originX, y1 = lower.originY, x2 = upper.originX, y2 = upper.originY;
    long long mx = mask ? mask->originX : 0, my = mask ? mask->originY : 0;
    const long long w1 = lower.getWidth(), h1 = lower.getHeight(), w2 = upper.getWidth(),
                    h2 = upper.getHeight();
    // Moves everything right or down so that no origin is negative. Example: lower at 0, upper at
    // -10: the x2 branch sets x1 = 10 and x2 = 0, so a 100-wide lower and 20-wide upper give width
    // max(110, 20) = 110.
    if (x1 < 0) {
        x2 -= x1;
        mx -= x1;
        x1 = 0;
    }
    if (y1 < 0) {
        y2 -= y1;
        my -= y1;
        y1 = 0;
    }
    if (x2 < 0) {
        x1 -= x2;
        mx -= x2;
        x2 = 0;
    }
    if (y2 < 0) {
        y1 -= y2;
        my -= y2;
        y2 = 0;
    }
    // With crop the output starts at the nearer layer corner; without it, at 0 after the shift.
    // Example: lower 30x30 at (50, 50), upper 30x30 at (60, 70): cropped 40 x 50, uncropped 90 x
    // 100.
    const long long left = crop ? std::min(x1, x2) : 0, top = crop ? std::min(y1, y2) : 0;
    Expected e;
    e.width = int(std::max(x1 + w1, x2 + w2) - left);
    e.height = int(std::max(y1 + h1, y2 + h2) - top);
    const int t1 = lower.transparency, t2 = upper.transparency;
    for (long long oy = 0; oy < e.height; ++oy) {
        const long long y = top + oy;
        for (long long ox = 0; ox < e.width; ++ox) {
            const long long x = left + ox, d1 = x - x1, d2 = x - x2, dm = x - mx;
            const bool inLower = d1 >= 0 && d1 < w1, inUpper = d2 >= 0 && d2 < w2;
            const Pixel l = inLower ? layerPixel(lower, d1, y - y1, background) : Pixel{};
            const Pixel u = inUpper ? layerPixel(upper, d2, y - y2, background) : Pixel{};
            // Upper coverage is the lower of pixel alpha and layer transparency; a mask caps it
            // further by its byte, and outside the mask's area it is 0.
            int a2 = std::min(u.alpha, t2);
            if (mask) {
                const bool inMask =
                    dm >= 0 && dm < mask->getWidth() && y - my >= 0 && y - my < mask->getHeight();
                a2 = inMask ? std::min(a2, int(mask->getBitmap().getScanLine(int(y - my))[dm])) : 0;
            }
            Rgb colour = background;
            int alpha = 0;
            // Both layers cover the column: the blended colour p counts with weight A2 and the
            // lower colour with X = (1 - A2)·A1, divided by the total A = A2 + X. Example: alpha
            // 128 over opaque lower gives A = 1 and 200·0.502 + 10·0.498 = 105.4, rounded to 105.
            if (inLower && inUpper) {
                const int a1 = std::min(l.alpha, t1);
                const double A1 = a1 / 255.0, A2 = a2 / 255.0, X = (1 - A2) * A1, A = A2 + X;
                Rgb p = l.colour;
                blend(u.colour, p, upper.operation);
                colour = p;
                // When both coverages are 0, A is 0: the colour stays the blend result p and the
                // alpha is 0.
                if (A != 0) {
                    const auto mix = [&](int pc, int lc) { return roundedByte((pc * A2 + lc * X) / A); };
                    // Built in the struct's brace order, blue first, the order the tests use when
                    // they pair Rgb{0x30, 0x20, 0x10} with makeColor(0x10, 0x20, 0x30).
                    colour = {mix(p.b, l.colour.b), mix(p.g, l.colour.g), mix(p.r, l.colour.r)};
                }
                alpha = roundedByte(A * 255);
            } else if (inLower) {
                colour = l.colour;
                alpha = std::min(l.alpha, t1);
            } else if (inUpper) {
                colour = u.colour;
                alpha = a2;
            }
            e.colour.push_back(colour);
            e.alpha.push_back(alpha);
        }
    }
    return e;
}

void expectMatches(const Expected& e, const Bitmap& result, const std::string& what)
{
    // ASSERT only leaves this helper, so callers check HasFailure themselves to stop early.
    ASSERT_EQ(result.getWidth(), e.width) << what;
    ASSERT_EQ(result.getHeight(), e.height) << what;
    ASSERT_EQ(result.getPixelFormat(), PixelFormat::Rgb24) << what;
    const bool opaque = std::all_of(e.alpha.begin(), e.alpha.end(), [](int a) { return a == 255; });
    EXPECT_EQ(result.getHasAlphaChannel(), !opaque) << what;
    int mismatches = 0;
    // At most three mismatches are reported so that a wholly wrong result does not flood the log.
    for (int y = 0; y < e.height && mismatches < 3; ++y)
        for (int x = 0; x < e.width && mismatches < 3; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(e.width) + std::size_t(x);
            const Rgb got = pixelAt(result, x, y);
            const int gotAlpha = alphaAt(result, x, y);
            if (got != e.colour[i] || gotAlpha != e.alpha[i]) {
                ++mismatches;
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << name(got) << " alpha "
                              << gotAlpha << ", expected " << name(e.colour[i]) << " alpha " << e.alpha[i];
            }
        }
}

// Sides lie in 1..maxSide and origins in -reach..reach. alphaKind 0 (one in four) leaves the
// bitmap without a plane, 1 gives an all-255 plane, 2 and 3 mix 0, 255 and other values.
std::unique_ptr<Layer> randomLayer(std::mt19937& rng, int maxSide, int reach)
{
    std::uniform_int_distribution<int> side(1, maxSide), origin(-reach, reach), pick(0, 3);
    auto layer = layerOf(randomPicture(side(rng), side(rng), unsigned(rng())), origin(rng), origin(rng));
    const int alphaKind = pick(rng);
    if (alphaKind > 0) {
        Bitmap& plane = layer->getBitmap().getAlphaChannel();
        for (int y = 0; y < plane.getHeight(); ++y)
            for (int x = 0; x < plane.getWidth(); ++x) {
                const int r = int(rng() % 4);
                // Mostly the values that take shortcuts (0 and 255), some in between.
                plane.getScanLine(y)[x] = std::uint8_t(alphaKind == 1 ? 255
                                                       : r == 0       ? 0
                                                       : r == 1       ? 255
                                                                      : rng() % 256);
            }
        plane.setFull(false);
    }
    // One layer in four gets a random transparency; the rest stay at 255.
    layer->transparency = pick(rng) == 0 ? int(rng() % 256) : 255;
    return layer;
}

TEST(MergeLayers, AgreesWithAPixelByPixelReadingForRandomStacks)
{
    // A fixed seed makes every round repeatable, so a failing round number reproduces the same
    // layers.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        auto lower = randomLayer(rng, 23, 12);
        auto upper = randomLayer(rng, 23, 12);
        // Any blend operation is picked, since the reference runs the same blend function.
        upper->operation = BlendOp(rng() % blendOpCount);
        std::unique_ptr<Layer> mask;
        // One round in three has a mask; its origin ranges from -30 to 19 across and -20 to 19
        // down.
        if (rng() % 3 == 0) {
            // Masks may be wider and taller than the output and reach past both sides.
            mask = layerOf(
                randomPicture(int(1 + rng() % 60), int(1 + rng() % 40), unsigned(rng()), PixelFormat::Gray8),
                int(rng() % 50) - 30, int(rng() % 40) - 20);
        }
        const bool crop = rng() % 2 == 0;
        const Rgb background{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
        // The same background is given to the merge as a Color and to the reference as an Rgb, so
        // both see identical channels.
        const Color backgroundColor = makeColor(background.r, background.g, background.b);
        Bitmap result;
        mergeLayers(*lower, *upper, mask.get(), result, Resampling::None, backgroundColor, crop);
        expectMatches(referenceMerge(*lower, *upper, mask.get(), background, crop), result,
                      "round " + std::to_string(round));
        // Stops after the first failing round so that one fault does not repeat across hundreds of
        // rounds.
        if (HasFailure())
            break;
    }
}

// Alpha in bands of rows that each take another path through the merge: opaque, clear, only 0 and
// 255, any value. `period` sets how tall a band is, so lower and upper bands cross.
void giveBandedAlpha(Bitmap& bitmap, std::mt19937& rng, int period)
{
    Bitmap& plane = bitmap.getAlphaChannel();
    for (int y = 0; y < plane.getHeight(); ++y)
        for (int x = 0; x < plane.getWidth(); ++x) {
            const unsigned r = rng();
            const int kind = (y / period) % 4;
            // Kinds cycle every period rows: 255, 0, (r & 1) * 255 for just 0 or 255, and the low
            // byte of r for any value.
            plane.getScanLine(y)[x] = std::uint8_t(kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? (r & 1) * 255 : r);
        }
    plane.setFull(false);
}

// Every operation, with and without a mask, merged on one, two and three threads: the bands cut
// the rows differently each time, and the pixels must not change (nor differ from the reading
// above). Wider than one step of the combiner (256 pixels) and tall enough for several bands.
TEST(MergeLayers, EveryOperationGivesTheSamePixelsOnOneTwoAndThreeThreads)
{
    std::mt19937 rng(7031);
    // Lower, upper and mask have different sizes and offsets, so each edge of each falls at a
    // different column and row.
    auto lower = layerOf(randomPicture(300, 90, 41), -3, 2);
    giveBandedAlpha(lower->getBitmap(), rng, 7);
    lower->transparency = 250;
    auto upper = layerOf(randomPicture(290, 80, 42), 5, -4);
    giveBandedAlpha(upper->getBitmap(), rng, 5);
    upper->transparency = 240;
    auto mask = layerOf(randomPicture(280, 70, 43, PixelFormat::Gray8), 10, 3);
    const Rgb background{1, 2, 3};
    for (int op = 0; op < blendOpCount; ++op) {
        upper->operation = BlendOp(op);
        // Each operation runs once without a mask and once with it.
        for (const Layer* maskLayer : {static_cast<const Layer*>(nullptr), static_cast<const Layer*>(mask.get())}) {
            const std::string what = "operation " + std::to_string(op) + (maskLayer ? " masked" : "");
            // The expected image is computed once and must match every thread count. The
            // background {1, 2, 3} in brace order equals makeColor(3, 2, 1).
            const Expected expected = referenceMerge(*lower, *upper, maskLayer, background, true);
            for (int threads : {1, 2, 3}) {
                // The thread count holds only while count lives, that is, for this one merge.
                ScopedThreadCount count(threads);
                Bitmap result;
                mergeLayers(*lower, *upper, maskLayer, result, Resampling::None, makeColor(3, 2, 1), true);
                expectMatches(expected, result, what + " on " + std::to_string(threads) + " threads");
            }
            if (HasFailure())
                return;
        }
    }
}

// --- The cases a user meets ------------------------------------------------------------------

TEST(MergeLayers, OpaqueOverOpaqueIsThePaintedLowerImageWithoutAlphaPlane)
{
    // The upper layer lies wholly inside the lower one, so the output keeps the lower size 47 x
    // 33; both are opaque, so every pixel is one layer's colour unchanged.
    auto lower = layerOf(randomPicture(47, 33, 1));
    auto upper = layerOf(randomPicture(10, 8, 2), 20, 12);
    Bitmap result;
    result.getAlphaChannel(); // an existing plane must go too
    // No crop here, but the lower layer at (0, 0) makes cropping irrelevant to the size.
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, false);
    ASSERT_EQ(result.getWidth(), 47);
    ASSERT_EQ(result.getHeight(), 33);
    EXPECT_FALSE(result.getHasAlphaChannel());
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47; ++x) {
            const bool inUpper = x >= 20 && x < 30 && y >= 12 && y < 20;
            const Rgb expected =
                inUpper ? pixelAt(upper->getBitmap(), x - 20, y - 12) : pixelAt(lower->getBitmap(), x, y);
            ASSERT_EQ(pixelAt(result, x, y), expected) << x << ", " << y;
        }
}

TEST(MergeLayers, WhiteAtTransparency128OverBlackGives128Opaque)
{
    // Upper coverage 128/255 over an opaque lower gives A = 1 and 255·128/255 = 128 on each
    // channel.
    auto lower = filledLayer(4, 3, black);
    auto upper = filledLayer(4, 3, white);
    upper->transparency = 128;
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 2, 1), (Rgb{128, 128, 128}));
    EXPECT_FALSE(result.getHasAlphaChannel()); // alpha 255 everywhere
}

TEST(MergeLayers, LayerLeftOfAndAboveZeroShiftsTheResultWithoutCrop)
{
    // The upper layer at (-10, -10) shifts the whole picture by 10: lower pixel (99, 99) lands at
    // (109, 109) and upper covers rows and columns 0..19.
    auto lower = layerOf(randomPicture(100, 100, 3));
    auto upper = filledLayer(20, 20, white, -10, -10);
    const Rgb background{0x30, 0x20, 0x10};
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, makeColor(0x10, 0x20, 0x30), false);
    ASSERT_EQ(result.getWidth(), 110);
    ASSERT_EQ(result.getHeight(), 110);
    ASSERT_TRUE(result.getHasAlphaChannel());
    EXPECT_EQ(pixelAt(result, 109, 109), pixelAt(lower->getBitmap(), 99, 99));
    EXPECT_EQ(pixelAt(result, 20, 10), pixelAt(lower->getBitmap(), 10, 0));
    EXPECT_EQ(pixelAt(result, 5, 5), white);
    EXPECT_EQ(alphaAt(result, 5, 5), 255);
    // Each point lies outside both layers: (25, 2) is above the lower layer and right of the
    // upper, (109, 0) above the lower one, and so on, so it holds the background at alpha 0.
    for (auto [x, y] : {std::pair{25, 2}, std::pair{2, 25}, std::pair{109, 0}, std::pair{0, 109}}) {
        EXPECT_EQ(pixelAt(result, x, y), background) << x << ", " << y;
        EXPECT_EQ(alphaAt(result, x, y), 0) << x << ", " << y;
    }
}

TEST(MergeLayers, CropToUnionStartsAtTheLayersTopLeft)
{
    auto lower = filledLayer(30, 30, black, 50, 50);
    auto upper = filledLayer(30, 30, white, 60, 70);
    Bitmap cropped;
    mergeLayers(*lower, *upper, nullptr, cropped, Resampling::None, blackColor, true);
    EXPECT_EQ(cropped.getWidth(), 40);
    EXPECT_EQ(cropped.getHeight(), 50);
    // Cropped (0, 0) is the lower corner (50, 50); (10, 20) is the upper corner (60, 70); (35, 5)
    // is (85, 55), past the lower columns and above the upper rows.
    EXPECT_EQ(alphaAt(cropped, 0, 0), 255);
    EXPECT_EQ(pixelAt(cropped, 10, 20), white);
    EXPECT_EQ(alphaAt(cropped, 35, 5), 0);

    Bitmap whole;
    mergeLayers(*lower, *upper, nullptr, whole, Resampling::None, blackColor, false);
    EXPECT_EQ(whole.getWidth(), 90);
    EXPECT_EQ(whole.getHeight(), 100);
    // Uncropped, (49, 49) lies left of and above both layers.
    EXPECT_EQ(alphaAt(whole, 49, 49), 0);
    EXPECT_EQ(pixelAt(whole, 70, 90), white);
}

TEST(MergeLayers, MulBeyondTheLowerRowsBlendsWithTheBackgroundButNotBeyondItsColumns)
{
    auto lower = filledLayer(20, 10, black);
    const Rgb upperColour{200, 100, 50};
    // The upper layer reaches 10 columns past and 10 rows below the 20 x 10 lower layer.
    auto upper = filledLayer(30, 20, upperColour, 0, 0);
    upper->operation = BlendOp::Mul;
    const Rgb background{100, 200, 40};
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, makeColor(40, 200, 100), false);
    Rgb mulOnBackground = background;
    blend(upperColour, mulOnBackground, BlendOp::Mul);
    // The two expectations must differ, or the test could not tell blending with the background
    // from showing the upper colour.
    ASSERT_NE(mulOnBackground, upperColour);
    // Column 5 lies within the lower columns, so the reference reads the background at coverage 0
    // there; opaque upper coverage gives alpha 255.
    EXPECT_EQ(pixelAt(result, 5, 15), mulOnBackground); // below the lower layer, inside its columns
    EXPECT_EQ(alphaAt(result, 5, 15), 255);
    // Column 25 is past the lower columns, so the upper pixel stands alone, unblended.
    EXPECT_EQ(pixelAt(result, 25, 15), upperColour); // right of the lower layer
    EXPECT_EQ(pixelAt(result, 25, 5), upperColour);
    Rgb mulOnBlack = black;
    blend(upperColour, mulOnBlack, BlendOp::Mul);
    EXPECT_EQ(pixelAt(result, 5, 5), mulOnBlack);
}

TEST(MergeLayers, MaskZeroKeepsTheLowerPixelAndMask255LetsTheUpperOneThrough)
{
    auto lower = filledLayer(8, 4, Rgb{10, 20, 30});
    auto upper = filledLayer(8, 4, Rgb{200, 150, 100});
    setAlphaAt(upper->getBitmap(), 1, 1, 128);
    auto mask = std::make_unique<Bitmap>(8, 4, PixelFormat::Gray8);
    mask->fill(255);
    // Column 6 of the mask is 0, hiding the upper layer there; all other mask bytes are 255.
    for (int y = 0; y < 4; ++y)
        mask->getScanLine(y)[6] = 0;
    auto maskOwner = layerOf(std::move(mask));
    Bitmap result;
    mergeLayers(*lower, *upper, maskOwner.get(), result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 6, 2), (Rgb{10, 20, 30}));
    EXPECT_EQ(pixelAt(result, 0, 0), (Rgb{200, 150, 100}));
    // alpha 128 under mask 255: 200·128/255 + 10·127/255 = 105.4 -> 105
    EXPECT_EQ(pixelAt(result, 1, 1), (Rgb{105, 85, 65}));
    // Every pixel has an opaque lower layer under it, so the total coverage is 1 everywhere and no
    // plane is kept.
    EXPECT_FALSE(result.getHasAlphaChannel());

    // Outside the mask's area the upper layer does not show at all.
    auto smallMask = maskLayer(2, 2, 255, 3, 1);
    mergeLayers(*lower, *upper, smallMask.get(), result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(pixelAt(result, 4, 2), (Rgb{200, 150, 100}));
}

TEST(MergeLayers, UpperLayerAloneUnderAMaskTakesTheMaskRule)
{
    auto lower = filledLayer(4, 4, black);
    // At x = 6 the upper layer starts past the 4-column lower layer, so its pixels stand alone and
    // their coverage is min(255, 200, 90) = 90 inside the mask.
    auto upper = filledLayer(4, 4, white, 6, 0);
    upper->transparency = 200;
    auto mask = maskLayer(2, 2, 90, 7, 1);
    Bitmap result;
    mergeLayers(*lower, *upper, mask.get(), result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 7, 1), white);
    EXPECT_EQ(alphaAt(result, 7, 1), 90);
    EXPECT_EQ(alphaAt(result, 6, 1), 0); // left of the mask
    EXPECT_EQ(alphaAt(result, 8, 3), 0); // below the mask
}

TEST(MergeLayers, MaskFarWiderThanTheOutputIsReadOnlyWhereItLies)
{
    // The mask reaches 500 columns either side of a 6-pixel output.
    auto lower = filledLayer(6, 2, black);
    auto upper = filledLayer(6, 2, white);
    // The mask starts 500 columns left and one row above; only lower and upper origins decide the
    // cropped size, which stays 6.
    auto mask = maskLayer(1006, 3, 255, -500, -1);
    Bitmap result;
    mergeLayers(*lower, *upper, mask.get(), result, Resampling::None, blackColor, true);
    ASSERT_EQ(result.getWidth(), 6);
    EXPECT_EQ(pixelAt(result, 5, 1), white);
}

// Tiny layers far apart, or shown at an absurd size, would ask for a picture of gigabytes: the
// merge refuses it before allocating anything and leaves the destination as it was.
TEST(MergeLayers, ResultBeyondThePictureLimitsIsRefusedBeforeAllocating)
{
    // A zero maskWidth also means the merge runs without a mask; upperWidth and maskWidth are set
    // as display widths.
    struct Case {
        const char* what;
        int upperX, upperY, upperWidth, maskWidth;
        const char* message;
    };
    const Case cases[] = {
        {"far apart", 40000, 40000, 0, 0,
         "The merged picture would be 40001 x 40001 pixels (6400480008 bytes with its alpha plane)"},
        {"far left", -300000, 0, 0, 0, "The merged picture would be 300001 x 1 pixels"},
        {"shown too wide", 0, 0, 2'000'000'000, 0, "The merged picture would be 2000000000 x 1 pixels"},
        {"under a mask shown too wide", 0, 0, 0, 400'000, "The mask at its display size would be 400000 x 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lower = filledLayer(1, 1, black);
        auto upper = filledLayer(1, 1, white, c.upperX, c.upperY);
        upper->width = c.upperWidth;
        auto mask = maskLayer(1, 1, 255);
        mask->width = c.maskWidth;
        // A 3 x 2 Gray8 destination makes any change to it visible after the refused merge.
        Bitmap result(3, 2, PixelFormat::Gray8);
        try {
            mergeLayers(*lower, *upper, c.maskWidth ? mask.get() : nullptr, result, Resampling::Bicubic,
                        blackColor, true);
            ADD_FAILURE() << "merged";
        } catch (const PictureLimitError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what())
                          .find("more than a picture may take (300000 pixels a side, "
                                "4294967296 bytes)"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(result.getWidth(), 3);
        EXPECT_EQ(result.getPixelFormat(), PixelFormat::Gray8);
    }
}

TEST(MergeLayers, ExactHalvesRoundToEven)
{
    // Both coverages 2/255: the mix is P·A2 + L·X over A with X = A2·253/255, landing on .5.
    struct Case {
        int lower, upper, expected;
    };
    // With p the upper value and X/A = 253/508: 254 under 0 gives 254·253/508 = 126.5, rounded to
    // 126; 0 under 254 gives 254·255/508 = 127.5, rounded to 128; 1 under 255 gives 65278/508 =
    // 128.5, rounded to 128.
    for (const Case c : {Case{254, 0, 126}, Case{0, 254, 128}, Case{1, 255, 128}}) {
        auto lower = filledLayer(2, 1, Rgb{std::uint8_t(c.lower), 0, 0});
        auto upper = filledLayer(2, 1, Rgb{std::uint8_t(c.upper), 0, 0});
        lower->transparency = 2;
        upper->transparency = 2;
        Bitmap result;
        mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, false);
        EXPECT_EQ(pixelAt(result, 1, 0).b, c.expected) << c.lower << " under " << c.upper;
        EXPECT_EQ(alphaAt(result, 1, 0), 4); // 2 + 253·2/255 = 3.98
    }
}

TEST(MergeLayers, BothCoveragesZeroGiveTheBlendResultWithAlphaZero)
{
    auto lower = filledLayer(3, 3, Rgb{100, 100, 100});
    auto upper = filledLayer(3, 3, Rgb{50, 60, 70});
    upper->operation = BlendOp::Add;
    // Both transparencies 0 make both coverages 0, so A is 0 and the reference keeps the Add
    // result with alpha 0.
    lower->transparency = 0;
    upper->transparency = 0;
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, false);
    Rgb expected{100, 100, 100};
    blend(Rgb{50, 60, 70}, expected, BlendOp::Add);
    EXPECT_EQ(pixelAt(result, 1, 1), expected);
    EXPECT_EQ(alphaAt(result, 1, 1), 0);
}

// --- Formats and display sizes -----------------------------------------------------------------

TEST(MergeLayers, OtherFormatsReadAsTheirColours)
{
    auto lower = filledLayer(16, 2, Rgb{1, 2, 3});
    // A 1-bit layer: set bits white, the most significant bit leftmost.
    auto bits = std::make_unique<Bitmap>(16, 1, PixelFormat::Gray1);
    // Byte 0 sets pixels 0 and 7; byte 1 = 0b0100'0000 sets pixel 9.
    bits->getScanLine(0)[0] = 0b1000'0001;
    bits->getScanLine(0)[1] = 0b0100'0000;
    auto upper = layerOf(std::move(bits));
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 0, 0), white);
    EXPECT_EQ(pixelAt(result, 1, 0), black);
    EXPECT_EQ(pixelAt(result, 7, 0), white);
    EXPECT_EQ(pixelAt(result, 9, 0), white);
    EXPECT_EQ(pixelAt(result, 10, 0), black);
    // The 1-bit layer has one row, so row 1 shows the lower colour alone.
    EXPECT_EQ(pixelAt(result, 3, 1), (Rgb{1, 2, 3}));

    // A grey layer is not taken for bits: every pixel keeps its level.
    auto grey = std::make_unique<Bitmap>(16, 2, PixelFormat::Gray8);
    grey->fill(77);
    auto greyLayer = layerOf(std::move(grey));
    mergeLayers(*lower, *greyLayer, nullptr, result, Resampling::None, blackColor, false);
    for (int x : {0, 5, 15})
        EXPECT_EQ(pixelAt(result, x, 1), (Rgb{77, 77, 77})) << x;

    // A palette picture shows its palette colours.
    auto palette = std::make_unique<Bitmap>(16, 2, PixelFormat::Palette8);
    // Palette index 3 is given a colour and every pixel is filled with index 3.
    palette->setPalette(3, Rgb{9, 8, 7});
    palette->fill(3);
    auto paletteLayer = layerOf(std::move(palette));
    mergeLayers(*lower, *paletteLayer, nullptr, result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 11, 0), (Rgb{9, 8, 7}));
}

TEST(MergeLayers, DisplaySizeDecidesAndTheLayersStayAsTheyWere)
{
    auto lower = layerOf(randomPicture(200, 100, 7));
    // The lower buffer of 200 x 100 is shown at 100 x 50, and the upper 10 x 10 at (100, 50) is
    // shown at 1 x 1, so the cropped output is 101 x 51.
    lower->width = 100;
    lower->height = 50;
    giveAlpha(lower->getBitmap(), 255);
    setAlphaAt(lower->getBitmap(), 4, 2, 0);
    auto upper = filledLayer(10, 10, white, 100, 50);
    upper->width = 1;
    upper->height = 1;
    // The buffer bytes and its alpha plane are saved to check that no filter scales or alters the
    // layer's own bitmap.
    const std::vector<std::uint8_t> before = bytesOf(lower->getBitmap());
    const std::vector<std::uint8_t> alphaBefore = bytesOf(lower->getBitmap().getAlphaChannel());

    for (Resampling filter : {Resampling::None, Resampling::Triangle, Resampling::Lanczos3}) {
        Bitmap result;
        mergeLayers(*lower, *upper, nullptr, result, filter, blackColor, true);
        EXPECT_EQ(result.getWidth(), 101);
        EXPECT_EQ(result.getHeight(), 51);
        EXPECT_EQ(lower->getBitmap().getWidth(), 200);
        EXPECT_EQ(lower->getBitmap().getHeight(), 100);
        EXPECT_EQ(bytesOf(lower->getBitmap()), before);
        EXPECT_EQ(bytesOf(lower->getBitmap().getAlphaChannel()), alphaBefore);
        EXPECT_EQ(pixelAt(result, 100, 50), white);
    }
    // The nearest-neighbour stretch takes source pixel floor(i * 200 / 100).
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, true);
    // Output (37, 21) takes source (74, 42), and output (2, 1) takes source (4, 2), the pixel made
    // clear above.
    EXPECT_EQ(pixelAt(result, 37, 21), pixelAt(lower->getBitmap(), 74, 42));
    EXPECT_EQ(alphaAt(result, 2, 1), 0); // the clear pixel (4, 2)
}

TEST(MergeLayers, ClearPixelsTurnGreyBeforeResampling)
{
    // A white pixel beside a clear black one, doubled with a linear filter: the mixed pixels
    // lean towards grey 128, not towards the hidden black.
    auto bitmap = filled(2, 1, black);
    setPixel(*bitmap, 0, 0, white);
    setAlphaAt(*bitmap, 1, 0, 0);
    auto upper = layerOf(std::move(bitmap));
    upper->width = 4;
    upper->height = 1;
    auto lower = filledLayer(4, 1, black);
    // The lower layer has coverage 0, so the result shows the resampled upper pixels as they are.
    lower->transparency = 0;

    Bitmap grey(2, 1, PixelFormat::Rgb24);
    setPixel(grey, 0, 0, white);
    setPixel(grey, 1, 0, Rgb{128, 128, 128});
    std::vector<std::uint8_t> expected(12);
    // The expected row comes from resampling the white and grey pair directly; its bytes are blue,
    // green, red, so red is at 3 * x + 2.
    resample({grey.getScanLine(0), grey.getRowLen(), 2, 1}, 3, {expected.data(), 12, 4, 1},
             Resampling::Linear);

    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::Linear, blackColor, false);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixelAt(result, x, 0).r, expected[std::size_t(3 * x + 2)]) << x;
    // Pixel 1 mixes white with grey 128, so its red cannot fall below 128 if the hidden black was
    // replaced first.
    EXPECT_GE(pixelAt(result, 1, 0).r, 128);
}

TEST(MergeLayers, OneBitLayerShownLargerStaysBlackAndWhiteUnderNone)
{
    auto bits = std::make_unique<Bitmap>(2, 1, PixelFormat::Gray1);
    // Only the first of the two pixels is set; shown at width 4 under None, columns 0-1 repeat it
    // and 2-3 repeat the clear one.
    bits->getScanLine(0)[0] = 0b1000'0000;
    auto upper = layerOf(std::move(bits));
    upper->width = 4;
    auto lower = filledLayer(4, 1, Rgb{1, 2, 3});
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 0, 0), white);
    EXPECT_EQ(pixelAt(result, 1, 0), white);
    EXPECT_EQ(pixelAt(result, 2, 0), black);
    EXPECT_EQ(pixelAt(result, 3, 0), black);
}

TEST(MergeLayers, MaskOfAnotherSizeOrFormatIsStretchedAndReadAsGrey)
{
    auto lower = filledLayer(4, 2, black);
    auto upper = filledLayer(4, 2, white);
    // A 2 x 1 grey mask shown at 4 x 2: columns 0-1 take the first value, 2-3 the second.
    auto grey = std::make_unique<Bitmap>(2, 1, PixelFormat::Gray8);
    grey->getScanLine(0)[0] = 0;
    grey->getScanLine(0)[1] = 255;
    auto mask = layerOf(std::move(grey));
    mask->width = 4;
    mask->height = 2;
    Bitmap result;
    mergeLayers(*lower, *upper, mask.get(), result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 1, 1), black);
    EXPECT_EQ(pixelAt(result, 2, 1), white);

    // A 1-bit mask holds fewer bytes than pixels; it is read as grey levels, not as bytes.
    auto bits = std::make_unique<Bitmap>(40, 1, PixelFormat::Gray1);
    // The whole row is cleared first so that no bit but those set below is read.
    std::fill_n(bits->getScanLine(0), bits->getRowLen(), std::uint8_t(0));
    // Eight pixels per byte: byte 4 holds pixels 32 to 39.
    bits->getScanLine(0)[4] = 0xFF; // pixels 32..39 set
    auto bitMask = layerOf(std::move(bits));
    auto wideLower = filledLayer(40, 1, black);
    auto wideUpper = filledLayer(40, 1, white);
    mergeLayers(*wideLower, *wideUpper, bitMask.get(), result, Resampling::None, blackColor, false);
    EXPECT_EQ(pixelAt(result, 31, 0), black);
    EXPECT_EQ(pixelAt(result, 32, 0), white);
    // Reading the mask as grey must not convert the mask layer's own bitmap.
    EXPECT_EQ(bitMask->getBitmap().getPixelFormat(), PixelFormat::Gray1);
}

TEST(MergeLayers, DestinationMayBeTheLowerLayersOwnBuffer)
{
    auto lower = layerOf(randomPicture(13, 9, 11));
    auto upper = layerOf(randomPicture(7, 12, 12), 9, -2);
    giveAlpha(upper->getBitmap(), 100);
    Bitmap separate;
    // The separate merge runs first, since the in-place one below replaces the lower layer's
    // pixels it reads from.
    mergeLayers(*lower, *upper, nullptr, separate, Resampling::None, blackColor, true);
    mergeLayers(*lower, *upper, nullptr, lower->getBitmap(), Resampling::None, blackColor, true);
    ASSERT_EQ(lower->getBitmap().getWidth(), separate.getWidth());
    ASSERT_EQ(lower->getBitmap().getHeight(), separate.getHeight());
    EXPECT_EQ(bytesOf(lower->getBitmap()), bytesOf(separate));
    EXPECT_EQ(bytesOf(lower->getBitmap().getAlphaChannel()), bytesOf(separate.getAlphaChannel()));
}

TEST(MergeLayers, ResultInATemporaryFileMatchesOneInMemory)
{
    auto lower = layerOf(randomPicture(31, 17, 21));
    auto upper = layerOf(randomPicture(17, 31, 22), 5, -3);
    giveAlpha(upper->getBitmap(), 77);
    Bitmap inMemory;
    mergeLayers(*lower, *upper, nullptr, inMemory, Resampling::None, blackColor, false);
    Bitmap inFile;
    // A minimum file size of 1 with Location::File puts both the destination and the lower source
    // into file storage.
    inFile.setMinFileSize(1);
    inFile.setLocation(Location::File);
    lower->getBitmap().setMinFileSize(1);
    lower->getBitmap().setLocation(Location::File);
    mergeLayers(*lower, *upper, nullptr, inFile, Resampling::None, blackColor, false);
    // Colour bytes and the alpha plane must both equal the in-memory result.
    EXPECT_EQ(bytesOf(inFile), bytesOf(inMemory));
    EXPECT_EQ(bytesOf(inFile.getAlphaChannel()), bytesOf(inMemory.getAlphaChannel()));
}

} // namespace
} // namespace quill
