#include "document/StackPicture.h"

#include "compose/MaskAlpha.h"
#include "compose/Render.h"
#include "pixels/Bitmap.h"
#include "pixels/PictureLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill {

namespace {

std::int32_t clampToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::int32_t truncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return std::int32_t(std::clamp(std::trunc(value), double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

// Where a layer lands on the canvas: its origin and display size, a cropped layer cut to layer
// 0's buffer keeping the ratio of buffer to display size, as the painter places it at 100 %.
RenderParams placementOf(const Layer& layer, const Bitmap& bottom)
{
    const Bitmap& buffer = layer.getBitmap();
    const std::int32_t bw = buffer.getWidth(), bh = buffer.getHeight();
    const std::int32_t w = layer.getWidth(), h = layer.getHeight();
    RenderParams p;
    p.destX = layer.originX;
    p.destY = layer.originY;
    p.destWidth = w;
    p.destHeight = h;
    p.sourceWidth = bw;
    p.sourceHeight = bh;
    if (!layer.cropped)
        return p;
    const std::int32_t farX = clampToInt32(std::int64_t(layer.originX) + w);
    const std::int32_t farY = clampToInt32(std::int64_t(layer.originY) + h);
    const std::int64_t boxWidth = std::int64_t(farX) - layer.originX, boxHeight = std::int64_t(farY) - layer.originY;
    if (layer.originX < 0 && w != 0) {
        p.sourceX = clampToInt32(-std::int64_t(truncToInt32(double(bw) / w * layer.originX)));
        p.sourceWidth = clampToInt32(std::int64_t(bw) - p.sourceX);
        p.destX = 0;
        p.destWidth = farX;
    }
    if (layer.originY < 0 && h != 0) {
        p.sourceY = clampToInt32(-std::int64_t(truncToInt32(double(bh) / h * layer.originY)));
        p.sourceHeight = clampToInt32(std::int64_t(bh) - p.sourceY);
        p.destY = 0;
        p.destHeight = farY;
    }
    if (bottom.getWidth() < std::int64_t(p.destX) + p.destWidth && boxWidth != 0) {
        p.destWidth = clampToInt32(std::int64_t(bottom.getWidth()) - p.destX);
        p.sourceWidth = truncToInt32(double(bw) / double(boxWidth) * p.destWidth);
    }
    if (bottom.getHeight() < std::int64_t(p.destY) + p.destHeight && boxHeight != 0) {
        p.destHeight = clampToInt32(std::int64_t(bottom.getHeight()) - p.destY);
        p.sourceHeight = truncToInt32(double(bh) / double(boxHeight) * p.destHeight);
    }
    return p;
}

// A 1 x 1 buffer is the empty picture and never drawn.
bool isPaintable(const Layer& layer)
{
    const Bitmap& buffer = layer.getBitmap();
    const int w = buffer.getWidth(), h = buffer.getHeight();
    return layer.visible && w > 0 && h > 0 && (w >= 2 || h >= 2);
}

void drawLayer(Bitmap& source, const Layer& layer, const Bitmap& bottom, Bitmap& target)
{
    RenderParams p = placementOf(layer, bottom);
    p.useAlpha = true;
    p.transparency = layer.transparency;
    p.operation = layer.operation;
    p.filter = (layer.width != 0 || layer.height != 0) && layer.useResampleFilter ? layer.resampleFilter
                                                                                  : Resampling::None;
    renderToBitmap(source, target, p);
}

// The layers drawn over the background colour. A masked layer is drawn from a copy carrying the
// mask's alpha, and a mask from an 8-bit grey copy, so that the stack is left as it was.
void composeOnto(const LayerStack& stack, Bitmap& target)
{
    const Bitmap& bottom = stack.front()->getBitmap();
    for (std::size_t i = 0; i < stack.size(); ++i) {
        Layer& layer = *stack[i];
        if (!isPaintable(layer))
            continue;
        if (auto masked = maskedPicture(stack, i)) {
            drawLayer(*masked, layer, bottom, target);
        } else if (layer.mask) {
            Layer grey;
            grey.getBitmap().assign(layer.getBitmap());
            prepareMaskLayer(grey);
            drawLayer(grey.getBitmap(), layer, bottom, target);
        } else {
            drawLayer(layer.getBitmap(), layer, bottom, target);
        }
    }
}

// From the compositions over black and over white. A layer drawn with alpha a mixes in
// a / 256 of its colour (alpha 255 leaves 1 / 256 of what lies below), so the two differ by about
// 255 - 255 * a / 256 in every channel: the largest difference gives the coverage back, and the
// colour follows from the composition over black. Where the coverage is full, the composition
// over white is the drawn colour itself.
void coverageFromBackgrounds(Bitmap& overBlack, const Bitmap& overWhite)
{
    auto plane = std::make_unique<Bitmap>(overBlack.getWidth(), overBlack.getHeight(), Location::Memory);
    for (int y = 0; y < overBlack.getHeight(); ++y) {
        std::uint8_t* black = overBlack.getScanLine(y);
        const std::uint8_t* white = overWhite.getScanLine(y);
        std::uint8_t* alpha = plane->getScanLine(y);
        for (int x = 0; x < overBlack.getWidth(); ++x) {
            int spread = 0;
            for (int c = 0; c < 3; ++c)
                spread = std::max(spread, int(white[3 * x + c]) - int(black[3 * x + c]));
            const int a = std::clamp(int(std::lround(256.0 - spread * 256.0 / 255.0)), 0, 255);
            alpha[x] = std::uint8_t(a);
            for (int c = 0; c < 3; ++c) {
                std::uint8_t& colour = black[3 * x + c];
                if (a == 255)
                    colour = white[3 * x + c];
                else
                    colour = std::uint8_t(a == 0 ? 0 : std::min(255, (colour * 256 + a / 2) / a));
            }
        }
    }
    plane->syncFull();
    overBlack.setAlphaChannel(std::move(plane));
}

} // namespace

std::unique_ptr<Bitmap> maskedPicture(const LayerStack& stack, std::size_t index)
{
    const Layer& layer = *stack[index];
    if (layer.mask || !stack.hasMaskAbove(std::int32_t(index)))
        return nullptr;
    const Layer& maskLayer = *stack[index + 1];
    Layer mask;
    mask.getBitmap().assign(maskLayer.getBitmap());
    applySettings(mask, settingsOf(maskLayer));
    prepareMaskLayer(mask);
    auto picture = std::make_unique<Bitmap>();
    picture->assign(layer.getBitmap());
    picture->setAlphaChannel(makeMaskAlpha(layer, layer.getBitmap().getAlphaChannelIfAny(), mask));
    return picture;
}

std::unique_ptr<Bitmap> composeVisibleStack(const LayerStack& stack)
{
    const LayersExtent canvas = stack.flattenedExtent();
    checkPictureLimits(canvas.width, canvas.height, 24, true, "flattened picture");
    auto overBlack = std::make_unique<Bitmap>();
    if (canvas.width == 0 || canvas.height == 0)
        return overBlack;
    overBlack->allocate(int(canvas.width), int(canvas.height), PixelFormat::Rgb24);
    overBlack->fill(0);
    Bitmap overWhite(int(canvas.width), int(canvas.height), PixelFormat::Rgb24);
    overWhite.fill(double(0xFFFFFF));
    composeOnto(stack, *overBlack);
    composeOnto(stack, overWhite);
    coverageFromBackgrounds(*overBlack, overWhite);
    return overBlack;
}

} // namespace quill
