#include "view/StackPainter.h"

#include "compose/MaskAlpha.h"
#include "compose/Render.h"
#include "pixels/ParallelBands.h"
#include "view/FramePixels.h"
#include "view/LayerGrips.h"
#include "view/MagnifyPixels.h"
#include "view/TargetRows.h"

#include <algorithm>
#include <memory>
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

IntRect boxOf(const DrawingInfo& d)
{
    return {d.dstX, d.dstY, clampToInt32(std::int64_t(d.dstX) + d.dstWidth),
            clampToInt32(std::int64_t(d.dstY) + d.dstHeight)};
}

// Renders the part of layer 0 under the lens onto the whole lens buffer, only when that part lies
// well inside layer 0; otherwise the buffer keeps what it showed last.
void copyFromBottomLayer(const ViewGeometry& g, Bitmap& bottom, Bitmap& lens, const IntRect& rect,
                         Resampling filter)
{
    const std::int32_t left = g.xScr2Bmp(rect.left), top = g.yScr2Bmp(rect.top);
    const std::int64_t width = std::int64_t(g.xScr2Bmp(rect.right)) - left + 1;
    const std::int64_t height = std::int64_t(g.yScr2Bmp(rect.bottom)) - top + 1;
    const std::int64_t w0 = bottom.getWidth(), h0 = bottom.getHeight();
    if (left < 0 || top < 0 || left >= w0 - width || top >= h0 - height || width >= w0 || height >= h0)
        return;
    lens.fill(0);
    renderToBitmapEx(bottom, lens, 0, 0, lens.getWidth(), lens.getHeight(), left, top, std::int32_t(width),
                     std::int32_t(height), 255, filter, BlendOp::Normal);
}

// The row starts of a target whose rows stay where they are (not in a temporary file), so that
// bands on any thread can reach them; empty otherwise.
std::vector<std::uint8_t*> rowStartsOf(Bitmap& target)
{
    std::vector<std::uint8_t*> starts;
    if (target.getLocation() == Location::File)
        return starts;
    starts.resize(std::size_t(target.getHeight()));
    for (int y = 0; y < target.getHeight(); ++y)
        starts[std::size_t(y)] = target.getScanLine(y);
    return starts;
}

// Inside a band the layers are composed a few rows at a time, so that those rows of the target
// stay in the core's cache from the first layer to the last.
int rowsInCache(int width)
{
    constexpr int cachedTargetBytes = 256 * 1024;
    return std::max(4, cachedTargetBytes / std::max(1, 3 * width));
}

// A band of fewer pixels costs more to hand to a thread than to compose.
int minBandRows(int width)
{
    constexpr int minBandPixels = 1 << 15;
    return std::max(4, minBandPixels / std::max(1, width));
}

} // namespace

// What one composition draws into and how far it has got. Layers that can be drawn in bands wait
// in `pending` until something must see the target as composed so far (a magnifier, a layer drawn
// whole, frames), or until the end; then the waiting work is done in bands of rows.
struct StackPainter::Pass {
    Pass(Bitmap& target, std::span<std::uint8_t* const> rowTable, const IntRect* updateRect)
        : ownRows(rowTable.empty() ? rowStartsOf(target) : std::vector<std::uint8_t*>{}),
          rows(target, rowTable.empty() ? std::span<std::uint8_t* const>(ownRows) : rowTable),
          renderRect(renderRectOf(updateRect)), clip(clipToTarget(updateRect, target.getWidth(), target.getHeight())),
          banded(!rows.table().empty())
    {
    }

    std::vector<std::uint8_t*> ownRows;
    TargetRows rows;
    // The update rectangle as the renderer takes it (right and bottom included), if any.
    std::optional<RenderRect> renderRect;
    // The part of the target drawn (right and bottom excluded).
    IntRect clip;
    // The rows can be composed in bands on the worker threads.
    bool banded;
    bool firstLayer = true;
    // The background was filled with one colour in this pass.
    bool backgroundPainted = false;
    // The background fill waits with the layers.
    bool fillPending = false;
    // The mask alphas of waiting layers stay installed until those are drawn. Declared before the
    // drawings, which read them, so that the drawings go first.
    std::vector<std::unique_ptr<MaskAlphaScope>> maskAlphas;
    std::vector<std::unique_ptr<RowBandDrawing>> pending;
};

