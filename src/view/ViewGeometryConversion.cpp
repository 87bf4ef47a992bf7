#include "view/ViewGeometry.h"

namespace quill {

namespace {

// Client to picture on one axis: a table read inside the shown area, else
// trunc(d * inverse + source) with d the distance from the picture area's edge.
std::int32_t screenToPicture(const AxisLookup& lookup, std::int32_t x, std::int32_t offset, double inverse,
                             std::int32_t source)
{
    const std::int64_t d = std::int64_t(x) - offset;
    if (d >= 0 && d < lookup.screenToPictureLength())
        return lookup.screenToPicture(std::int32_t(d));
    return truncToInt(double(d) * inverse + source);
}

// Picture to client on one axis: a table read inside the shown area, else
// round((x + t) * factor + offset) with t = round(-quantizedView * inverse).
std::int32_t pictureToScreen(const AxisLookup& lookup, std::int32_t x, std::int32_t offset, double factor,
                             double inverse, std::int32_t source, std::int32_t quantizedView)
{
    const std::int64_t d = std::int64_t(x) - source;
    if (d >= 0 && d < lookup.pictureToScreenLength())
        return clampToInt32(std::int64_t(lookup.pictureToScreen(std::int32_t(d))) + offset);
    const std::int32_t t = roundEven(-double(quantizedView) * inverse);
    return roundEven(double(std::int64_t(x) + t) * factor + offset);
}

// The layer's origin in client pixels, truncated before the view mapping.
std::int32_t originShift(std::int32_t origin, double factor)
{
    return truncToInt(origin * factor);
}

// Display to buffer scale: trunc(p * bufferSize / displaySize), 0 for an empty display size.
std::int32_t displayToBuffer(std::int32_t p, std::int32_t bufferSize, std::int32_t displaySize)
{
    if (displaySize == 0)
        return 0;
    return truncToInt(double(std::int64_t(p) * bufferSize) / displaySize);
}

// Buffer to display scale: trunc(x * displaySize / bufferSize). An empty buffer has no scale;
// it maps 1:1.
std::int32_t bufferToDisplay(std::int32_t x, std::int32_t displaySize, std::int32_t bufferSize)
{
    if (bufferSize == 0)
        return x;
    return truncToInt(double(std::int64_t(x) * displaySize) / bufferSize);
}

} // namespace

std::int32_t ViewGeometry::xScr2Bmp(std::int32_t x) const
{
    return screenToPicture(lookupX_, x, imageOffsetX_, invZoomFactorX_, paintCoords_.sourceX);
}

std::int32_t ViewGeometry::yScr2Bmp(std::int32_t y) const
{
    return screenToPicture(lookupY_, y, imageOffsetY_, invZoomFactorY_, paintCoords_.sourceY);
}

std::int32_t ViewGeometry::xBmp2Scr(std::int32_t x) const
{
    return pictureToScreen(lookupX_, x, imageOffsetX_, zoomFactorX_, invZoomFactorX_, paintCoords_.sourceX,
                           quantizeViewX(viewX_));
}

std::int32_t ViewGeometry::yBmp2Scr(std::int32_t y) const
{
    return pictureToScreen(lookupY_, y, imageOffsetY_, zoomFactorY_, invZoomFactorY_, paintCoords_.sourceY,
                           quantizeViewY(viewY_));
}

// The origin shift comes first, with its own truncation, then the view mapping, then the
// display-to-buffer scale.
std::int32_t ViewGeometry::convXScr2Bmp(const Layer& layer, std::int32_t x) const
{
    const std::int32_t displayWidth = layer.getWidth();
    if (displayWidth == 0)
        return 0;
    const std::int32_t p = xScr2Bmp(clampToInt32(std::int64_t(x) - originShift(layer.originX, zoomFactorX_)));
    return displayToBuffer(p, layer.getBitmap().getWidth(), displayWidth);
}

std::int32_t ViewGeometry::convYScr2Bmp(const Layer& layer, std::int32_t y) const
{
    const std::int32_t displayHeight = layer.getHeight();
    if (displayHeight == 0)
        return 0;
    const std::int32_t p = yScr2Bmp(clampToInt32(std::int64_t(y) - originShift(layer.originY, zoomFactorY_)));
    return displayToBuffer(p, layer.getBitmap().getHeight(), displayHeight);
}

// The buffer-to-display scale comes first, then the view mapping, then the origin shift.
std::int32_t ViewGeometry::convXBmp2Scr(const Layer& layer, std::int32_t x) const
{
    const std::int32_t p = bufferToDisplay(x, layer.getWidth(), layer.getBitmap().getWidth());
    return clampToInt32(std::int64_t(xBmp2Scr(p)) + originShift(layer.originX, zoomFactorX_));
}

std::int32_t ViewGeometry::convYBmp2Scr(const Layer& layer, std::int32_t y) const
{
    const std::int32_t p = bufferToDisplay(y, layer.getHeight(), layer.getBitmap().getHeight());
    return clampToInt32(std::int64_t(yBmp2Scr(p)) + originShift(layer.originY, zoomFactorY_));
}

} // namespace quill
