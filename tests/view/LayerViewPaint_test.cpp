/*
 * Tests LayerView painting. Each test builds a view over a background colour, fills layer 0 and
 * extra layers through the fixture helpers, paints, and then compares the back buffer or a target
 * bitmap pixel by pixel with patternPixel, a solid colour or the background. Some tests count
 * compositions through a host callback under the paint and update locks. Others check the placed
 * box and DrawingInfo a layer gets under zoom and cropping, and how paintToEx treats the target's
 * format, the background and an update rectangle. Pixel loops use ASSERT, so the first wrong pixel
 * stops the test and prints its x,y.
 */
#include "view/CallbackHost_test.h"
#include "view/PaintFixture_test.h"

#include <QImage>

#include <climits>
#include <stdexcept>

namespace quill {
namespace {

using namespace testing;

constexpr Color background = 0x332211; // blue 0x33, green 0x22, red 0x11
const Rgb red{0, 0, 255};

// With no picture after blank(), all 41 x 29 pixels must equal the background, the image must be
// 24-bit BGR of exactly the client size, and painting must clear the stale flag.
TEST(ViewPaint, BlankViewPaintsOnlyTheBackground)
{
    LayerView view(background);
    view.blank();
    view.setClientSize(41, 29);
    view.paint();

    const QImage* image = view.getBackBufferImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), QImage::Format_BGR888);
    EXPECT_EQ(image->size(), QSize(41, 29));
    const Bitmap& buffer = view.getBackBuffer();
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 41; ++x)
            ASSERT_EQ(pixelAt(buffer, x, y), rgbOf(background)) << x << "," << y;
    EXPECT_FALSE(view.getBackBufferStale());
}

// Recomposition happens only when stale or resized, and never under the paint lock.
TEST(ViewPaint, RecomposesOnlyWhenStaleAndUnlocked)
{
    LayerView view(background);
    preparePicture(view, 30, 20);
    int compositions = 0;
    testing::CallbackHost host;
    // The callback counts each composition of the back buffer, so the count shows whether paint()
    // recomposed or only reused the buffer.
    host.backBufferDrawn = [&] { ++compositions; };
    view.setHost(&host);

    // The first paint composes once and the second finds the buffer current, so the count stays at
    // 1.
    view.paint();
    view.paint();
    EXPECT_EQ(compositions, 1);

    // Under the paint lock, update() only marks the buffer stale and paint() composes nothing; the
    // first paint after unlocking catches up.
    view.lockPaint();
    view.update();
    view.paint();
    EXPECT_EQ(compositions, 1);
    EXPECT_TRUE(view.getBackBufferStale());
    view.unLockPaint();
    view.paint();
    EXPECT_EQ(compositions, 2);

    // Under the update lock, update() leads to no composition even though painting itself is
    // unlocked.
    view.lockUpdate();
    view.update();
    view.paint();
    EXPECT_EQ(compositions, 2);
    view.unLockUpdate();

    // A resize alone forces a new composition, and the new buffer takes the new width.
    view.setClientSize(31, 20);
    view.paint();
    EXPECT_EQ(compositions, 3);
    EXPECT_EQ(view.getBackBuffer().getWidth(), 31);
}

