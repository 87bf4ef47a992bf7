/*
 * Checks the zoom and scroll geometry of a layer view: the centring offset, the conversions
 * between screen and picture columns, the per-axis lookup tables and the key that decides when
 * they are rebuilt, extent rounding, scroll limits and clamping, and the paints and change notices
 * that zooming and scrolling cause. Most tests go through prepare, which sets the client size and
 * the picture size and then calls preparePaintGeometry. Tests that later change zoom, scroll or
 * centring call preparePaintGeometry again before they read offsets, paint coordinates or tables.
 * CountingView and CallbackHost count paints and ViewChange notices.
 */
#include "view/ViewFixture_test.h"

#include <cmath>
#include <limits>

namespace quill {
namespace {

using testing::CountingView;
using testing::setPictureSize;

// A view of a width x height picture in a client area, geometry ready for conversions.
void prepare(LayerView& view, int width, int height, int clientWidth, int clientHeight)
{
    // Conversions read offsets and tables that preparePaintGeometry works out from both sizes, so
    // it comes after both are set.
    view.setClientSize(clientWidth, clientHeight);
    setPictureSize(view, width, height);
    view.preparePaintGeometry();
}

TEST(ViewGeometry, StartsAt100PercentUnscrolledAndCentred)
{
    LayerView view;
    // A fresh view starts at 100 % with unit factors on both axes, no lookup tables and a default
    // key.
    EXPECT_EQ(view.geometry().getZoomX(), 100.0);
    EXPECT_EQ(view.geometry().getZoomFactorX(), 1.0);
    EXPECT_EQ(view.geometry().getInvZoomFactorY(), 1.0);
    EXPECT_EQ(view.geometry().getViewX(), 0);
    EXPECT_TRUE(view.geometry().getCenter());
    EXPECT_FALSE(view.geometry().getLookupX().hasTables());
    EXPECT_EQ(view.geometry().getLookupKey(), LookupKey{});
}

TEST(ViewGeometry, NarrowPictureIsCentredAndMapsOneToOne)
{
    LayerView view;
    prepare(view, 40, 30, 50, 50); // narrower by 2k = 10
    // The vertical offset follows the same way: (50 - 30) / 2 = 10.
    EXPECT_EQ(view.geometry().getImageOffsetX(), 5);
    EXPECT_EQ(view.geometry().getImageOffsetY(), 10);
    // At 100 % each column maps one to one, shifted by the offset, and the two conversions invert
    // each other.
    for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(view.geometry().xBmp2Scr(x), x + 5) << x;
        ASSERT_EQ(view.geometry().xScr2Bmp(x + 5), x) << x;
    }
    // Without centring the picture sits at the left edge, so the offset drops to 0 once the
    // geometry is prepared again.
    view.setCenter(false);
    view.preparePaintGeometry();
    EXPECT_EQ(view.geometry().getImageOffsetX(), 0);
    EXPECT_EQ(view.geometry().xBmp2Scr(7), 7);
}

TEST(ViewGeometry, At200PercentScrolledTo100)
{
    LayerView view;
    prepare(view, 200, 200, 50, 50);
    view.setZoom(200);
    view.setViewXY(100, 0);
    view.preparePaintGeometry();
    EXPECT_EQ(view.geometry().getImageOffsetX(), 0);
    // 100 is already even at 200 %, so quantising keeps it; the paint source starts at picture
    // column 100 / 2 = 50.
    EXPECT_EQ(view.geometry().quantizeViewX(100), 100);
    EXPECT_EQ(view.geometry().getPaintCoords().sourceX, 50);
    // Picture to screen gives 60 * 2 - 100 = 20. Screen to picture truncates (x + 100) / 2, so 21
    // and 20 both give 60 and 19 gives 59.
    EXPECT_EQ(view.geometry().xBmp2Scr(60), 20);
    EXPECT_EQ(view.geometry().xScr2Bmp(21), 60);
    EXPECT_EQ(view.geometry().xScr2Bmp(20), 60);
    EXPECT_EQ(view.geometry().xScr2Bmp(19), 59);
    // The scroll position snaps to the first zoomed pixel of a picture column.
    EXPECT_EQ(view.geometry().quantizeViewX(101), 100);
    // A negative position quantises to 0, not to a negative column start.
    EXPECT_EQ(view.geometry().quantizeViewX(-3), 0);
}

TEST(ViewGeometry, At200PercentOutsideTheShownAreaTheFormulaTruncatesTowardZero)
{
    LayerView view;
    prepare(view, 20, 20, 50, 50);
    view.setZoom(200);
    view.preparePaintGeometry();
    // 20 columns at 200 % are 40 pixels, centred in 50 with (50 - 40) / 2 = 5 on the left.
    const int left = view.geometry().getImageOffsetX();
    ASSERT_EQ(left, 5);
    // Left of the picture, -1 / 2 truncates to 0 and -2 / 2 to -1, so one pixel outside still
    // reads as column 0.
    EXPECT_EQ(view.geometry().xScr2Bmp(left - 1), 0);
    EXPECT_EQ(view.geometry().xScr2Bmp(left - 2), -1);
    // Right of the picture the formula may pass the last column; inside it never does.
    EXPECT_EQ(view.geometry().xScr2Bmp(left + 40), 20);
    // The last pixel inside gives 39 / 2 = 19.
    for (int x = left; x < left + 40; ++x)
        ASSERT_LE(view.geometry().xScr2Bmp(x), 19) << x;
}

TEST(ViewGeometry, At50PercentEverySecondColumnIsSkipped)
{
    LayerView view;
    prepare(view, 1000, 10, 600, 50);
    view.setZoom(50);
    view.preparePaintGeometry();
    // 1000 columns at 50 % give an extent of 500. That is narrower than the 600-pixel client, so
    // all 500 screen columns are in the table.
    EXPECT_EQ(view.geometry().getExtentWidth(), 500);
    const AxisLookup& lookup = view.geometry().getLookupX();
    ASSERT_EQ(lookup.screenToPictureLength(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(lookup.screenToPicture(i), 2 * i) << i;
    // The reverse table sends both columns of each pair 2k and 2k + 1 to screen column k.
    const auto full = lookup.pictureToScreenFull();
    for (std::size_t k = 0; 2 * k + 1 < 1000; ++k) {
        ASSERT_EQ(full[2 * k], std::int32_t(k));
        ASSERT_EQ(full[2 * k + 1], std::int32_t(k));
    }
}

struct ExtentCase {
    int width;
    double zoom;
    int extent;
};

TEST(ViewGeometry, ExtentRoundsHalvesToEven)
{
    // Each extent is width * zoom / 100, rounded half to even: 5 at 50 % is 2.5 -> 2, 7 at 50 % is
    // 3.5 -> 4, 3 at 150 % is 4.5 -> 4, 1 at 50 % is 0.5 -> 0 and 9 at 50 % is 4.5 -> 4.
    for (const ExtentCase c : {ExtentCase{5, 50, 2}, {7, 50, 4}, {3, 150, 4}, {1, 50, 0}, {9, 50, 4}}) {
        LayerView view;
        prepare(view, c.width, 10, 50, 50);
        view.setZoom(c.zoom);
        EXPECT_EQ(view.geometry().getExtentWidth(), c.extent) << c.width << " at " << c.zoom << " %";
    }
}

TEST(ViewGeometry, PartlyVisibleColumnAtTheRightEdgeIsIncluded)
{
    LayerView view;
    prepare(view, 200, 200, 53, 50);
    view.setZoom(200);
    view.setViewXY(0, 0);
    view.preparePaintGeometry();
    // round(53 / 2) = 26 (half to even) columns cover 52 pixels; a 27th fills the 53rd.
    EXPECT_EQ(view.geometry().getPaintCoords().sourceWidth, 27);
    // The destination is the 27 columns at 2 pixels each, one pixel wider than the 53-pixel
    // client.
    EXPECT_EQ(view.geometry().getPaintCoords().destWidth, 54);
}

TEST(ViewGeometry, InvalidOrUnchangedZoomIsIgnored)
{
    CountingView view;
    int zoomChanges = 0;
    view.changed = [&](ViewChange change) { zoomChanges += change == ViewChange::Zoom; };
    // A zoom of 0, a negative, NaN or infinite zoom is rejected, and 100 equals the current zoom.
    // So none of them changes the factors, schedules an update, paints or reports a Zoom change.
    for (double z : {0.0, -5.0, 100.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        view.setZoom(z);
    EXPECT_EQ(view.geometry().getZoomX(), 100.0);
    EXPECT_EQ(view.updates, 0);
    EXPECT_EQ(view.immediatePaints, 0);
    EXPECT_EQ(zoomChanges, 0);

    // A valid new zoom applies to both axes and sets the inverse factor to 100 / 300. It paints
    // once at once, reports one Zoom change and leaves no paint lock held.
    view.setZoom(300);
    EXPECT_EQ(view.geometry().getZoomY(), 300.0);
    EXPECT_DOUBLE_EQ(view.geometry().getZoomFactorX(), 3.0);
    EXPECT_DOUBLE_EQ(view.geometry().getInvZoomFactorX(), 100.0 / 300.0);
    EXPECT_EQ(view.immediatePaints, 1);
    EXPECT_EQ(zoomChanges, 1);
    EXPECT_EQ(view.getPaintLockCount(), 0);
}

TEST(ViewGeometry, OneAxisZoomLeavesTheOtherAxis)
{
    // A bare ViewGeometry zooms one axis at a time; the inverse Y factor at 25 % is 100 / 25 = 4.
    ViewGeometry geometry;
    geometry.zoom(200, ViewGeometry::ZoomAxes::X);
    EXPECT_EQ(geometry.getZoomX(), 200.0);
    EXPECT_EQ(geometry.getZoomY(), 100.0);
    geometry.zoom(25, ViewGeometry::ZoomAxes::Y);
    EXPECT_EQ(geometry.getZoomY(), 25.0);
    EXPECT_EQ(geometry.getInvZoomFactorY(), 4.0);
    EXPECT_EQ(geometry.getZoomX(), 200.0);
}

struct ZoomScrollCase {
    const char* what;
    int startView;
    double zoom;
    int expectedView;
};

class ZoomKeepsTheCentre : public ::testing::TestWithParam<ZoomScrollCase> {};

// Picture 400 x 400 in a 100 x 100 client area, zoom 100 % at the start.
TEST_P(ZoomKeepsTheCentre, ScrollFollowsTheCentreColumn)
{
    const ZoomScrollCase& c = GetParam();
    LayerView view;
    prepare(view, 400, 400, 100, 100);
    // Both axes start at the same value and are expected to end at the same value, so each case
    // checks both.
    view.setViewXY(c.startView, c.startView);
    ASSERT_EQ(view.geometry().getViewX(), c.startView);
    view.setZoom(c.zoom);
    EXPECT_EQ(view.geometry().getViewX(), c.expectedView);
    EXPECT_EQ(view.geometry().getViewY(), c.expectedView);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoomKeepsTheCentre,
                         ::testing::Values(
                             // centre column 150 -> trunc(150 * 2 - 50)
                             ZoomScrollCase{"ZoomIn", 100, 200, 250},
                             // 351 * 2 - 50 = 652 is clamped to the limit before the zoom (401 - 100)
                             ZoomScrollCase{"ZoomInClampsToTheOldLimit", 301, 200, 301},
                             // 350 / 2 - 50 = 125, then the update lowers it to the new limit 200 - 100
                             ZoomScrollCase{"ZoomOutLowersToTheNewLimit", 300, 50, 100}),
                         [](const auto& info) { return std::string(info.param.what); });

struct LimitCase {
    const char* what;
    int pictureWidth;
    double zoom;
    bool scrollBars;
    IntPoint expected;
};

class MaxViewXY : public ::testing::TestWithParam<LimitCase> {};

// Picture pictureWidth x 200 in a 50 x 50 client area.
TEST_P(MaxViewXY, LimitsTheScrollPosition)
{
    const LimitCase& c = GetParam();
    LayerView view;
    view.setScrollBarsEnabled(c.scrollBars);
    prepare(view, c.pictureWidth, 200, 50, 50);
    view.setZoom(c.zoom);
    EXPECT_EQ(view.geometry().getMaxViewXY(), c.expected);
}

// Each limit is the zoomed size less the 50-pixel client, plus one picture column when scroll bars
// are on: 200 - 50 + 1 = 151, and at 200 % 400 - 50 + 2 = 352. A side that fits gives 0, as 40
// columns do at 100 % and 40 x 200 does at 25 %.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaxViewXY,
    ::testing::Values(LimitCase{"OneExtraColumnWithScrollBars", 200, 100, true, {151, 151}},
                      LimitCase{"NoExtraColumnWithoutScrollBars", 200, 100, false, {150, 150}},
                      LimitCase{"NarrowPictureScrollsOnlyDown", 40, 100, true, {0, 151}},
                      LimitCase{"FitsWhole", 40, 25, true, {0, 0}},
                      LimitCase{"Zoomed", 200, 200, true, {352, 352}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ViewGeometry, SetViewXYClampsAndRepaintsOnlyOnAChange)
{
    CountingView view;
    prepare(view, 200, 200, 50, 50);
    int scrolls = 0;
    view.changed = [&](ViewChange change) { scrolls += change == ViewChange::Scroll; };
    // Reset so only the paints of the calls below are counted.
    view.immediatePaints = 0;

    // -10 clamps to 0 and 1000 to the vertical limit 200 - 50 + 1 = 151; the change brings one
    // paint and one Scroll notice.
    view.setViewXY(-10, 1000);
    EXPECT_EQ(view.geometry().getViewX(), 0);
    EXPECT_EQ(view.geometry().getViewY(), 151);
    EXPECT_EQ(view.immediatePaints, 1);
    EXPECT_EQ(scrolls, 1);

    view.setViewXY(0, 151);
    // Both calls end at the position already held, so neither paints nor reports a scroll.
    view.setViewXY(-1, 500); // clamps to the same place
    EXPECT_EQ(view.immediatePaints, 1);
    EXPECT_EQ(scrolls, 1);
}

TEST(ViewGeometry, UpdateLowersTheScrollPositionWhenThePictureShrinks)
{
    LayerView view;
    prepare(view, 200, 200, 50, 50);
    view.setViewXY(150, 0);
    int scrolls = 0;
    testing::CallbackHost host;
    host.changed = [&](ViewChange change) { scrolls += change == ViewChange::Scroll; };
    // The host is attached after scrolling, so only the scroll caused by the shrink is counted.
    view.setHost(&host);
    // Shrinking the picture to 100 columns lowers the limit to 100 - 50 + 1 = 51, and the view is
    // pulled down to it.
    setPictureSize(view, 100, 200);
    EXPECT_EQ(view.geometry().getViewX(), 51);
    EXPECT_EQ(scrolls, 1);
}

TEST(ViewGeometry, TablesAreRebuiltOnlyWhenTheirKeyChanges)
{
    LayerView view;
    prepare(view, 300, 300, 50, 50);
    view.setZoom(200);
    view.preparePaintGeometry();
    const LookupKey key = view.geometry().getLookupKey();
    // The key holds both zooms, the 50 x 50 client and the 300 x 300 picture, and a scroll changes
    // none of them.
    EXPECT_EQ(key, (LookupKey{200, 200, 50, 50, 300, 300}));
    const std::int32_t* full = view.geometry().getLookupX().screenToPictureFull().data();

    // 33 quantises to 32 at 200 %, so the window begins 32 entries into the same full table.
    // Screen column 0 then reads picture column 32 / 2 = 16.
    view.setViewXY(33, 0);
    view.preparePaintGeometry();
    EXPECT_EQ(view.geometry().getLookupX().screenToPictureFull().data(), full)
        << "scrolling re-points the windows";
    EXPECT_EQ(view.geometry().getLookupX().screenToPictureWindow() - full, 32)
        << "the window starts at the quantised view";
    EXPECT_EQ(view.geometry().xScr2Bmp(0), 16);

    // A new zoom changes the key, so the tables are rebuilt; screen column 0 then reads the
    // quantised view divided by 3.
    view.setZoom(300);
    view.preparePaintGeometry();
    EXPECT_EQ(view.geometry().getLookupKey().zoomX, 300.0);
    EXPECT_EQ(view.geometry().xScr2Bmp(0), view.geometry().quantizeViewX(view.geometry().getViewX()) / 3);
}

TEST(ViewGeometry, EmptyPictureLeavesTheTablesEmptyAndUsesTheFormulas)
{
    LayerView view;
    // An empty bitmap gives no paint area, so no tables are built and the key stays default. The
    // conversions fall back to the arithmetic: 9 / 2 truncates to 4, and 4 * 2 = 8.
    view.stack().currentLayer().replaceBitmap(std::make_unique<Bitmap>());
    view.update();
    view.setZoom(200);
    view.preparePaintGeometry();
    EXPECT_EQ(view.geometry().getPaintCoords().destWidth, 0);
    EXPECT_FALSE(view.geometry().getLookupX().hasTables());
    EXPECT_EQ(view.geometry().getLookupKey(), LookupKey{});
    EXPECT_EQ(view.geometry().xScr2Bmp(view.geometry().getImageOffsetX() + 9), 4);
    EXPECT_EQ(view.geometry().xBmp2Scr(4), view.geometry().getImageOffsetX() + 8);
}

TEST(ViewGeometry, ConversionsSaturateInsteadOfOverflowing)
{
    LayerView view;
    prepare(view, 100, 100, 50, 50);
    // At a zoom of a million the products pass the 32-bit range, and the conversions clamp to the
    // int32 limits instead of wrapping.
    view.setZoom(1e6);
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(view.geometry().xBmp2Scr(big), big);
    EXPECT_LE(view.geometry().xScr2Bmp(std::numeric_limits<std::int32_t>::min()), 0);
    // A layer origin at the maximum pushes the per-layer conversion past the range too, and it
    // saturates the same way.
    view.stack().at(0).originX = big;
    EXPECT_EQ(view.geometry().convXBmp2Scr(view.stack().at(0), big), big);
}

} // namespace
} // namespace quill
