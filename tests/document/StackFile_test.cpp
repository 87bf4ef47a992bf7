// Stacks opened and saved through StackFile: the table of files every reader shares, every
// setting and picture kept through both formats, the OpenRaster file's merged image and
// thumbnail, and saves that fail without harm.

#include "document/StackFile.h"

#include "document/StackFileCases_test.h"
#include "document/StackPicture.h"
#include "formats/ByteSink.h"
#include "formats/PngBlock.h"
#include "formats/ora/ZipArchive.h"
#include "pixels/Bitmap.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quill {
namespace {

using testing::StackFileCase;

std::string layerNames(const LayerStack& stack)
{
    std::string names;
    for (const auto& layer : stack)
        names += (names.empty() ? "" : " ") + layer->name;
    return names;
}

bool samePicture(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getPixelFormat() != b.getPixelFormat())
        return false;
    // Only the pixels: the padding at the end of a row holds nothing.
    const std::size_t rowBytes =
        std::size_t(a.getWidth()) * (a.getPixelFormat() == PixelFormat::Rgb24 ? 3 : 1);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getScanLine(y), b.getScanLine(y), rowBytes) != 0)
            return false;
    const Bitmap* alphaA = a.getAlphaChannelIfAny();
    const Bitmap* alphaB = b.getAlphaChannelIfAny();
    if (!alphaA || !alphaB)
        return !alphaA && !alphaB;
    return samePicture(*alphaA, *alphaB);
}

void expectSameStack(const LayerStack& expected, const LayerStack& actual)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Layer& e = *expected[i];
        const Layer& a = *actual[i];
        EXPECT_EQ(a.name, e.name) << i;
        EXPECT_EQ(a.originX, e.originX) << i;
        EXPECT_EQ(a.originY, e.originY) << i;
        EXPECT_EQ(a.transparency, e.transparency) << i;
        EXPECT_EQ(a.operation, e.operation) << i;
        EXPECT_EQ(a.visible, e.visible) << i;
        EXPECT_EQ(a.selectable, e.selectable) << i;
        EXPECT_EQ(a.magnify, e.magnify) << i;
        EXPECT_TRUE(samePicture(a.getBitmap(), e.getBitmap())) << i;
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class StackFile : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
};

// Every row of the shared table, and files that are not there, named by either extension.
TEST_F(StackFile, OpensEveryFileOfTheTableOrSaysWhyNot)
{
    std::vector<StackFileCase> rows = testing::stackFileCases();
    rows.push_back({"missing.lyr", {}, "", "Cannot load the layers file \"%1\": it cannot be opened"});
    rows.push_back({"missing.ora", {}, "", "Cannot load the OpenRaster file \"%1\": it cannot be opened"});
    const LayerStack written = testing::twoLayerStack();
    for (const StackFileCase& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = path(row.name);
        if (!QString::fromLatin1(row.name).startsWith(QLatin1String("missing")))
            writeBytes(file, row.bytes);
        if (!row.layerNames.empty()) {
            const OpenedStack opened = openStackFile(file);
            EXPECT_EQ(layerNames(opened.layers), row.layerNames);
            EXPECT_EQ(opened.unknownCompositeOps, row.unknownCompositeOps);
            if (row.unknownCompositeOps.empty())
                expectSameStack(written, opened.layers);
            continue;
        }
        try {
            openStackFile(file);
            ADD_FAILURE() << "opened";
        } catch (const FileError& error) {
            EXPECT_EQ(error.action(), FileError::Action::Load);
            EXPECT_EQ(error.fileName(), file.toStdString());
            EXPECT_EQ(std::string(error.what()).rfind(testing::expectedMessage(row, file), 0), 0u)
                << error.what();
        }
    }
}

// Both formats tell what they hold: the layers file's header, the OpenRaster canvas.
TEST_F(StackFile, OpenedStackKnowsItsFormatAndHeader)
{
    const LayerStack stack = testing::twoLayerStack();
    saveStackFile(stack, path("raw.lyr"), rawCodec);
    saveStackFile(stack, path("stack.ORA"));
    const OpenedStack layers = openStackFile(path("raw.lyr"));
    EXPECT_EQ(layers.format, StackFormat::LayersFile);
    EXPECT_EQ(layers.layersCodec, rawCodec);
    EXPECT_EQ(layers.layersVersion, layersFileVersion);
    const OpenedStack openRaster = openStackFile(path("stack.ORA"));
    EXPECT_EQ(openRaster.format, StackFormat::OpenRaster);
    // From (0, 0) to the furthest edge: the top layer reaching x = 5, the bottom one y = 3.
    EXPECT_EQ(openRaster.canvasWidth, 6);
    EXPECT_EQ(openRaster.canvasHeight, 4);
}

