#include "view/LayerGrips.h"
#include "view/PaintFixture_test.h"

#include <QImage>

#include <limits>

namespace quill {
namespace {

using namespace testing;

// On a scaled screen the view's client pixels are device pixels: the picture and the frames stay
// on the device grid, while the grips keep their logical size.
struct RatioCase {
    double ratio;
    double zoom;
    std::int32_t gripHalf;  // grip half-size in device pixels
    std::int32_t gripBorder;
};

void PrintTo(const RatioCase& c, std::ostream* out)
{
    *out << "ratio " << c.ratio << " zoom " << c.zoom;
}

class DeviceRatio : public ::testing::TestWithParam<RatioCase> {
  protected:
    // A 200 x 150 pattern filling the client area, a grey 50 x 40 layer at (10, 10) with its
    // frame and grips, painted at the case's ratio and zoom, scrolled to the picture's corner.
    DeviceRatio()
    {
        preparePicture(view, 200, 150);
        layer = &addSolidLayer(view, 50, 40, 10, 10, grey);
        view.setMouseInteract(interactionBit(Interaction::MoveLayers) | interactionBit(Interaction::ResizeLayers));
        view.setDevicePixelRatio(GetParam().ratio);
        view.setZoom(GetParam().zoom);
        view.setViewXY(0, 0);
        repaint(view);
    }

    // The pattern of layer 0 as the client pixel shows it.
    Rgb pictureAt(int x, int y) const
    {
        return patternPixel(view.geometry().xScr2Bmp(x), view.geometry().yScr2Bmp(y));
    }

    IntRect box() const { return view.placements().screenBox(*layer); }

    void drag(IntPoint from, IntPoint to)
    {
        view.mouseDown({.x = from.x, .y = from.y, .leftHeld = true, .buttonHeld = true});
        // In uneven steps, so that any rounding per event would add up.
        const IntPoint steps[] = {{from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 5},
                                  {from.x + (to.x - from.x) * 5 / 7, from.y + (to.y - from.y) * 2 / 3}, to};
        for (const IntPoint& at : steps)
            view.mouseMove({.x = at.x, .y = at.y, .leftHeld = true, .buttonHeld = true});
        view.mouseUp({.x = to.x, .y = to.y, .button = MouseButton::Left});
        repaint(view);
    }

