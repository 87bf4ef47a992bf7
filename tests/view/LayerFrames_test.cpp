/*
 * Exercises the helpers that draw layer marks into a bitmap: the self-inverting dotted frame, the
 * checkered shading outside a box and the grip square. Each test first wraps a patterned Rgb24
 * bitmap in `TargetRows`. Every pixel is then compared with `patternPixel`, so any pixel touched
 * by mistake fails the test. The later tests repaint a whole `LayerView` and check which marks the
 * composition draws for the current layer, depending on the mouse interaction set, the lock, the
 * draw-box setting and the layer's `visibleBox`. They also check that higher layers cover those
 * marks and that outer shading follows the current layer.
 */
#include "view/FramePixels.h"
#include "view/PaintFixture_test.h"

namespace quill {
namespace {

using namespace testing;

// Returns the bitmap it fills, so a test can pattern a bitmap and hand it to `TargetRows` in one
// expression.
Bitmap& patterned(Bitmap& bitmap)
{
    fillPattern(bitmap);
    return bitmap;
}

// A pixel counts as inverted when it equals the pattern pixel complemented channel by channel,
// with the components listed here in b, g, r order.
bool inverted(const Bitmap& after, int x, int y)
{
    const Rgb p = patternPixel(x, y), q = pixelAt(after, x, y);
    return q == Rgb{std::uint8_t(~p.b), std::uint8_t(~p.g), std::uint8_t(~p.r)};
}

// Drawing the dotted frame twice gives back the pixels, also for boxes one pixel thin and boxes
// reaching past the target.
TEST(LayerFrames, FrameDrawnTwiceRestoresThePixels)
{
    // The boxes cover a normal box, boxes one pixel wide, one pixel high and both, boxes that
    // reach past the 31 x 23 target on either side, and a box whose width and height do not fit in
    // an `int`.
    const IntRect boxes[] = {{3, 4, 20, 15},
                             {5, 2, 6, 12},
                             {2, 5, 12, 6},
                             {7, 7, 8, 8},
                             {-5, -6, 10, 11},
                             {20, 10, 60, 40},
                             {-2000000000, -2000000000, 2000000000, 2000000000}};
    for (const IntRect& box : boxes) {
        SCOPED_TRACE(::testing::Message()
                     << box.left << "," << box.top << "," << box.right << "," << box.bottom);
        Bitmap target(31, 23, PixelFormat::Rgb24);
        const TargetRows rows(patterned(target), {});
        invertDottedFrame(rows, box);
        // Inverting the same pixels a second time restores them, so every pixel must match the
        // pattern again.
        invertDottedFrame(rows, box);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 31; ++x)
                ASSERT_EQ(pixelAt(target, x, y), patternPixel(x, y)) << x << "," << y;
    }
}

// The frame runs along columns L and R - 1 and rows T and B - 1, every other pixel inverted.
TEST(LayerFrames, FrameRunsJustInsideTheBox)
{
    Bitmap target(31, 23, PixelFormat::Rgb24);
    // Right and bottom are exclusive, so for this box the frame lies on columns 3 and 19 and rows
    // 4 and 14. The alternation starts inverted at the corner (3, 4).
    invertDottedFrame(TargetRows(patterned(target), {}), {3, 4, 20, 15});
    EXPECT_TRUE(inverted(target, 3, 4));
    EXPECT_FALSE(inverted(target, 4, 4));
    EXPECT_TRUE(inverted(target, 5, 4));
    int onOutline = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x) {
            // The pixel is on the outline when it lies on one of the four frame lines and within
            // the box's inclusive range 3..19 by 4..14.
            const bool outline =
                (x == 3 || x == 19 || y == 4 || y == 14) && x >= 3 && x <= 19 && y >= 4 && y <= 14;
            if (!outline)
                ASSERT_EQ(pixelAt(target, x, y), patternPixel(x, y)) << x << "," << y;
            else
                onOutline += inverted(target, x, y);
        }
    // 17 + 11 + 17 + 11 - 4 = 52 outline pixels, half of them inverted.
    EXPECT_EQ(onOutline, 26);
}

// Shading greys every pixel outside the box whose x + y is even. The protected range here runs to
// `box.right` and `box.bottom` inclusive, so column 20 and row 15 keep the pattern even though
// they lie past the box's exclusive edges.
TEST(LayerFrames, ShadingLeavesColumnRAndRowBAlone)
{
    Bitmap target(31, 23, PixelFormat::Rgb24);
    const IntRect box{5, 4, 20, 15};
    shadeOutside(TargetRows(patterned(target), {}), box);
    const Rgb grey{97, 97, 97};
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x) {
            const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
            const Rgb expected = !inside && (x + y) % 2 == 0 ? grey : patternPixel(x, y);
            ASSERT_EQ(pixelAt(target, x, y), expected) << x << "," << y;
        }
}

TEST(LayerFrames, GripIsAWhiteSquareWithABlackBorder)
{
    Bitmap target(20, 20, PixelFormat::Rgb24);
    // The box {6, 6, 14, 14} fills columns and rows 6 to 13: a one-pixel black border around a
    // white interior.
    drawGripSquare(TargetRows(patterned(target), {}), {6, 6, 14, 14});
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= 6 && x <= 13 && y >= 6 && y <= 13;
            const bool border = in && (x == 6 || x == 13 || y == 6 || y == 13);
            const Rgb expected = !in ? patternPixel(x, y) : border ? black : white;
            ASSERT_EQ(pixelAt(target, x, y), expected) << x << "," << y;
        }
}

