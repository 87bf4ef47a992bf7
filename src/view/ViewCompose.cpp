#include "view/LayerView.h"

#include "compose/Render.h"
#include "view/MaskAlpha.h"
#include "view/PaintPass.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace quill {

namespace {

IntRect clipToTarget(const IntRect* updateRect, int width, int height)
{
    IntRect clip{0, 0, width, height};
    if (updateRect) {
        clip.left = std::max(clip.left, updateRect->left);
        clip.top = std::max(clip.top, updateRect->top);
        clip.right = std::min(clip.right, updateRect->right);
        clip.bottom = std::min(clip.bottom, updateRect->bottom);
    }
    return clip;
}

std::optional<RenderRect> renderRectOf(const IntRect* updateRect)
{
    if (!updateRect)
        return std::nullopt;
    return RenderRect{updateRect->left, updateRect->top, clampToInt32(std::int64_t(updateRect->right) - 1),
                      clampToInt32(std::int64_t(updateRect->bottom) - 1)};
}

// The working buffer must have pixels and, if it has an alpha plane, one of its own size.
bool workBufferDrawable(const Bitmap& work)
{
    if (work.getWidth() == 0 || work.getHeight() == 0)
        return false;
    const Bitmap* alpha = work.getAlphaChannelIfAny();
    return !alpha || (alpha->getWidth() == work.getWidth() && alpha->getHeight() == work.getHeight());
}

} // namespace

void LayerView::paintToEx(Bitmap& target, std::span<std::uint8_t* const> rowTable, const IntRect* updateRect,
                          bool withBackground, bool withFrames)
{
    preparePaintGeometry();
    if (!workBufferDrawable(getWorkBitmap()) || target.isEmpty())
        return;
    if (target.getPixelFormat() != PixelFormat::Rgb24)
        throw std::invalid_argument("The layers can only be composed into a 24-bit picture");
    if (!rowTable.empty() && rowTable.size() < std::size_t(target.getHeight()))
        throw std::invalid_argument("The row table has fewer entries than the picture has rows");

    PaintPass pass{TargetRows(target, rowTable), renderRectOf(updateRect),
                   clipToTarget(updateRect, target.getWidth(), target.getHeight()), withBackground,
                   withFrames};
    for (std::int32_t i = 0; i < getLayersCount(); ++i)
        if (isPaintable(*layers_[std::size_t(i)]))
            paintLayer(pass, i);
    if (pass.firstLayer && withBackground)
        paintBackground(pass, nullptr, false);
    // The platform's selection outline and grid overlays would follow here; this view has none.
}

// A 1 x 1 buffer is the empty picture and never drawn.
bool LayerView::isPaintable(const Layer& layer) const
{
    const Bitmap& buffer = layer.getBitmap();
    const int w = buffer.getWidth(), h = buffer.getHeight();
    return layer.visible && paintCoords_.destWidth != 0 && paintCoords_.destHeight != 0 && w > 0 && h > 0 &&
           (w >= 2 || h >= 2);
}

bool LayerView::isMagnifier(std::int32_t index) const
{
    const Layer& layer = *layers_[std::size_t(index)];
    return index > 0 && layer.magnify.enabled && layer.magnify.factor >= 1.0;
}

// Layer 0 with no size or position of its own is the picture itself and is drawn through the
// view's tables; so is every layer while the layer sizes are synchronised.
bool LayerView::atNaturalPlace(std::int32_t index) const
{
    if (layersSync_)
        return true;
    const Layer& layer = *layers_[std::size_t(index)];
    return index == 0 && layer.width == 0 && layer.height == 0 && layer.originX == 0 && layer.originY == 0;
}

void LayerView::paintLayer(PaintPass& pass, std::int32_t index)
{
    Layer& layer = *layers_[std::size_t(index)];
    const bool natural = atNaturalPlace(index);
    const bool masked = hasMaskAbove(index) && !layer.mask;
    if (pass.firstLayer && pass.withBackground)
        paintBackground(pass, &layer, natural && !masked);
    const Resampling filter = layerFilter(layer);
    // The lens is refreshed before a mask alpha goes in, so that the lens shape cannot overwrite
    // the mask and the layer's own plane is what gets reshaped.
    if (!natural && isMagnifier(index))
        refreshMagnifier(pass.rows, layer, filter);
    {
        std::optional<MaskAlphaScope> maskAlpha;
        if (masked)
            maskAlpha.emplace(layer, *layers_[std::size_t(index) + 1]);
        if (natural)
            drawAtViewRect(pass, layer, filter);
        else
            drawPlaced(pass, layer, filter);
        if (pass.withFrames)
            drawLayerMarks(pass.rows.bitmap(), index);
    }
    pass.firstLayer = false;
}

void LayerView::drawAtViewRect(PaintPass& pass, Layer& layer, Resampling filter)
{
    const PaintCoords& pc = paintCoords_;
    layer.screenBox = {imageOffsetX_, imageOffsetY_, clampToInt32(std::int64_t(imageOffsetX_) + pc.destWidth),
                       clampToInt32(std::int64_t(imageOffsetY_) + pc.destHeight)};
    layer.drawInfo = {imageOffsetX_, imageOffsetY_, pc.destWidth,   pc.destHeight,
                      pc.sourceX,    pc.sourceY,    pc.sourceWidth, pc.sourceHeight};
    renderLayer(pass, layer, true, filter);
}