void StackPainter::paint(Bitmap& target, std::span<std::uint8_t* const> rowTable)
{
    if (target.isEmpty())
        return;
    if (target.getPixelFormat() != PixelFormat::Rgb24)
        throw std::invalid_argument("The layers can only be composed into a 24-bit picture");
    if (!rowTable.empty() && rowTable.size() < std::size_t(target.getHeight()))
        throw std::invalid_argument("The row table has fewer entries than the picture has rows");

    Pass pass(target, rowTable, options_.updateRect);
    if (options_.placements)
        options_.placements->keepOnly(stack_);
    for (std::int32_t i = 0; i < stack_.count(); ++i)
        if (isPaintable(*stack_[std::size_t(i)]))
            paintLayer(pass, i);
    if (pass.firstLayer && options_.withBackground)
        paintBackground(pass, nullptr, false);
    composePending(pass);
}

// Composes what waits, band by band: in each band the background fill and every waiting layer,
// bottom-up, a few rows at a time. Each row is composed on its own, so the result does not depend
// on where the bands are cut.
void StackPainter::composePending(Pass& pass)
{
    const IntRect& clip = pass.clip;
    const int rows = clip.bottom - clip.top;
    if ((!pass.pending.empty() || pass.fillPending) && rows > 0 && clip.right > clip.left) {
        const int chunk = rowsInCache(pass.rows.width());
        const auto compose = [&](int first, int end) {
            for (int top = clip.top + first; top < clip.top + end; top += chunk) {
                const int bottom = std::min(top + chunk, clip.top + end);
                if (pass.fillPending)
                    fillRgb24(pass.rows, {clip.left, top, clip.right, bottom}, options_.background);
                for (const auto& drawing : pass.pending)
                    drawing->drawBand(top, bottom);
            }
        };
        if (pass.banded)
            forEachBand(rows, minBandRows(pass.rows.width()), compose);
        else
            compose(0, rows);
    }
    pass.pending.clear();
    pass.maskAlphas.clear();
    pass.fillPending = false;
}

Resampling StackPainter::layerFilter(const Layer& layer, const ViewGeometry& geometry, Resampling zoomFilter)
{
    const bool resized = layer.width != 0 || layer.height != 0 || !geometry.atNaturalSize();
    if (!resized)
        return Resampling::None;
    return layer.useResampleFilter ? layer.resampleFilter : zoomFilter;
}

// A 1 x 1 buffer is the empty picture and never drawn.
bool StackPainter::isPaintable(const Layer& layer) const
{
    const Bitmap& buffer = layer.getBitmap();
    const int w = buffer.getWidth(), h = buffer.getHeight();
    const PaintCoords& pc = geometry_.getPaintCoords();
    return layer.visible && pc.destWidth != 0 && pc.destHeight != 0 && w > 0 && h > 0 && (w >= 2 || h >= 2);
}

bool StackPainter::isMagnifier(std::int32_t index) const
{
    const Layer& layer = *stack_[std::size_t(index)];
    return index > 0 && layer.magnify.enabled && layer.magnify.factor >= 1.0;
}

// Layer 0 with no size or position of its own, and the picture's size (no canvas of another
// size), is the picture itself and is drawn through the geometry's tables; so is every layer while
// the layer sizes are synchronised.
bool StackPainter::atNaturalPlace(std::int32_t index) const
{
    if (options_.layersSync)
        return true;
    const Layer& layer = *stack_[std::size_t(index)];
    const Bitmap& buffer = layer.getBitmap();
    return index == 0 && layer.width == 0 && layer.height == 0 && layer.originX == 0 && layer.originY == 0 &&
           buffer.getWidth() == geometry_.getPictureWidth() && buffer.getHeight() == geometry_.getPictureHeight();
}

