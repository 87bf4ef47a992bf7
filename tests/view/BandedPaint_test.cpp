#include "view/PaintFixture_test.h"

#include "pixels/ParallelBands.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quill {
namespace {

using namespace testing;

// At this width a band holds at least 136 rows and a thread takes at most four bands, so two
// threads cut the whole picture into eight bands and three threads into nine, at other rows.
constexpr int pictureWidth = 240;
constexpr int pictureHeight = 1224;

Layer& addNoiseLayer(LayerView& view, int width, int height, int originX, int originY, unsigned seed)
{
    Layer& layer = view.stack().at(view.layersAdd());
    Bitmap& b = layer.getBitmap();
    b.allocate(width, height, PixelFormat::Rgb24);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixelAt(b, x, y, Rgb{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())});
    layer.originX = originX;
    layer.originY = originY;
    return layer;
}

// A soft disc as the alpha plane, with every level from 0 to 255 at its edge.
void giveDisc(Bitmap& b)
{
    Bitmap& plane = b.getAlphaChannel();
    const int w = b.getWidth(), h = b.getHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - w, dy = 2 * y - h;
            plane.getScanLine(y)[x] = std::uint8_t(std::clamp(w * w / 2 - (dx * dx + dy * dy) / 2, 0, 255));
        }
    plane.setFull(false);
}

void everyOperation(LayerView& view)
{
    for (int op = 0; op < blendOpCount; ++op) {
        Layer& layer = addNoiseLayer(view, 150, 200, (op * 23) % 110 - 10, (op * 37) % 190 - 15, unsigned(op + 2));
        layer.operation = BlendOp(op);
        layer.transparency = op % 3 == 1 ? 120 : 255;
        if (op % 3 == 2)
            giveDisc(layer.getBitmap());
    }
}

// Magnifiers over layers: one enlarging the canvas composed below it, one layer 0, with layers
// above both.
void magnifiers(LayerView& view)
{
    addNoiseLayer(view, 200, 300, 10, 20, 3).operation = BlendOp::Mul;
    Layer& canvasLens = addNoiseLayer(view, 120, 160, 60, 90, 4);
    canvasLens.magnify = {true, 3.0, MagnifyStyle::Ellipse, MagnifySource::Canvas};
    addNoiseLayer(view, 100, 300, 100, 40, 5).transparency = 90;
    Layer& bottomLens = addNoiseLayer(view, 90, 90, 20, 200, 6);
    bottomLens.magnify = {true, 2.0, MagnifyStyle::Rectangle, MagnifySource::BackgroundLayer};
    giveDisc(addNoiseLayer(view, 240, 200, 0, 160, 7).getBitmap());
}

// Two masked layers, one of them with its own alpha plane, and a layer whose rows live in a
// temporary file.
void masksAndFileRows(LayerView& view)
{
    addNoiseLayer(view, 200, 250, 20, 30, 3);
    Layer& mask = addNoiseLayer(view, 150, 200, 40, 60, 4);
    mask.mask = true;
    mask.visible = false;
    Layer& alphaMasked = addNoiseLayer(view, 220, 300, 5, 50, 5);
    alphaMasked.operation = BlendOp::Screen;
    giveDisc(alphaMasked.getBitmap());
    addNoiseLayer(view, 100, 300, 60, 10, 6).mask = true;

    Layer& onFile = view.stack().at(view.layersAdd());
    auto rows = std::make_unique<Bitmap>();
    rows->setMinFileSize(0);
    rows->allocate(120, 340, PixelFormat::Rgb24);
    fillPattern(*rows);
    onFile.replaceBitmap(std::move(rows));
    onFile.originX = 70;
    onFile.transparency = 150;
    addNoiseLayer(view, 60, 300, 150, 20, 8).operation = BlendOp::Sub;
}

void zoomed(LayerView& view, double zoom, Resampling filter)
{
    everyOperation(view);
    view.setZoomFilter(filter);
    view.setZoom(zoom);
}

// The current layer framed with grips while the layers are moved, and frames on all others.
void framed(LayerView& view)
{
    everyOperation(view);
    view.setLayersDrawBox(true);
    view.setLayersCurrent(7);
    view.setMouseInteract(interactionBit(Interaction::MoveLayers) | interactionBit(Interaction::ResizeLayers));
}

struct StackCase {
    std::string name;
    std::function<void(LayerView&)> build;
    // Limits the composition to this rectangle of a target that holds a pattern.
    std::optional<IntRect> updateRect = std::nullopt;
};

void PrintTo(const StackCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::uint8_t> composed(const StackCase& c, int threads)
{
    ScopedThreadCount scope(threads);
    LayerView view(0x445566);
    preparePicture(view, pictureWidth, pictureHeight);
    view.setEnableAlphaChannel(true);
    c.build(view);
    view.update();
    Bitmap target;
    if (c.updateRect) {
        target.allocate(pictureWidth, pictureHeight, PixelFormat::Rgb24);
        fillPattern(target);
        view.paintToEx(target, {}, &*c.updateRect, true, true);
    } else {
        view.paint();
        target.assign(view.getBackBuffer());
    }
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < target.getHeight(); ++y)
        bytes.insert(bytes.end(), target.getScanLine(y), target.getScanLine(y) + 3 * target.getWidth());
    return bytes;
}

class BandedPaint : public ::testing::TestWithParam<StackCase> {};

TEST_P(BandedPaint, SameBytesOnOneTwoAndThreeThreads)
{
    const auto one = composed(GetParam(), 1);
    EXPECT_EQ(composed(GetParam(), 2), one);
    EXPECT_EQ(composed(GetParam(), 3), one);
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, BandedPaint,
    ::testing::Values(StackCase{"everyOperation", everyOperation}, StackCase{"magnifiers", magnifiers},
                      StackCase{"masksAndFileRows", masksAndFileRows},
                      StackCase{"zoomOutTriangle", [](LayerView& v) { zoomed(v, 60, Resampling::Triangle); }},
                      StackCase{"zoomInBicubic", [](LayerView& v) { zoomed(v, 170, Resampling::Bicubic); }},
                      StackCase{"zoomInPlain", [](LayerView& v) { zoomed(v, 230, Resampling::None); }},
                      StackCase{"framed", framed},
                      StackCase{"updateRect", everyOperation, IntRect{17, 45, 201, 333}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quill