// Layer 0 at its natural place is drawn through the lookup tables: every client pixel of the
// picture area shows exactly the picture pixel the conversions report for it.
TEST(ViewPaint, PictureAreaShowsWhatTheConversionsReport)
{
    struct Case {
        double zoom;
        int viewX, viewY;
    };
    // At zoom 50 the 97 x 61 picture shrinks inside the 60 x 40 client, at 200 and 300 it
    // overflows and is scrolled, and 37.5 gives a scale that is not a whole number.
    for (const Case c : {Case{100, 0, 0}, Case{100, 20, 7}, Case{50, 0, 0}, Case{200, 33, 15},
                         Case{300, 0, 0}, Case{37.5, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " view " << c.viewX << "," << c.viewY);
        LayerView view(background);
        view.setClientSize(60, 40);
        Bitmap& bottom = view.stack().at(0).getBitmap();
        bottom.allocate(97, 61, PixelFormat::Rgb24);
        fillPattern(bottom);
        view.update();
        view.setZoom(c.zoom);
        view.setViewXY(c.viewX, c.viewY);
        const Bitmap& buffer = repaint(view);

        // The picture area starts at the image offset and spans destWidth x destHeight, clipped at
        // the 60 x 40 client; every pixel outside it must show the background.
        const int left = view.geometry().getImageOffsetX(), top = view.geometry().getImageOffsetY();
        const int right = std::min(left + view.geometry().getPaintCoords().destWidth, 60);
        const int bottomEdge = std::min(top + view.geometry().getPaintCoords().destHeight, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool inside = x >= left && x < right && y >= top && y < bottomEdge;
                const Rgb expected =
                    inside ? patternPixel(view.geometry().xScr2Bmp(x), view.geometry().yScr2Bmp(y))
                           : rgbOf(background);
                ASSERT_EQ(pixelAt(buffer, x, y), expected) << x << "," << y;
            }
        const Layer& layer = view.stack().at(0);
        // The placed box is the unclipped destination rectangle, so at large zooms it can reach
        // past the client edge.
        EXPECT_EQ(view.placements().screenBox(layer),
                  (IntRect{left, top, left + view.geometry().getPaintCoords().destWidth,
                           top + view.geometry().getPaintCoords().destHeight}));
        EXPECT_EQ(view.placements().of(layer).drawn.srcX, view.geometry().getPaintCoords().sourceX);
    }
}

TEST(ViewPaint, InvisibleLayersAreNeitherPaintedNorFramed)
{
    LayerView view(background);
    preparePicture(view, 40, 30);
    // With resizing on, a visible layer could be framed; the hidden red layer must leave neither
    // colour nor frame, so every pixel stays the pattern.
    view.setMouseInteract(interactionBit(Interaction::ResizeLayers));
    Layer& hidden = addSolidLayer(view, 10, 10, 15, 10, red);
    hidden.visible = false;
    const Bitmap& buffer = repaint(view);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(pixelAt(buffer, x, y), patternPixel(x, y)) << x << "," << y;
}

TEST(ViewPaint, ThinBuffersArePaintedButNotTheEmptyPicture)
{
    LayerView view(background);
    preparePicture(view, 40, 30);
    // Arguments are width, height, originX, originY: this 1 x 2 layer covers (5, 6) and (5, 7).
    addSolidLayer(view, 1, 2, 5, 6, red);
    addSolidLayer(view, 1, 1, 20, 6, red);
    const Bitmap& buffer = repaint(view);
    EXPECT_EQ(pixelAt(buffer, 5, 6), red);
    EXPECT_EQ(pixelAt(buffer, 5, 7), red);
    EXPECT_EQ(pixelAt(buffer, 20, 6), patternPixel(20, 6));
}

TEST(ViewPaint, PlacedLayerBoxFollowsZoom)
{
    LayerView view(background);
    preparePicture(view, 40, 30);
    view.setClientSize(200, 100);
    // The 20 x 10 layer at (10, 5) doubles to 40 x 20 at (20, 10) past the image offset; column ox
    // + 59 is its last red one, and ox + 60 shows picture pixel (60 / 2, 29 / 2) = (30, 14).
    view.setZoom(200);
    Layer& layer = addSolidLayer(view, 20, 10, 10, 5, red);
    repaint(view);
    const int ox = view.geometry().getImageOffsetX(), oy = view.geometry().getImageOffsetY();
    EXPECT_EQ(view.placements().screenBox(layer), (IntRect{ox + 20, oy + 10, ox + 60, oy + 30}));
    EXPECT_EQ(view.placements().of(layer).drawn, (DrawingInfo{ox + 20, oy + 10, 40, 20, 0, 0, 20, 10}));
    EXPECT_EQ(pixelAt(view.getBackBuffer(), ox + 59, oy + 29), red);
    EXPECT_EQ(pixelAt(view.getBackBuffer(), ox + 60, oy + 29), patternPixel(30, 14));
}

// Cropping cuts the buffer at layer 0's edges; the placed box keeps the whole rectangle.
TEST(ViewPaint, CroppedLayerIsCutToTheBottomLayer)
{
    struct Case {
        int originX, displayWidth;
        DrawingInfo drawn;
        int boxLeft, boxRight;
    };
    // DrawingInfo reads dstX, dstY, dstW, dstH, srcX, srcY, srcW, srcH. Case 2 stretches 100
    // buffer columns onto 200, so the 50 screen columns left of 0 remove 25 buffer columns,
    // leaving 75 drawn over 150. Case 4 scales by 3: 50 / 3 truncates to srcX 16, and the 200
    // visible columns hold 66 buffer columns. Case 3 starts at 150 and is cut at 200, leaving 50.
    const Case cases[] = {
        {-50, 0, {0, 10, 50, 50, 50, 0, 50, 50}, -50, 50},
        {-50, 200, {0, 10, 150, 50, 25, 0, 75, 50}, -50, 150},
        {150, 0, {150, 10, 50, 50, 0, 0, 50, 50}, 150, 250},
        {-50, 300, {0, 10, 200, 50, 16, 0, 66, 50}, -50, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "originX " << c.originX << " width " << c.displayWidth);
        LayerView view(background);
        preparePicture(view, 200, 100);
        Layer& layer = view.stack().at(view.layersAdd());
        layer.getBitmap().allocate(100, 50, PixelFormat::Rgb24);
        fillPattern(layer.getBitmap());
        layer.originX = c.originX;
        layer.originY = 10;
        layer.width = c.displayWidth;
        layer.cropped = true;
        const Bitmap& buffer = repaint(view);

        EXPECT_EQ(view.placements().of(layer).drawn, c.drawn);
        EXPECT_EQ(view.placements().screenBox(layer), (IntRect{c.boxLeft, 10, c.boxRight, 60}));
        // The first drawn column shows the first buffer column left after the cut.
        EXPECT_EQ(pixelAt(buffer, c.drawn.dstX, 10), patternPixel(c.drawn.srcX, 0));
        if (c.drawn.dstX > 0) {
            // The column just left of the layer shows layer 0's pattern at the same coordinates.
            EXPECT_EQ(pixelAt(buffer, c.drawn.dstX - 1, 10), patternPixel(c.drawn.dstX - 1, 10));
        }
    }
}

// At the far end of the coordinate range the cut saturates: the layer is drawn nowhere and the
// picture below stays as it was.
TEST(ViewPaint, CroppedLayerAtTheMostNegativeOriginDrawsNothing)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    // An origin of INT32_MIN on both axes makes the cut saturate srcX and srcY at INT32_MAX, so
    // nothing is drawn and the pattern stays everywhere.
    Layer& layer = addSolidLayer(view, 4, 3, INT32_MIN, INT32_MIN, red);
    layer.cropped = true;
    const Bitmap& buffer = repaint(view);
    EXPECT_EQ(view.placements().of(layer).drawn.srcX, INT32_MAX);
    EXPECT_EQ(view.placements().of(layer).drawn.srcY, INT32_MAX);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(pixelAt(buffer, x, y), patternPixel(x, y)) << x << ", " << y;
}