void StackPainter::paintLayer(Pass& pass, std::int32_t index)
{
    Layer& layer = *stack_[std::size_t(index)];
    const bool natural = atNaturalPlace(index);
    const bool masked = stack_.hasMaskAbove(index) && !layer.mask;
    if (pass.firstLayer && options_.withBackground)
        paintBackground(pass, &layer, natural && !masked);
    const Resampling filter = layerFilter(layer, geometry_, options_.zoomFilter);
    // The lens is refreshed before a mask alpha goes in, so that the lens shape cannot overwrite
    // the mask and the layer's own plane is what gets reshaped. It reads the target or layer 0
    // as they are once everything below is composed.
    if (!natural && isMagnifier(index)) {
        composePending(pass);
        refreshMagnifier(pass.rows, layer, filter);
    }
    std::unique_ptr<MaskAlphaScope> maskAlpha;
    if (masked)
        maskAlpha = std::make_unique<MaskAlphaScope>(layer, *stack_[std::size_t(index) + 1]);
    const LayerPlacement placed = natural ? placeAtViewRect() : placeByOrigin(layer);
    if (options_.placements)
        options_.placements->record(layer, placed);
    const bool waits = renderLayer(pass, layer, placed.drawn, natural, filter);
    if (waits && maskAlpha)
        pass.maskAlphas.push_back(std::move(maskAlpha));
    if (options_.withFrames && hasMarks(index)) {
        // Frames invert what lies under them and later layers cover them.
        composePending(pass);
        drawLayerMarks(pass.rows.bitmap(), index, placed.screenBox);
    }
    pass.firstLayer = false;
}

LayerPlacement StackPainter::placeAtViewRect() const
{
    const PaintCoords& pc = geometry_.getPaintCoords();
    const std::int32_t x = geometry_.getImageOffsetX(), y = geometry_.getImageOffsetY();
    const DrawingInfo info{x,          y,          pc.destWidth,   pc.destHeight,
                           pc.sourceX, pc.sourceY, pc.sourceWidth, pc.sourceHeight};
    return {boxOf(info), info};
}

// Placement by the layer's own origin and display size, cut to layer 0's buffer when cropped.
// The cut edges keep the ratio of buffer to display size: trunc(bufferSize / size * origin) on
// the left and top, trunc(bufferSize / drawnSize * size) on the right and bottom. Far origins
// saturate at the int32 range instead of overflowing.
LayerPlacement StackPainter::placeByOrigin(const Layer& layer) const
{
    const ViewGeometry& g = geometry_;
    const Bitmap& buffer = layer.getBitmap();
    const std::int32_t bw = buffer.getWidth(), bh = buffer.getHeight();
    const std::int32_t w = layer.getWidth(), h = layer.getHeight();
    const std::int32_t farX = clampToInt32(std::int64_t(layer.originX) + w);
    const std::int32_t farY = clampToInt32(std::int64_t(layer.originY) + h);
    std::int32_t x = g.xBmp2Scr(layer.originX), y = g.yBmp2Scr(layer.originY);
    std::int32_t width = clampToInt32(std::int64_t(g.xBmp2Scr(farX)) - x);
    std::int32_t height = clampToInt32(std::int64_t(g.yBmp2Scr(farY)) - y);
    DrawingInfo info{x, y, width, height, 0, 0, bw, bh};
    const IntRect box = boxOf(info);
    if (!layer.cropped)
        return {box, info};

    const Bitmap& bottom = stack_.front()->getBitmap();
    const std::int32_t w0 = bottom.getWidth(), h0 = bottom.getHeight();
    if (g.xScr2Bmp(x) < 0 && w != 0) {
        info.srcX = clampToInt32(-std::int64_t(truncToInt(double(bw) / w * layer.originX)));
        info.srcWidth = clampToInt32(std::int64_t(bw) - info.srcX);
        info.dstX = x = g.xBmp2Scr(0);
        info.dstWidth = width = clampToInt32(std::int64_t(g.xBmp2Scr(farX)) - x);
    }
    if (g.yScr2Bmp(y) < 0 && h != 0) {
        info.srcY = clampToInt32(-std::int64_t(truncToInt(double(bh) / h * layer.originY)));
        info.srcHeight = clampToInt32(std::int64_t(bh) - info.srcY);
        info.dstY = y = g.yBmp2Scr(0);
        info.dstHeight = height = clampToInt32(std::int64_t(g.yBmp2Scr(farY)) - y);
    }
    const std::int64_t boxWidth = std::int64_t(box.right) - box.left;
    const std::int64_t boxHeight = std::int64_t(box.bottom) - box.top;
    if (w0 < g.xScr2Bmp(clampToInt32(std::int64_t(x) + width)) && boxWidth != 0) {
        info.dstWidth = width = clampToInt32(std::int64_t(g.xBmp2Scr(w0)) - x);
        info.srcWidth = truncToInt(double(bw) / double(boxWidth) * width);
    }
    if (h0 < g.yScr2Bmp(clampToInt32(std::int64_t(y) + height)) && boxHeight != 0) {
        info.dstHeight = height = clampToInt32(std::int64_t(g.yBmp2Scr(h0)) - y);
        info.srcHeight = truncToInt(double(bh) / double(boxHeight) * height);
    }
    return {box, info};
}

