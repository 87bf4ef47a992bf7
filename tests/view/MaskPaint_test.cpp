#include "compose/MaskAlpha.h"
#include "view/PaintFixture_test.h"

namespace quill {
namespace {

using namespace testing;

const Rgb red{0, 0, 255};

// Layer 1 (opaque red, no alpha plane) under a hidden mask layer whose left half is black and
// right half white. Where the mask is 0 the picture shows through, where it is 255 layer 1.
TEST(MaskPaint, MaskValuesHideAndShowTheLayerBelow)
{
    struct Case {
        int maskOriginX;
        int firstShown, lastShown; // client columns showing layer 1
    };
    for (const Case c : {Case{0, 20, 39}, Case{-10, 10, 29}, Case{5, 25, 39}}) {
        SCOPED_TRACE(c.maskOriginX);
        LayerView view;
        view.setEnableAlphaChannel(true);
        preparePicture(view, 40, 20);
        Layer& below = addSolidLayer(view, 40, 20, 0, 0, red);
        Layer& mask = addSolidLayer(view, 40, 20, c.maskOriginX, 0, Rgb{});
        Bitmap& maskBuffer = mask.getBitmap();
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 40; ++x)
                setPixelAt(maskBuffer, x, y, Rgb{255, 255, 255});
        mask.mask = true;
        mask.visible = false;
        const Bitmap& buffer = repaint(view);

        for (int x = 0; x < 40; ++x) {
            const bool shown = x >= c.firstShown && x <= c.lastShown;
            ASSERT_TRUE(mixedClose(pixelAt(buffer, x, 7), shown ? red : patternPixel(x, 7))) << x;
        }
        EXPECT_EQ(maskBuffer.getPixelFormat(), PixelFormat::Gray8);
        EXPECT_FALSE(below.getBitmap().getHasAlphaChannel());
    }
}

// A mask without pixels (a 0 x 4 buffer, which a layers file may hold) masks everything out: the
// stack paints with the layer below it hidden, and merging and flattening work.
TEST(MaskPaint, MaskWithoutPixelsMasksEverythingOut)
{
    LayerView view;
    view.setEnableAlphaChannel(true);
    preparePicture(view, 6, 4);
    addSolidLayer(view, 6, 4, 0, 0, red);
    Layer& mask = view.stack().at(view.layersAdd());
    mask.replaceBitmap(std::make_unique<Bitmap>(0, 4, PixelFormat::Rgb24)); // as the file reader makes it
    mask.mask = true;
    view.setLayersCurrent(1); // a working buffer without pixels is not painted at all
    const auto expectPattern = [](const Bitmap& picture) {
        ASSERT_EQ(picture.getWidth(), 6);
        ASSERT_EQ(picture.getHeight(), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(pixelAt(picture, x, y), patternPixel(x, y)) << x << ", " << y;
    };
    expectPattern(repaint(view));
    Bitmap flat;
    view.layersDrawTo(flat);
    expectPattern(flat);
    view.layersMerge(0, 1, true);
    ASSERT_EQ(view.stack().count(), 1);
    expectPattern(view.stack().at(0).getBitmap());
}

// The mask only lowers alpha: min(mask, own alpha); mask pixels map through both display scales.
TEST(MaskPaint, MaskAlphaIsTheMinimumOfMaskAndOwnAlphaAtScaledPositions)
{
    Layer layer;
    layer.getBitmap().allocate(4, 1, PixelFormat::Rgb24);
    Bitmap& own = layer.getBitmap().getAlphaChannel();
    const std::uint8_t ownValues[] = {255, 100, 255, 0};
    std::copy(std::begin(ownValues), std::end(ownValues), own.getScanLine(0));
    layer.width = 8; // each buffer pixel covers two picture pixels
    Layer mask;
    mask.getBitmap().allocate(8, 1, PixelFormat::Gray8);
    const std::uint8_t maskValues[] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::copy(std::begin(maskValues), std::end(maskValues), mask.getBitmap().getScanLine(0));
    mask.originX = 2;

    // Layer pixel x sits at picture 2x; the mask pixel there is 2x - 2.
    const auto alpha = makeMaskAlpha(layer, &own, mask);
    const std::uint8_t* row = alpha->getScanLine(0);
    EXPECT_EQ(row[0], 0);  // mask index -2: outside
    EXPECT_EQ(row[1], 10); // min(mask 10, own 100)
    EXPECT_EQ(row[2], 30);
    EXPECT_EQ(row[3], 0); // own alpha 0
    EXPECT_FALSE(alpha->getFull());
}

} // namespace
} // namespace quill
