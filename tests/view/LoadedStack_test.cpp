// A stack read from a file put in the view's place: it becomes the view's own (current layer,
// working buffer, picture size, refresh), a file of no layers keeps layer 0 alone, a canvas of
// the file's own is the picture the view shows, and a blend operation this version does not know
// paints nothing.

#include "view/PaintFixture_test.h"
#include "view/ViewFixture_test.h"

#include <memory>
#include <string>

namespace quill {
namespace {

using testing::CountingView;
using testing::fillPattern;
using testing::layerNames;
using testing::pixelAt;
using testing::preparePicture;
using testing::repaint;

std::unique_ptr<Layer> solidLayer(const char* name, int width, int height, int originX, int originY)
{
    auto layer = std::make_unique<Layer>();
    layer->name = name;
    layer->getBitmap().allocate(width, height, PixelFormat::Rgb24);
    testing::fillSolid(layer->getBitmap(), {10, 20, 30});
    layer->originX = originX;
    layer->originY = originY;
    return layer;
}

// Five layers of another size, so that a replacement that leaves any of them shows.
void buildFive(LayerView& view)
{
    preparePicture(view, 3, 2);
    view.stack().at(0).name = "old0";
    for (int i = 1; i < 5; ++i)
        testing::addSolidLayer(view, 2, 2, i, i, {1, 2, 3}).name = "old" + std::to_string(i);
}

// The top layer is not selectable: only a replacement that sets the current layer directly makes
// it current.
TEST(LoadedStack, ReplacesEveryLayerAndTheTopOneIsCurrent)
{
    CountingView view;
    buildFive(view);
    view.setLayersCurrent(2);
    LayerStack loaded;
    loaded.push_back(solidLayer("bottom", 7, 5, 0, 0));
    loaded.push_back(solidLayer("middle", 4, 3, -2, 3));
    loaded.push_back(solidLayer("top", 9, 2, 5, -1));
    loaded.back()->selectable = false;
    const Bitmap* topPicture = &loaded.back()->getBitmap();
    const int updates = view.updates;

    view.layersReplaceAll(std::move(loaded));
    EXPECT_EQ(layerNames(view), "bottom middle top");
    EXPECT_EQ(view.stack().current(), 2);
    EXPECT_EQ(&view.getWorkBitmap(), topPicture);
    EXPECT_EQ(view.geometry().getPictureWidth(), 7);
    EXPECT_EQ(view.geometry().getPictureHeight(), 5);
    EXPECT_GT(view.updates, updates);
}

// A layers file of no layers leaves layer 0 and drops the others.
TEST(LoadedStack, EmptyStackKeepsLayerZeroAlone)
{
    CountingView view;
    buildFive(view);
    const Bitmap* bottom = &view.stack().at(0).getBitmap();
    view.layersReplaceAll(LayerStack());
    EXPECT_EQ(layerNames(view), "old0");
    EXPECT_EQ(view.stack().current(), 0);
    EXPECT_EQ(&view.getWorkBitmap(), bottom);
}

// A canvas larger than layer 0, with layer 0 away from its corner and a layer reaching past it:
// the view centres and scrolls the canvas, shows the background wherever no layer lies, and a
// flattening spans the canvas alone. A new stack drops it.
TEST(LoadedStack, CanvasOfItsOwnIsThePicture)
{
    const Rgb background = testing::rgbOf(LayerView::defaultBackground);
    const Rgb colour{10, 20, 30}, other{90, 80, 70};
    LayerView view;
    LayerStack loaded;
    loaded.push_back(solidLayer("bottom", 4, 3, 2, 1));
    loaded.push_back(solidLayer("past the edge", 3, 2, 10, 6));
    testing::fillSolid(loaded.back()->getBitmap(), other);
    loaded.setCanvas(CanvasSize{12, 8});
    view.layersReplaceAll(std::move(loaded));
    view.setClientSize(20, 12);
    EXPECT_EQ(view.geometry().getPictureWidth(), 12);
    EXPECT_EQ(view.geometry().getPictureHeight(), 8);
    EXPECT_EQ(view.geometry().getImageOffsetX(), 4);
    EXPECT_EQ(view.geometry().getImageOffsetY(), 2);

    const Bitmap& painted = repaint(view);
    const struct {
        int x, y;
        Rgb expected;
    } probes[] = {
        {0, 0, background},  {1, 0, background}, {2, 1, colour}, {5, 3, colour},
        {6, 3, background},  {5, 4, background}, {11, 7, other}, {9, 7, background},
    };
    for (const auto& p : probes)
        EXPECT_EQ(pixelAt(painted, 4 + p.x, 2 + p.y), p.expected) << p.x << ", " << p.y;

    Bitmap flat;
    view.layersDrawTo(flat);
    ASSERT_EQ(flat.getWidth(), 12);
    ASSERT_EQ(flat.getHeight(), 8);
    for (const auto& p : probes)
        EXPECT_EQ(pixelAt(flat, p.x, p.y), p.expected) << p.x << ", " << p.y;

    view.layersClear();
    EXPECT_FALSE(view.stack().canvas());
    EXPECT_EQ(view.geometry().getPictureWidth(), 4);
}

// A newer program's blend operation leaves the picture below as it is wherever the layer lies.
TEST(LoadedStack, UnknownOperationPaintsNothing)
{
    LayerView view;
    LayerStack loaded;
    loaded.push_back(solidLayer("bottom", 4, 3, 0, 0));
    fillPattern(loaded.back()->getBitmap());
    loaded.push_back(solidLayer("newer", 2, 2, 1, 1));
    loaded.back()->operation = BlendOp(200);
    view.layersReplaceAll(std::move(loaded));
    view.setClientSize(4, 3);
    const Bitmap& painted = repaint(view);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(painted, x, y), testing::patternPixel(x, y)) << x << ", " << y;
}

} // namespace
} // namespace quill