// Returns true when the drawing waits to be composed in bands.
bool StackPainter::renderLayer(Pass& pass, Layer& layer, const DrawingInfo& d, bool viewTables,
                               Resampling filter)
{
    const AxisLookup& lookupX = geometry_.getLookupX();
    const AxisLookup& lookupY = geometry_.getLookupY();
    RenderParams p;
    p.rowStartTable.supplied = pass.rows.table();
    if (viewTables && lookupX.screenToPictureLength() > 0 && lookupY.screenToPictureLength() > 0) {
        p.columnTable.supplied = {lookupX.screenToPictureWindow(),
                                  std::size_t(lookupX.screenToPictureLength())};
        p.rowTable.supplied = {lookupY.screenToPictureWindow(), std::size_t(lookupY.screenToPictureLength())};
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
    p.useAlpha = options_.useAlpha;
    // Rows may only be copied from the row above when what lies below them is one plain fill.
    p.uniformBackground = pass.firstLayer && pass.backgroundPainted;
    p.transparency = layer.transparency;
    p.filter = filter;
    p.releaseTables = true;
    p.operation = layer.operation;
    if (pass.banded) {
        p.inBands = false;
        if (auto drawing = RowBandDrawing::prepare(layer.getBitmap(), pass.rows.bitmap(), p)) {
            pass.pending.push_back(std::move(drawing));
            return true;
        }
        p.inBands = true;
    }
    // Drawn whole (through a filter, or from a temporary file): what lies below must be done.
    composePending(pass);
    renderToBitmap(layer.getBitmap(), pass.rows.bitmap(), p);
    return false;
}

// --- Background ------------------------------------------------------------------------------------

// Before the first layer the background is skipped when that layer certainly covers the target
// with its own opaque pixels: it is drawn on the picture rectangle, which spans the target, with
// full transparency, no alpha in effect, no mask and the Normal operation. Anything less would
// leave the previous composition showing through.
bool StackPainter::backgroundCovered(const Pass& pass, const Layer& first) const
{
    const Bitmap* alpha = first.getBitmap().getAlphaChannelIfAny();
    const bool opaque = first.transparency >= 255 && (!options_.useAlpha || !alpha || alpha->getFull());
    const PaintCoords& pc = geometry_.getPaintCoords();
    return geometry_.getImageOffsetX() <= 0 && geometry_.getImageOffsetY() <= 0 &&
           pass.rows.width() <= pc.destWidth && pass.rows.height() <= pc.destHeight && opaque &&
           first.operation == BlendOp::Normal;
}

// `first` is the first painted layer, or null when no layer is painted; `skippable` tells that
// this layer is drawn on the picture rectangle without a mask.
void StackPainter::paintBackground(Pass& pass, const Layer* first, bool skippable)
{
    if (first && skippable && backgroundCovered(pass, *first))
        return;
    if (options_.decorations && options_.decorations->decorateBackground(
                                    pass.rows.bitmap(), {0, 0, pass.rows.width(), pass.rows.height()}))
        return;
    pass.fillPending = true;
    pass.backgroundPainted = true;
}

// --- Frames ----------------------------------------------------------------------------------------

// Whether drawLayerMarks draws anything for the layer.
bool StackPainter::hasMarks(std::int32_t index) const
{
    const Layer& layer = *stack_[std::size_t(index)];
    const bool current = index == stack_.current();
    const bool boxed = current ? holdsInteraction(options_.interaction, Interaction::ResizeLayers) ||
                                     holdsInteraction(options_.interaction, Interaction::MoveLayers)
                               : options_.drawAllBoxes;
    return (layer.visibleBox && boxed) || (layer.drawOuter && current);
}

// Frames and grips follow their own layer, so layers painted later cover them.
void StackPainter::drawLayerMarks(Bitmap& target, std::int32_t index, const IntRect& screenBox)
{
    const Layer& layer = *stack_[std::size_t(index)];
    const bool current = index == stack_.current();
    PaintDecorations* decorations = options_.decorations;
    const auto box = [&] {
        if (!decorations || !decorations->decorateLayerBox(target, index))
            invertDottedFrame(TargetRows(target, {}), screenBox);
    };
    if (layer.visibleBox) {
        const bool resizing = holdsInteraction(options_.interaction, Interaction::ResizeLayers);
        if (current) {
            if (resizing || holdsInteraction(options_.interaction, Interaction::MoveLayers))
                box();
            if (resizing && !layer.locked) {
                // Sized in logical pixels, drawn in whole device pixels.
                const auto grips = calcLayerGripCoords(screenBox, geometry_.getGripHalfSize());
                const std::int32_t border = gripBorderAt(geometry_.getDevicePixelRatio());
                const TargetRows rows(target, {});
                // In index order: on a tiny layer later grips cover earlier ones.
                for (int i = 0; i < int(grips.size()); ++i)
                    if (!decorations ||
                        !decorations->decorateLayerGrip(target, index, i, grips[std::size_t(i)]))
                        drawGripSquare(rows, grips[std::size_t(i)], border);
            }
        } else if (options_.drawAllBoxes) {
            box();
        }
    }
    if (layer.drawOuter && current)
        shadeOutside(TargetRows(target, {}), screenBox);
}

// --- Magnifiers ------------------------------------------------------------------------------------

// The lens covers W / (factor / zoom) client pixels (trunc) centred on the middle of the layer's
// buffer as drawn: cx = xBmp2Scr(originX) + trunc(W * zoom / 2); left = cx - width / 2.
IntRect StackPainter::magnifierSourceRect(const Layer& layer, const ViewGeometry& g)
{
    const Bitmap& buffer = layer.getBitmap();
    const double w = buffer.getWidth(), h = buffer.getHeight();
    const double factor = layer.magnify.factor;
    // At least one pixel, so that a huge factor still shows something rather than dividing by 0.
    const std::int32_t mw = std::max(truncToInt(w / (factor / g.getZoomFactorX())), 1);
    const std::int32_t mh = std::max(truncToInt(h / (factor / g.getZoomFactorY())), 1);
    const std::int64_t cx = std::int64_t(g.xBmp2Scr(layer.originX)) + truncToInt(w * g.getZoomFactorX() / 2);
    const std::int64_t cy = std::int64_t(g.yBmp2Scr(layer.originY)) + truncToInt(h * g.getZoomFactorY() / 2);
    const std::int32_t left = clampToInt32(cx - mw / 2), top = clampToInt32(cy - mh / 2);
    return {left, top, clampToInt32(std::int64_t(left) + mw), clampToInt32(std::int64_t(top) + mh)};
}

// A magnifier's own pixels are replaced on every composition by an enlarged copy of what lies
// under its lens: the target painted so far (Canvas) or layer 0's buffer (BackgroundLayer).
void StackPainter::refreshMagnifier(const TargetRows& target, Layer& layer, Resampling filter)
{
    Bitmap& lens = layer.getBitmap();
    if (!options_.keepLensSize) {
        if (layer.width > 0)
            lens.setWidth(layer.width);
        if (layer.height > 0)
            lens.setHeight(layer.height);
    }
    if (lens.isEmpty())
        return;
    // The lens shows colour whatever the buffer held before.
    if (lens.getPixelFormat() != PixelFormat::Rgb24)
        lens.setPixelFormat(PixelFormat::Rgb24);
    const IntRect rect = magnifierSourceRect(layer, geometry_);
    if (layer.magnify.source == MagnifySource::Canvas)
        stretchCopyRgb24(target, rect, lens, options_.background);
    else
        copyFromBottomLayer(geometry_, stack_.front()->getBitmap(), lens, rect, filter);

    if (layer.magnify.style == MagnifyStyle::Ellipse)
        drawEllipseAlpha(lens.getAlphaChannel());
    else
        lens.getAlphaChannel().fill(255);
}

} // namespace quill
