#include "view/LayerView.h"

#include <algorithm>

namespace quill {

namespace {

// Sets a flag for the lifetime of the guard, also when an exception leaves the scope.
class FlagGuard {
  public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

  private:
    bool& flag_;
};

// Paint lock held for a scope; released without updating, also on an exception.
class ScopedPaintLock {
  public:
    explicit ScopedPaintLock(LayerView& view) : view_(view) { view_.lockPaint(); }
    ~ScopedPaintLock() { view_.nPUnLockPaint(); }
    ScopedPaintLock(const ScopedPaintLock&) = delete;
    ScopedPaintLock& operator=(const ScopedPaintLock&) = delete;

  private:
    LayerView& view_;
};

} // namespace

void LayerView::update()
{
    if (updateLockCount_ > 0)
        return;
    doLayersSync();
    fitAlphaPlaneToWorkBitmap();
    if (geometry_.clampViewToLimits())
        raiseViewChange(ViewChange::Scroll);
    // New scroll bars can change the client size, which needs one more pass (never more).
    if (layoutScrollBars() && !rerunningUpdate_) {
        FlagGuard rerun(rerunningUpdate_);
        update();
    }
    geometry_.updateLimits();
    backBufferStale_ = true;
    host().viewRequestRepaint();
}

// The client size changes here without an update: the caller is update itself, which runs once
// more when this returns true.
bool LayerView::layoutScrollBars()
{
    const std::optional<IntPoint> client = host().viewLayoutScrollBars();
    return client && geometry_.setClientArea(client->x, client->y);
}

// The working buffer may have been resized directly (by the platform or a filter); an alpha
// plane left at the old size is replaced by a fully opaque one of the new size.
void LayerView::fitAlphaPlaneToWorkBitmap()
{
    Bitmap& work = getWorkBitmap();
    const IntPoint size{work.getWidth(), work.getHeight()};
    if (size == lastWorkSize_)
        return;
    lastWorkSize_ = size;
    const Bitmap* alpha = work.getAlphaChannelIfAny();
    if (!alpha || (alpha->getWidth() == size.x && alpha->getHeight() == size.y))
        return;
    if (work.isEmpty())
        work.setAlphaChannel(nullptr);
    else
        work.setAlphaChannel(std::make_unique<Bitmap>(size.x, size.y, work.getLocation()));
}

void LayerView::unLockUpdate()
{
    updateLockCount_ = std::max(updateLockCount_ - 1, 0);
}

void LayerView::unLockPaint()
{
    if (paintLockCount_ == 0)
        return;
    if (--paintLockCount_ == 0)
        update();
}

void LayerView::nPUnLockPaint()
{
    paintLockCount_ = std::max(paintLockCount_ - 1, 0);
}

// --- Geometry --------------------------------------------------------------------------------------

void LayerView::setClientSize(std::int32_t width, std::int32_t height, std::int32_t outerWidth,
                              std::int32_t outerHeight)
{
    if (geometry_.setClientSize(width, height, outerWidth, outerHeight))
        update();
}

void LayerView::setZoom(double value)
{
    constexpr auto axes = ViewGeometry::ZoomAxes::Both;
    if (ViewGeometry::zoomIgnored(value, geometry_.getZoomX(), geometry_.getZoomY(), axes))
        return;
    {
        ScopedPaintLock lock(*this);
        geometry_.zoom(value, axes);
        // The first update may show or hide scroll bars and so change the client size.
        update();
        update();
        geometry_.calcPaintCoords();
        createCoordConvLUT();
    }
    host().viewPaintNow();
    raiseViewChange(ViewChange::Zoom);
}

void LayerView::setViewXY(std::int32_t x, std::int32_t y)
{
    if (!geometry_.scrollTo(x, y))
        return;
    backBufferStale_ = true;
    host().viewPaintNow();
    raiseViewChange(ViewChange::Scroll);
    host().viewMoveScrollBars();
}

void LayerView::setScrollBarsEnabled(bool value)
{
    if (value == geometry_.getScrollBarsEnabled())
        return;
    geometry_.setScrollBarsEnabled(value);
    update();
}

void LayerView::setDevicePixelRatio(double value)
{
    if (geometry_.setDevicePixelRatio(value))
        update();
}

void LayerView::setCenter(bool value)
{
    if (geometry_.setCenter(value))
        update();
}

void LayerView::createCoordConvLUT()
{
    geometry_.createCoordConvLUT(workHasPixels());
}

void LayerView::preparePaintGeometry()
{
    doLayersSync();
    geometry_.calcPaintCoords();
    createCoordConvLUT();
}

void LayerView::setZoomFilter(Resampling filter)
{
    if (filter == zoomFilter_)
        return;
    zoomFilter_ = filter;
    update();
}

Resampling LayerView::layerFilter(const Layer& layer) const
{
    return StackPainter::layerFilter(layer, geometry_, zoomFilter_);
}

} // namespace quill
