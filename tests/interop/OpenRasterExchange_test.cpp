// OpenRaster exchange, stack by stack: what we read back composes to what we composed before
// writing, on the same canvas, mergedimage.png is the stack as the window composes it, a reader
// that knows none of our own attributes (as other programs) sees the same picture, and a layers
// file survives the trip through OpenRaster byte for byte.

#include "document/StackFile.h"
#include "formats/PngBlock.h"
#include "formats/ora/ZipArchive.h"
#include "layers/LayerStack.h"
#include "layers/TextLayerRecord.h"
#include "pixels/Bitmap.h"
#include "view/LayerView.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quill {
namespace {

constexpr Color background = 0xF0F0F0;

std::unique_ptr<Layer> patternLayer(int width, int height, int seed, int x = 0, int y = 0)
{
    auto layer = std::make_unique<Layer>();
    layer->getBitmap().allocate(width, height, PixelFormat::Rgb24);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < 3 * width; ++column)
            layer->getBitmap().getScanLine(row)[column] = std::uint8_t(column * (seed + 3) + row * (2 * seed + 5) + seed * 40);
    layer->originX = x;
    layer->originY = y;
    layer->name = "layer " + std::to_string(seed);
    return layer;
}

void alphaRamp(Layer& layer)
{
    Bitmap& alpha = layer.getBitmap().getAlphaChannel();
    for (int y = 0; y < alpha.getHeight(); ++y)
        for (int x = 0; x < alpha.getWidth(); ++x)
            alpha.getScanLine(y)[x] = std::uint8_t(std::min(255, x * 255 / std::max(1, alpha.getWidth() - 1)));
    alpha.syncFull();
}

LayerStack opacityWithAlpha()
{
    LayerStack stack;
    stack.push_back(patternLayer(40, 30, 1));
    stack.push_back(patternLayer(30, 12, 2, 5, 6));
    alphaRamp(*stack.back());
    stack.back()->transparency = 128;
    return stack;
}

LayerStack hiddenLayers()
{
    LayerStack stack;
    stack.push_back(patternLayer(40, 30, 1));
    stack.push_back(patternLayer(20, 20, 2, 3, 3));
    stack.back()->visible = false;
    stack.push_back(patternLayer(10, 10, 3, 25, 15));
    return stack;
}

// Layer 0 away from (0, 0) and a layer reaching past it: the window shows background around.
LayerStack bottomOffset()
{
    LayerStack stack;
    stack.push_back(patternLayer(30, 20, 1, 7, 4));
    stack.push_back(patternLayer(12, 12, 2, 30, 15));
    return stack;
}

LayerStack layerPerOperation(std::initializer_list<BlendOp> ops)
{
    LayerStack stack;
    stack.push_back(patternLayer(64, 48, 1));
    int i = 0;
    for (const BlendOp op : ops) {
        stack.push_back(patternLayer(12, 10, 2 + i, (i % 5) * 12, (i / 5) * 14));
        stack.back()->operation = op;
        ++i;
    }
    return stack;
}

// One layer per operation that has a standard composite op of the same meaning.
LayerStack mappedOperations()
{
    return layerPerOperation({BlendOp::Mul, BlendOp::Screen, BlendOp::Overlay, BlendOp::Min, BlendOp::Max,
                              BlendOp::ColorEdge, BlendOp::ColorBurn, BlendOp::HardLight, BlendOp::W3cSoftLight,
                              BlendOp::Sub, BlendOp::Add, BlendOp::W3cHue, BlendOp::W3cSaturation,
                              BlendOp::W3cColor, BlendOp::W3cLuminosity});
}

// Operations others have only a neighbour of: they come back to us all the same.
LayerStack approximatedOperations()
{
    return layerPerOperation({BlendOp::SoftLight, BlendOp::Hue, BlendOp::Saturation, BlendOp::Color,
                              BlendOp::Luminosity, BlendOp::Div, BlendOp::Stamp, BlendOp::Interpolation});
}

