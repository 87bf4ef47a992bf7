/*
 * Checks how the view geometry converts between a layer's buffer coordinates and screen
 * coordinates, and which resampling filter the view picks for a layer. The fixture builds a 300 x
 * 300 client with a 200 x 200 picture, adds a second layer and gives that layer's buffer 100 x 100
 * pixels, then prepares the paint geometry. The conversion tests then change the zoom or the
 * layer's origin and display size and compare the conversions with the picture's own `xBmp2Scr`
 * and `yBmp2Scr`. The filter tests use a fresh view per case, and the last test counts updates
 * from `setZoomFilter`.
 */
#include "view/ViewFixture_test.h"

namespace quill {
namespace {

using testing::CountingView;
using testing::setPictureSize;

// A view of a 200 x 200 picture in a 300 x 300 client area (picture offset 50) with a second
// layer whose buffer is bufferWidth x 100.
class LayerConversion : public ::testing::Test {
  protected:
    // The paint geometry is prepared last, after the client, picture and buffer sizes are set, so
    // the conversions see all three; any test that changes the zoom must call
    // `preparePaintGeometry` again.
    void SetUp() override
    {
        view.setClientSize(300, 300);
        setPictureSize(view, 200, 200);
        view.layersAdd();
        // `layersAdd` makes the new layer current, so the work bitmap here is layer 1's buffer and
        // not the picture in layer 0.
        view.getWorkBitmap().allocate(100, 100, PixelFormat::Rgb24);
        view.preparePaintGeometry();
    }

    // Index 1 is the layer added in `SetUp`, above the picture layer 0.
    Layer& layer() { return view.stack().at(1); }

