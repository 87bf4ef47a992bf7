/*
 * Tests ViewGeometry, StackPainter and LayerDragController without a LayerView around them.
 * ViewGeometry is treated as a value: a natural geometry maps picture and client one to one, and a
 * copy keeps the conversions it had when taken. StackPainter paints a const LayerStack built by
 * smallStack. It writes layer placements only into a LayerPlacements object passed through
 * PaintOptions. LayerDragController works through a FakeSurface that owns its own stack, geometry
 * and placements, and logs the selections, changes, notifications and cursors the controller asks
 * for.
 */
#include "view/LayerDragController.h"
#include "view/PaintFixture_test.h"
#include "view/StackPainter.h"
#include "view/ViewGeometry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// The parts of the view engine used on their own, without the facade.
namespace quill {
namespace {

using namespace testing;

// A 40 x 30 pattern with a 10 x 10 solid layer at (5, 4), on a stack of its own.
LayerStack smallStack()
{
    LayerStack stack;
    // Each layer is built around a bitmap of its own, so no view is needed.
    auto bottom = std::make_unique<Layer>(std::make_unique<Bitmap>(40, 30, PixelFormat::Rgb24));
    fillPattern(bottom->getBitmap());
    stack.push_back(std::move(bottom));
    auto top = std::make_unique<Layer>(std::make_unique<Bitmap>(10, 10, PixelFormat::Rgb24));
    fillSolid(top->getBitmap(), Rgb{1, 2, 3});
    top->originX = 5;
    top->originY = 4;
    stack.push_back(std::move(top));
    return stack;
}

TEST(ViewGeometryValue, NaturalGeometryMapsOneToOne)
{
    const ViewGeometry g = ViewGeometry::natural(40, 30, 40, 30);
    EXPECT_EQ(g.getPaintCoords(), (PaintCoords{0, 0, 40, 30, 40, 30}));
    // The y check uses p % 30, so 39 maps to row 9 inside the 30-row picture.
    for (int p : {0, 7, 39}) {
        EXPECT_EQ(g.xScr2Bmp(p), p);
        EXPECT_EQ(g.xBmp2Scr(p), p);
        EXPECT_EQ(g.yScr2Bmp(p % 30), p % 30);
    }
}

// A copy keeps converting as the original did when it was taken.
TEST(ViewGeometryValue, CopyIsIndependentOfTheOriginal)
{
    ViewGeometry g;
    g.setPictureSize(200, 100);
    g.setClientSize(50, 50, 50, 50);
    g.updateLimits();
    g.calcPaintCoords();
    g.createCoordConvLUT(true);
    // Taken at 100 percent, before zoom(400) and the recomputation that follows it change g's
    // tables.
    const ViewGeometry copy = g;
    ASSERT_TRUE(g.zoom(400, ViewGeometry::ZoomAxes::Both));
    g.updateLimits();
    g.calcPaintCoords();
    g.createCoordConvLUT(true);
    EXPECT_EQ(copy.getZoomX(), 100.0);
    EXPECT_EQ(copy.xScr2Bmp(20), 20);
    EXPECT_NE(g.xScr2Bmp(20), 20);
}

// The painter reads a const stack and records where layers landed only into placements it is
// given; placements of layers that left the stack are dropped at the next recording.
TEST(StackPainterPart, PaintsAConstStackAndRecordsPlacementsOnlyWhenGivenSome)
{
    LayerStack stack = smallStack();
    // Painting through a const reference shows that the painter never needs to change the stack.
    const LayerStack& layers = stack;
    const ViewGeometry g = ViewGeometry::natural(40, 30, 40, 30);
    Bitmap target(40, 30, PixelFormat::Rgb24);
    PaintOptions options;
    // These default options carry no placements, so this paint records nothing.
    StackPainter(layers, g, options).paint(target, {});
    EXPECT_EQ(pixelAt(target, 0, 0), patternPixel(0, 0));
    EXPECT_EQ(pixelAt(target, 5, 4), (Rgb{1, 2, 3}));
    EXPECT_EQ(pixelAt(target, 15, 4), patternPixel(15, 4));

    LayerPlacements placements;
    // A layer that was never recorded gives a default-constructed placement.
    EXPECT_EQ(placements.of(*stack[1]), LayerPlacement{});
    options.placements = &placements;
    StackPainter(layers, g, options).paint(target, {});
    // With the natural geometry, the box is the origin (5, 4) to origin plus size (15, 14), with
    // the right and bottom edges exclusive.
    EXPECT_EQ(placements.screenBox(*stack[1]), (IntRect{5, 4, 15, 14}));
    EXPECT_EQ(placements.of(*stack[1]).drawn, (DrawingInfo{5, 4, 10, 10, 0, 0, 10, 10}));
    EXPECT_EQ(placements.screenBox(*stack[0]), (IntRect{0, 0, 40, 30}));

    // Keeping removed layers keeps the removed layer alive, so its address can still be looked up
    // after remove(1).
    stack.keepRemovedLayers(true);
    stack.remove(1);
    const auto removed = stack.takeRemovedLayers();
    ASSERT_EQ(removed.size(), 1u);
    // Painting again with the same placements drops the record of the layer that left the stack,
    // while layer 0 keeps its box.
    StackPainter(layers, g, options).paint(target, {});
    EXPECT_EQ(placements.of(*removed[0]), LayerPlacement{});
    EXPECT_EQ(placements.screenBox(*stack[0]), (IntRect{0, 0, 40, 30}));

    Bitmap grey(4, 4, PixelFormat::Gray8);
    // A Gray8 target is rejected with std::invalid_argument.
    EXPECT_THROW(StackPainter(layers, g, options).paint(grey, {}), std::invalid_argument);
}

// The controller sees only the narrow surface: a stack, a geometry and a few services.
class FakeSurface : public DragSurface {
  public:
    LayerStack& dragStack() override { return stack; }
    const ViewGeometry& dragGeometry() const override { return geometry; }
    const LayerPlacements& dragPlacements() const override { return placements; }
    // Selection goes straight to the stack's current index, where the test reads it back.
    void dragSelect(std::int32_t index) override { stack.setCurrent(index); }
    void dragLayerChanged(std::int32_t index) override { log.push_back("changed " + std::to_string(index)); }
    void dragNotify(std::int32_t layer, LayerEvent event) override
    {
        log.push_back("notify " + std::to_string(layer) + " " + std::to_string(int(event)));
    }
    // Scrolling moves nothing and no separate pointer position is reported.
    IntPoint dragScrollBy(std::int32_t, std::int32_t) override { return {}; }
    std::optional<IntPoint> dragPointer() const override { return std::nullopt; }
    void dragShowCursor(ViewCursor cursor) override { cursors.push_back(cursor); }

