// The view's layers file commands: the loaded stack becomes the view's own (owners, current layer,
// picture size), bad files leave the stack alone, and saving and loading through the view keeps
// every layer.

#include "view/PaintFixture_test.h"
#include "view/ViewFixture_test.h"

#include "formats/lyr/LayersFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quill {
namespace {

using testing::addSolidLayer;
using testing::CountingView;
using testing::fillPattern;
using testing::layerNames;
using testing::pixelAt;
using testing::preparePicture;
using testing::repaint;

bool samePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getPixelFormat() != b.getPixelFormat())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!(pixelAt(a, x, y) == pixelAt(b, x, y)))
                return false;
    return true;
}

// Three layers with settings that differ from the defaults; the top one is not selectable, so
// only a load that sets the current layer directly makes it current.
void buildThree(LayerView& view)
{
    preparePicture(view, 7, 5);
    view.stack().at(0).name = "bottom";
    Layer& middle = addSolidLayer(view, 4, 3, -2, 3, {10, 20, 30});
    middle.name = "middle";
    middle.transparency = 77;
    middle.operation = BlendOp::Screen;
    middle.getBitmap().setAlpha(1, 2, 99);
    Layer& top = addSolidLayer(view, 9, 2, 5, -1, {200, 100, 50});
    fillPattern(top.getBitmap());
    top.name = "top";
    top.selectable = false;
    top.visible = false;
    top.magnify.enabled = true;
    top.magnify.factor = 3.5;
}

void expectSameStack(const LayerView& expected, const LayerView& actual)
{
    ASSERT_EQ(expected.stack().count(), actual.stack().count());
    for (int i = 0; i < expected.stack().count(); ++i) {
        const Layer& e = expected.stack().at(i);
        const Layer& a = actual.stack().at(i);
        EXPECT_EQ(a.name, e.name) << i;
        EXPECT_EQ(a.originX, e.originX) << i;
        EXPECT_EQ(a.originY, e.originY) << i;
        EXPECT_EQ(a.transparency, e.transparency) << i;
        EXPECT_EQ(a.operation, e.operation) << i;
        EXPECT_EQ(a.visible, e.visible) << i;
        EXPECT_EQ(a.selectable, e.selectable) << i;
        EXPECT_EQ(a.magnify, e.magnify) << i;
        EXPECT_TRUE(samePixels(a.getBitmap(), e.getBitmap())) << i;
        ASSERT_EQ(a.getBitmap().getHasAlphaChannel(), e.getBitmap().getHasAlphaChannel()) << i;
        if (e.getBitmap().getHasAlphaChannel()) {
            EXPECT_EQ(a.getBitmap().getAlphaChannelIfAny()->getScanLine(2)[1], 99) << i;
        }
    }
}

// The top layer is current and is the working buffer,
// and the picture size is layer 0's.
void expectLoadedInto(const LayerView& view)
{
    const int top = view.stack().count() - 1;
    EXPECT_EQ(view.stack().current(), top);
    EXPECT_EQ(&view.getWorkBitmap(), &view.stack().at(top).getBitmap());
    EXPECT_EQ(view.geometry().getPictureWidth(), view.stack().at(0).getBitmap().getWidth());
    EXPECT_EQ(view.geometry().getPictureHeight(), view.stack().at(0).getBitmap().getHeight());
}

class LayerFileOps : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Five layers of another size, so that a load that leaves any of them shows.
    static void buildFive(LayerView& view)
    {
        preparePicture(view, 3, 2);
        view.stack().at(0).name = "old0";
        for (int i = 1; i < 5; ++i)
            addSolidLayer(view, 2, 2, i, i, {1, 2, 3}).name = "old" + std::to_string(i);
    }

    QTemporaryDir dir_;
};

TEST_F(LayerFileOps, ThreeLayersReplaceFiveAndTheTopOneIsCurrent)
{
    LayerView source;
    buildThree(source);
    source.layersSaveToFile(path("three.lyr"), pngCodec);

    CountingView view;
    buildFive(view);
    const int updates = view.updates;
    ASSERT_TRUE(view.layersLoadFromFile(path("three.lyr")));
    EXPECT_EQ(layerNames(view), "bottom middle top");
    expectLoadedInto(view);
    EXPECT_EQ(view.geometry().getPictureWidth(), 7);
    EXPECT_GT(view.updates, updates);
    expectSameStack(source, view);
}