// Settings away from their defaults and a layer that is not selectable come back from both
// codecs of the layers file and from OpenRaster.
TEST_F(StackFile, EverySettingAndPictureComesBack)
{
    LayerStack stack = testing::twoLayerStack();
    stack.push_back(std::make_unique<Layer>());
    Layer& third = *stack.back();
    third.name = "third";
    third.getBitmap().allocate(9, 2, PixelFormat::Rgb24);
    third.getBitmap().fill(0x102030);
    third.originX = 5;
    third.originY = -1;
    third.selectable = false;
    third.visible = false;
    third.magnify.enabled = true;
    third.magnify.factor = 3.5;
    const struct {
        const char* name;
        std::int32_t codec;
    } files[] = {{"png.lyr", pngCodec}, {"raw.lyr", rawCodec}, {"stack.ora", pngCodec}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        saveStackFile(stack, path(file.name), file.codec);
        expectSameStack(stack, openStackFile(path(file.name)).layers);
    }
}

// A blend operation this version does not know (a newer program's) loads and is saved back as it came.
TEST_F(StackFile, UnknownOperationIsSavedBackAsItCame)
{
    LayerStack stack = testing::twoLayerStack();
    stack.back()->operation = BlendOp(200);
    for (const auto& layer : stack)
        layer->name.clear();
    saveStackFile(stack, path("newer.lyr"), rawCodec);
    OpenedStack opened = openStackFile(path("newer.lyr"));
    EXPECT_EQ(opened.layers[1]->operation, BlendOp(200));
    saveStackFile(opened.layers, path("again.lyr"), rawCodec);
    // Record 1 starts after the header (25 bytes) and record 0 (57); its operation is byte 27.
    EXPECT_EQ(std::uint8_t(fileBytes(path("again.lyr")).at(25 + 57 + 27)), 200);
}

// The merged image is the visible stack as composed on the canvas, in RGBA, and the thumbnail
// fits 256 x 256, its alpha kept.
TEST_F(StackFile, OpenRasterHoldsTheComposedStackAndAThumbnail)
{
    LayerStack stack = testing::twoLayerStack();
    stack.front()->getBitmap().allocate(600, 300, PixelFormat::Rgb24);
    stack.front()->getBitmap().fill(0x405060);
    stack.front()->getBitmap().getAlphaChannel().fillRect(0, 0, 599, 9, 0);
    stack.back()->originX = -20;
    stack.back()->originY = 0;
    saveStackFile(stack, path("stack.ora"));
    const QByteArray file = fileBytes(path("stack.ora"));
    const ZipReader archive(
        {reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())});
    Bitmap merged, thumbnail;
    readPngBlock(archive.read(*archive.find("mergedimage.png"), 1u << 30), merged, PngPixels::Converted);
    readPngBlock(archive.read(*archive.find("Thumbnails/thumbnail.png"), 1u << 30), thumbnail,
                 PngPixels::Converted);
    const auto composed = composeVisibleStack(stack);
    EXPECT_EQ(composed->getWidth(), 600);
    EXPECT_TRUE(samePicture(*composed, merged));
    EXPECT_EQ(merged.getAlpha(5, 5), 0);
    EXPECT_EQ(merged.getAlpha(5, 200), 255);
    EXPECT_EQ(thumbnail.getWidth(), 256);
    EXPECT_EQ(thumbnail.getHeight(), 128);
    EXPECT_EQ(thumbnail.getAlpha(100, 1), 0);
    EXPECT_EQ(thumbnail.getAlpha(100, 100), 255);
    // Row 4 averages a transparent source row and an opaque one: half covered, the opaque colour.
    EXPECT_NEAR(thumbnail.getAlpha(100, 4), 128, 1);
    EXPECT_EQ(std::memcmp(thumbnail.getScanLine(4) + 300, thumbnail.getScanLine(100) + 300, 3), 0)
        << "transparent pixels lend no colour";
}

