// Merging layers of the view: the list after a merge, placement of the result, the mask above
// the upper layer, flattening the stack through the painter and replacing it by that picture.

#include "view/PaintFixture_test.h"
#include "view/ViewFixture_test.h"

#include "compose/Merge.h"
#include "document/Flatten.h"
#include "pixels/PictureLimits.h"

#include <functional>

#include <string>
#include <vector>

namespace quill {
namespace {

using testing::addSolidLayer;
using testing::buildStack;
using testing::CountingView;
using testing::fillPattern;
using testing::layerNames;
using testing::patternPixel;
using testing::pixelAt;
using testing::preparePicture;
using testing::rgbOf;

// Passed to every view; areas outside every layer come out in this colour, as rgbOf(background)
// checks below.
constexpr Color background = 0x332211;
const Rgb white{255, 255, 255};
// Rgb fields are in blue, green, red order, as the construction in the blend check below shows.
const Rgb red{0, 0, 255};

// Compares the sizes and then each position through pixelAt; two empty bitmaps of equal size
// compare equal.
bool sameBytes(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!(pixelAt(a, x, y) == pixelAt(b, x, y)))
                return false;
    return true;
}

// --- The list after layersMerge ------------------------------------------------------------

TEST(LayersMerge, TwoAndFiveOfSevenBecomeOneLayerAtTwo)
{
    // The merged layer has an empty name, which shows as a double space in layerNames; it takes
    // index 2 and becomes current and the work bitmap. With removeUpper false, "f" stays in place.
    for (bool removeUpper : {true, false}) {
        LayerView view(background);
        preparePicture(view, 20, 10);
        buildStack(view, {"a", "b", "c", "d", "e", "f", "g"});
        view.layersMerge(2, 5, removeUpper);
        EXPECT_EQ(layerNames(view), removeUpper ? "a b  d e g" : "a b  d e f g") << removeUpper;
        EXPECT_EQ(view.stack().current(), 2);
        EXPECT_EQ(&view.getWorkBitmap(), &view.stack().at(2).getBitmap());
    }
}

TEST(LayersMerge, TheUpperLayersMaskGoesWithIt)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    buildStack(view, {"a", "b", "c", "cm", "d"});
    // The arguments can come in either order: the result takes the lower index 1, and the mask
    // "cm" above the upper layer "c" is removed with it.
    view.layersMerge(2, 1, true);
    EXPECT_EQ(layerNames(view), "a  d");
    EXPECT_EQ(view.stack().current(), 1);
}

TEST(LayersMerge, BadIndexesChangeNothing)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    buildStack(view, {"a", "b", "c"});
    // A pair with equal indexes, a negative index and an index past the last layer (3 of 3) each
    // return without changing the stack or throwing.
    for (auto [i, j] : {std::pair{1, 1}, std::pair{-1, 2}, std::pair{0, 3}}) {
        view.layersMerge(i, j, true);
        EXPECT_EQ(layerNames(view), "a b c") << i << ", " << j;
    }
}

TEST(LayersMerge, NewLayerKeepsDefaultsButTakesLockAndFrameFromTheLowerLayer)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    // Lower 6 x 4 at (3, 2) covers x 3 to 8 and y 2 to 5; the upper 6 x 4 at (5, 3) covers x 5 to
    // 10 and y 3 to 6; their union is 8 x 5 at (3, 2).
    Layer& lower = addSolidLayer(view, 6, 4, 3, 2, red);
    lower.locked = true;
    lower.visibleBox = false;
    lower.selectable = true;
    lower.transparency = 90;
    lower.operation = BlendOp::Screen;
    lower.cropped = true;
    addSolidLayer(view, 6, 4, 5, 3, white);
    view.layersMerge(1, 2, true);
    const Layer& merged = view.stack().at(1);
    // Only locked and visibleBox come from the lower layer; transparency, operation and cropped
    // fall back to their defaults.
    EXPECT_TRUE(merged.locked);
    EXPECT_FALSE(merged.visibleBox);
    EXPECT_EQ(merged.transparency, 255);
    EXPECT_EQ(merged.operation, BlendOp::Normal);
    EXPECT_FALSE(merged.cropped);
    EXPECT_FALSE(merged.mask);
    EXPECT_EQ(merged.width, 0);
    EXPECT_EQ(merged.originX, 3);
    EXPECT_EQ(merged.originY, 2);
    EXPECT_EQ(merged.getBitmap().getWidth(), 8);
    EXPECT_EQ(merged.getBitmap().getHeight(), 5);
}