LayerStack maskedLayer()
{
    LayerStack stack;
    stack.push_back(patternLayer(40, 30, 1));
    stack.push_back(patternLayer(24, 16, 2, 4, 4));
    auto mask = std::make_unique<Layer>();
    mask->getBitmap().allocate(20, 20, PixelFormat::Gray8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            mask->getBitmap().getScanLine(y)[x] = std::uint8_t(x * 13);
    mask->mask = true;
    mask->visible = false;
    mask->originX = 8;
    mask->originY = 2;
    stack.push_back(std::move(mask));
    return stack;
}

// A canvas of its own, as another program's file sets it: larger than the layers, which lie
// inside it.
LayerStack canvasBiggerThanTheLayers()
{
    LayerStack stack;
    stack.push_back(patternLayer(120, 90, 1, 20, 10));
    stack.push_back(patternLayer(40, 40, 2, 60, 50));
    alphaRamp(*stack.back());
    stack.setCanvas(CanvasSize{200, 150});
    return stack;
}

// Layers reaching past the canvas on every side, the bottom one from a negative origin.
LayerStack canvasWithNegativeOrigin()
{
    LayerStack stack;
    stack.push_back(patternLayer(50, 30, 1, -10, -5));
    stack.push_back(patternLayer(20, 20, 2, 45, 25));
    stack.setCanvas(CanvasSize{60, 40});
    return stack;
}

// Glyph-like coverage in the alpha plane, a transparency below full and the record the text
// layer is drawn again from.
LayerStack textLayer()
{
    LayerStack stack;
    stack.push_back(patternLayer(40, 30, 1));
    stack.push_back(patternLayer(24, 10, 2, 6, 8));
    Layer& text = *stack.back();
    Bitmap& alpha = text.getBitmap().getAlphaChannel();
    for (int y = 0; y < alpha.getHeight(); ++y)
        for (int x = 0; x < alpha.getWidth(); ++x)
            alpha.getScanLine(y)[x] = std::uint8_t((x / 3 + y / 2) % 2 ? 255 : (x * 37 + y * 11) % 256);
    alpha.syncFull();
    text.transparency = 200;
    TextLayerRecord record;
    text.name = record.text = "Caption";
    record.fontName = "Liberation Sans";
    record.fontSize = 9;
    record.color = 0x2040C0;
    attachTextLayerRecord(text, record);
    return stack;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The stack as the window composes it (a view of its own, alpha in effect).
std::unique_ptr<Bitmap> painted(LayerStack layers)
{
    LayerView view(background);
    view.layersReplaceAll(std::move(layers));
    view.setEnableAlphaChannel(true);
    auto picture = std::make_unique<Bitmap>();
    view.layersDrawTo(*picture);
    return picture;
}

// The largest difference of a channel; different sizes count as 256.
int maxDifference(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return 256;
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < 3 * a.getWidth(); ++x)
            most = std::max(most, std::abs(int(a.getScanLine(y)[x]) - int(b.getScanLine(y)[x])));
    return most;
}

// An RGBA picture over the window's background, as another program shows it.
std::unique_ptr<Bitmap> overBackground(const Bitmap& picture)
{
    auto out = std::make_unique<Bitmap>(picture.getWidth(), picture.getHeight(), PixelFormat::Rgb24);
    const Bitmap* alpha = picture.getAlphaChannelIfAny();
    const std::uint8_t bg[3] = {0xF0, 0xF0, 0xF0};
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x) {
            const int a = alpha ? alpha->getScanLine(y)[x] : 255;
            for (int c = 0; c < 3; ++c)
                out->getScanLine(y)[3 * x + c] =
                    std::uint8_t((picture.getScanLine(y)[3 * x + c] * a + bg[c] * (255 - a) + 127) / 255);
        }
    return out;
}

// The archive as a reader that knows nothing of our namespace reads it: our attributes and the
// entries only they name are dropped.
QByteArray withoutOwnAttributes(const QByteArray& ora)
{
    const ZipReader in({reinterpret_cast<const std::uint8_t*>(ora.constData()), std::size_t(ora.size())});
    ZipWriter out;
    for (std::int64_t i = 0; i < in.count(); ++i) {
        const std::string name = in.entry(i).name;
        std::vector<std::uint8_t> bytes = in.read(i, 1u << 30);
        if (name == "stack.xml") {
            QString xml = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            xml.remove(QRegularExpression(QStringLiteral(R"(\s+quillmoor:[a-z-]+="[^"]*")")));
            const QByteArray text = xml.toUtf8();
            bytes.assign(text.begin(), text.end());
        }
        out.add(name, std::move(bytes),
                name == "mimetype" ? ZipWriter::Compression::Store : ZipWriter::Compression::Deflate);
    }
    const std::vector<std::uint8_t> bytes = out.finish();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(OpenRasterExchange, EachStackLooksAndComesBackTheSame)
{
    const struct {
        const char* name;
        std::function<LayerStack()> make;
        // Largest difference a reader without our attributes may see (operations computed in
        // other arithmetic); -1 where they have no operation of the same meaning.
        int foreignTolerance;
    } cases[] = {
        {"opacity with alpha", opacityWithAlpha, 0},
        {"hidden layers", hiddenLayers, 0},
        {"bottom offset", bottomOffset, 0},
        {"mapped operations", mappedOperations, 0},
        {"approximated operations", approximatedOperations, -1},
        {"mask", maskedLayer, 0},
        {"canvas bigger than the layers", canvasBiggerThanTheLayers, 0},
        {"canvas with layers at a negative origin", canvasWithNegativeOrigin, 0},
        {"text layer", textLayer, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lyr = dir.filePath(QStringLiteral("in.lyr")), ora = dir.filePath(QStringLiteral("out.ora"));
        const LayerStack made = c.make();
        saveStackFile(made, lyr);
        const auto before = painted(openStackFile(lyr).layers);
        const LayersExtent canvas = made.flattenedExtent();
        EXPECT_EQ(before->getWidth(), canvas.width) << "canvas through the layers file";
        EXPECT_EQ(before->getHeight(), canvas.height) << "canvas through the layers file";
        saveStackFile(openStackFile(lyr).layers, ora);

        EXPECT_EQ(maxDifference(*painted(openStackFile(ora).layers), *before), 0) << "read back";

        const QByteArray archive = fileBytes(ora);
        const ZipReader zip({reinterpret_cast<const std::uint8_t*>(archive.constData()), std::size_t(archive.size())});
        Bitmap merged;
        readPngBlock(zip.read(*zip.find("mergedimage.png"), 1u << 30), merged, PngPixels::Converted);
        EXPECT_TRUE(merged.getHasAlphaChannel());
        EXPECT_LE(maxDifference(*overBackground(merged), *before), 1) << "merged image";

        const QString foreign = dir.filePath(QStringLiteral("foreign.ora"));
        writeFile(foreign, withoutOwnAttributes(archive));
        if (c.foreignTolerance >= 0) {
            EXPECT_LE(maxDifference(*painted(openStackFile(foreign).layers), *before), c.foreignTolerance)
                << "read without our attributes";
        }

        const QString again = dir.filePath(QStringLiteral("again.lyr"));
        saveStackFile(openStackFile(ora).layers, again);
        EXPECT_EQ(fileBytes(again), fileBytes(lyr)) << "layers file through OpenRaster";
    }
}

} // namespace
} // namespace quill