TEST(ViewPaint, UncroppedLayerKeepsItsWholeRectangle)
{
    LayerView view(background);
    preparePicture(view, 200, 100);
    // Without cropping, the layer keeps a negative dstX and its full source; its last red column
    // is -50 + 100 - 1 = 49.
    Layer& layer = addSolidLayer(view, 100, 50, -50, 10, red);
    repaint(view);
    EXPECT_EQ(view.placements().of(layer).drawn, (DrawingInfo{-50, 10, 100, 50, 0, 0, 100, 50}));
    EXPECT_EQ(pixelAt(view.getBackBuffer(), 49, 10), red);
    EXPECT_EQ(pixelAt(view.getBackBuffer(), 50, 10), patternPixel(50, 10));
}

// A blend operation on layer 0 must not read the previous composition: the background goes
// under it every time, so painting twice gives the same picture.
TEST(ViewPaint, BlendedBottomLayerDoesNotFeedBackIntoItself)
{
    LayerView view(background);
    preparePicture(view, 30, 20);
    repaint(view);
    // copy() keeps a separate image, so later repaints do not change the saved one.
    const QImage plain = view.getBackBufferImage()->copy();
    // Mul must change the picture, and two paints in a row must give the same image.
    view.stack().at(0).operation = BlendOp::Mul;
    repaint(view);
    const QImage once = view.getBackBufferImage()->copy();
    repaint(view);
    EXPECT_EQ(*view.getBackBufferImage(), once);
    EXPECT_NE(once, plain);
}