// Placement by the layer's own origin and display size, cut to layer 0's buffer when cropped.
// The cut edges keep the ratio of buffer to display size: trunc(bufferSize / size * origin) on
// the left and top, trunc(bufferSize / drawnSize * size) on the right and bottom. Far origins
// saturate at the int32 range instead of overflowing.
void LayerView::drawPlaced(PaintPass& pass, Layer& layer, Resampling filter)
{
    const Bitmap& buffer = layer.getBitmap();
    const std::int32_t bw = buffer.getWidth(), bh = buffer.getHeight();
    const std::int32_t w = layer.getWidth(), h = layer.getHeight();
    const std::int32_t farX = clampToInt32(std::int64_t(layer.originX) + w);
    const std::int32_t farY = clampToInt32(std::int64_t(layer.originY) + h);
    std::int32_t x = xBmp2Scr(layer.originX), y = yBmp2Scr(layer.originY);
    std::int32_t width = clampToInt32(std::int64_t(xBmp2Scr(farX)) - x);
    std::int32_t height = clampToInt32(std::int64_t(yBmp2Scr(farY)) - y);
    DrawingInfo info{x, y, width, height, 0, 0, bw, bh};
    layer.screenBox = {x, y, clampToInt32(std::int64_t(x) + width), clampToInt32(std::int64_t(y) + height)};

    if (layer.cropped) {
        const Bitmap& bottom = layers_.front()->getBitmap();
        const std::int32_t w0 = bottom.getWidth(), h0 = bottom.getHeight();
        if (xScr2Bmp(x) < 0 && w != 0) {
            info.srcX = clampToInt32(-std::int64_t(truncToInt(double(bw) / w * layer.originX)));
            info.srcWidth = clampToInt32(std::int64_t(bw) - info.srcX);
            info.dstX = x = xBmp2Scr(0);
            info.dstWidth = width = clampToInt32(std::int64_t(xBmp2Scr(farX)) - x);
        }
        if (yScr2Bmp(y) < 0 && h != 0) {
            info.srcY = clampToInt32(-std::int64_t(truncToInt(double(bh) / h * layer.originY)));
            info.srcHeight = clampToInt32(std::int64_t(bh) - info.srcY);
            info.dstY = y = yBmp2Scr(0);
            info.dstHeight = height = clampToInt32(std::int64_t(yBmp2Scr(farY)) - y);
        }
        const std::int64_t boxWidth = std::int64_t(layer.screenBox.right) - layer.screenBox.left;
        const std::int64_t boxHeight = std::int64_t(layer.screenBox.bottom) - layer.screenBox.top;
        if (w0 < xScr2Bmp(clampToInt32(std::int64_t(x) + width)) && boxWidth != 0) {
            info.dstWidth = width = clampToInt32(std::int64_t(xBmp2Scr(w0)) - x);
            info.srcWidth = truncToInt(double(bw) / double(boxWidth) * width);
        }
        if (h0 < yScr2Bmp(clampToInt32(std::int64_t(y) + height)) && boxHeight != 0) {
            info.dstHeight = height = clampToInt32(std::int64_t(yBmp2Scr(h0)) - y);
            info.srcHeight = truncToInt(double(bh) / double(boxHeight) * height);
        }
    }
    layer.drawInfo = info;
    renderLayer(pass, layer, false, filter);
}

void LayerView::renderLayer(PaintPass& pass, Layer& layer, bool viewTables, Resampling filter)
{
    const DrawingInfo& d = layer.drawInfo;
    RenderParams p;
    p.rowStartTable.supplied = pass.rows.table();
    if (viewTables && lookupX_.screenToPictureLength() > 0 && lookupY_.screenToPictureLength() > 0) {
        p.columnTable.supplied = {lookupX_.screenToPictureWindow(),
                                  std::size_t(lookupX_.screenToPictureLength())};
        p.rowTable.supplied = {lookupY_.screenToPictureWindow(),
                               std::size_t(lookupY_.screenToPictureLength())};
    }
    p.updateRect = pass.renderRect;
    p.destX = d.dstX;
    p.destY = d.dstY;
    p.destWidth = d.dstWidth;
    p.destHeight = d.dstHeight;
    p.sourceX = d.srcX;
    p.sourceY = d.srcY;
    p.sourceWidth = d.srcWidth;
    p.sourceHeight = d.srcHeight;
    p.useAlpha = enableAlphaChannel_;
    // Rows may only be copied from the row above when what lies below them is one plain fill.
    p.uniformBackground = pass.firstLayer && pass.backgroundPainted;
    p.transparency = layer.transparency;
    p.filter = filter;
    p.releaseTables = true;
    p.operation = layer.operation;
    renderToBitmap(layer.getBitmap(), pass.rows.bitmap(), p);
}

} // namespace quill
