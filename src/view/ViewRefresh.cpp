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

} // namespace

void LayerView::update()
{
    if (updateLockCount_ > 0)
        return;
    doLayersSync();
    fitAlphaPlaneToWorkBitmap();
    clampViewToLimits();
    // New scroll bars can change the client size, which needs one more pass (never more).
    if (layoutScrollBars() && !rerunningUpdate_) {
        FlagGuard rerun(rerunningUpdate_);
        update();
    }
    updateLimits();
    backBufferStale_ = true;
    repaintAll_ = true;
    requestRepaint();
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

void LayerView::clampViewToLimits()
{
    const IntPoint limit = getMaxViewXY();
    if (limit.x >= viewX_ && limit.y >= viewY_)
        return;
    viewX_ = std::max(std::min(viewX_, limit.x), 0);
    viewY_ = std::max(std::min(viewY_, limit.y), 0);
    raiseViewChange(0);
}

void LayerView::raiseViewChange(int change)
{
    if (onViewChange)
        onViewChange(*this, change);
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

void LayerView::setClientSize(std::int32_t width, std::int32_t height, std::int32_t outerWidth,
                              std::int32_t outerHeight)
{
    const IntPoint client{std::max(width, 0), std::max(height, 0)};
    // The control is never smaller than its client area.
    const IntPoint outer{std::max(outerWidth, client.x), std::max(outerHeight, client.y)};
    if (client == IntPoint{clientWidth_, clientHeight_} && outer == IntPoint{outerWidth_, outerHeight_})
        return;
    clientWidth_ = client.x;
    clientHeight_ = client.y;
    outerWidth_ = outer.x;
    outerHeight_ = outer.y;
    update();
}

} // namespace quill
