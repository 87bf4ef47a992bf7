#include "view/LayerView.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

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

// The scroll position that keeps the picture point at the client centre in place at the new zoom:
// p = round(c * oldInverse) is the picture column at the centre c, the new position
// trunc(p * zoom / 100 - centre). It is then clamped to [0, limit].
std::int32_t recentredView(std::int32_t view, std::int32_t client, std::int32_t offset, double oldInverse,
                           double zoom, std::int32_t limit)
{
    const std::int32_t centre = client / 2;
    const double c = double(view) + centre - offset;
    const std::int32_t p = roundEven(c * oldInverse);
    const std::int32_t moved = truncToInt(double(p) * (zoom / 100) - centre);
    return moved > limit ? limit : std::max(moved, 0);
}

// The source span and destination size of one axis (see calcPaintCoordsEx).
struct AxisSpan {
    std::int32_t source = 0;
    std::int32_t sourceSize = 0;
    std::int32_t destSize = 0;
};

AxisSpan paintSpan(std::int32_t quantizedView, std::int32_t pictureSize, std::int32_t extent,
                   std::int32_t visible, double zoom, double factor)
{
    AxisSpan span;
    if (extent != 0) {
        const double r = double(pictureSize) / extent;
        span.source = roundEven(quantizedView * r);
        span.sourceSize = roundEven(visible * r);
        if (std::int64_t(span.source) + span.sourceSize > pictureSize)
            --span.sourceSize;
    }
    if (zoom <= 100) {
        span.destSize = visible;
        return span;
    }
    span.destSize = truncToInt(span.sourceSize * factor);
    // Include a partly visible column at the far edge.
    if (span.destSize < visible && std::int64_t(span.source) + span.sourceSize + 1 <= pictureSize) {
        ++span.sourceSize;
        span.destSize = truncToInt(span.sourceSize * factor);
    }
    return span;
}

} // namespace

// --- Zoom ------------------------------------------------------------------------------------------

void LayerView::setZoom(double value)
{
    applyZoom(value, ZoomAxes::Both);
}

void LayerView::setZoomX(double value)
{
    applyZoom(value, ZoomAxes::X);
}

void LayerView::setZoomY(double value)
{
    applyZoom(value, ZoomAxes::Y);
}

void LayerView::setZoomNoUpdate(double value)
{
    zoomNoUpdate(value, ZoomAxes::Both);
}

void LayerView::setZoomXNoUpdate(double value)
{
    zoomNoUpdate(value, ZoomAxes::X);
}

void LayerView::setZoomYNoUpdate(double value)
{
    zoomNoUpdate(value, ZoomAxes::Y);
}

namespace {

bool zoomIgnored(double value, double zoomX, double zoomY, bool axisX, bool axisY)
{
    if (!std::isfinite(value) || value <= 0)
        return true;
    return (!axisX || value == zoomX) && (!axisY || value == zoomY);
}

} // namespace

void LayerView::applyZoom(double value, ZoomAxes axes)
{
    const bool axisX = axes != ZoomAxes::Y, axisY = axes != ZoomAxes::X;
    if (zoomIgnored(value, zoomX_, zoomY_, axisX, axisY))
        return;
    {
        ScopedPaintLock lock(*this);
        zoomNoUpdate(value, axes);
        // The first update may show or hide scroll bars and so change the client size.
        update();
        update();
        calcPaintCoords();
        createCoordConvLUT();
    }
    paintNow();
    raiseViewChange(1);
}

void LayerView::zoomNoUpdate(double value, ZoomAxes axes)
{
    const bool axisX = axes != ZoomAxes::Y, axisY = axes != ZoomAxes::X;
    if (zoomIgnored(value, zoomX_, zoomY_, axisX, axisY))
        return;
    // The limits are those of the old zoom.
    const IntPoint limit = getMaxViewXY();
    if (axisX) {
        viewX_ = recentredView(viewX_, clientWidth_, imageOffsetX_, invZoomFactorX_, value, limit.x);
        zoomX_ = value;
        zoomFactorX_ = value / 100;
        invZoomFactorX_ = 100 / value;
    }
    if (axisY) {
        viewY_ = recentredView(viewY_, clientHeight_, imageOffsetY_, invZoomFactorY_, value, limit.y);
        zoomY_ = value;
        zoomFactorY_ = value / 100;
        invZoomFactorY_ = 100 / value;
    }
}

// --- Scrolling ---------------------------------------------------------------------------------------

void LayerView::setViewXY(std::int32_t x, std::int32_t y)
{
    if (x == viewX_ && y == viewY_)
        return;
    const IntPoint limit = getMaxViewXY();
    const IntPoint clamped{x > limit.x ? limit.x : std::max(x, 0), y > limit.y ? limit.y : std::max(y, 0)};
    if (clamped == IntPoint{viewX_, viewY_})
        return;
    viewX_ = clamped.x;
    viewY_ = clamped.y;
    backBufferStale_ = true;
    repaintAll_ = true;
    paintNow();
    raiseViewChange(0);
    moveScrollBars();
}