    LayerView view;
};

// `zoom` is a percentage, and `shift` is the expected screen offset of the layer's origin: 150 %
// of 10 gives 15, 33 % of 10 gives 3.3 and so 3, 150 % of -7 gives -10.5 and so -10, and 33 % of
// -10 gives -3. Fractions are truncated toward zero.
struct ShiftCase {
    double zoom;
    int originX;
    int shift;
};

TEST_F(LayerConversion, OriginIsShiftedWithItsOwnTruncation)
{
    for (const ShiftCase c :
         {ShiftCase{150, 10, 15}, {33, 10, 3}, {100, 10, 10}, {150, -7, -10}, {33, -10, -3}}) {
        view.setZoom(c.zoom);
        view.preparePaintGeometry();
        layer().originX = c.originX;
        EXPECT_EQ(view.geometry().convXBmp2Scr(layer(), 0), view.geometry().xBmp2Scr(0) + c.shift)
            << c.zoom << " %, " << c.originX;
        // The same value is reused as the vertical origin, so the expected shift is identical in
        // both directions.
        layer().originY = c.originX;
        EXPECT_EQ(view.geometry().convYBmp2Scr(layer(), 0), view.geometry().yBmp2Scr(0) + c.shift)
            << c.zoom << " %, " << c.originX;
        // The reverse conversion must take the shifted screen position back to buffer column 0 at
        // every zoom.
        EXPECT_EQ(view.geometry().convXScr2Bmp(layer(), view.geometry().xBmp2Scr(0) + c.shift), 0);
    }
}

TEST_F(LayerConversion, HalfDisplayWidthDoublesTheBufferDistance)
{
    // A display width of 50 over the 100-pixel buffer shows the layer at half width, so each
    // screen column covers two buffer columns.
    layer().width = 50;
    layer().originX = 20;
    const int left = view.geometry().xBmp2Scr(20);
    // At the default zoom, buffer column 20 lands at the picture offset 50 plus 20.
    ASSERT_EQ(left, 70);
    for (int d = 0; d < 50; ++d) {
        ASSERT_EQ(view.geometry().convXScr2Bmp(layer(), left + d), 2 * d) << d;
        ASSERT_EQ(view.geometry().convXBmp2Scr(layer(), 2 * d), left + d) << d;
        // Both buffer columns 2d and 2d + 1 fall on screen column left + d, so buffer-to-screen
        // rounds down within each pair.
        ASSERT_EQ(view.geometry().convXBmp2Scr(layer(), 2 * d + 1), left + d) << d;
    }
    // Left of the layer the distance is negative and truncates toward zero.
    EXPECT_EQ(view.geometry().convXScr2Bmp(layer(), left - 3), -6);
    // Vertically the layer keeps its buffer size: 1:1 apart from the origin.
    EXPECT_EQ(view.geometry().convYScr2Bmp(layer(), view.geometry().yBmp2Scr(9)), 9);
}

TEST_F(LayerConversion, EmptyDisplaySizeConvertsToZero)
{
    // An empty bitmap leaves the layer with a buffer of zero size.
    layer().replaceBitmap(std::make_unique<Bitmap>());
    for (int x : {-100, 0, 75, 1000}) {
        EXPECT_EQ(view.geometry().convXScr2Bmp(layer(), x), 0);
        EXPECT_EQ(view.geometry().convYScr2Bmp(layer(), x), 0);
    }
    // A display size over an empty buffer has no scale: buffer coordinates map 1:1.
    layer().width = 30;
    EXPECT_EQ(view.geometry().convXBmp2Scr(layer(), 12), view.geometry().xBmp2Scr(12));
}

// A `width` and `height` of 0 mean the layer is drawn at its buffer's own size. `zoom` is a
// percentage, and `useOwn` selects the layer's own filter over the view's zoom filter.
struct FilterCase {
    const char* what;
    int width;
    int height;
    double zoom;
    bool useOwn;
    Resampling expected;
};

class LayerFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LayerFilter, PicksAFilterOnlyForLayersDrawnAtAnotherSize)
{
    const FilterCase& c = GetParam();
    // A fresh view, not the fixture, so the current layer is the picture layer 0.
    LayerView view;
    view.setZoomFilter(Resampling::Triangle);
    view.setZoom(c.zoom);
    Layer& layer = view.stack().currentLayer();
    layer.width = c.width;
    layer.height = c.height;
    layer.useResampleFilter = c.useOwn;
    // The layer's own filter always differs from the view's Triangle, so each expectation shows
    // which of the two was chosen.
    layer.resampleFilter = Resampling::Lanczos3;
    EXPECT_EQ(view.layerFilter(layer), c.expected);
}

// The cases give None only at the natural size and 100 %, whatever `useOwn` says. Otherwise they
// give Lanczos3 when `useOwn` is set and Triangle when it is not: for example, 50 % zoom with
// `useOwn` gives Lanczos3.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerFilter,
    ::testing::Values(FilterCase{"NaturalSize", 0, 0, 100, false, Resampling::None},
                      FilterCase{"NaturalSizeIgnoresOwnFilter", 0, 0, 100, true, Resampling::None},
                      FilterCase{"OwnWidth", 50, 0, 100, false, Resampling::Triangle},
                      FilterCase{"OwnHeightAndOwnFilter", 0, 7, 100, true, Resampling::Lanczos3},
                      FilterCase{"Zoomed", 0, 0, 200, false, Resampling::Triangle},
                      FilterCase{"ZoomedWithOwnFilter", 0, 0, 50, true, Resampling::Lanczos3}),
    [](const auto& info) { return std::string(info.param.what); });

// `CountingView` counts updates. Setting None on a new view counts as no change, and switching to
// Bicubic causes exactly one update.
TEST(LayerViewFilter, SetZoomFilterUpdatesOnlyOnAChange)
{
    CountingView view;
    view.setZoomFilter(Resampling::None);
    EXPECT_EQ(view.updates, 0);
    view.setZoomFilter(Resampling::Bicubic);
    EXPECT_EQ(view.getZoomFilter(), Resampling::Bicubic);
    EXPECT_EQ(view.updates, 1);
}

} // namespace
} // namespace quill