// Which marks the composition draws for layer 1 (40 x 30 at (20, 20)) over an opaque picture.
TEST(LayerFrames, MarksFollowInteractionLockAndDrawBox)
{
    const auto move = interactionBit(Interaction::MoveLayers);
    const auto resize = interactionBit(Interaction::ResizeLayers);
    // `current` false makes layer 0 current instead of the tested layer 1. `frame` and `grips` are
    // the expected marks. In the cases below, the frame appears only with `visibleBox`, and then
    // either because the current layer has a move or resize interaction or because `drawBox` is
    // on. Grips need a resize interaction, the current layer and an unlocked layer.
    struct Case {
        const char* name;
        InteractionSet interact;
        bool current, locked, drawBox, visibleBox;
        bool frame, grips;
    };
    const Case cases[] = {
        {"nothing asked", 0, true, false, false, true, false, false},
        {"move", move, true, false, false, true, true, false},
        {"resize", resize, true, false, false, true, true, true},
        {"resize locked", resize, true, true, false, true, true, false},
        {"no visibleBox", resize, true, false, true, false, false, false},
        {"other layer", resize, false, false, false, true, false, false},
        {"other layer with drawBox", 0, false, false, true, true, true, false},
    };
    const Rgb colour{40, 80, 120};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerView view;
        preparePicture(view, 100, 80);
        // Layer 1 covers columns 20 to 59 and rows 20 to 49 of the 100 x 80 picture.
        Layer& layer = addSolidLayer(view, 40, 30, 20, 20, colour);
        layer.locked = c.locked;
        layer.visibleBox = c.visibleBox;
        view.stack().at(0).visibleBox = true; // layer 0 is never current here and drawBox frames it
        view.setLayersDrawBox(c.drawBox);
        view.setMouseInteract(c.interact);
        if (!c.current)
            view.setLayersCurrent(0);
        const Bitmap& buffer = repaint(view);

        // (30, 20) is outline position 10 and no grip covers it; (17, 17) lies inside the
        // top-left grip and outside the layer.
        const Rgb framed{std::uint8_t(~colour.b), std::uint8_t(~colour.g), std::uint8_t(~colour.r)};
        // (30, 20) is 10 pixels along the top frame row from the corner (20, 20), an even
        // position, so it is inverted when the frame is drawn.
        EXPECT_EQ(pixelAt(buffer, 30, 20), c.frame ? framed : colour);
        // The top-left grip spans 16 to 24 around the corner (20, 20), so (17, 17) lies in its
        // white interior, just inside the black border at 16.
        EXPECT_EQ(pixelAt(buffer, 17, 17), (c.grips ? Rgb{255, 255, 255} : patternPixel(17, 17)));
    }
}

TEST(LayerFrames, HigherLayerCoversTheCurrentLayersMarks)
{
    LayerView view;
    preparePicture(view, 100, 80);
    const Rgb cover{1, 2, 3};
    addSolidLayer(view, 40, 30, 20, 20, Rgb{40, 80, 120});
    // The second layer covers rows 15 to 24 across the whole width, over the top frame row and the
    // top grips of layer 1 but not its bottom grips.
    addSolidLayer(view, 100, 10, 0, 15, cover);
    view.setLayersCurrent(1);
    view.setMouseInteract(interactionBit(Interaction::ResizeLayers));
    const Bitmap& buffer = repaint(view);
    EXPECT_EQ(pixelAt(buffer, 30, 20), cover);
    EXPECT_EQ(pixelAt(buffer, 17, 17), cover);
    // The bottom-left grip spans rows 46 to 54 around (20, 50), below the covering layer, so (17,
    // 49) shows the grip's white interior.
    EXPECT_EQ(pixelAt(buffer, 17, 49), (Rgb{255, 255, 255})); // bottom-left grip is not covered
}

TEST(LayerFrames, OuterShadingFollowsTheCurrentLayer)
{
    LayerView view;
    preparePicture(view, 100, 80);
    Layer& layer = addSolidLayer(view, 40, 30, 20, 20, Rgb{40, 80, 120});
    // `drawOuter` shades the picture outside the current layer's box with the same checkered grey
    // that `shadeOutside` draws.
    layer.drawOuter = true;
    layer.visibleBox = false; // shading does not need the frame
    const Bitmap& buffer = repaint(view);
    // (10, 10) lies outside the layer and has an even x + y, so it is shaded.
    EXPECT_EQ(pixelAt(buffer, 10, 10), (Rgb{97, 97, 97}));
    EXPECT_EQ(pixelAt(buffer, 60, 30), patternPixel(60, 30)); // column R stays
    // (61, 31) lies just past the layer's right column and bottom row, with an even x + y, so it
    // is shaded.
    EXPECT_EQ(pixelAt(buffer, 61, 31), (Rgb{97, 97, 97}));
    view.setLayersCurrent(0);
    // With layer 0 current, the shading of layer 1 is no longer drawn.
    EXPECT_EQ(pixelAt(repaint(view), 10, 10), patternPixel(10, 10));
}

} // namespace
} // namespace quill