    LayerStack stack = smallStack();
    ViewGeometry geometry = ViewGeometry::natural(40, 30, 40, 30);
    LayerPlacements placements;
    std::vector<std::string> log;
    std::vector<ViewCursor> cursors;
};

TEST(LayerDragControllerPart, DragMovesTheLayerUnderThePointer)
{
    FakeSurface surface;
    // No painter runs here, so the box that hit-testing needs is recorded by hand.
    surface.placements.record(*surface.stack[1], {{5, 4, 15, 14}, {}});
    LayerDragController drag(surface);
    EXPECT_TRUE(drag.setMouseInteract(interactionBit(Interaction::MoveLayers)));
    // (8, 6) lies inside the box 5..15 by 4..14, so the press selects layer 1 and makes it the
    // moving layer.
    drag.mouseDown({.x = 8, .y = 6, .leftHeld = true, .buttonHeld = true});
    EXPECT_EQ(surface.stack.current(), 1);
    EXPECT_EQ(drag.getMovingLayer(), 1);
    drag.mouseMove({.x = 11, .y = 8, .leftHeld = true, .buttonHeld = true});
    drag.mouseUp({.x = 11, .y = 8});
    // The pointer moved by (3, 2), so the origin goes from (5, 4) to (8, 6).
    EXPECT_EQ(surface.stack[1]->originX, 8);
    EXPECT_EQ(surface.stack[1]->originY, 6);
    // The expected order is a notification on press, the changed call from the move, then two more
    // notifications for the move and the release.
    const std::vector<std::string> expected{"notify 1 0", "changed 1", "notify 1 3", "notify 1 1"};
    EXPECT_EQ(surface.log, expected);
    // The move cursor is shown while dragging, and the cross cursor is shown after release.
    EXPECT_EQ(surface.cursors, (std::vector<ViewCursor>{ViewCursor::Move, ViewCursor::Cross}));
}

} // namespace
} // namespace quill