// With layer 0 hidden, what the first painted layer leaves uncovered shows the background, not
// the previous composition.
TEST(ViewPaint, HiddenBottomLayerLeavesTheBackgroundAroundTheFirstLayer)
{
    LayerView view(background);
    preparePicture(view, 40, 30);
    repaint(view);
    // The first repaint leaves a composition in the back buffer; (20, 20) lies outside the 10 x 10
    // layer at (5, 5), so it must show the background instead.
    view.stack().at(0).visible = false;
    addSolidLayer(view, 10, 10, 5, 5, red);
    const Bitmap& buffer = repaint(view);
    EXPECT_EQ(pixelAt(buffer, 5, 5), red);
    EXPECT_EQ(pixelAt(buffer, 20, 20), rgbOf(background));
}

TEST(ViewPaint, CompositionLeavesTargetAloneForAnEmptyWorkBuffer)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    Bitmap target(20, 10, PixelFormat::Rgb24);
    fillSolid(target, red);
    // With layer 0's image freed there is nothing to compose, so the red fill must survive.
    view.stack().at(0).getBitmap().freeImage();
    view.paintToEx(target, {}, nullptr, true, true);
    EXPECT_EQ(pixelAt(target, 3, 3), red);
}

TEST(ViewPaint, CompositionRefusesTargetsThatAreNot24Bit)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    Bitmap target(20, 10, PixelFormat::Gray8);
    // A Gray8 target is refused with std::invalid_argument.
    EXPECT_THROW(view.paintToEx(target, {}, nullptr, true, false), std::invalid_argument);
}

// The merger's call: no background, no frames, the layers as they are.
TEST(ViewPaint, CompositionWithoutBackgroundKeepsTheTargetUnderTransparentParts)
{
    LayerView view(background);
    preparePicture(view, 20, 10);
    view.stack().at(0).visible = false;
    // Layer 0 is hidden and the red layer covers (2, 2) to (6, 6); (10, 8) keeps the target's
    // earlier fill because no background is drawn.
    addSolidLayer(view, 5, 5, 2, 2, red);
    view.setMouseInteract(interactionBit(Interaction::ResizeLayers));
    Bitmap target(20, 10, PixelFormat::Rgb24);
    fillSolid(target, Rgb{1, 2, 3});
    view.paintToEx(target, {}, nullptr, false, false);
    EXPECT_EQ(pixelAt(target, 2, 2), red);
    EXPECT_EQ(pixelAt(target, 10, 8), (Rgb{1, 2, 3}));
}

// An update rectangle limits the background and the layers; the rest of the target stays.
TEST(ViewPaint, UpdateRectangleLimitsTheDrawing)
{
    LayerView view(background);
    preparePicture(view, 40, 30);
    view.stack().at(0).visible = false;
    // With layer 0 hidden, the red layer covers the whole picture; the rectangle's right and
    // bottom edges are exclusive, as the loop's x < 20 and y < 15 show.
    addSolidLayer(view, 40, 30, 0, 0, red);
    Bitmap target(40, 30, PixelFormat::Rgb24);
    fillSolid(target, Rgb{1, 2, 3});
    const IntRect rect{10, 5, 20, 15};
    view.paintToEx(target, {}, &rect, true, false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            ASSERT_EQ(pixelAt(target, x, y), inside ? red : (Rgb{1, 2, 3})) << x << "," << y;
        }
}

} // namespace
} // namespace quill
