#include "compose/Render.h"
#include "view/LayerView.h"
#include "view/MagnifyPixels.h"
#include "view/TargetRows.h"

#include <algorithm>

namespace quill {

// The lens covers W / (factor / zoom) client pixels (trunc) centred on the middle of the layer's
// buffer as drawn: cx = xBmp2Scr(originX) + trunc(W * zoom / 2); left = cx - width / 2.
IntRect LayerView::magnifierSourceRect(const Layer& layer) const
{
    const Bitmap& buffer = layer.getBitmap();
    const double w = buffer.getWidth(), h = buffer.getHeight();
    const double factor = layer.magnify.factor;
    // At least one pixel, so that a huge factor still shows something rather than dividing by 0.
    const std::int32_t mw = std::max(truncToInt(w / (factor / zoomFactorX_)), 1);
    const std::int32_t mh = std::max(truncToInt(h / (factor / zoomFactorY_)), 1);
    const std::int64_t cx = std::int64_t(xBmp2Scr(layer.originX)) + truncToInt(w * zoomFactorX_ / 2);
    const std::int64_t cy = std::int64_t(yBmp2Scr(layer.originY)) + truncToInt(h * zoomFactorY_ / 2);
    const std::int32_t left = clampToInt32(cx - mw / 2), top = clampToInt32(cy - mh / 2);
    return {left, top, clampToInt32(std::int64_t(left) + mw), clampToInt32(std::int64_t(top) + mh)};
}

namespace {

// Renders the part of layer 0 under the lens onto the whole lens buffer, only when that part lies
// well inside layer 0; otherwise the buffer keeps what it showed last.
void copyFromBottomLayer(LayerView& view, Bitmap& bottom, Bitmap& lens, const IntRect& rect,
                         Resampling filter)
{
    const std::int32_t left = view.xScr2Bmp(rect.left), top = view.yScr2Bmp(rect.top);
    const std::int64_t width = std::int64_t(view.xScr2Bmp(rect.right)) - left + 1;
    const std::int64_t height = std::int64_t(view.yScr2Bmp(rect.bottom)) - top + 1;
    const std::int64_t w0 = bottom.getWidth(), h0 = bottom.getHeight();
    if (left < 0 || top < 0 || left >= w0 - width || top >= h0 - height || width >= w0 || height >= h0)
        return;
    lens.fill(0);
    renderToBitmapEx(bottom, lens, 0, 0, lens.getWidth(), lens.getHeight(), left, top, std::int32_t(width),
                     std::int32_t(height), 255, filter, BlendOp::Normal);
}

} // namespace

// A magnifier's own pixels are replaced on every composition by an enlarged copy of what lies
// under its lens: the target painted so far (Canvas) or layer 0's buffer (BackgroundLayer).
void LayerView::refreshMagnifier(const TargetRows& target, Layer& layer, Resampling filter)
{
    Bitmap& lens = layer.getBitmap();
    // While a grip is dragged the buffer keeps its size and is stretched instead.
    if (grabbedGrip_ == Grip::None) {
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
    const IntRect rect = magnifierSourceRect(layer);
    if (layer.magnify.source == MagnifySource::Canvas)
        stretchCopyRgb24(target, rect, lens, background_);
    else
        copyFromBottomLayer(*this, layers_.front()->getBitmap(), lens, rect, filter);

    if (layer.magnify.style == MagnifyStyle::Ellipse)
        drawEllipseAlpha(lens.getAlphaChannel());
    else
        lens.getAlphaChannel().fill(255);
}

} // namespace quill
