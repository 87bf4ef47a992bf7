/*
 * Keeps the view's zoom, scroll position and client size, and derives from them the scroll limits,
 * the picture's extent and centring offset, the paint rectangle and the per-axis lookup tables.
 * The setters only store their input and report whether it changed. The derived values are
 * refreshed by updateLimits, then calcPaintCoords, then createCoordConvLUT; natural runs the last
 * two in that order because the table key holds the paint destination size. Scroll positions are
 * snapped through the lookup tables only while the stored key still matches the zoom and picture
 * size, so calcPaintCoords reads the tables of the previous build.
 */
#include "view/ViewGeometry.h"

#include "view/LayerGrips.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// The scroll position that keeps the picture point at the client centre in place at the new zoom:
// p = round(c * oldInverse) is the picture column at the centre c, the new position
// trunc(p * zoom / 100 - centre). It is then clamped to [0, limit].
std::int32_t recentredView(std::int32_t view, std::int32_t client, std::int32_t offset, double oldInverse,
                           double zoom, std::int32_t limit)
{
    const std::int32_t centre = client / 2;
    const double c = double(view) + centre - offset;
    const std::int32_t p = roundEven(c * oldInverse);
    // Example at 100 % going to 200 %: view 200, client 100 and offset 0 give centre 50, c 250 and
    // p 250, so the new position is trunc(250 * 2 - 50) = 450 before clamping.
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
    // A zero extent leaves the source span empty; r is picture pixels per zoomed pixel.
    if (extent != 0) {
        const double r = double(pictureSize) / extent;
        span.source = roundEven(quantizedView * r);
        span.sourceSize = roundEven(visible * r);
        // Two separate roundings can reach one past the picture's end, so the span loses a pixel:
        // picture 10, r 0.5, source 5 and visible 11 give size 6, then 5.
        if (std::int64_t(span.source) + span.sourceSize > pictureSize)
            --span.sourceSize;
    }
    // At or below 100 % the destination is exactly the visible size.
    if (zoom <= 100) {
        span.destSize = visible;
        return span;
    }
    span.destSize = truncToInt(span.sourceSize * factor);
    // Include a partly visible column at the far edge.
    if (span.destSize < visible && std::int64_t(span.source) + span.sourceSize + 1 <= pictureSize) {
        ++span.sourceSize;
        // With factor 3, a source size of 5 draws 15 pixels; for 16 visible pixels the span grows
        // to 6 and draws 18, more than the visible size.
        span.destSize = truncToInt(span.sourceSize * factor);
    }
    return span;
}

} // namespace

// --- Zoom ------------------------------------------------------------------------------------------

bool ViewGeometry::zoomIgnored(double value, double zoomX, double zoomY, ZoomAxes axes)
{
    // ZoomAxes::X touches only X, Y only Y and Both both; the value is ignored when it equals the
    // current zoom on every axis it touches.
    const bool axisX = axes != ZoomAxes::Y, axisY = axes != ZoomAxes::X;
    if (!std::isfinite(value) || value <= 0)
        return true;
    return (!axisX || value == zoomX) && (!axisY || value == zoomY);
}

