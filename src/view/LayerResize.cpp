#include "view/LayerView.h"

#include <algorithm>

namespace quill {

namespace {

// A display size never drops below one picture pixel.
std::int32_t atLeastOne(std::int64_t value)
{
    return clampToInt32(std::max<std::int64_t>(value, 1));
}

std::int32_t plus(std::int32_t a, std::int64_t b)
{
    return clampToInt32(a + b);
}

// The pointer in picture coordinates, and the grip that applies it.
struct ResizeTarget {
    std::int32_t bx = 0;
    std::int32_t by = 0;
    Grip grip = Grip::None;
};

} // namespace

// With the aspect key one pointer coordinate is derived from the other and the start box, so
// that a start box with the buffer's aspect ratio keeps it: a corner follows the pointer's x, the
// top and bottom sides follow its y, and a side grip acts as the corner it turns into. Client
// values are truncated toward zero before they are converted.
void LayerView::mouseResizeLayer(std::int32_t x, std::int32_t y, bool keepAspect)
{
    Layer& layer = getCurrentLayer();
    const Bitmap& buffer = layer.getBitmap();
    const IntRect& start = resizeStartBox_;
    ResizeTarget t{xScr2Bmp(x), yScr2Bmp(y), grabbedGrip_};

    // An empty buffer has no aspect ratio to keep.
    if (keepAspect && buffer.getWidth() > 0 && buffer.getHeight() > 0) {
        const double ratio = double(buffer.getHeight()) / buffer.getWidth();
        const auto yFromX = [&](std::int64_t distance, std::int32_t base) {
            return yScr2Bmp(plus(base, truncToInt(ratio * double(distance))));
        };
        const auto xFromY = [&] {
            return xScr2Bmp(plus(start.left, truncToInt(double(std::int64_t(y) - start.top) / ratio)));
        };
        switch (t.grip) {
        case Grip::TopLeft:
            t.by = yFromX(std::int64_t(x) - start.left, start.top);
            break;
        case Grip::TopRight:
            t.by = yFromX(std::int64_t(start.right) - x, start.top);
            break;
        case Grip::RightSide:
        case Grip::BottomRight:
            t.by = yFromX(std::int64_t(x) - start.left, start.top);
            t.grip = Grip::BottomRight;
            break;
        case Grip::LeftSide:
        case Grip::BottomLeft:
            t.by = yFromX(std::int64_t(start.left) - x, start.bottom);
            t.grip = Grip::BottomLeft;
            break;
        case Grip::TopSide:
            t.bx = xFromY();
            t.grip = Grip::TopLeft;
            break;
        case Grip::BottomSide:
            t.bx = xFromY();
            t.grip = Grip::BottomRight;
            break;
        case Grip::None:
            break;
        }
    }
    applyResize(layer, t.grip, t.bx, t.by);
}

// The left and bottom sides work from the pointer's movement since the previous event, the other
// grips from its absolute position. While a size is at its minimum of 1 the matching origin stays.
void LayerView::applyResize(Layer& layer, Grip grip, std::int32_t bx, std::int32_t by)
{
    const std::int64_t w = layer.getWidth();
    const std::int64_t h = layer.getHeight();
    const std::int64_t startLeft = xScr2Bmp(resizeStartBox_.left);
    const std::int64_t startTop = yScr2Bmp(resizeStartBox_.top);
    const auto fromLeftEdge = [&] {
        layer.width = atLeastOne(layer.originX + w - bx);
        if (layer.width > 1)
            layer.originX = bx;
    };
    const auto fromTopEdge = [&] {
        layer.height = atLeastOne(layer.originY + h - by);
        if (layer.height > 1)
            layer.originY = by;
    };
    switch (grip) {
    case Grip::TopLeft:
        fromLeftEdge();
        fromTopEdge();
        break;
    case Grip::TopRight:
        layer.width = atLeastOne(std::int64_t(bx) - layer.originX);
        fromTopEdge();
        break;
    case Grip::BottomRight:
        layer.width = atLeastOne(bx - startLeft);
        layer.height = atLeastOne(by - startTop);
        break;
    case Grip::BottomLeft:
        fromLeftEdge();
        layer.height = atLeastOne(by - startTop);
        break;
    case Grip::LeftSide: {
        const std::int64_t moved = std::int64_t(bx) - xScr2Bmp(lastMouseX_);
        layer.width = atLeastOne(w - moved);
        if (layer.width > 1)
            layer.originX = plus(layer.originX, moved);
        break;
    }
    case Grip::RightSide:
        layer.width = atLeastOne(bx - startLeft);
        break;
    case Grip::TopSide:
        fromTopEdge();
        break;
    case Grip::BottomSide:
        layer.height = atLeastOne(h + (std::int64_t(by) - yScr2Bmp(lastMouseY_)));
        break;
    case Grip::None:
        break;
    }
}

} // namespace quill
