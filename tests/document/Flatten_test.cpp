// Flattening the stack for saving: layer 0's picture only, every further layer merged on over
// black with cropping to the union, the coverage kept as alpha plane where any pixel is not
// opaque; and that picture flattened onto black for file types without alpha.

#include "document/Flatten.h"

#include "document/StackSupport_test.h"

#include "compose/Merge.h"
#include "pixels/ParallelBands.h"
#include "pixels/PictureLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quill {
namespace {

using testing::addLayer;
using testing::addSolidLayer;
using testing::fillSolid;
using testing::pixelAt;

const Rgb black{0, 0, 0};
const Rgb white{255, 255, 255};
const Rgb red{0, 0, 255};
const Rgb green{0, 255, 0};
const Rgb blue{255, 0, 0};

// Layer 0 of the stack as a solid w x h picture.
Layer& setBottom(LayerStack& stack, int width, int height, Rgb colour)
{
    Layer& bottom = stack.at(0);
    bottom.getBitmap().allocate(width, height, PixelFormat::Rgb24);
    fillSolid(bottom.getBitmap(), colour);
    return bottom;
}

// Without `alphas` the picture must have no alpha plane; with them, a plane of those values.
void expectPicture(const Bitmap& picture, int width, const std::vector<Rgb>& pixels,
                   const std::vector<int>& alphas = {})
{
    ASSERT_EQ(picture.getPixelFormat(), PixelFormat::Rgb24);
    ASSERT_EQ(picture.getHasAlphaChannel(), !alphas.empty());
    ASSERT_EQ(picture.getWidth(), width);
    ASSERT_EQ(picture.getHeight(), int(pixels.size()) / width);
    for (int i = 0; i < int(pixels.size()); ++i)
        EXPECT_EQ(pixelAt(picture, i % width, i / width), pixels[std::size_t(i)]) << "pixel " << i;
    for (int i = 0; i < int(alphas.size()); ++i)
        EXPECT_EQ(picture.getAlphaChannelIfAny()->getScanLine(i / width)[i % width], alphas[std::size_t(i)])
            << "alpha " << i;
}

// Layer 0 (2 x 2, colour L, alpha 100 at (0, 0)) with its own position and transparency, which
// play no part; layer 1 (2 x 1 at (1, 1), colour U, transparency 128) hidden, which plays its part.
TEST(FlattenLayers, MergesEveryLayerOverBlackAndKeepsTheCoverage)
{
    LayerStack original = testing::oneLayerStack();
    const Rgb lower{40, 100, 200};
    Layer& bottom = setBottom(original, 2, 2, lower);
    bottom.getBitmap().setAlpha(0, 0, 100);
    bottom.originX = 5;
    bottom.originY = 5;
    bottom.transparency = 50;
    Layer& upper = addSolidLayer(original, 2, 1, 1, 1, {255, 0, 0});
    upper.transparency = 128;
    upper.visible = false;

    const auto picture = flattenLayers(original);
    // The colours stay as merged; opaque ones are not lowered. (0, 0): L at alpha 100. (2, 0):
    // neither layer, black with alpha 0. (1, 1): A2 = 128/255, X = 127/255, A = 1:
    // round(U * A2 + L * X), e.g. blue 128 + 19.92 -> 148. (2, 1): the upper layer alone, alpha 128.
    expectPicture(*picture, 3, {lower, lower, black, lower, {148, 50, 100}, {255, 0, 0}},
                  {100, 255, 0, 255, 255, 128});
    EXPECT_EQ(original.at(0).getBitmap().getWidth(), 2);
    EXPECT_TRUE(original.at(0).getBitmap().getHasAlphaChannel());
}

// A layer left of layer 0 widens the picture to the left; layers merged after it keep their
// place against layer 0's pixels.
TEST(FlattenLayers, LayerLeftOfTheOthersKeepsLaterLayersInPlace)
{
    LayerStack original = testing::oneLayerStack();
    setBottom(original, 2, 1, red);
    addSolidLayer(original, 1, 1, -1, 0, green);
    addSolidLayer(original, 1, 1, 0, 0, blue);
    expectPicture(*flattenLayers(original), 3, {green, blue, red});
}

// The mask above layer 1 limits it (255 shows it, 0 hides it) and is no picture of its own.
TEST(FlattenLayers, MaskLimitsTheLayerBelowIt)
{
    LayerStack original = testing::oneLayerStack();
    setBottom(original, 2, 1, white);
    addSolidLayer(original, 2, 1, 0, 0, black);
    Layer& mask = addLayer(original);
    mask.mask = true;
    mask.getBitmap().allocate(2, 1, PixelFormat::Gray8);
    mask.getBitmap().getScanLine(0)[0] = 255;
    mask.getBitmap().getScanLine(0)[1] = 0;
    expectPicture(*flattenLayers(original), 2, {black, white});
}

// A stack whose flattened picture would pass the picture limits is refused before any work, and
// the stack stays as it was.
TEST(FlattenLayers, PictureBeyondTheLimitsIsRefused)
{
    LayerStack stack = testing::oneLayerStack();
    setBottom(stack, 1, 1, white);
    addSolidLayer(stack, 1, 1, 40000, 40000, red);
    try {
        flattenLayers(stack);
        ADD_FAILURE() << "not refused";
    } catch (const PictureLimitError& error) {
        EXPECT_NE(std::string(error.what()).find("The flattened picture would be 40001 x 40001 pixels"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(stack.at(0).getBitmap().getWidth(), 1);
    EXPECT_EQ(stack.at(1).originX, 40000);
}

// A lone layer 0 of another format still comes out 24-bit, its alpha plane kept.
TEST(FlattenLayers, LoneGreyLayerBecomesRgbKeepingItsAlpha)
{
    LayerStack original = testing::oneLayerStack();
    Bitmap& grey = original.at(0).getBitmap();
    grey.allocate(2, 1, PixelFormat::Gray8);
    grey.getScanLine(0)[0] = 200;
    grey.getScanLine(0)[1] = 10;
    grey.setAlpha(0, 0, 128);
    expectPicture(*flattenLayers(original), 2, {{200, 200, 200}, {10, 10, 10}}, {128, 255});
}

// Opaque pixels come out exactly as merged, and a picture opaque everywhere has no alpha plane:
// a lone layer (with or without a plane of 255), and a stack whose translucent layer beside it
// leaves translucent pixels elsewhere.
TEST(FlattenLayers, OpaquePixelsKeepTheirColours)
{
    const Rgb colour{201, 7, 255};
    const struct {
        const char* what;
        bool opaquePlane;
        bool translucentLayer;
    } cases[] = {{"lone layer", false, false},
                 {"lone layer with an opaque alpha plane", true, false},
                 {"stack with a translucent layer", false, true},
                 {"stack with a translucent layer and an opaque alpha plane", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerStack original = testing::oneLayerStack();
        Bitmap& bottom = setBottom(original, 3, 2, colour).getBitmap();
        if (c.opaquePlane)
            bottom.getAlphaChannel().fill(255);
        if (c.translucentLayer)
            addSolidLayer(original, 1, 1, 3, 0, white).transparency = 64;
        const auto picture = flattenLayers(original);
        EXPECT_EQ(picture->getHasAlphaChannel(), c.translucentLayer);
        EXPECT_EQ(picture->getWidth(), c.translucentLayer ? 4 : 3);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pixelAt(*picture, i % 3, i / 3), colour) << "pixel " << i;
    }
}

// Each channel c with alpha a becomes round(c * a / 255), for every c and a; the plane goes.
TEST(FlattenOntoBlack, RoundsEveryColourAndAlphaToTheNearest)
{
    Bitmap picture(256, 256, PixelFormat::Rgb24);
    Bitmap& plane = picture.getAlphaChannel();
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            std::memset(picture.getScanLine(a) + 3 * c, c, 3);
            plane.getScanLine(a)[c] = std::uint8_t(a);
        }
    flattenOntoBlack(picture);
    EXPECT_FALSE(picture.getHasAlphaChannel());
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const auto expected = std::uint8_t(std::lround(c * a / 255.0));
            ASSERT_EQ(pixelAt(picture, c, a), (Rgb{expected, expected, expected})) << c << " at alpha " << a;
        }
}

// The flatten as it was first written: a new picture per merge through mergeLayers (itself
// checked pixel by pixel in the merge tests), the accumulated picture moving to the union's corner.
std::unique_ptr<Bitmap> flattenLayerByLayer(const LayerStack& original)
{
    auto bottom = std::make_unique<Bitmap>();
    bottom->assign(original.at(0).getBitmap());
    Layer accumulator(std::move(bottom));
    for (int i = 1; i < original.count(); ++i) {
        const Layer& layer = original.at(i);
        if (layer.mask)
            continue;
        const bool masked = i + 1 < original.count() && original.at(i + 1).mask;
        auto merged = std::make_unique<Bitmap>();
        mergeLayers(accumulator, layer, masked ? &original.at(i + 1) : nullptr, *merged, Resampling::None, 0, true);
        accumulator.replaceBitmap(std::move(merged));
        accumulator.originX = std::min(accumulator.originX, layer.originX);
        accumulator.originY = std::min(accumulator.originY, layer.originY);
    }
    auto picture = accumulator.replaceBitmap(nullptr);
    picture->convertToPixelFormat(PixelFormat::Rgb24);
    if (const Bitmap* plane = picture->getAlphaChannelIfAny()) {
        bool opaque = true;
        for (int y = 0; y < plane->getHeight(); ++y)
            for (int x = 0; x < plane->getWidth(); ++x)
                opaque = opaque && plane->getScanLine(y)[x] == 255;
        if (opaque)
            picture->setAlphaChannel(nullptr);
    }
    return picture;
}

void randomise(Bitmap& bitmap, std::mt19937& rng)
{
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int i = 0; i < bitmap.getRowLen(); ++i)
            bitmap.getScanLine(y)[i] = std::uint8_t(rng());
}

// Alpha of 0, 255 or anything, in patches, so that every path of the merge is taken.
void giveRandomAlpha(Bitmap& bitmap, std::mt19937& rng)
{
    Bitmap& plane = bitmap.getAlphaChannel();
    const int kind = int(rng() % 3);
    for (int y = 0; y < plane.getHeight(); ++y)
        for (int x = 0; x < plane.getWidth(); ++x) {
            const unsigned r = rng();
            plane.getScanLine(y)[x] = std::uint8_t((x / 9 + y / 7 + kind) % 3 == 0 ? r : (r & 1) * 255);
        }
    plane.setFull(false);
}

void addRandomLayer(LayerStack& original, std::mt19937& rng)
{
    Layer& layer = addLayer(original);
    const bool mask = rng() % 5 == 0;
    layer.getBitmap().allocate(int(1 + rng() % 70), int(1 + rng() % 60), mask ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    randomise(layer.getBitmap(), rng);
    layer.mask = mask;
    layer.originX = int(rng() % 50) - 20;
    layer.originY = int(rng() % 50) - 20;
    layer.operation = BlendOp(rng() % blendOpCount);
    layer.transparency = rng() % 3 == 0 ? int(rng() % 256) : 255;
    if (!mask && rng() % 2 == 0)
        giveRandomAlpha(layer.getBitmap(), rng);
    if (rng() % 8 == 0)
        layer.width = 0, layer.height = int(rng() % 3); // covers nothing, or shown at another size
}

// Same size, colours and alpha plane (or none on both).
bool samePicture(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getHasAlphaChannel() != b.getHasAlphaChannel())
        return false;
    const Bitmap* alphaA = a.getAlphaChannelIfAny();
    const Bitmap* alphaB = b.getAlphaChannelIfAny();
    for (int y = 0; y < a.getHeight(); ++y) {
        if (std::memcmp(a.getScanLine(y), b.getScanLine(y), 3 * std::size_t(a.getWidth())) != 0)
            return false;
        if (alphaA && std::memcmp(alphaA->getScanLine(y), alphaB->getScanLine(y), std::size_t(a.getWidth())) != 0)
            return false;
    }
    return true;
}

// Random stacks (every operation, masks, layers left of and above layer 0, alpha, transparency,
// layers covering nothing, a grey layer 0 with alpha) flatten to the same picture as layer by
// layer, from a kept stack and from a handed-over stack, on one, two and three threads.
TEST(FlattenLayers, RandomStacksGiveThePicturesOfMergingLayerByLayer)
{
    std::mt19937 rng(5113);
    for (int round = 0; round < 40; ++round) {
        LayerStack original = testing::oneLayerStack();
        Bitmap& bottom = original.at(0).getBitmap();
        bottom.allocate(int(1 + rng() % 60), int(1 + rng() % 70), round % 4 == 1 ? PixelFormat::Gray8 : PixelFormat::Rgb24);
        randomise(bottom, rng);
        if (round % 3 == 0)
            giveRandomAlpha(bottom, rng);
        const int layers = int(1 + rng() % 5);
        for (int i = 0; i < layers; ++i)
            addRandomLayer(original, rng);
        const auto expected = flattenLayerByLayer(original);
        for (int threads : {1, 2, 3}) {
            ScopedThreadCount count(threads);
            const std::string what = "round " + std::to_string(round) + " on " + std::to_string(threads) + " threads";
            EXPECT_TRUE(samePicture(*flattenLayers(original), *expected)) << what << " from a kept stack";
            LayerStack stack;
            for (int i = 0; i < original.count(); ++i) {
                stack.push_back(std::make_unique<Layer>(nullptr));
                stack.back()->assign(original.at(i));
            }
            EXPECT_TRUE(samePicture(*flattenLayers(std::move(stack)), *expected)) << what << " from a stack";
        }
        if (HasFailure())
            return;
    }
}

// A stack handed over whole (a file just read) flattens to the same picture as a kept one's, and a
// lone 24-bit layer 0 comes out as the very buffer it was: no copy of the picture is made.
TEST(FlattenLayers, StackHandedOverGivesTheSamePictureWithoutCopying)
{
    LayerStack original = testing::oneLayerStack();
    setBottom(original, 3, 2, {40, 100, 200}).getBitmap().setAlpha(1, 1, 90);
    addSolidLayer(original, 2, 2, 2, -1, red).transparency = 100;
    addSolidLayer(original, 1, 1, 0, 0, green);
    Layer& mask = addLayer(original);
    mask.mask = true;
    mask.getBitmap().allocate(1, 1, PixelFormat::Gray8);
    mask.getBitmap().getScanLine(0)[0] = 60;
    const auto expected = flattenLayers(original);

    LayerStack stack;
    for (int i = 0; i < original.count(); ++i) {
        stack.push_back(std::make_unique<Layer>(nullptr));
        stack.back()->assign(original.at(i));
    }
    const auto picture = flattenLayers(std::move(stack));
    ASSERT_TRUE(expected->getHasAlphaChannel());
    EXPECT_TRUE(samePicture(*picture, *expected));

    LayerStack lone;
    lone.push_back(std::make_unique<Layer>(std::make_unique<Bitmap>(4, 3, PixelFormat::Rgb24)));
    const Bitmap* buffer = &lone.front()->getBitmap();
    EXPECT_EQ(flattenLayers(std::move(lone)).get(), buffer);
}

// Leaving hidden layers out, from a kept stack and from one handed over: a hidden layer neither
// paints nor widens the picture, a hidden mask still limits its layer, and a hidden layer 0 leaves
// its area transparent. By default every layer is merged, as ever.
TEST(FlattenLayers, HiddenLayersLeftOutOnlyWhenAsked)
{
    const auto bothWays = [](const LayerStack& original, HiddenLayers hidden) {
        auto kept = flattenLayers(original, hidden);
        LayerStack stack;
        for (int i = 0; i < original.count(); ++i) {
            stack.push_back(std::make_unique<Layer>(nullptr));
            stack.back()->assign(original.at(i));
        }
        EXPECT_TRUE(samePicture(*flattenLayers(std::move(stack), hidden), *kept));
        return kept;
    };

    LayerStack original = testing::oneLayerStack();
    setBottom(original, 3, 1, white);
    addSolidLayer(original, 1, 1, 0, 0, red).visible = false;
    addSolidLayer(original, 2, 1, 1, 0, green);
    Layer& mask = addLayer(original);
    mask.mask = true;
    mask.visible = false;
    mask.originX = 1;
    mask.getBitmap().allocate(2, 1, PixelFormat::Gray8);
    mask.getBitmap().getScanLine(0)[0] = 255;
    mask.getBitmap().getScanLine(0)[1] = 0;
    addSolidLayer(original, 1, 1, 5, 0, blue).visible = false;

    expectPicture(*bothWays(original, HiddenLayers::LeftOut), 3, {white, green, white});
    expectPicture(*bothWays(original, HiddenLayers::Merged), 6, {red, green, white, black, black, blue},
                  {255, 255, 255, 0, 0, 255});

    original.at(0).visible = false;
    const auto clearBottom = bothWays(original, HiddenLayers::LeftOut);
    ASSERT_EQ(clearBottom->getWidth(), 3);
    ASSERT_TRUE(clearBottom->getHasAlphaChannel());
    const std::uint8_t* alpha = clearBottom->getAlphaChannelIfAny()->getScanLine(0);
    EXPECT_EQ(std::vector<int>(alpha, alpha + 3), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixelAt(*clearBottom, 1, 0), green);
    EXPECT_EQ(original.at(0).getBitmap().getWidth(), 3);
    EXPECT_FALSE(original.at(0).getBitmap().getHasAlphaChannel());
}

} // namespace
} // namespace quill
