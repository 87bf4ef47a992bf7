#include "view/LayerView.h"

#include <QImage>

namespace quill {

namespace {

// The working buffer must have pixels and, if it has an alpha plane, one of its own size.
bool workBufferDrawable(const Bitmap& work)
{
    if (work.getWidth() == 0 || work.getHeight() == 0)
        return false;
    const Bitmap* alpha = work.getAlphaChannelIfAny();
    return !alpha || (alpha->getWidth() == work.getWidth() && alpha->getHeight() == work.getHeight());
}

} // namespace

PaintOptions LayerView::paintOptions(const IntRect* updateRect, bool withBackground, bool withFrames)
{
    PaintOptions options;
    options.background = background_;
    options.updateRect = updateRect;
    options.withBackground = withBackground;
    options.withFrames = withFrames;
    options.useAlpha = enableAlphaChannel_;
    options.layersSync = layersSync_;
    options.zoomFilter = zoomFilter_;
    options.keepLensSize = drag_.getGrabbedGrip() != Grip::None;
    options.drawAllBoxes = layersDrawBox_;
    options.interaction = drag_.getMouseInteract();
    options.decorations = this;
    options.placements = &placements_;
    return options;
}

void LayerView::paintToEx(Bitmap& target, std::span<std::uint8_t* const> rowTable, const IntRect* updateRect,
                          bool withBackground, bool withFrames)
{
    preparePaintGeometry();
    if (!workBufferDrawable(getWorkBitmap()))
        return;
    const PaintOptions options = paintOptions(updateRect, withBackground, withFrames);
    StackPainter(stack_, geometry_, options).paint(target, rowTable);
}

const QImage* LayerView::getBackBufferImage() const
{
    return backBuffer_->getPlatformBitmapIfAny();
}

void LayerView::paint()
{
    if (geometry_.getClientWidth() <= 0 || geometry_.getClientHeight() <= 0)
        return;
    if (paintLockCount_ == 0)
        recomposeBackBuffer();
    host().viewPainted();
}

// A stale back buffer is recomposed whole: the flag covers the whole buffer, so a partial
// recomposition would leave old pixels that later paints copy.
void LayerView::recomposeBackBuffer()
{
    const std::int32_t width = geometry_.getClientWidth(), height = geometry_.getClientHeight();
    if (backBuffer_->getWidth() != width || backBuffer_->getHeight() != height) {
        backBuffer_->allocate(width, height, PixelFormat::Rgb24);
        backBufferStale_ = true;
    }
    if (!backBufferStale_ || backBuffer_->isEmpty())
        return;
    // Before the rows are read: setting the ratio may detach an image the widget still shares.
    QImage* image = backBuffer_->getPlatformBitmap();
    if (image->devicePixelRatio() != geometry_.getDevicePixelRatio())
        image->setDevicePixelRatio(geometry_.getDevicePixelRatio());
    // Re-read each time: a widget that shared the image may have made it copy its rows.
    backBufferRows_.resize(std::size_t(backBuffer_->getHeight()));
    for (int y = 0; y < backBuffer_->getHeight(); ++y)
        backBufferRows_[std::size_t(y)] = backBuffer_->getScanLine(y);
    const IntRect whole{0, 0, width, height};
    paintToEx(*backBuffer_, backBufferRows_, &whole, true, true);
    host().viewBackBufferDrawn();
    backBufferStale_ = false;
}

// Painting at 100 % builds a geometry of its own; the view's stays as it is, and the layers keep
// where they were last shown.
void LayerView::paintNatural(Bitmap& destination, std::int32_t visibleWidth, std::int32_t visibleHeight)
{
    doLayersSync();
    if (!workBufferDrawable(getWorkBitmap()))
        return;
    const ViewGeometry natural = ViewGeometry::natural(
        geometry_.getPictureWidth(), geometry_.getPictureHeight(), visibleWidth, visibleHeight);
    PaintOptions options = paintOptions(nullptr, false, false);
    options.placements = nullptr;
    StackPainter(stack_, natural, options).paint(destination, {});
}

} // namespace quill