TEST(LayersMerge, LayersAboveZeroKeepTheirPlaceOnThePicture)
{
    LayerView view(background);
    preparePicture(view, 200, 150);
    addSolidLayer(view, 30, 30, 50, 50, red);
    addSolidLayer(view, 30, 30, 60, 70, white);
    view.layersMerge(1, 2, true);
    const Layer& merged = view.stack().at(1);
    // The result starts at the lower layer's origin; buffer (10, 20) is picture (60, 70), the
    // upper layer's corner, where white lies on top.
    EXPECT_EQ(merged.originX, 50);
    EXPECT_EQ(merged.originY, 50);
    EXPECT_EQ(pixelAt(merged.getBitmap(), 0, 0), red);
    EXPECT_EQ(pixelAt(merged.getBitmap(), 10, 20), white);
}

TEST(LayersMerge, IntoLayerZeroTheResultStaysAtTheOrigin)
{
    // An upper layer at (-10, -10) shifts the picture 10 pixels right and down.
    LayerView view(background);
    preparePicture(view, 100, 100);
    // Picture (-10, -10) to (9, 9) extends the 100 x 100 base to 110 x 110, so picture (37, 21)
    // lands at buffer (47, 31).
    addSolidLayer(view, 20, 20, -10, -10, white);
    view.layersMerge(0, 1, true);
    ASSERT_EQ(view.stack().count(), 1);
    const Layer& merged = view.stack().at(0);
    EXPECT_EQ(merged.originX, 0);
    EXPECT_EQ(merged.originY, 0);
    ASSERT_EQ(merged.getBitmap().getWidth(), 110);
    ASSERT_EQ(merged.getBitmap().getHeight(), 110);
    EXPECT_EQ(pixelAt(merged.getBitmap(), 10 + 37, 10 + 21), patternPixel(37, 21));
    EXPECT_EQ(pixelAt(merged.getBitmap(), 5, 5), white);
    EXPECT_EQ(pixelAt(merged.getBitmap(), 50, 2), rgbOf(background));
    ASSERT_TRUE(merged.getBitmap().getHasAlphaChannel());
    // Buffer (50, 2) is picture (40, -8), outside every layer: it is filled with the background
    // colour and is fully transparent.
    EXPECT_EQ(merged.getBitmap().getAlphaChannelIfAny()->getScanLine(2)[50], 0);
}

TEST(LayersMergeTo, UsesTheMaskAboveTheUpperLayerTheZoomFilterAndTheBackground)
{
    LayerView view(background);
    preparePicture(view, 40, 30);
    view.setZoomFilter(Resampling::Triangle);
    Layer& lower = addSolidLayer(view, 10, 10, 4, 3, red);
    Layer& upper = view.stack().at(view.layersAdd());
    upper.getBitmap().allocate(9, 7, PixelFormat::Rgb24);
    fillPattern(upper.getBitmap());
    upper.width = 14; // drawn wider than its buffer: resampled with the view's filter
    upper.originX = 9;
    upper.originY = 8;
    Layer& mask = view.stack().at(view.layersAdd());
    mask.mask = true;
    mask.getBitmap().allocate(5, 5, PixelFormat::Gray8);
    mask.getBitmap().fill(200);
    mask.originX = 10;
    mask.originY = 9;

    Bitmap viaView;
    // Merging through the view must match mergeLayers called with the mask above the upper layer,
    // the view's zoom filter and its background; the width of 19 runs from lower x 4 to upper x 9
    // + 14.
    view.layersMergeTo(2, 1, viaView);
    Bitmap direct;
    mergeLayers(lower, upper, &mask, direct, Resampling::Triangle, background, true);
    EXPECT_TRUE(sameBytes(viaView, direct));
    EXPECT_EQ(viaView.getWidth(), 19);
    // Unlike layersMerge, an index past the last layer, 4 with four layers, throws here.
    EXPECT_THROW(view.layersMergeTo(1, 4, viaView), std::out_of_range);
}

