/*
 * Drives a test view through simulated mouse presses, drags, releases and hovers, and checks how
 * layers are picked, moved and resized and how cursors and interaction sets respond. MouseView
 * records each notification as a string in log, such as "Selected 1", "Moving 1", "Resized 1" or
 * "update", and the tests compare that log with the sequence they expect. The LayerMouse fixture
 * places the picture inside a wider client area, so client() must convert picture positions before
 * they are fed to the view. AutoScroll instead uses a picture larger than the window to exercise
 * scrolling during a drag.
 */
#include "view/MouseView_test.h"

#include <array>
#include <string>
#include <vector>

namespace quill {
namespace {

using testing::addLayer;
using testing::drag;
using testing::dragInSteps;
using testing::hover;
using testing::MouseView;
using testing::moveAndResize;
using testing::press;
using testing::release;

using Log = std::vector<std::string>;

// Builds an InteractionSet by OR-ing the bit of each item, so an empty list gives 0 and a repeated
// item adds nothing; set({Zoom, Scroll}) equals interactionBit(Zoom) | interactionBit(Scroll).
constexpr InteractionSet set(std::initializer_list<Interaction> items)
{
    InteractionSet bits = 0;
    for (Interaction item : items)
        bits |= interactionBit(item);
    return bits;
}

// A picture in a larger client area, so that the picture area starts at (offset, offset).
class LayerMouse : public ::testing::Test {
  protected:
    // The client area is 400 x 400 around a 300 x 300 base bitmap, leaving a 50-pixel margin on
    // every side; update and place run before any test adds layers or sends events.
    void SetUp() override
    {
        view.setClientSize(picture + 2 * offset, picture + 2 * offset);
        view.stack().at(0).getBitmap().allocate(picture, picture, PixelFormat::Rgb24);
        view.setMouseInteract(moveAndResize);
        view.update();
        view.place();
    }

    // Valid only at 100% zoom with no scroll, as in this fixture: client(15, 20) gives (65, 70).
    IntPoint client(int x, int y) const { return {x + offset, y + offset}; }

