#include "view/PaintFixture_test.h"

#include <functional>

namespace quill {
namespace {

using namespace testing;

constexpr Color background = 0x332211;

// A 300 x 200 picture shown 1:1 with a 200 x 100 magnifier at (40, 50), factor 2: its lens
// spans client x 90..190 and y 75..125 around its centre (140, 100).
struct MagnifierView {
    LayerView view{background};
    Layer* lens = nullptr;

    MagnifierView(MagnifySource source, MagnifyStyle style, double factor = 2.0)
    {
        preparePicture(view, 300, 200);
        lens = &view.stack().at(view.layersAdd());
        lens->getBitmap().allocate(200, 100, PixelFormat::Rgb24);
        fillSolid(lens->getBitmap(), Rgb{9, 9, 9});
        lens->originX = 40;
        lens->originY = 50;
        lens->magnify = {true, factor, style, source};
        repaint(view);
    }
};

// The content under the lens, enlarged: the canvas copy replicates each client pixel 2 x 2; the
// bottom-layer source renders the picture span xScr2Bmp(left)..xScr2Bmp(right), one more pixel
// than the lens is wide, onto the buffer.
TEST(MagnifyPaint, LensShowsWhatLiesBelowEnlarged)
{
    struct Case {
        MagnifySource source;
        std::function<int(int)> column, row;
    };
    const Case cases[] = {
        {MagnifySource::Canvas, [](int i) { return 90 + i * 100 / 200; },
         [](int j) { return 75 + j * 50 / 100; }},
        {MagnifySource::BackgroundLayer, [](int i) { return 90 + i * 101 / 200; },
         [](int j) { return 75 + j * 51 / 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.source));
        MagnifierView m(c.source, MagnifyStyle::Rectangle);
        const Bitmap& buffer = m.view.getBackBuffer();
        for (int j = 0; j < 100; ++j)
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ(pixelAt(buffer, 40 + i, 50 + j), patternPixel(c.column(i), c.row(j)))
                    << i << "," << j;
        EXPECT_EQ(pixelAt(buffer, 39, 50), patternPixel(39, 50));
    }
}

TEST(MagnifyPaint, EllipseLensShowsOnlyTheInscribedEllipse)
{
    MagnifierView m(MagnifySource::Canvas, MagnifyStyle::Ellipse);
    m.view.setEnableAlphaChannel(true);
    const Bitmap& buffer = repaint(m.view);
    // Corners of the lens show the picture itself, points well inside the enlarged copy.
    for (const auto& [i, j] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}, {15, 10}})
        EXPECT_EQ(pixelAt(buffer, 40 + i, 50 + j), patternPixel(40 + i, 50 + j)) << i << "," << j;
    for (const auto& [i, j] : {std::pair{20, 50}, {100, 5}, {180, 60}, {100, 95}})
        EXPECT_TRUE(mixedClose(pixelAt(buffer, 40 + i, 50 + j), patternPixel(90 + i / 2, 75 + j / 2)))
            << i << "," << j;
}

TEST(MagnifyPaint, EllipseNeedsTheAlphaChannel)
{
    MagnifierView m(MagnifySource::Canvas, MagnifyStyle::Ellipse);
    EXPECT_EQ(pixelAt(m.view.getBackBuffer(), 40, 50), patternPixel(90, 75));
}

// Below factor 1 and at index 0 a magnifier is an ordinary layer.
TEST(MagnifyPaint, WeakOrBottomMagnifierDrawsItsOwnPixels)
{
    MagnifierView weak(MagnifySource::Canvas, MagnifyStyle::Rectangle, 0.5);
    EXPECT_EQ(pixelAt(weak.view.getBackBuffer(), 60, 60), (Rgb{9, 9, 9}));

    LayerView view(background);
    preparePicture(view, 30, 20);
    view.stack().at(0).magnify = {true, 2.0, MagnifyStyle::Rectangle, MagnifySource::Canvas};
    EXPECT_EQ(pixelAt(repaint(view), 7, 3), patternPixel(7, 3));
}

// A lens that reaches past layer 0 cannot take its picture from there and keeps what it had.
TEST(MagnifyPaint, BottomLayerSourceOutsideThePictureKeepsThePreviousPixels)
{
    MagnifierView m(MagnifySource::BackgroundLayer, MagnifyStyle::Rectangle);
    m.lens->originX = -80; // lens from client x -30
    const Bitmap& buffer = repaint(m.view);
    // Still the content shown from (40, 50): lens column 80 is picture column 90 + 80 * 101 / 200.
    EXPECT_EQ(pixelAt(buffer, 0, 50), patternPixel(130, 75));
}

// The lens buffer follows the layer's display size, so the enlargement stays factor x zoom.
TEST(MagnifyPaint, LensBufferTakesTheDisplaySize)
{
    MagnifierView m(MagnifySource::Canvas, MagnifyStyle::Rectangle);
    m.lens->width = 120;
    m.lens->height = 60;
    const Bitmap& buffer = repaint(m.view);
    EXPECT_EQ(m.lens->getBitmap().getWidth(), 120);
    EXPECT_EQ(m.lens->getBitmap().getHeight(), 60);
    // Centre (100, 80), lens 60 x 30 from (70, 65).
    EXPECT_EQ(pixelAt(buffer, 40, 50), patternPixel(70, 65));
    EXPECT_EQ(pixelAt(buffer, 43, 53), patternPixel(71, 66));
}

// While a grip is dragged the lens buffer keeps its size and is stretched to the new display
// size; the next composition after the drag brings the buffer to it.
TEST(MagnifyPaint, LensBufferKeepsItsSizeDuringAGripDrag)
{
    LayerView view;
    preparePicture(view, 300, 200);
    Layer& lens = view.stack().at(view.layersAdd());
    lens.getBitmap().allocate(200, 100, PixelFormat::Rgb24);
    lens.magnify.enabled = true;
    lens.width = 120;
    lens.height = 60;
    view.preparePaintGeometry();
    Bitmap target(300, 200, PixelFormat::Rgb24);
    LayerPlacements placements;
    PaintOptions options;
    options.keepLensSize = true;
    options.placements = &placements;
    StackPainter(view.stack(), view.geometry(), options).paint(target, {});
    EXPECT_EQ(lens.getBitmap().getWidth(), 200);
    EXPECT_EQ(placements.screenBox(lens), (IntRect{0, 0, 120, 60}));
    options.keepLensSize = false;
    StackPainter(view.stack(), view.geometry(), options).paint(target, {});
    EXPECT_EQ(lens.getBitmap().getWidth(), 120);
    EXPECT_EQ(lens.getBitmap().getHeight(), 60);
}

} // namespace
} // namespace quill