IntPoint LayerView::getMaxViewXY() const
{
    std::int32_t a = truncToInt(layersWidth_ * zoomFactorX_);
    std::int32_t b = truncToInt(layersHeight_ * zoomFactorY_);
    const bool wideA = a > std::int64_t(clientWidth_) + 10, wideB = b > std::int64_t(clientHeight_) + 10;
    const bool sameZoom = zoomX_ == zoomY_;
    // A scrolled picture may show one more picture pixel at the far edge.
    if (sameZoom ? (wideA || wideB) && scrollBarsEnabled_ : wideA)
        a = truncToInt((std::int64_t(layersWidth_) + 1) * zoomFactorX_);
    if (sameZoom ? (wideA || wideB) && scrollBarsEnabled_ : wideB)
        b = truncToInt((std::int64_t(layersHeight_) + 1) * zoomFactorY_);
    if (a < 1 || b < 1)
        return {};
    IntPoint limit{a - clientWidth_, b - clientHeight_};
    if (limit.x < 0 || xScr2Bmp(limit.x) == 0)
        limit.x = 0;
    if (limit.y < 0 || yScr2Bmp(limit.y) == 0)
        limit.y = 0;
    const bool fitsX = outerWidth_ >= a, fitsY = outerHeight_ >= b;
    if (sameZoom ? fitsX && fitsY : fitsX)
        limit.x = 0;
    if (sameZoom ? fitsX && fitsY : fitsY)
        limit.y = 0;
    return limit;
}

void LayerView::setCenter(bool value)
{
    if (value == center_)
        return;
    center_ = value;
    update();
}

// --- Limits and paint coordinates ----------------------------------------------------------------------

void LayerView::updateLimits()
{
    extentWidth_ = roundEven(layersWidth_ * zoomFactorX_);
    extentHeight_ = roundEven(layersHeight_ * zoomFactorY_);
    imageOffsetX_ = 0;
    imageOffsetY_ = 0;
    visibleWidth_ = std::min(extentWidth_, clientWidth_);
    visibleHeight_ = std::min(extentHeight_, clientHeight_);
    if (center_ && clientWidth_ > visibleWidth_)
        imageOffsetX_ = (clientWidth_ - visibleWidth_) / 2;
    if (center_ && clientHeight_ > visibleHeight_)
        imageOffsetY_ = (clientHeight_ - visibleHeight_) / 2;
}

void LayerView::calcPaintCoords()
{
    paintCoords_ = calcPaintCoordsEx(viewX_, viewY_);
}

PaintCoords LayerView::calcPaintCoordsEx(std::int32_t viewX, std::int32_t viewY) const
{
    const AxisSpan x =
        paintSpan(quantizeViewX(viewX), layersWidth_, extentWidth_, visibleWidth_, zoomX_, zoomFactorX_);
    const AxisSpan y =
        paintSpan(quantizeViewY(viewY), layersHeight_, extentHeight_, visibleHeight_, zoomY_, zoomFactorY_);
    return {x.source, y.source, x.sourceSize, y.sourceSize, x.destSize, y.destSize};
}

void LayerView::preparePaintGeometry()
{
    doLayersSync();
    calcPaintCoords();
    createCoordConvLUT();
}

// --- Lookup tables ------------------------------------------------------------------------------------

void LayerView::createCoordConvLUT()
{
    const LookupKey key{zoomX_,       zoomY_,       paintCoords_.destWidth, paintCoords_.destHeight,
                        layersWidth_, layersHeight_};
    if (key != lookupKey_) {
        lookupX_.reset();
        lookupY_.reset();
        const Bitmap& work = getWorkBitmap();
        // The key stays as it was, so the next request tries again.
        if (key.destWidth == 0 || key.destHeight == 0 || work.getWidth() == 0 || work.getHeight() == 0)
            return;
        if (!lookupX_.build(zoomX_, zoomFactorX_, invZoomFactorX_, extentWidth_, key.destWidth,
                            layersWidth_) ||
            !lookupY_.build(zoomY_, zoomFactorY_, invZoomFactorY_, extentHeight_, key.destHeight,
                            layersHeight_)) {
            lookupX_.reset();
            lookupY_.reset();
            return;
        }
        lookupKey_ = key;
    }
    if (lookupX_.screenToPictureLength() > 0) {
        lookupX_.pointWindows(quantizeViewX(viewX_), paintCoords_.sourceX);
        lookupY_.pointWindows(quantizeViewY(viewY_), paintCoords_.sourceY);
    }
}

// Tables built for another zoom or picture size would snap to the wrong columns (or read past
// their end), so they are used only while they still describe the current geometry.
bool LayerView::lookupMatchesX() const
{
    return lookupKey_.zoomX == zoomX_ && lookupKey_.layersWidth == layersWidth_;
}

bool LayerView::lookupMatchesY() const
{
    return lookupKey_.zoomY == zoomY_ && lookupKey_.layersHeight == layersHeight_;
}

std::int32_t LayerView::quantizeViewX(std::int32_t v) const
{
    return lookupMatchesX() ? lookupX_.quantize(v, extentWidth_) : std::max(v, 0);
}

std::int32_t LayerView::quantizeViewY(std::int32_t v) const
{
    return lookupMatchesY() ? lookupY_.quantize(v, extentHeight_) : std::max(v, 0);
}

} // namespace quill