    static constexpr int picture = 300;
    static constexpr int offset = 50;
    MouseView view;
};

// --- Interaction conflicts ------------------------------------------------------------------------

struct InteractCase {
    const char* name;
    InteractionSet before;
    InteractionSet requested;
    InteractionSet stored;
};

// Each case resolves a request against the set held before it: adding Zoom to the layer items
// keeps only Zoom, adding Scroll to Zoom keeps both, and the polygon and magic wand items drop
// Zoom. When nothing new is requested, as in the removal case, the request is stored as it is.
TEST(MouseInteract, FirstNewItemDecidesWhatStays)
{
    using I = Interaction;
    const InteractCase cases[] = {
        {"layer items alone", 0, moveAndResize, moveAndResize},
        {"zoom drops the layer items", moveAndResize, moveAndResize | set({I::Zoom}), set({I::Zoom})},
        {"scroll keeps zoom", set({I::Zoom}), set({I::Zoom, I::Scroll, I::Select}),
         set({I::Zoom, I::Scroll})},
        {"select wins over zoom", 0, set({I::Select, I::Zoom, I::MoveLayers}), set({I::Select, I::Zoom})},
        {"polygon stands alone", set({I::Zoom}), set({I::Zoom, I::SelectPolygon}), set({I::SelectPolygon})},
        {"circle keeps zoom", 0, set({I::SelectCircle, I::Zoom, I::SelectLasso}),
         set({I::SelectCircle, I::Zoom})},
        {"lasso before zoom selection", 0, set({I::SelectLasso, I::SelectZoom}), set({I::SelectLasso})},
        {"zoom selection keeps zoom", set({I::MoveLayers}), set({I::MoveLayers, I::SelectZoom, I::Zoom}),
         set({I::SelectZoom, I::Zoom})},
        {"magic wand stands alone", set({I::Zoom}), set({I::Zoom, I::SelectMagicWand}),
         set({I::SelectMagicWand})},
        {"layer item added to a selection", set({I::Select}), set({I::Select, I::MoveLayers}),
         set({I::MoveLayers})},
        {"removal without layer items", set({I::SelectCircle, I::Zoom}), set({I::Zoom}), set({I::Zoom})},
        {"everything off", moveAndResize, 0, 0},
    };
    for (const InteractCase& c : cases) {
        // A fresh view per case, so the only earlier state is c.before.
        MouseView view;
        view.setMouseInteract(c.before);
        // Guards the starting point, so a failure below can only come from resolving the second
        // request.
        ASSERT_EQ(view.dragController().getMouseInteract(), c.before) << c.name;
        view.setMouseInteract(c.requested);
        EXPECT_EQ(view.dragController().getMouseInteract(), c.stored) << c.name;
    }
}

// MoveLayers is already part of moveAndResize, so both repeated calls resolve to the held set and
// must log no refresh.
TEST(MouseInteract, UnchangedSetDoesNotRefresh)
{
    MouseView view;
    view.setMouseInteract(moveAndResize);
    // Clears the entries from the first call so that only the repeated calls are checked.
    view.log.clear();
    view.setMouseInteract(moveAndResize);
    // Resolves to the set already held.
    view.setMouseInteract(moveAndResize | interactionBit(Interaction::MoveLayers));
    EXPECT_TRUE(view.log.empty());
}

// --- Layer hit test -------------------------------------------------------------------------------

TEST_F(LayerMouse, HitTestHonoursAlphaEdgesAndVisibility)
{
    // Two 50 x 50 layers at picture (10, 10) stacked exactly over each other, so only alpha, flags
    // and stack order decide which one is hit.
    Layer& below = addLayer(view, 50, 50, 10, 10);
    Layer& top = addLayer(view, 50, 50, 10, 10);
    // The top layer's left half is fully transparent.
    Bitmap& alpha = top.getBitmap().getAlphaChannel();
    // Zeroes buffer columns 0 to 24 on every row, so picture x 15 (buffer x 5) is transparent and
    // picture x 40 (buffer x 30) is opaque.
    for (int y = 0; y < 50; ++y)
        std::fill_n(alpha.getScanLine(y), 25, std::uint8_t(0));
    // Placement is recomputed after the layers were added and their alpha changed.
    view.place();

    const IntPoint clear = client(15, 20), opaque = client(40, 20);
    // findLayerAt returns a stack index: 1 is the lower layer, 0 the base picture and -1 a point
    // outside the picture.
    EXPECT_EQ(view.dragController().findLayerAt(clear.x, clear.y), 1)
        << "falls through the transparent pixel";
    EXPECT_EQ(view.dragController().findLayerAt(opaque.x, opaque.y), 2);
    // Right and bottom edges of screenBox belong to the layer (the buffer index is clamped).
    EXPECT_EQ(view.dragController().findLayerAt(offset + 60, offset + 60), 2);
    EXPECT_EQ(view.dragController().findLayerAt(offset + 61, offset + 60), 0);
    EXPECT_EQ(view.dragController().findLayerAt(offset - 1, offset), -1) << "left of the picture";

    // OR-ing keeps the other selection options; with this bit set, transparent pixels no longer
    // let the point fall through.
    view.dragController().setSelectionOptions(view.dragController().getSelectionOptions() |
                                              selectionOptionBit(SelectionOption::SelectTransparentLayers));
    EXPECT_EQ(view.dragController().findLayerAt(clear.x, clear.y), 2);

    // visible and selectable are read straight from the layers, without another place().
    top.visible = false;
    EXPECT_EQ(view.dragController().findLayerAt(opaque.x, opaque.y), 1);
    below.selectable = false;
    EXPECT_EQ(view.dragController().findLayerAt(opaque.x, opaque.y), 0);
}

// (5, 5) lies in the margin, so the press hits nothing; the drag must neither change the current
// layer nor log anything.
TEST_F(LayerMouse, PressOnNothingChangesNothing)
{
    addLayer(view, 50, 50, 10, 10);
    view.setLayersCurrent(0);
    view.log.clear();
    view.mouseDown(press(5, 5));
    view.mouseMove(drag(20, 20));
    view.mouseUp(release(20, 20));
    EXPECT_EQ(view.stack().current(), 0);
    EXPECT_TRUE(view.log.empty());
}

// --- Moving -----------------------------------------------------------------------------------------

TEST_F(LayerMouse, DragAtDoubleZoomTelescopesBackExactly)
{
    // At 200% each picture pixel spans two screen pixels, so a seven-pixel drag covers 3.5 picture
    // pixels.
    view.setZoom(200);
    Layer& layer = addLayer(view, 20, 20, 10, 10);
    view.setLayersCurrent(0);
    // Two phases of the pointer against the 2-pixel grid give moves of 3 and 4 pixels.
    std::vector<int> moves;
    // Phase 0 starts on the screen position that xBmp2Scr gives for picture x 15, and phase 1
    // starts one screen pixel to the right; after seven steps the grabbed point has moved 3 or 4
    // picture pixels, as checked at the end.
    for (int phase : {0, 1}) {
        view.log.clear();
        const IntPoint start{view.geometry().xBmp2Scr(15) + phase, view.geometry().yBmp2Scr(15)};
        view.mouseDown(press(start.x, start.y));
        // The picture distance between the layer origin and the point under the pointer at the
        // press; it must stay the same after every step, so the layer follows the pointer in whole
        // picture pixels without drifting.
        const int grabOffset = layer.originX - view.geometry().xScr2Bmp(start.x);
        IntPoint at = start;
        for (int step = 0; step < 7; ++step) {
            // dragInSteps returns the position it reached, which becomes the start of the next
            // step.
            at = dragInSteps(view, at, {at.x + 1, at.y});
            ASSERT_EQ(layer.originX - view.geometry().xScr2Bmp(at.x), grabOffset) << "step " << step;
        }
        moves.push_back(layer.originX - 10);
        // Dragging back to the start must return the origin exactly to (10, 10), whatever the
        // phase.
        dragInSteps(view, at, start);
        view.mouseUp(release(start.x, start.y));
        EXPECT_EQ(layer.originX, 10);
        EXPECT_EQ(layer.originY, 10);

        Log expected;
        // The press makes layer 1 current only in phase 0; in phase 1 it is already current, so no
        // extra update is logged.
        if (phase == 0)
            expected.push_back("update"); // layer 1 became current
        expected.push_back("Selected 1");
        // Seven steps out and seven back give 14 move events, each logging an update and then
        // Moving.
        for (int i = 0; i < 14; ++i)
            expected.insert(expected.end(), {"update", "Moving 1"});
        expected.push_back("Moved 1");
        EXPECT_EQ(view.log, expected);
    }
    EXPECT_EQ(moves, (std::vector<int>{3, 4}));
}

// The added layer is already current, yet the press still logs Selected, and a release without
// motion still logs Moved.
TEST_F(LayerMouse, PressOnCurrentLayerStillSelectsAndReleaseMoves)
{
    addLayer(view, 50, 50, 10, 10);
    view.log.clear();
    const IntPoint p = client(30, 30);
    view.mouseDown(press(p.x, p.y));
    EXPECT_EQ(view.dragController().getShownCursor(), ViewCursor::Move);
    view.mouseUp(release(p.x, p.y));
    EXPECT_EQ(view.log, (Log{"Selected 1", "Moved 1"}));
    // The release resets both the cursor and the moving layer.
    EXPECT_EQ(view.dragController().getShownCursor(), ViewCursor::Cross);
    EXPECT_EQ(view.dragController().getMovingLayer(), -1);

    // Other buttons do nothing with the layer items only.
    view.log.clear();
    // With only the layer items enabled, the right button neither picks nor moves.
    view.mouseDown({.x = p.x, .y = p.y, .button = MouseButton::Right, .buttonHeld = true});
    view.mouseUp({.x = p.x, .y = p.y, .button = MouseButton::Right});
    EXPECT_TRUE(view.log.empty());
}

TEST_F(LayerMouse, LockedLayerIsPickedButNeverChanged)
{
    // A 100 x 50 layer at (10, 10), so its bottom-right grip sits at picture (110, 60).
    Layer& layer = addLayer(view, 100, 50, 10, 10);
    layer.locked = true;
    view.setLayersCurrent(0);
    view.log.clear();
    // Updates are left out of the log so that only the pick and move notifications are compared.
    view.logUpdates = false;

    IntPoint at = client(40, 30);
    view.mouseDown(press(at.x, at.y));
    // The locked layer is picked but shows Cross instead of Move, and the drag leaves its origin
    // at (10, 10).
    EXPECT_EQ(view.dragController().getShownCursor(), ViewCursor::Cross);
    at = dragInSteps(view, at, {at.x + 5, at.y + 3});
    view.mouseUp(release(at.x, at.y));
    EXPECT_EQ(view.log, (Log{"Selected 1", "Moved 1"}));
    EXPECT_EQ((IntPoint{layer.originX, layer.originY}), (IntPoint{10, 10}));

    // A press on a grip position of the locked current layer resizes nothing and picks nothing.
    view.log.clear();
    view.logUpdates = true;
    // The press is on the bottom-right grip: the grip is recorded, but no layer starts moving and
    // none is picked.
    const IntPoint grip = client(110, 60);
    view.mouseDown(press(grip.x, grip.y));
    EXPECT_EQ(view.dragController().getGrabbedGrip(), Grip::BottomRight);
    EXPECT_EQ(view.dragController().getMovingLayer(), -1);
    dragInSteps(view, grip, {grip.x + 20, grip.y});
    view.mouseUp(release(grip.x + 20, grip.y));
    // Resized and an update are still logged, while width and height keep their initial 0.
    EXPECT_EQ(view.log, (Log{"Resized 1", "update"}));
    EXPECT_EQ((IntPoint{layer.width, layer.height}), (IntPoint{0, 0}));
}

// --- Resizing ---------------------------------------------------------------------------------------

struct ResizeCase {
    const char* name;
    IntPoint buffer;
    Grip grip;
    // Points are picture coordinates and are converted with client(); each one is reached with
    // dragInSteps, so a path can go out and come back.
    std::vector<IntPoint> path; // picture-area points after the press on the grip's centre
    bool alt;
    // Display size is read back with getWidth and getHeight.
    std::array<int, 4> expected; // originX, originY, display width, display height
};

// Each layer starts at (10, 10). A buffer of {100, 50} has its far corner at (110, 60), so
// top-right to (150, 0) gives width 140 and height 60. With Alt the buffer's 2:1 ratio is kept:
// top-left to (50, 10) takes its width from x, 160, and its height 80 follows, leaving origin y
// 110 - 80 = 30.
TEST_F(LayerMouse, GripsResizeByTheirRule)
{
    // clang-format off
    const ResizeCase cases[] = {
        {"top-left to (30, 20)", {100, 50}, Grip::TopLeft, {{30, 20}}, false, {30, 20, 80, 40}},
        // The origin stops where the size reached its minimum.
        {"top-left past the far corner", {100, 50}, Grip::TopLeft, {{200, 100}}, false, {108, 58, 1, 1}},
        {"top-right", {100, 50}, Grip::TopRight, {{150, 0}}, false, {10, 0, 140, 60}},
        {"bottom-left", {100, 50}, Grip::BottomLeft, {{0, 80}}, false, {0, 10, 110, 70}},
        {"right side past the left edge", {100, 50}, Grip::RightSide, {{0, 35}}, false, {10, 10, 1, 50}},
        // Width reaches 1 at pointer 109; the 21 pixels travelled after that stay between the
        // pointer and the left edge on the way back.
        {"left side across and back", {100, 50}, Grip::LeftSide, {{130, 35}, {60, 35}}, false, {38, 10, 71, 50}},
        {"top side", {100, 50}, Grip::TopSide, {{60, 5}}, false, {10, 5, 100, 55}},
        {"bottom side down and up", {100, 50}, Grip::BottomSide, {{60, 75}, {60, 70}}, false, {10, 10, 100, 60}},
        {"bottom-right with Alt", {200, 100}, Grip::BottomRight, {{230, 110}}, true, {10, 10, 220, 110}},
        {"right side with Alt is bottom-right", {200, 100}, Grip::RightSide, {{250, 60}}, true, {10, 10, 240, 120}},
        {"top side with Alt is top-left", {200, 100}, Grip::TopSide, {{110, 20}}, true, {30, 20, 180, 90}},
        {"top-left with Alt", {200, 100}, Grip::TopLeft, {{50, 10}}, true, {50, 30, 160, 80}},
    };
    // clang-format on
    for (const ResizeCase& c : cases) {
        // A fresh view per case so that no resize carries over; the fixture's own view is not used
        // here.
        MouseView view;
        view.setClientSize(picture + 2 * offset, picture + 2 * offset);
        view.stack().at(0).getBitmap().allocate(picture, picture, PixelFormat::Rgb24);
        view.setMouseInteract(moveAndResize);
        Layer& layer = addLayer(view, c.buffer.x, c.buffer.y, 10, 10);

        // Grip boxes for layer 1 are indexed by the grip's enumerator minus one, and the press
        // lands on the centre of that box.
        const IntRect box = view.calcLayerGripCoords(1)[std::size_t(c.grip) - 1];
        IntPoint at{box.left + gripHalfSize, box.top + gripHalfSize};
        view.mouseDown(press(at.x, at.y, c.alt));
        ASSERT_EQ(view.dragController().getGrabbedGrip(), c.grip) << c.name;
        for (IntPoint point : c.path)
            at = dragInSteps(view, at, client(point.x, point.y), c.alt);
        view.mouseUp(release(at.x, at.y));
        EXPECT_EQ((std::array{layer.originX, layer.originY, layer.getWidth(), layer.getHeight()}), c.expected)
            << c.name;
    }
}

// A two-pixel drag on the bottom-right grip gives two move events, each logging an update and then
// Resizing; the release logs Resized before its update and clears the grabbed grip.
TEST_F(LayerMouse, ResizeNotifiesAfterEachUpdateAndUpdatesAfterRelease)
{
    addLayer(view, 100, 50, 10, 10);
    view.log.clear();
    const IntPoint grip = client(110, 60);
    view.mouseDown(press(grip.x, grip.y));
    dragInSteps(view, grip, {grip.x + 2, grip.y});
    view.mouseUp(release(grip.x + 2, grip.y));
    EXPECT_EQ(view.log, (Log{"update", "Resizing 1", "update", "Resizing 1", "Resized 1", "update"}));
    EXPECT_EQ(view.dragController().getGrabbedGrip(), Grip::None);
}

// --- Auto-scroll --------------------------------------------------------------------------------------

// A 400 x 300 picture in a 100 x 100 client area: the picture area is the whole client area.
class AutoScroll : public ::testing::Test {
  protected:
    // The picture is wider and taller than the window, so the view can scroll on both axes.
    void SetUp() override
    {
        view.setClientSize(100, 100);
        view.stack().at(0).getBitmap().allocate(400, 300, PixelFormat::Rgb24);
        view.setMouseInteract(moveAndResize);
        view.update();
        view.place();
        // Ensures enough horizontal scroll range for the pointer positions used below.
        ASSERT_GT(view.geometry().getMaxViewXY().x, 200);
    }