// A damaged file and a file that cannot be opened both throw, name the file and change nothing.
TEST_F(LayerFileOps, BadFileLeavesTheStackAsItWas)
{
    LayerView source;
    buildThree(source);
    source.layersSaveToFile(path("whole.lyr"), rawCodec);
    QFile whole(path("whole.lyr"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path("cut.lyr"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() - 20));
    cut.close();

    for (const char* name : {"cut.lyr", "missing.lyr"}) {
        LayerView view;
        buildFive(view);
        view.setLayersCurrent(2);
        Bitmap before;
        before.assign(view.stack().at(3).getBitmap());
        try {
            view.layersLoadFromFile(path(name));
            ADD_FAILURE() << name << " loaded";
        } catch (const LayersFileError& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
        EXPECT_EQ(layerNames(view), "old0 old1 old2 old3 old4") << name;
        EXPECT_EQ(view.stack().current(), 2) << name;
        EXPECT_TRUE(samePixels(view.stack().at(3).getBitmap(), before)) << name;
    }
}

// Data without the magic is not refreshed; a versionless file is, and neither changes the stack.
TEST_F(LayerFileOps, NotALayersFileOrNoVersionReturnsFalse)
{
    QByteArray versionless(layersFileMagic);
    versionless.append(12, '\0');
    const struct {
        QByteArray data;
        bool refreshes;
    } cases[] = {{QByteArray("PNG, not layers at all....."), false}, {versionless, true}};
    for (const auto& c : cases) {
        CountingView view;
        buildFive(view);
        const int updates = view.updates;
        QBuffer buffer;
        buffer.setData(c.data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_FALSE(LayerView::isLayersFile(buffer));
        EXPECT_FALSE(view.layersLoadFromStream(buffer));
        EXPECT_EQ(buffer.pos(), 0);
        EXPECT_EQ(view.stack().count(), 5);
        EXPECT_EQ(view.updates > updates, c.refreshes) << c.data.toStdString();
    }
}

// Through a stream that holds other data before the stack, in both picture codecs.
TEST_F(LayerFileOps, StackRoundTripsThroughTheView)
{
    LayerView source;
    buildThree(source);
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        QBuffer buffer;
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        buffer.write("leading bytes");
        const qint64 start = buffer.pos();
        source.layersSaveToStream(buffer, codec);
        ASSERT_TRUE(buffer.seek(start));
        EXPECT_TRUE(LayerView::isLayersFile(buffer));
        EXPECT_EQ(buffer.pos(), start);

        LayerView loaded;
        ASSERT_TRUE(loaded.layersLoadFromStream(buffer)) << codec;
        expectLoadedInto(loaded);
        expectSameStack(source, loaded);
    }
}

// A blend operation this version does not know (a newer program's) loads, leaves the picture
// below as it is wherever the layer is painted, and is saved back as it came.
TEST_F(LayerFileOps, UnknownOperationLoadsPaintsNothingAndSavesBack)
{
    LayerView source;
    preparePicture(source, 4, 3);
    addSolidLayer(source, 2, 2, 1, 1, {10, 20, 30}).operation = BlendOp(200);
    source.layersSaveToFile(path("newer.lyr"), rawCodec);

    LayerView view;
    ASSERT_TRUE(view.layersLoadFromFile(path("newer.lyr")));
    EXPECT_EQ(view.stack().at(1).operation, BlendOp(200));
    view.setClientSize(4, 3);
    const Bitmap& painted = repaint(view);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(painted, x, y), testing::patternPixel(x, y)) << x << ", " << y;

    view.layersSaveToFile(path("again.lyr"), rawCodec);
    QFile again(path("again.lyr"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Record 1 starts after the header (25 bytes) and record 0 (57); its operation is byte 27.
    EXPECT_EQ(std::uint8_t(again.readAll().at(25 + 57 + 27)), 200);
}

} // namespace
} // namespace quill
