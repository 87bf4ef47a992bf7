/*
 * Covers the `LayerView` operations on its layer stack. These include the construction defaults,
 * index errors and the walk down to a selectable layer when choosing the current one. They also
 * include adding, inserting, removing and moving layers while keeping each mask directly above its
 * owner (in these stacks a name such as "Am" sits above "A" as its mask), plus clearing, size
 * sync, emptiness, blanking and alpha removal. The remaining tests cover platform bitmaps, host
 * notifications and the update and paint lock counters. After every change of the current layer,
 * the tests check that the work bitmap is that layer's buffer. `CountingView` counts updates and
 * repaint requests so the tests can tell when a change refreshes the view.
 */
#include "view/ViewFixture_test.h"

#include <QImage>

#include <stdexcept>

namespace quill {
namespace {

using testing::buildStack;
using testing::CountingView;
using testing::layerNames;

// Built from 0x99, 0x66, 0x33; `backgroundPixel` below expects the bytes in the reverse order when
// read from the buffer.
constexpr Color testBackground = makeColor(0x99, 0x66, 0x33);

// Reads the three raw bytes of pixel x on row y of an Rgb24 buffer in memory order, so the
// components come back reversed from the `makeColor` arguments.
Rgb pixelAt(Bitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.getScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

const Rgb backgroundPixel{0x33, 0x66, 0x99};

TEST(LayerViewConstruction, OneLockedFramelessLayerOfTheClientSize)
{
    LayerView view;
    ASSERT_EQ(view.stack().count(), 1);
    EXPECT_EQ(view.stack().current(), 0);
    const Layer& layer = view.stack().currentLayer();
    EXPECT_FALSE(layer.visibleBox);
    EXPECT_TRUE(layer.locked);
    EXPECT_EQ(&view.getWorkBitmap(), &layer.getBitmap());
    EXPECT_EQ(view.getWorkBitmap().getWidth(), LayerView::defaultClientSize);
    EXPECT_EQ(view.getWorkBitmap().getPixelFormat(), PixelFormat::Rgb24);
    EXPECT_NE(view.getPlatformBitmapHandle(), nullptr);
    EXPECT_EQ(view.geometry().getPictureWidth(), 50);
    EXPECT_EQ(view.geometry().getPictureHeight(), 50);
    EXPECT_EQ(view.getBackground(), LayerView::defaultBackground);
}

// Both an index just past the single layer and a negative index throw `std::out_of_range` with a
// message naming the index. A failed insert leaves the count unchanged.
TEST(LayerViewList, GetLayerOutsideTheListFailsWithTheIndexError)
{
    LayerView view;
    for (int index : {1, -1}) {
        try {
            view.stack().at(index);
            FAIL() << "no error for index " << index;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    EXPECT_THROW(view.layersInsert(1), std::out_of_range);
    EXPECT_EQ(view.stack().count(), 1);
}

// `target` is the index passed to `setLayersCurrent`, and `expected` is the layer that ends up
// current. From a layer that is not selectable, the walk goes down to the nearest selectable one
// and stops at layer 0 even when that layer is not selectable either.
struct WalkCase {
    const char* what;
    std::vector<bool> selectable;
    int target;
    int expected;
};

class SetLayersCurrentWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SetLayersCurrentWalk, WalksDownToASelectableLayer)
{
    const WalkCase& c = GetParam();
    LayerView view;
    buildStack(view, {"L0", "L1", "L2", "L3"});
    view.setLayersCurrent(0);
    for (int i = 0; i < 4; ++i)
        view.stack().at(i).selectable = c.selectable[std::size_t(i)];
    view.setLayersCurrent(c.target);
    EXPECT_EQ(view.stack().current(), c.expected);
    EXPECT_EQ(&view.getWorkBitmap(), &view.stack().at(c.expected).getBitmap());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetLayersCurrentWalk,
    ::testing::Values(WalkCase{"TopTwoNotSelectable", {true, true, false, false}, 3, 1},
                      WalkCase{"NoneSelectableEndsAtLayer0", {false, false, false, false}, 3, 0},
                      WalkCase{"SelectableTargetStays", {true, false, false, true}, 3, 3}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LayerViewList, SetLayersCurrentRefreshesOnlyOnAChange)
{
    CountingView view;
    buildStack(view, {"L0", "L1", "L2"});
    int bitmapChanges = 0;
    view.bitmapChanged = [&] { ++bitmapChanges; };
    // The counter is reset after `buildStack`, so only the calls below are counted.
    view.updates = 0;

    // Asking for the layer that is already current, or for an index outside the list, changes
    // nothing and triggers neither an update nor a bitmap change.
    view.setLayersCurrent(2); // already current
    view.setLayersCurrent(3);
    view.setLayersCurrent(-1);
    EXPECT_EQ(view.updates, 0);
    EXPECT_EQ(bitmapChanges, 0);

    // A real change triggers exactly one update and one bitmap change notice.
    view.setLayersCurrent(1);
    EXPECT_EQ(view.stack().current(), 1);
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(bitmapChanges, 1);
}

TEST(LayerViewList, LayersAddCopiesTheShapeAndClearsToTheBackground)
{
    LayerView view(testBackground);
    view.getWorkBitmap().allocate(640, 480, PixelFormat::Rgb24);
    view.getWorkBitmap().getAlphaChannel();
    // Layer 1 is then filled black, so the background in layer 2 shows that the new layer is
    // cleared rather than copied.
    view.layersAdd();
    view.getWorkBitmap().fill(0);

    const int index = view.layersAdd();
    EXPECT_EQ(index, 2);
    EXPECT_EQ(view.stack().count(), 3);
    EXPECT_EQ(view.stack().current(), 2);
    Bitmap& added = view.stack().at(2).getBitmap();
    EXPECT_EQ(&view.getWorkBitmap(), &added);
    EXPECT_EQ(added.getWidth(), 640);
    EXPECT_EQ(added.getHeight(), 480);
    EXPECT_EQ(added.getPixelFormat(), PixelFormat::Rgb24);
    EXPECT_EQ(added.getLocation(), Location::PlatformBitmap);
    // The size and pixel format carry over to the new layer, but the alpha channel created on
    // layer 0 does not.
    EXPECT_FALSE(added.getHasAlphaChannel());
    EXPECT_EQ(pixelAt(added, 0, 0), backgroundPixel);
    EXPECT_EQ(pixelAt(added, 639, 479), backgroundPixel);
    EXPECT_TRUE(view.stack().at(2).visibleBox);
    EXPECT_FALSE(view.stack().at(2).locked);
}

TEST(LayerViewList, LayersInsertGoesBelowTheOwnerOfAMask)
{
    LayerView view;
    buildStack(view, {"L0", "A", "Am", "B"});
    // Index 2 is "Am", the mask of "A", so the new layer goes below "A" at index 1 and becomes
    // current.
    view.layersInsert(2);
    view.stack().currentLayer().name = "new";
    EXPECT_EQ(layerNames(view), "L0 new A Am B");
    EXPECT_EQ(view.stack().current(), 1);

    view.layersInsert(4); // B is not a mask
    view.stack().currentLayer().name = "new2";
    EXPECT_EQ(layerNames(view), "L0 new A Am new2 B");
    EXPECT_EQ(view.stack().current(), 4);
    EXPECT_EQ(view.getWorkBitmap().getWidth(), view.stack().at(0).getBitmap().getWidth());
}

// `current` is the layer made current before the removal and `remove` the index removed.
// `expectedCurrent` names the layer current afterwards.
struct RemoveCase {
    const char* what;
    std::vector<std::string> stack;
    int current;
    int remove;
    const char* expectedNames;
    const char* expectedCurrent;
};

class LayersRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(LayersRemove, RemovesTheLayerWithItsMaskAndKeepsTheCurrentLayer)
{
    const RemoveCase& c = GetParam();
    LayerView view;
    buildStack(view, c.stack);
    view.setLayersCurrent(c.current);
    view.layersRemove(c.remove);
    EXPECT_EQ(layerNames(view), c.expectedNames);
    EXPECT_EQ(view.stack().currentLayer().name, c.expectedCurrent);
    EXPECT_EQ(&view.getWorkBitmap(), &view.stack().currentLayer().getBitmap());
}

// Removing an owner also removes its mask, and the current layer is kept where it survives. If the
// current layer goes, the layer at its new position becomes current ("L2" after layer 0 goes, "B"
// after the pair "A Am" goes, "L0" when "Am" goes with its owner). The only layer and an index
// outside the list are both left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayersRemove,
    ::testing::Values(RemoveCase{"CurrentTopOfThree", {"L0", "L1", "L2"}, 2, 2, "L0 L1", "L1"},
                      RemoveCase{"Layer0WithTopCurrent", {"L0", "L1", "L2"}, 2, 0, "L1 L2", "L2"},
                      RemoveCase{"CurrentBelowStays", {"L0", "L1", "L2"}, 0, 2, "L0 L1", "L0"},
                      RemoveCase{"MaskedLayerBelowCurrent", {"L0", "A", "Am", "B"}, 3, 1, "L0 B", "B"},
                      RemoveCase{"CurrentMaskedLayer", {"L0", "A", "Am", "B"}, 1, 1, "L0 B", "B"},
                      RemoveCase{"CurrentMaskGoesWithOwner", {"L0", "A", "Am"}, 2, 1, "L0", "L0"},
                      RemoveCase{"OnlyLayer", {"L0"}, 0, 0, "L0", "L0"},
                      RemoveCase{"OutsideTheList", {"L0", "L1"}, 1, 2, "L0 L1", "L1"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LayerViewList, RemovingAboveTheCurrentLayerDoesNotReselect)
{
    CountingView view;
    buildStack(view, {"L0", "L1", "L2"});
    view.setLayersCurrent(0);
    view.updates = 0;
    // Removing a layer above the current one leaves the current index valid, so it is not
    // reselected and the view is not updated.
    view.layersRemove(2);
    EXPECT_EQ(view.updates, 0);
    EXPECT_EQ(view.stack().current(), 0);
}

// `from` and `to` are the indices passed to `layersMove`; `current` is only checked to survive the
// move by name.
struct MoveCase {
    const char* what;
    std::vector<std::string> stack;
    int current;
    int from;
    int to;
    const char* expectedNames;
};

class LayersMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(LayersMove, KeepsMasksAboveTheirOwnersAndTheCurrentLayer)
{
    const MoveCase& c = GetParam();
    LayerView view;
    buildStack(view, c.stack);
    view.setLayersCurrent(c.current);
    const std::string current = view.stack().currentLayer().name;
    view.layersMove(c.from, c.to);
    EXPECT_EQ(layerNames(view), c.expectedNames);
    EXPECT_EQ(view.stack().currentLayer().name, current);
    EXPECT_EQ(&view.getWorkBitmap(), &view.stack().currentLayer().getBitmap());
}

// A masked layer moves together with its mask, and a move never lands between another layer and
// its mask. For example, "A" moved from 1 to 2 over "B Bm" ends above the pair as "L0 B Bm A", and
// moved down from 3 to 2 it ends below the pair. An index outside the list on either side changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayersMove,
    ::testing::Values(MoveCase{"Plain", {"L0", "L1", "L2"}, 1, 0, 2, "L1 L2 L0"},
                      MoveCase{"MaskedDownToBottom", {"L0", "A", "Am"}, 1, 1, 0, "A Am L0"},
                      MoveCase{"MaskedUpByOne", {"L0", "A", "Am", "B"}, 1, 1, 2, "L0 B A Am"},
                      MoveCase{"MaskedPairOnTopStays", {"L0", "A", "Am"}, 1, 1, 2, "L0 A Am"},
                      MoveCase{"MaskedToTop", {"L0", "A", "Am", "B", "C"}, 4, 1, 4, "L0 B C A Am"},
                      MoveCase{"UpOverAForeignPair", {"L0", "A", "B", "Bm"}, 1, 1, 2, "L0 B Bm A"},
                      MoveCase{
                          "MaskedUpOverAForeignPair", {"L0", "A", "Am", "B", "Bm"}, 1, 1, 2, "L0 B Bm A Am"},
                      MoveCase{"DownUnderAForeignPair", {"L0", "B", "Bm", "A"}, 3, 3, 2, "L0 A B Bm"},
                      MoveCase{"DestinationOutsideTheList", {"L0", "L1"}, 1, 1, 2, "L0 L1"},
                      MoveCase{"SourceOutsideTheList", {"L0", "L1"}, 1, 5, 0, "L0 L1"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LayerViewList, LayersClearOnThreeResetsLayer0)
{
    LayerView view(testBackground);
    buildStack(view, {"L0", "L1", "L2"});
    view.stack().at(0).name = "kept";
    view.stack().at(0).getBitmap().getAlphaChannel();
    // With more than one layer, clearing leaves only layer 0. It keeps its name, becomes framed
    // and unlocked, loses its alpha plane and is filled with the background.
    view.layersClear();
    ASSERT_EQ(view.stack().count(), 1);
    EXPECT_EQ(view.stack().current(), 0);
    const Layer& layer = view.stack().at(0);
    EXPECT_TRUE(layer.visibleBox);
    EXPECT_FALSE(layer.locked);
    EXPECT_EQ(layer.name, "kept");
    EXPECT_FALSE(view.getWorkBitmap().getHasAlphaChannel());
    EXPECT_EQ(pixelAt(view.getWorkBitmap(), 10, 10), backgroundPixel);
}

TEST(LayerViewList, LayersClearOnOneLayerOnlyClearsItsPixels)
{
    LayerView view(testBackground);
    view.getWorkBitmap().fill(0);
    view.stack().at(0).originX = 7;
    // With a single layer, clearing keeps the construction's frameless, locked state and the
    // origin, and only refills the pixels.
    view.layersClear();
    EXPECT_FALSE(view.stack().at(0).visibleBox);
    EXPECT_TRUE(view.stack().at(0).locked);
    EXPECT_EQ(view.stack().at(0).originX, 7);
    EXPECT_EQ(pixelAt(view.getWorkBitmap(), 49, 49), backgroundPixel);
}

TEST(LayerViewList, LayersSyncEnlargesWithBackgroundAndTransparentAlpha)
{
    LayerView view(testBackground);
    view.stack().at(0).getBitmap().allocate(200, 200, PixelFormat::Rgb24);
    view.layersAdd();
    Bitmap& small = view.getWorkBitmap();
    small.allocate(100, 50, PixelFormat::Rgb24);
    small.fill(double(makeColor(1, 2, 3)));
    small.setAlpha(99, 49, 128);
    // With sync off, the picture size is layer 0's size and the smaller layer keeps its 100 x 50
    // size.
    view.doLayersSync();
    EXPECT_EQ(view.geometry().getPictureWidth(), 200) << "off: layer 0's size";
    EXPECT_EQ(small.getWidth(), 100) << "off: layers keep their sizes";

    // Turning sync on enlarges the 100 x 50 layer to 200 x 200. Its old pixels keep their alpha,
    // including the 128 at (99, 49) and the 255 at (0, 0). The added area is filled with the
    // background at alpha 0.
    view.setLayersSync(true);
    ASSERT_EQ(small.getWidth(), 200);
    ASSERT_EQ(small.getHeight(), 200);
    EXPECT_EQ(pixelAt(small, 99, 49), (Rgb{3, 2, 1}));
    EXPECT_EQ(small.getAlpha(99, 49), 128);
    EXPECT_EQ(small.getAlpha(0, 0), 255);
    EXPECT_EQ(pixelAt(small, 100, 0), backgroundPixel);
    EXPECT_EQ(small.getAlpha(100, 0), 0);
    EXPECT_EQ(pixelAt(small, 0, 199), backgroundPixel);
    EXPECT_EQ(small.getAlpha(0, 199), 0);
    // Layer 0 already has the synced size, so it gets no alpha plane.
    EXPECT_FALSE(view.stack().at(0).getBitmap().getHasAlphaChannel())
        << "a layer of the right size is untouched";
}

TEST(LayerViewList, LayersSyncWidensToTheLargestLayer)
{
    LayerView view;
    view.stack().at(0).getBitmap().allocate(200, 200, PixelFormat::Rgb24);
    view.layersAdd();
    view.getWorkBitmap().allocate(300, 10, PixelFormat::Rgb24);
    // Sync takes the largest width (300, from layer 1) and the largest height (200, from layer 0)
    // separately, and every layer and the picture get 300 x 200.
    view.setLayersSync(true);
    EXPECT_EQ(view.geometry().getPictureWidth(), 300);
    EXPECT_EQ(view.geometry().getPictureHeight(), 200);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(view.stack().at(i).getBitmap().getWidth(), 300);
        EXPECT_EQ(view.stack().at(i).getBitmap().getHeight(), 200);
    }
}

// The cases show a buffer counts as empty only when both sides are under 2 pixels: 1 x 1, 1 x 0
// and 0 x 0 are empty, while 2 x 1 and 1 x 2 are not.
struct EmptyCase {
    int width;
    int height;
    bool empty;
};

TEST(LayerViewBuffer, IsEmptyBelowTwoPixelsInBothDirections)
{
    for (const EmptyCase c :
         {EmptyCase{1, 1, true}, {1, 0, true}, {0, 0, true}, {2, 1, false}, {1, 2, false}}) {
        LayerView view;
        auto shape = std::make_unique<Bitmap>();
        shape->setWidth(c.width);
        shape->setHeight(c.height);
        view.stack().currentLayer().replaceBitmap(std::move(shape));
        EXPECT_EQ(view.getIsEmpty(), c.empty) << c.width << " x " << c.height;
    }
}

TEST(LayerViewBuffer, BlankLeavesOneBackgroundPixelWithoutAlpha)
{
    LayerView view(testBackground);
    view.getWorkBitmap().getAlphaChannel();
    // Blanking leaves a 1 x 1 buffer of the background colour with no alpha plane, which counts as
    // empty under the rule above.
    view.blank();
    EXPECT_EQ(view.getWorkBitmap().getWidth(), 1);
    EXPECT_EQ(view.getWorkBitmap().getHeight(), 1);
    EXPECT_TRUE(view.getIsEmpty());
    EXPECT_FALSE(view.getWorkBitmap().getHasAlphaChannel());
    EXPECT_EQ(pixelAt(view.getWorkBitmap(), 0, 0), backgroundPixel);
}

TEST(LayerViewBuffer, RemoveAlphaChannelMergesOverTheBackground)
{
    LayerView view(makeColor(255, 255, 255));
    view.getWorkBitmap().fill(0);
    view.getWorkBitmap().setAlpha(0, 0, 128);
    // Black at alpha 128 merged over white gives 255 × (255 - 128) / 255 = 127 in each channel.
    view.removeAlphaChannel(true);
    EXPECT_FALSE(view.getWorkBitmap().getHasAlphaChannel());
    EXPECT_EQ(pixelAt(view.getWorkBitmap(), 0, 0), (Rgb{127, 127, 127}));
}

TEST(LayerViewBuffer, PlatformBitmapsCanBeSwitchedOffAndOn)
{
    LayerView view;
    view.getWorkBitmap().fill(double(makeColor(9, 8, 7)));
    // Switching platform bitmaps off drops the handle and moves the buffer off the platform bitmap
    // with its pixels kept.
    view.setUsePlatformBitmaps(false);
    EXPECT_EQ(view.getPlatformBitmapHandle(), nullptr);
    EXPECT_NE(view.getWorkBitmap().getLocation(), Location::PlatformBitmap);
    EXPECT_EQ(pixelAt(view.getWorkBitmap(), 3, 3), (Rgb{7, 8, 9}));

    // Switching them on again creates a new handle 50 pixels wide and keeps the pixels.
    view.setUsePlatformBitmaps(true);
    ASSERT_NE(view.getPlatformBitmapHandle(), nullptr);
    EXPECT_EQ(view.getPlatformBitmapHandle()->width(), 50);
    EXPECT_EQ(pixelAt(view.getWorkBitmap(), 3, 3), (Rgb{7, 8, 9}));
}

TEST(LayerViewNotify, DoLayerNotifyPassesLayerAndEventToTheHost)
{
    LayerView view;
    view.doLayerNotify(0, LayerEvent::Moved); // no host: nothing happens
    int layer = -1;
    LayerEvent event = LayerEvent::Selected;
    testing::CallbackHost host;
    host.layerNotify = [&](int l, LayerEvent e) {
        layer = l;
        event = e;
    };
    view.setHost(&host);
    view.doLayerNotify(3, LayerEvent::Resizing);
    EXPECT_EQ(layer, 3);
    EXPECT_EQ(event, LayerEvent::Resizing);
}

// Every change of the view's stack reaches the host: list operations and changes made in place
// alike, the picture change of the current layer telling of the new working buffer as well.
TEST(LayerViewNotify, StackChangesReachTheHost)
{
    LayerView view;
    testing::CallbackHost host;
    std::vector<StackChange> changes;
    int bitmapChanges = 0;
    host.stackChanged = [&](const StackChange& change) { changes.push_back(change); };
    host.bitmapChanged = [&] { ++bitmapChanges; };
    view.setHost(&host);
    using Kind = StackChange::Kind;

    view.layersAdd(); // inserted on top, current, then cleared to the background
    EXPECT_EQ(changes, (std::vector<StackChange>{{Kind::Inserted, 1, 1}, {Kind::Picture, 1, 1}}));
    changes.clear();
    view.setLayersCurrent(0);
    view.layerChanged(1, Kind::Properties);
    EXPECT_EQ(changes, (std::vector<StackChange>{{Kind::Current, 0, 1}, {Kind::Properties, 1, 1}}));
    changes.clear();
    bitmapChanges = 0;
    // A picture change of the current layer also raises `bitmapChanged` once, telling the host the
    // working buffer changed.
    view.pictureChanged();
    EXPECT_EQ(changes, (std::vector<StackChange>{{Kind::Picture, 0, 1}}));
    EXPECT_EQ(bitmapChanges, 1);
    changes.clear();
    view.getWorkBitmap().getAlphaChannel();
    view.removeAlphaChannel(true);
    view.removeAlphaChannel(true); // no alpha plane left: nothing changes
    EXPECT_EQ(changes, (std::vector<StackChange>{{Kind::Picture, 0, 1}}));
}

// While the update lock is held, changing the draw-box setting requests no repaint. Unlocking more
// often than locking leaves the count at 0. After that, a change requests one repaint and marks
// the back buffer stale.
TEST(LayerViewRefresh, UpdateLockSuspendsUpdates)
{
    CountingView view;
    view.lockUpdate();
    view.setLayersDrawBox(true);
    EXPECT_EQ(view.repaintRequests, 0);
    view.unLockUpdate();
    view.unLockUpdate(); // not below 0
    EXPECT_EQ(view.getUpdateLockCount(), 0);
    view.setLayersDrawBox(false);
    EXPECT_EQ(view.repaintRequests, 1);
    EXPECT_TRUE(view.getBackBufferStale());
}

// Paint locks nest: `unLockPaint` updates only when the count returns to 0. `nPUnLockPaint` lowers
// the count without updating and does not go below 0.
TEST(LayerViewRefresh, PaintUnlockUpdatesOnlyWhenAsked)
{
    CountingView view;
    view.lockPaint();
    view.lockPaint();
    view.unLockPaint();
    EXPECT_EQ(view.updates, 0);
    view.unLockPaint();
    EXPECT_EQ(view.updates, 1);
    view.lockPaint();
    view.nPUnLockPaint();
    view.nPUnLockPaint();
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.getPaintLockCount(), 0);
}

TEST(LayerViewRefresh, ScrollBarLayoutThatChangesTheClientRerunsUpdateOnce)
{
    CountingView view;
    // When the scroll bar layout changes the client size, `update` runs once more and then stops,
    // giving two updates and two layouts.
    view.scrollBarsChangeClient = true;
    view.updates = 0;
    view.update();
    EXPECT_EQ(view.updates, 2);
    EXPECT_EQ(view.scrollBarLayouts, 2);
}

} // namespace
} // namespace quill