    static constexpr Rgb grey{120, 120, 120};
    LayerView view;
    Layer* layer = nullptr;
};

TEST_P(DeviceRatio, BackBufferCarriesTheRatioAndPictureStaysOnDevicePixels)
{
    const RatioCase c = GetParam();
    const Bitmap& back = view.getBackBuffer();
    ASSERT_NE(view.getBackBufferImage(), nullptr);
    EXPECT_EQ(view.getBackBufferImage()->devicePixelRatio(), c.ratio);
    EXPECT_EQ(back.getWidth(), 200);
    // Layer 0 is drawn at the zoom alone: at 100 % picture pixel (x, y) is client pixel (x, y).
    const double factor = c.zoom / 100;
    for (const IntPoint p : {IntPoint{1, 0}, IntPoint{150, 3}, IntPoint{13, 131}, IntPoint{190, 140}}) {
        const int px = int(p.x / factor), py = int(p.y / factor);
        EXPECT_EQ(pixelAt(back, p.x, p.y), patternPixel(px, py)) << p.x << "," << p.y;
        EXPECT_EQ(view.geometry().xScr2Bmp(p.x), px);
    }
    // The layer's box is its picture rectangle at the zoom, whatever the ratio.
    EXPECT_EQ(box(), (IntRect{int(10 * factor), int(10 * factor), int(60 * factor), int(50 * factor)}));
}

// The inverting frame runs on the layer's outermost pixels: column L is part of it (every other
// pixel inverted), column L - 1 is picture.
TEST_P(DeviceRatio, FrameRunsExactlyAroundTheLayersPixels)
{
    const Bitmap& back = view.getBackBuffer();
    const IntRect b = box();
    // Two rows between the top-left grip and the left side's.
    const std::int32_t row = b.top + (b.bottom - b.top) / 4;
    const Rgb inverse{std::uint8_t(~grey.b), std::uint8_t(~grey.g), std::uint8_t(~grey.r)};
    int invertedOnLeft = 0;
    for (int y = row; y < row + 2; ++y) {
        invertedOnLeft += pixelAt(back, b.left, y) == inverse;
        EXPECT_EQ(pixelAt(back, b.left - 1, y), pictureAt(b.left - 1, y));
        EXPECT_EQ(pixelAt(back, b.left + 1, y), grey);
        EXPECT_EQ(pixelAt(back, b.right - 2, y), grey);
        EXPECT_EQ(pixelAt(back, b.right, y), pictureAt(b.right, y));
    }
    EXPECT_EQ(invertedOnLeft, 1);
}

TEST_P(DeviceRatio, GripsKeepTheirLogicalSizeInWholeDevicePixels)
{
    const RatioCase c = GetParam();
    EXPECT_EQ(gripHalfSizeAt(c.ratio), c.gripHalf);
    EXPECT_EQ(gripBorderAt(c.ratio), c.gripBorder);
    const Bitmap& back = view.getBackBuffer();
    const IntRect b = box();
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    // The bottom-right grip: 2 h pixels square from (R - h, B - h), its border c.gripBorder thick.
    const int h = c.gripHalf, left = b.right - h, top = b.bottom - h;
    for (int i = 0; i < 2 * h; ++i) {
        const Rgb expected = i < c.gripBorder || i >= 2 * h - c.gripBorder ? black : white;
        EXPECT_EQ(pixelAt(back, left + i, b.bottom), expected) << "column " << i;
        EXPECT_EQ(pixelAt(back, b.right, top + i), expected) << "row " << i;
    }
    EXPECT_EQ(pixelAt(back, left - 1, b.bottom), pictureAt(left - 1, b.bottom));
    EXPECT_EQ(pixelAt(back, b.right + h, b.bottom), pictureAt(b.right + h, b.bottom));
    // The hit test takes one pixel more on every side than is drawn.
    const LayerDragController& drag = view.dragController();
    EXPECT_EQ(drag.findLayerGrip(b.right + h, b.bottom + h), Grip::BottomRight);
    EXPECT_EQ(drag.findLayerGrip(b.right - h, b.bottom - h), Grip::BottomRight);
    EXPECT_EQ(drag.findLayerGrip(b.right + h + 1, b.bottom), Grip::None);
    EXPECT_EQ(drag.findLayerGrip(b.left - h, b.top + h), Grip::TopLeft);
    EXPECT_EQ(view.calcLayerGripCoords(1)[2], (IntRect{b.right - h, b.bottom - h, b.right + h, b.bottom + h}));
}

// A grip taken at the edge of its square and dragged in uneven steps leaves the layer's edge
// where the pointer stops: exactly at 100 %, within one zoomed picture pixel otherwise.
TEST_P(DeviceRatio, GripDragEndsWhereThePointerIs)
{
    const double factor = GetParam().zoom / 100;
    const IntRect start = box();
    const int h = GetParam().gripHalf;
    const IntPoint end{start.right + 37, start.bottom + 23};
    drag({start.right + h, start.bottom - h}, end);
    const IntRect after = box();
    EXPECT_LE(after.right, end.x);
    EXPECT_GT(after.right + factor, end.x);
    EXPECT_LE(after.bottom, end.y);
    EXPECT_GT(after.bottom + factor, end.y);
    EXPECT_EQ(after.left, start.left);

    const IntPoint topLeft{after.left + 5, after.top + 11};
    drag({after.left - h, after.top - h}, topLeft);
    EXPECT_LE(box().left, topLeft.x);
    EXPECT_GT(box().left + factor, topLeft.x);
    EXPECT_LE(box().top, topLeft.y);
    EXPECT_GT(box().top + factor, topLeft.y);
    EXPECT_EQ(box().right, after.right);
}

// Moving keeps the layer's offset to the pointer: a drag there and back returns it exactly.
TEST_P(DeviceRatio, MoveThereAndBackReturnsTheLayer)
{
    const IntRect start = box();
    // Far enough inside that the grips stay clear when the move rounds to a zoomed pixel.
    const IntPoint grab{start.left + 15, start.top + 13};
    drag(grab, {grab.x + 31, grab.y + 19});
    EXPECT_NE(box(), start);
    drag({grab.x + 31, grab.y + 19}, grab);
    EXPECT_EQ(box(), start);
    EXPECT_EQ(layer->originX, 10);
    EXPECT_EQ(layer->originY, 10);
}

INSTANTIATE_TEST_SUITE_P(Screens, DeviceRatio,
                         ::testing::Values(RatioCase{1.0, 100, 4, 1}, RatioCase{1.5, 100, 6, 1},
                                           RatioCase{2.0, 100, 8, 2}, RatioCase{1.25, 100, 5, 1},
                                           RatioCase{1.5, 150, 6, 1}, RatioCase{2.0, 200, 8, 2}));

TEST(DeviceRatioSetting, BadRatiosAreIgnoredAndLargeOnesHeld)
{
    LayerView view;
    view.setDevicePixelRatio(2.0);
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()})
        view.setDevicePixelRatio(bad);
    EXPECT_EQ(view.getDevicePixelRatio(), 2.0);
    EXPECT_EQ(gripHalfSizeAt(1000.0), 64);
    EXPECT_EQ(gripHalfSizeAt(0.5), gripHalfSize);
}

} // namespace
} // namespace quill