// Two 1 x 1 layers 40000 pixels apart (a 211-byte layers file) would make a 40001 x 40001
// picture: merging, drawing and flattening refuse it before allocating, and nothing changes.
TEST(LayersMerge, ResultBeyondThePictureLimitsIsRefusedAndTheStackStays)
{
    LayerView view(background);
    preparePicture(view, 1, 1);
    addSolidLayer(view, 1, 1, 40000, 40000, red);
    addSolidLayer(view, 2, 2, 0, 0, white);
    const std::string names = layerNames(view);
    // Requires the action to throw PictureLimitError whose message names the picture and the size.
    // Afterwards the names, the far layer's origin and the base width must be unchanged; any other
    // exception escapes and fails the test.
    const auto expectRefused = [&](const std::function<void()>& action, const char* picture) {
        try {
            action();
            ADD_FAILURE() << "not refused";
        } catch (const PictureLimitError& error) {
            EXPECT_NE(std::string(error.what())
                          .find(std::string("The ") + picture + " would be 40001 x 40001 pixels"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(layerNames(view), names);
        EXPECT_EQ(view.stack().at(1).originX, 40000);
        EXPECT_EQ(view.stack().at(0).getBitmap().getWidth(), 1);
    };
    expectRefused([&] { view.layersMerge(0, 1, true); }, "merged picture");
    Bitmap flat(3, 3, PixelFormat::Rgb24);
    expectRefused([&] { view.layersDrawTo(flat); }, "flattened picture");
    // A refused draw leaves the destination at its old size.
    EXPECT_EQ(flat.getWidth(), 3);
    expectRefused([&] { view.layersMergeAll(); }, "flattened picture");
}

// --- Flattening through the painter ----------------------------------------------------------

TEST(LayersDrawTo, CroppedLayersNeverEnlargeThePicture)
{
    LayerView view(background);
    preparePicture(view, 30, 20);
    // The layer reaches x 34 and y 24, beyond the 30 x 20 picture.
    Layer& cropped = addSolidLayer(view, 10, 10, 25, 15, red);
    cropped.cropped = true;
    Bitmap flat;
    view.layersDrawTo(flat);
    EXPECT_EQ(flat.getWidth(), 30);
    EXPECT_EQ(flat.getHeight(), 20);
    EXPECT_EQ(pixelAt(flat, 29, 19), red);

    cropped.cropped = false;
    // Uncropped, the picture grows to 35 x 25 to take the whole layer in.
    view.layersDrawTo(flat);
    EXPECT_EQ(flat.getWidth(), 35);
    EXPECT_EQ(flat.getHeight(), 25);
    EXPECT_EQ(pixelAt(flat, 34, 24), red);
    EXPECT_EQ(pixelAt(flat, 34, 0), rgbOf(background)); // new area, outside every layer
}

TEST(LayersDrawTo, PaintsTheWholePictureAt100PercentAndRestoresTheView)
{
    // A zoomed, scrolled window far smaller than the picture.
    CountingView view(background);
    preparePicture(view, 120, 90);
    addSolidLayer(view, 10, 10, 100, 70, white).transparency = 128;
    // At 300% a 40 x 30 window with a scroll of (50, 40) shows only part of the picture.
    view.setClientSize(40, 30);
    view.setZoom(300);
    view.setViewXY(50, 40);
    view.paint();
    // The zoom, scroll, paint coordinates, screen box and the mapping of screen x 17 are saved so
    // they can be compared after the flatten.
    const double zoom = view.geometry().getZoomX();
    const IntPoint scroll{view.geometry().getViewX(), view.geometry().getViewY()};
    const PaintCoords coords = view.geometry().getPaintCoords();
    const IntRect box = view.placements().screenBox(view.stack().at(1));
    const std::int32_t pictureX = view.geometry().xScr2Bmp(17);
    const int updates = view.updates;

    Bitmap flat;
    // The output is the whole 120 x 90 picture at 100%, whatever the window shows.
    view.layersDrawTo(flat);
    ASSERT_EQ(flat.getWidth(), 120);
    ASSERT_EQ(flat.getHeight(), 90);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{119, 89}, std::pair{60, 45}, std::pair{99, 69}})
        EXPECT_EQ(pixelAt(flat, x, y), patternPixel(x, y)) << x << ", " << y;
    // White at 128 over the pattern: c + floor((255 - c) · 128 / 256).
    const Rgb under = patternPixel(105, 75);
    EXPECT_TRUE(
        testing::mixedClose(pixelAt(flat, 105, 75), Rgb{std::uint8_t(under.b + (255 - under.b) / 2),
                                                        std::uint8_t(under.g + (255 - under.g) / 2),
                                                        std::uint8_t(under.r + (255 - under.r) / 2)}));

    EXPECT_EQ(view.geometry().getZoomX(), zoom);
    // At 300% the factor is 3.0 and its inverse 1/3, computed the same way before and after.
    EXPECT_EQ(view.geometry().getZoomFactorY(), zoom / 100.0);
    EXPECT_EQ(view.geometry().getInvZoomFactorX(), 100.0 / zoom);
    EXPECT_EQ(view.geometry().getViewX(), scroll.x);
    EXPECT_EQ(view.geometry().getViewY(), scroll.y);
    EXPECT_EQ(view.geometry().getPaintCoords(), coords);
    EXPECT_EQ(view.placements().screenBox(view.stack().at(1)), box);
    EXPECT_EQ(view.geometry().xScr2Bmp(17), pictureX);
    // Restoring the view paints it again, so the update count rises.
    EXPECT_GT(view.updates, updates);
}

TEST(LayersDrawTo, AGreyDestinationBecomes24Bit)
{
    LayerView view(background);
    preparePicture(view, 12, 8);
    // A 3 x 3 grey destination is replaced by a 12 x 8 picture in 24-bit RGB.
    Bitmap flat(3, 3, PixelFormat::Gray8);
    flat.fill(0);
    view.layersDrawTo(flat);
    EXPECT_EQ(flat.getPixelFormat(), PixelFormat::Rgb24);
    EXPECT_EQ(pixelAt(flat, 11, 7), patternPixel(11, 7));
}

TEST(LayersMergeAll, LeavesOneLayerWithTheFlattenedPicture)
{
    LayerView view(background);
    preparePicture(view, 30, 20);
    addSolidLayer(view, 10, 10, 25, 15, red);
    Layer& hidden = addSolidLayer(view, 5, 5, 0, 0, white);
    hidden.visible = false;
    Bitmap expected;
    // The reference is taken with the hidden white layer present, and pixel (2, 2) shows the
    // pattern, so a hidden layer is not drawn.
    view.layersDrawTo(expected);

    view.layersMergeAll();
    ASSERT_EQ(view.stack().count(), 1);
    const Bitmap& picture = view.stack().at(0).getBitmap();
    EXPECT_TRUE(sameBytes(picture, expected));
    EXPECT_EQ(pixelAt(picture, 2, 2), patternPixel(2, 2));
    // The red layer at (25, 15) enlarges the result to 35 x 25, and (34, 0) lies outside every
    // layer.
    EXPECT_EQ(pixelAt(picture, 34, 24), red);
    EXPECT_EQ(pixelAt(picture, 34, 0), rgbOf(background));
}

} // namespace
} // namespace quill