// An isolated group is composed on its own, as other programs show it, into one layer with the
// group's name, its opacity folded into the alpha; a pass-through group's layers stay apart.
TEST_F(StackFile, IsolatedGroupReadsAsOneComposedLayer)
{
    Bitmap grey(4, 2, PixelFormat::Rgb24), blue(4, 2, PixelFormat::Rgb24);
    grey.fill(0x808080);
    blue.fill(0xFF0000);
    MemorySink greyPng, bluePng;
    writePngBlock(greyPng, grey);
    writePngBlock(bluePng, blue);
    const std::string xml = R"(<image w="8" h="4"><stack>
    <stack name="isolated" isolation="isolate" opacity="0.5" composite-op="svg:screen" x="1">
      <layer name="hidden" src="data/b.png" visibility="hidden"/>
      <layer name="upper" src="data/b.png" x="2" composite-op="svg:multiply"/>
      <layer name="lower" src="data/g.png"/>
    </stack>
    <stack name="passing" opacity="0.5">
      <layer name="one" src="data/g.png"/>
      <layer name="two" src="data/b.png"/>
    </stack>
    <layer name="bottom" src="data/g.png"/>
  </stack></image>)";
    ZipWriter archive;
    archive.add("mimetype", {'i', 'm', 'a', 'g', 'e', '/', 'o', 'p', 'e', 'n', 'r', 'a', 's', 't', 'e', 'r'},
                ZipWriter::Compression::Store);
    archive.add("stack.xml", {xml.begin(), xml.end()}, ZipWriter::Compression::Deflate);
    archive.add("data/g.png", greyPng.takeBytes(), ZipWriter::Compression::Store);
    archive.add("data/b.png", bluePng.takeBytes(), ZipWriter::Compression::Store);
    const std::vector<std::uint8_t> bytes = archive.finish();
    writeBytes(path("groups.ora"), {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())});

    const OpenedStack opened = openStackFile(path("groups.ora"));
    EXPECT_EQ(opened.composedGroups, std::vector<std::string>{"isolated"});
    ASSERT_EQ(opened.layers.size(), 4u);
    const char* names[] = {"bottom", "two", "one", "isolated"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(opened.layers[i]->name, names[i]);
    Layer& group = *opened.layers[3];
    EXPECT_EQ(group.operation, BlendOp::Screen);
    EXPECT_EQ(group.originX, 1);
    Bitmap& composite = group.getBitmap();
    ASSERT_EQ(composite.getWidth(), 6) << "the lower layer at x = 1 and the upper one to x = 7";
    // Grey alone, grey multiplied by blue, blue alone; each half covered after the group's opacity
    // (its layers being opaque, as transparency).
    const std::uint8_t expected[][3] = {{0x80, 0x80, 0x80}, {0xFF * 0x80 / 255, 0, 0}, {0xFF, 0, 0}};
    const int columns[] = {0, 3, 5};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(columns[i]);
        const std::uint8_t* pixel = composite.getScanLine(1) + 3 * columns[i];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected[i][c], 1) << c;
        const int alpha = composite.getHasAlphaChannel() ? composite.getAlpha(columns[i], 1) : 255;
        EXPECT_EQ(std::min(alpha, group.transparency), 128);
    }
}

// Another program's canvas, larger than its layers and with a layer at a negative offset, is the
// stack's own: moving a layer past it changes nothing, and both formats keep it. Our own stack
// without one still follows its layers after a trip through OpenRaster; a canvas beyond the
// picture limits is not taken.
TEST_F(StackFile, ForeignCanvasIsKeptThroughEditAndBothFormats)
{
    Bitmap grey(4, 2, PixelFormat::Rgb24);
    grey.fill(0x808080);
    MemorySink greyPng;
    writePngBlock(greyPng, grey);
    const auto foreignFile = [&](const char* name, const char* canvas) {
        const std::string xml = std::string("<image ") + canvas + R"(><stack>
      <layer name="top" src="data/g.png" x="190" y="140"/>
      <layer name="bottom" src="data/g.png" x="-3" y="5"/>
    </stack></image>)";
        ZipWriter archive;
        archive.add("stack.xml", {xml.begin(), xml.end()}, ZipWriter::Compression::Deflate);
        archive.add("data/g.png", greyPng.bytes(), ZipWriter::Compression::Store);
        const std::vector<std::uint8_t> bytes = archive.finish();
        writeBytes(path(name), {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())});
        return path(name);
    };

    OpenedStack opened = openStackFile(foreignFile("canvas.ora", R"(w="200" h="150")"));
    EXPECT_EQ(opened.layers.canvas(), (CanvasSize{200, 150}));
    opened.layers[1]->originX = 250;
    saveStackFile(opened.layers, path("edited.ora"));
    const OpenedStack edited = openStackFile(path("edited.ora"));
    EXPECT_EQ(edited.canvasWidth, 200);
    EXPECT_EQ(edited.canvasHeight, 150);
    EXPECT_EQ(edited.layers.canvas(), (CanvasSize{200, 150}));
    EXPECT_EQ(edited.layers[0]->originX, -3);
    EXPECT_EQ(edited.layers[1]->originX, 250);
    saveStackFile(edited.layers, path("edited.lyr"));
    EXPECT_EQ(openStackFile(path("edited.lyr")).layers.canvas(), (CanvasSize{200, 150}));

    saveStackFile(testing::twoLayerStack(), path("ours.ora"));
    EXPECT_FALSE(openStackFile(path("ours.ora")).layers.canvas());
    EXPECT_FALSE(openStackFile(foreignFile("huge.ora", R"(w="300000" h="300000")")).layers.canvas());
}

// A stack that cannot be saved (an empty picture has no PNG; a folder that is not there) throws
// FileError naming the file, and a file of that name stays as it was.
TEST_F(StackFile, FailedSaveKeepsTheFormerFile)
{
    LayerStack empty;
    empty.push_back(std::make_unique<Layer>());
    writeBytes(path("kept.ora"), "former");
    const struct {
        QString file;
        FileError::Kind kind;
    } cases[] = {{path("kept.ora"), FileError::Kind::OpenRaster},
                 {path("no-such-folder/stack.lyr"), FileError::Kind::LayersFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            const LayerStack stack = testing::twoLayerStack();
            saveStackFile(c.file.endsWith(QLatin1String(".ora")) ? empty : stack, c.file);
            ADD_FAILURE() << "saved";
        } catch (const FileError& error) {
            EXPECT_EQ(error.action(), FileError::Action::Save);
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.fileName(), c.file.toStdString());
        }
    }
    EXPECT_EQ(fileBytes(path("kept.ora")), QByteArray("former"));
}

} // namespace
} // namespace quill