    MouseView view;
};

TEST_F(AutoScroll, ReachesTheLimitInOneEventAndTheLayerStaysWithThePointer)
{
    // The 300 x 200 layer covers the whole window, and the view is unscrolled, so the press grabs
    // picture point (50, 50).
    Layer& layer = addLayer(view, 300, 200, 0, 0);
    view.log.clear();
    view.mouseDown(press(50, 50));
    // The pointer is held 10 pixels right of the picture area's last column.
    view.mouseMove(drag(109, 50));
    // A single move event beyond the right edge scrolls all the way to the limit, while y stays
    // put because the pointer is inside the window vertically.
    EXPECT_EQ(view.geometry().getViewX(), view.geometry().getMaxViewXY().x);
    EXPECT_EQ(view.geometry().getViewY(), 0);
    // The grabbed picture point (50, 50) is under the pointer again.
    EXPECT_EQ(layer.originX, view.geometry().xScr2Bmp(109) - 50);
    EXPECT_EQ(layer.originY, 0);
    EXPECT_EQ(view.log, (Log{"Selected 1", "update", "Moving 1"}));
}

TEST_F(AutoScroll, ResizeFollowsThePointerAcrossTheScroll)
{
    // A layer 80 wide at (0, 0) puts its right-side grip at screen x 80, at y 25, the middle of
    // its height of 50.
    Layer& layer = addLayer(view, 80, 50, 0, 0);
    view.mouseDown(press(80, 25));
    ASSERT_EQ(view.dragController().getGrabbedGrip(), Grip::RightSide);
    view.mouseMove(drag(115, 25));
    EXPECT_EQ(view.geometry().getViewX(), view.geometry().getMaxViewXY().x);
    // The origin is 0, so the width equals the picture x under the pointer after the scroll.
    EXPECT_EQ(layer.width, view.geometry().xScr2Bmp(115));
    // The start box is kept in screen coordinates and moves with the scroll.
    EXPECT_EQ(view.dragController().getResizeStartBox().left, -view.geometry().getViewX());
}

// --- Hover cursors ------------------------------------------------------------------------------------

TEST_F(LayerMouse, HoverShowsGripMoveOrBaseCursor)
{
    // Corners (10, 10) and (110, 60) and side midpoints such as (10, 35) and (60, 10) are the grip
    // centres of this layer.
    Layer& layer = addLayer(view, 100, 50, 10, 10);
    view.log.clear();
    struct HoverCase {
        IntPoint at;
        ViewCursor cursor;
    };
    const HoverCase cases[] = {
        {client(10, 10), ViewCursor::SizeFDiag},
        {client(110, 60), ViewCursor::SizeFDiag},
        {client(110, 10), ViewCursor::SizeBDiag},
        {client(10, 60), ViewCursor::SizeBDiag},
        {client(10, 35), ViewCursor::SizeHor},
        {client(114, 39), ViewCursor::SizeHor},
        {client(60, 10), ViewCursor::SizeVer},
        {client(60, 60), ViewCursor::SizeVer},
        {client(40, 30), ViewCursor::Move},
        {client(200, 200), ViewCursor::Cross},
        {{5, 5}, ViewCursor::Cross},
    };
    for (const HoverCase& c : cases) {
        view.mouseMove(hover(c.at.x, c.at.y));
        EXPECT_EQ(view.dragController().getShownCursor(), c.cursor) << c.at.x << "," << c.at.y;
    }
    // view.cursors records each cursor change the view reports; the last one must match the cursor
    // now shown.
    EXPECT_EQ(view.cursors.back(), ViewCursor::Cross) << "the hook saw the last change";

    // A locked layer shows neither grips nor the move cursor.
    layer.locked = true;
    // offset + 10 is the top-left grip of the layer.
    view.mouseMove(hover(offset + 10, offset + 10));
    EXPECT_EQ(view.dragController().getShownCursor(), ViewCursor::Cross);
    view.mouseMove(hover(offset + 40, offset + 30));
    EXPECT_EQ(view.dragController().getShownCursor(), ViewCursor::Cross);
    EXPECT_TRUE(view.log.empty()) << "hovering raises nothing";
}

// With ResizeLayers alone, a point inside the layer is not a target: the hover shows Cross, and
// the drag picks nothing and moves nothing.
TEST_F(LayerMouse, ResizeOnlyIgnoresPressesAwayFromGrips)
{
    Layer& layer = addLayer(view, 100, 50, 10, 10);
    view.setLayersCurrent(0);
    view.setMouseInteract(interactionBit(Interaction::ResizeLayers));
    view.log.clear();
    const IntPoint inside = client(40, 30);
    view.mouseMove(hover(inside.x, inside.y));
    EXPECT_EQ(view.dragController().getShownCursor(), ViewCursor::Cross);
    view.mouseDown(press(inside.x, inside.y));
    dragInSteps(view, inside, {inside.x + 5, inside.y});
    view.mouseUp(release(inside.x + 5, inside.y));
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(view.stack().current(), 0);
    EXPECT_EQ(layer.originX, 10);
}

} // namespace
} // namespace quill
