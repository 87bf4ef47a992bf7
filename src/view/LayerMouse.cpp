#include "view/LayerView.h"

#include <algorithm>

namespace quill {

namespace {

// The selection tools that keep the mouse from the layers (the zoom selection does not).
constexpr InteractionSet selectionItems =
    interactionBit(Interaction::Select) | interactionBit(Interaction::SelectPolygon) |
    interactionBit(Interaction::SelectCircle) | interactionBit(Interaction::SelectMagicWand) |
    interactionBit(Interaction::SelectLasso);

constexpr InteractionSet layerItems =
    interactionBit(Interaction::MoveLayers) | interactionBit(Interaction::ResizeLayers);

ViewCursor gripCursor(Grip grip)
{
    switch (grip) {
    case Grip::TopLeft:
    case Grip::BottomRight:
        return ViewCursor::SizeFDiag;
    case Grip::TopRight:
    case Grip::BottomLeft:
        return ViewCursor::SizeBDiag;
    case Grip::LeftSide:
    case Grip::RightSide:
        return ViewCursor::SizeHor;
    case Grip::TopSide:
    case Grip::BottomSide:
        return ViewCursor::SizeVer;
    case Grip::None:
        break;
    }
    return ViewCursor::Cross;
}

bool insideInclusive(const IntRect& box, std::int32_t x, std::int32_t y)
{
    return box.left <= x && x <= box.right && box.top <= y && y <= box.bottom;
}

// How far a client coordinate lies outside [start, start + size - 1]; 0 inside.
std::int32_t overshoot(std::int32_t p, std::int32_t start, std::int32_t size)
{
    const std::int64_t last = std::int64_t(start) + size - 1;
    if (p < start)
        return clampToInt32(std::int64_t(p) - start);
    if (p > last)
        return clampToInt32(p - last);
    return 0;
}

} // namespace

bool LayerView::layerItemsActive() const
{
    return (mouseInteract_ & selectionItems) == 0 && (mouseInteract_ & layerItems) != 0;
}

std::int32_t LayerView::findLayerAt(std::int32_t x, std::int32_t y) const
{
    const bool ignoreAlpha =
        (selectionOptions_ & selectionOptionBit(SelectionOption::SelectTransparentLayers)) != 0;
    for (std::int32_t index = getLayersCount() - 1; index >= 0; --index) {
        const Layer& layer = *layers_[std::size_t(index)];
        if (!layer.selectable || !layer.visible || !insideInclusive(layer.screenBox, x, y))
            continue;
        const Bitmap* alpha = layer.getBitmap().getAlphaChannelIfAny();
        if (!alpha || ignoreAlpha)
            return index;
        // Clamped to the plane itself, which may lag behind a buffer resized behind the view's back.
        const int width = std::min(layer.getBitmap().getWidth(), alpha->getWidth());
        const int height = std::min(layer.getBitmap().getHeight(), alpha->getHeight());
        if (width <= 0 || height <= 0)
            continue;
        const int bx = std::clamp(convXScr2Bmp(layer, x), 0, width - 1);
        const int by = std::clamp(convYScr2Bmp(layer, y), 0, height - 1);
        if (alpha->getScanLine(by)[bx] > 0)
            return index;
    }
    return -1;
}

void LayerView::mouseDown(const MouseInput& input)
{
    eventPointer_ = {input.x, input.y};
    if (input.button == MouseButton::Right && input.leftHeld)
        return;
    if (input.button != MouseButton::Left && !holdsMouseInteract(Interaction::Zoom))
        return;
    lastMouseX_ = input.x;
    lastMouseY_ = input.y;
    if (input.button == MouseButton::Left && layerItemsActive())
        pickLayerOrGrip(input.x, input.y);
}

// A grip of the current layer wins over the layers under it; locked is not looked at here, so a
// press on a locked layer's grip position starts a resize that changes nothing.
void LayerView::pickLayerOrGrip(std::int32_t x, std::int32_t y)
{
    grabbedGrip_ = holdsMouseInteract(Interaction::ResizeLayers) ? findLayerGrip(x, y) : Grip::None;
    if (grabbedGrip_ != Grip::None) {
        resizeStartBox_ = getCurrentLayer().screenBox;
        return;
    }
    if (!holdsMouseInteract(Interaction::MoveLayers))
        return;
    movingLayer_ = findLayerAt(x, y);
    if (movingLayer_ < 0)
        return;
    setLayersCurrent(movingLayer_);
    // Raised even when the layer was current already, so the panel follows every click.
    doLayerNotify(layersCurrent_, LayerEvent::Selected);
    if (!getCurrentLayer().locked)
        setTempCursor(ViewCursor::Move);
}

void LayerView::mouseMove(const MouseInput& input)
{
    eventPointer_ = {input.x, input.y};
    if (layerItemsActive()) {
        if (!input.buttonHeld)
            hoverCursor(input.x, input.y);
        else if (movingLayer_ >= 0)
            dragLayer(input);
        else if (grabbedGrip_ != Grip::None)
            dragGrip(input);
    }
    lastMouseX_ = input.x;
    lastMouseY_ = input.y;
}

// The per-event deltas telescope: their sum is xScr2Bmp(final) - xScr2Bmp(press), so the layer
// keeps its offset to the pointer in picture pixels whatever the zoom.
void LayerView::dragLayer(const MouseInput& input)
{
    // A notification handler may have removed layers during the drag.
    if (movingLayer_ >= getLayersCount())
        return;
    Layer& layer = *layers_[std::size_t(movingLayer_)];
    if (layer.locked)
        return;
    mouseMoveScroll();
    const std::int64_t dx = std::int64_t(xScr2Bmp(input.x)) - xScr2Bmp(lastMouseX_);
    const std::int64_t dy = std::int64_t(yScr2Bmp(input.y)) - yScr2Bmp(lastMouseY_);
    layer.originX = clampToInt32(layer.originX + dx);
    layer.originY = clampToInt32(layer.originY + dy);
    update();
    doLayerNotify(layersCurrent_, LayerEvent::Moving);
}

void LayerView::dragGrip(const MouseInput& input)
{
    if (getCurrentLayer().locked)
        return;
    mouseMoveScroll();
    mouseResizeLayer(input.x, input.y, input.altHeld || altKeyAlwaysHeld_);
    update();
    doLayerNotify(layersCurrent_, LayerEvent::Resizing);
}

void LayerView::hoverCursor(std::int32_t x, std::int32_t y)
{
    const bool resizable = holdsMouseInteract(Interaction::ResizeLayers) && !getCurrentLayer().locked;
    const Grip grip = resizable ? findLayerGrip(x, y) : Grip::None;
    if (grip != Grip::None) {
        setTempCursor(gripCursor(grip));
        return;
    }
    const std::int32_t index = findLayerAt(x, y);
    if (index >= 0 && !getLayer(index).locked && holdsMouseInteract(Interaction::MoveLayers))
        setTempCursor(ViewCursor::Move);
    else
        restoreCursor();
}

void LayerView::mouseUp(const MouseInput& input)
{
    eventPointer_ = {input.x, input.y};
    if (input.button != MouseButton::Left)
        return;
    // Raised whenever something was picked at the press, even without a move or on a locked layer.
    if (movingLayer_ >= 0) {
        movingLayer_ = -1;
        restoreCursor();
        doLayerNotify(layersCurrent_, LayerEvent::Moved);
    }
    if (grabbedGrip_ != Grip::None) {
        grabbedGrip_ = Grip::None;
        doLayerNotify(layersCurrent_, LayerEvent::Resized);
        // A magnifying layer takes its new display size as buffer size at the next composition.
        update();
    }
}

// The pointer does not move while this runs, so a pointer held outside the picture area scrolls
// the view one overshoot after another until the scroll position reaches its limit.
void LayerView::mouseMoveScroll()
{
    for (;;) {
        const IntPoint pointer = pointerPosition();
        const std::int32_t dx = overshoot(pointer.x, imageOffsetX_, visibleWidth_);
        const std::int32_t dy = overshoot(pointer.y, imageOffsetY_, visibleHeight_);
        if (dx == 0 && dy == 0)
            return;
        const IntPoint before{viewX_, viewY_};
        setViewXY(clampToInt32(std::int64_t(viewX_) + dx), clampToInt32(std::int64_t(viewY_) + dy));
        const IntPoint moved{viewX_ - before.x, viewY_ - before.y};
        if (moved == IntPoint{})
            return;
        // The conversions that follow must see the new position even when the window could not
        // paint (hidden, or painting locked).
        preparePaintGeometry();
        // By the scroll actually made: at the limit it is less than the overshoot, and shifting by
        // the overshoot would leave the layer ahead of the pointer for the rest of the drag.
        subMouseMoveScroll(moved.x, moved.y);
    }
}

// A picture point under a client position moves left (up) when the view scrolls right (down).
void LayerView::subMouseMoveScroll(std::int32_t dx, std::int32_t dy)
{
    lastMouseX_ = clampToInt32(std::int64_t(lastMouseX_) - dx);
    lastMouseY_ = clampToInt32(std::int64_t(lastMouseY_) - dy);
    resizeStartBox_.left = clampToInt32(std::int64_t(resizeStartBox_.left) - dx);
    resizeStartBox_.right = clampToInt32(std::int64_t(resizeStartBox_.right) - dx);
    resizeStartBox_.top = clampToInt32(std::int64_t(resizeStartBox_.top) - dy);
    resizeStartBox_.bottom = clampToInt32(std::int64_t(resizeStartBox_.bottom) - dy);
}

} // namespace quill