bool ViewGeometry::zoom(double value, ZoomAxes axes)
{
    const bool axisX = axes != ZoomAxes::Y, axisY = axes != ZoomAxes::X;
    if (zoomIgnored(value, zoomX_, zoomY_, axes))
        return false;
    // The limits are those of the old zoom.
    const IntPoint limit = getMaxViewXY();
    if (axisX) {
        // Recentring uses the old inverse factor, so it must run before the factors below are
        // replaced.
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
    return true;
}

// --- Scrolling ---------------------------------------------------------------------------------------

bool ViewGeometry::scrollTo(std::int32_t x, std::int32_t y)
{
    if (x == viewX_ && y == viewY_)
        return false;
    const IntPoint limit = getMaxViewXY();
    const IntPoint clamped{x > limit.x ? limit.x : std::max(x, 0), y > limit.y ? limit.y : std::max(y, 0)};
    // A request beyond the limits can clamp back to the current position, which also reports
    // false.
    if (clamped == IntPoint{viewX_, viewY_})
        return false;
    viewX_ = clamped.x;
    viewY_ = clamped.y;
    return true;
}

bool ViewGeometry::clampViewToLimits()
{
    const IntPoint limit = getMaxViewXY();
    // Nothing moves while both positions are within the limits.
    if (limit.x >= viewX_ && limit.y >= viewY_)
        return false;
    viewX_ = std::max(std::min(viewX_, limit.x), 0);
    viewY_ = std::max(std::min(viewY_, limit.y), 0);
    return true;
}

IntPoint ViewGeometry::getMaxViewXY() const
{
    // a and b are the zoomed picture sizes.
    std::int32_t a = truncToInt(pictureWidth_ * zoomFactorX_);
    std::int32_t b = truncToInt(pictureHeight_ * zoomFactorY_);
    // An axis counts as wide only when it exceeds the client by more than 10 pixels.
    const bool wideA = a > std::int64_t(clientWidth_) + 10, wideB = b > std::int64_t(clientHeight_) + 10;
    const bool sameZoom = zoomX_ == zoomY_;
    // A scrolled picture may show one more picture pixel at the far edge.
    if (sameZoom ? (wideA || wideB) && scrollBarsEnabled_ : wideA)
        a = truncToInt((std::int64_t(pictureWidth_) + 1) * zoomFactorX_);
    if (sameZoom ? (wideA || wideB) && scrollBarsEnabled_ : wideB)
        b = truncToInt((std::int64_t(pictureHeight_) + 1) * zoomFactorY_);
    // A picture that zooms to nothing has no room to scroll.
    if (a < 1 || b < 1)
        return {};
    IntPoint limit{a - clientWidth_, b - clientHeight_};
    // A limit that still maps to picture column 0 leaves nothing to scroll to.
    if (limit.x < 0 || xScr2Bmp(limit.x) == 0)
        limit.x = 0;
    if (limit.y < 0 || yScr2Bmp(limit.y) == 0)
        limit.y = 0;
    // When the outer size, scroll bars included, holds the zoomed picture there is no scrolling;
    // at equal zooms both axes must fit, otherwise each axis decides alone.
    const bool fitsX = outerWidth_ >= a, fitsY = outerHeight_ >= b;
    if (sameZoom ? fitsX && fitsY : fitsX)
        limit.x = 0;
    if (sameZoom ? fitsX && fitsY : fitsY)
        limit.y = 0;
    return limit;
}

bool ViewGeometry::setCenter(bool value)
{
    if (value == center_)
        return false;
    center_ = value;
    return true;
}

bool ViewGeometry::setClientSize(std::int32_t width, std::int32_t height, std::int32_t outerWidth,
                                 std::int32_t outerHeight)
{
    // Negative sizes count as 0.
    const IntPoint client{std::max(width, 0), std::max(height, 0)};
    // The control is never smaller than its client area.
    const IntPoint outer{std::max(outerWidth, client.x), std::max(outerHeight, client.y)};
    if (client == IntPoint{clientWidth_, clientHeight_} && outer == IntPoint{outerWidth_, outerHeight_})
        return false;
    clientWidth_ = client.x;
    clientHeight_ = client.y;
    outerWidth_ = outer.x;
    outerHeight_ = outer.y;
    return true;
}

bool ViewGeometry::setClientArea(std::int32_t width, std::int32_t height)
{
    // Unlike setClientSize, the size is stored unclamped and the outer size is left alone.
    if (IntPoint{width, height} == IntPoint{clientWidth_, clientHeight_})
        return false;
    clientWidth_ = width;
    clientHeight_ = height;
    return true;
}

bool ViewGeometry::setDevicePixelRatio(double value)
{
    if (!std::isfinite(value) || value <= 0 || value == devicePixelRatio_)
        return false;
    devicePixelRatio_ = value;
    return true;
}

std::int32_t ViewGeometry::getGripHalfSize() const
{
    return gripHalfSizeAt(devicePixelRatio_);
}

void ViewGeometry::setPictureSize(std::int32_t width, std::int32_t height)
{
    // Nothing derived is recomputed here.
    pictureWidth_ = width;
    pictureHeight_ = height;
}

ViewGeometry ViewGeometry::natural(std::int32_t pictureWidth, std::int32_t pictureHeight,
                                   std::int32_t visibleWidth, std::int32_t visibleHeight)
{
    ViewGeometry g;
    g.pictureWidth_ = pictureWidth;
    g.pictureHeight_ = pictureHeight;
    // Visible sizes are set directly, not through updateLimits, so the client size never cuts
    // them.
    g.extentWidth_ = g.visibleWidth_ = visibleWidth;
    g.extentHeight_ = g.visibleHeight_ = visibleHeight;
    // Paint coordinates come first because the table key holds their destination size.
    g.calcPaintCoords();
    g.createCoordConvLUT(true);
    return g;
}

// --- Limits and paint coordinates ----------------------------------------------------------------------

void ViewGeometry::updateLimits()
{
    // Example: 101 pixels at 150 % give roundEven(151.5) = 152.
    extentWidth_ = roundEven(pictureWidth_ * zoomFactorX_);
    extentHeight_ = roundEven(pictureHeight_ * zoomFactorY_);
    imageOffsetX_ = 0;
    imageOffsetY_ = 0;
    visibleWidth_ = std::min(extentWidth_, clientWidth_);
    visibleHeight_ = std::min(extentHeight_, clientHeight_);
    // Centring splits the spare client space, rounding down: client 500 and visible 301 give
    // offset 99.
    if (center_ && clientWidth_ > visibleWidth_)
        imageOffsetX_ = (clientWidth_ - visibleWidth_) / 2;
    if (center_ && clientHeight_ > visibleHeight_)
        imageOffsetY_ = (clientHeight_ - visibleHeight_) / 2;
}

void ViewGeometry::calcPaintCoords()
{
    paintCoords_ = calcPaintCoordsEx(viewX_, viewY_);
}

PaintCoords ViewGeometry::calcPaintCoordsEx(std::int32_t viewX, std::int32_t viewY) const
{
    const AxisSpan x =
        paintSpan(quantizeViewX(viewX), pictureWidth_, extentWidth_, visibleWidth_, zoomX_, zoomFactorX_);
    const AxisSpan y =
        paintSpan(quantizeViewY(viewY), pictureHeight_, extentHeight_, visibleHeight_, zoomY_, zoomFactorY_);
    return {x.source, y.source, x.sourceSize, y.sourceSize, x.destSize, y.destSize};
}

// --- Lookup tables ------------------------------------------------------------------------------------

void ViewGeometry::createCoordConvLUT(bool pictureHasPixels)
{
    const LookupKey key{zoomX_,        zoomY_,        paintCoords_.destWidth, paintCoords_.destHeight,
                        pictureWidth_, pictureHeight_};
    if (key != lookupKey_) {
        lookupX_.reset();
        lookupY_.reset();
        // The key stays as it was, so the next request tries again.
        if (key.destWidth == 0 || key.destHeight == 0 || !pictureHasPixels)
            return;
        // If either axis fails, both are dropped and the key stays unchanged, so no axis keeps
        // tables on its own.
        if (!lookupX_.build(zoomX_, zoomFactorX_, invZoomFactorX_, extentWidth_, key.destWidth,
                            pictureWidth_) ||
            !lookupY_.build(zoomY_, zoomFactorY_, invZoomFactorY_, extentHeight_, key.destHeight,
                            pictureHeight_)) {
            lookupX_.reset();
            lookupY_.reset();
            return;
        }
        // The key is stored only after both axes are built.
        lookupKey_ = key;
    }
    // Windows are re-pointed on every call, since scrolling changes them without changing the key.
    if (lookupX_.screenToPictureLength() > 0) {
        lookupX_.pointWindows(quantizeViewX(viewX_), paintCoords_.sourceX);
        lookupY_.pointWindows(quantizeViewY(viewY_), paintCoords_.sourceY);
    }
}

// Tables built for another zoom or picture size would snap to the wrong columns (or read past
// their end), so they are used only while they still describe the current geometry.
bool ViewGeometry::lookupMatchesX() const
{
    return lookupKey_.zoomX == zoomX_ && lookupKey_.layersWidth == pictureWidth_;
}

bool ViewGeometry::lookupMatchesY() const
{
    return lookupKey_.zoomY == zoomY_ && lookupKey_.layersHeight == pictureHeight_;
}

std::int32_t ViewGeometry::quantizeViewX(std::int32_t v) const
{
    // Without matching tables, only negative positions are corrected, to 0.
    return lookupMatchesX() ? lookupX_.quantize(v, extentWidth_) : std::max(v, 0);
}

std::int32_t ViewGeometry::quantizeViewY(std::int32_t v) const
{
    return lookupMatchesY() ? lookupY_.quantize(v, extentHeight_) : std::max(v, 0);
}

} // namespace quill
