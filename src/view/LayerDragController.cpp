#include "view/LayerDragController.h"

#include <algorithm>
#include <array>
#include <utility>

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

bool LayerDragController::layerItemsActive() const
{
    return (mouseInteract_ & selectionItems) == 0 && (mouseInteract_ & layerItems) != 0;
}

std::int32_t LayerDragController::findLayerAt(std::int32_t x, std::int32_t y) const
{
    const bool ignoreAlpha =
        (selectionOptions_ & selectionOptionBit(SelectionOption::SelectTransparentLayers)) != 0;
    for (std::int32_t index = stack().count() - 1; index >= 0; --index) {
        const Layer& layer = *stack()[std::size_t(index)];
        if (!layer.selectable || !layer.visible || !insideInclusive(screenBoxOf(layer), x, y))
            continue;
        const Bitmap* alpha = layer.getBitmap().getAlphaChannelIfAny();
        if (!alpha || ignoreAlpha)
            return index;
        // Clamped to the plane itself, which may lag behind a buffer resized behind the view's back.
        const int width = std::min(layer.getBitmap().getWidth(), alpha->getWidth());
        const int height = std::min(layer.getBitmap().getHeight(), alpha->getHeight());
        if (width <= 0 || height <= 0)
            continue;
        const int bx = std::clamp(geometry().convXScr2Bmp(layer, x), 0, width - 1);
        const int by = std::clamp(geometry().convYScr2Bmp(layer, y), 0, height - 1);
        if (alpha->getScanLine(by)[bx] > 0)
            return index;
    }
    return -1;
}

void LayerDragController::mouseDown(const MouseInput& input)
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
void LayerDragController::pickLayerOrGrip(std::int32_t x, std::int32_t y)
{
    grabbedGrip_ = holdsMouseInteract(Interaction::ResizeLayers) ? findLayerGrip(x, y) : Grip::None;
    if (grabbedGrip_ != Grip::None) {
        resizeStartBox_ = screenBoxOf(stack().currentLayer());
        return;
    }
    if (!holdsMouseInteract(Interaction::MoveLayers))
        return;
    movingLayer_ = findLayerAt(x, y);
    if (movingLayer_ < 0)
        return;
    surface_.dragSelect(movingLayer_);
    // Raised even when the layer was current already, so the panel follows every click.
    surface_.dragNotify(stack().current(), LayerEvent::Selected);
    if (!stack().currentLayer().locked)
        showViewCursor(ViewCursor::Move);
}

void LayerDragController::mouseMove(const MouseInput& input)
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

// The per-event deltas telescope: their sum is geometry().xScr2Bmp(final) - geometry().xScr2Bmp(press), so
// the layer keeps its offset to the pointer in picture pixels whatever the zoom.
void LayerDragController::dragLayer(const MouseInput& input)
{
    // A notification handler may have removed layers during the drag.
    if (movingLayer_ >= stack().count())
        return;
    Layer& layer = *stack()[std::size_t(movingLayer_)];
    if (layer.locked)
        return;
    mouseMoveScroll();
    const std::int64_t dx = std::int64_t(geometry().xScr2Bmp(input.x)) - geometry().xScr2Bmp(lastMouseX_);
    const std::int64_t dy = std::int64_t(geometry().yScr2Bmp(input.y)) - geometry().yScr2Bmp(lastMouseY_);
    layer.originX = clampToInt32(layer.originX + dx);
    layer.originY = clampToInt32(layer.originY + dy);
    surface_.dragLayerChanged(movingLayer_);
    surface_.dragNotify(stack().current(), LayerEvent::Moving);
}

void LayerDragController::dragGrip(const MouseInput& input)
{
    if (stack().currentLayer().locked)
        return;
    mouseMoveScroll();
    mouseResizeLayer(input.x, input.y, input.keepAspect);
    surface_.dragLayerChanged(stack().current());
    surface_.dragNotify(stack().current(), LayerEvent::Resizing);
}

void LayerDragController::hoverCursor(std::int32_t x, std::int32_t y)
{
    const bool resizable = holdsMouseInteract(Interaction::ResizeLayers) && !stack().currentLayer().locked;
    const Grip grip = resizable ? findLayerGrip(x, y) : Grip::None;
    if (grip != Grip::None) {
        showViewCursor(gripCursor(grip));
        return;
    }
    const std::int32_t index = findLayerAt(x, y);
    if (index >= 0 && !stack().at(index).locked && holdsMouseInteract(Interaction::MoveLayers))
        showViewCursor(ViewCursor::Move);
    else
        showViewCursor(ViewCursor::Cross);
}

void LayerDragController::mouseUp(const MouseInput& input)
{
    eventPointer_ = {input.x, input.y};
    if (input.button != MouseButton::Left)
        return;
    // Raised whenever something was picked at the press, even without a move or on a locked layer.
    if (movingLayer_ >= 0) {
        movingLayer_ = -1;
        showViewCursor(ViewCursor::Cross);
        surface_.dragNotify(stack().current(), LayerEvent::Moved);
    }
    if (grabbedGrip_ != Grip::None) {
        grabbedGrip_ = Grip::None;
        surface_.dragNotify(stack().current(), LayerEvent::Resized);
        // A magnifying layer takes its new display size as buffer size at the next composition.
        surface_.dragLayerChanged(stack().current());
    }
}

// The pointer does not move while this runs, so a pointer held outside the picture area scrolls
// the view one overshoot after another until the scroll position reaches its limit.
void LayerDragController::mouseMoveScroll()
{
    for (;;) {
        const IntPoint pointer = surface_.dragPointer().value_or(eventPointer_);
        const ViewGeometry& g = geometry();
        const std::int32_t dx = overshoot(pointer.x, g.getImageOffsetX(), g.getVisibleWidth());
        const std::int32_t dy = overshoot(pointer.y, g.getImageOffsetY(), g.getVisibleHeight());
        if (dx == 0 && dy == 0)
            return;
        // The conversions that follow must see the new position even when the window could not
        // paint (hidden, or painting locked): the surface brings the geometry up to date.
        const IntPoint moved = surface_.dragScrollBy(dx, dy);
        if (moved == IntPoint{})
            return;
        // By the scroll actually made: at the limit it is less than the overshoot, and shifting by
        // the overshoot would leave the layer ahead of the pointer for the rest of the drag.
        subMouseMoveScroll(moved.x, moved.y);
    }
}

// A picture point under a client position moves left (up) when the view scrolls right (down).
void LayerDragController::subMouseMoveScroll(std::int32_t dx, std::int32_t dy)
{
    lastMouseX_ = clampToInt32(std::int64_t(lastMouseX_) - dx);
    lastMouseY_ = clampToInt32(std::int64_t(lastMouseY_) - dy);
    resizeStartBox_.left = clampToInt32(std::int64_t(resizeStartBox_.left) - dx);
    resizeStartBox_.right = clampToInt32(std::int64_t(resizeStartBox_.right) - dx);
    resizeStartBox_.top = clampToInt32(std::int64_t(resizeStartBox_.top) - dy);
    resizeStartBox_.bottom = clampToInt32(std::int64_t(resizeStartBox_.bottom) - dy);
}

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
void LayerDragController::mouseResizeLayer(std::int32_t x, std::int32_t y, bool keepAspect)
{
    Layer& layer = stack().currentLayer();
    const Bitmap& buffer = layer.getBitmap();
    const IntRect& start = resizeStartBox_;
    ResizeTarget t{geometry().xScr2Bmp(x), geometry().yScr2Bmp(y), grabbedGrip_};

    // An empty buffer has no aspect ratio to keep.
    if (keepAspect && buffer.getWidth() > 0 && buffer.getHeight() > 0) {
        const double ratio = double(buffer.getHeight()) / buffer.getWidth();
        const auto yFromX = [&](std::int64_t distance, std::int32_t base) {
            return geometry().yScr2Bmp(plus(base, truncToInt(ratio * double(distance))));
        };
        const auto xFromY = [&] {
            return geometry().xScr2Bmp(
                plus(start.left, truncToInt(double(std::int64_t(y) - start.top) / ratio)));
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
void LayerDragController::applyResize(Layer& layer, Grip grip, std::int32_t bx, std::int32_t by)
{
    const std::int64_t w = layer.getWidth();
    const std::int64_t h = layer.getHeight();
    const std::int64_t startLeft = geometry().xScr2Bmp(resizeStartBox_.left);
    const std::int64_t startTop = geometry().yScr2Bmp(resizeStartBox_.top);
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
        const std::int64_t moved = std::int64_t(bx) - geometry().xScr2Bmp(lastMouseX_);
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
        layer.height = atLeastOne(h + (std::int64_t(by) - geometry().yScr2Bmp(lastMouseY_)));
        break;
    case Grip::None:
        break;
    }
}

namespace {

constexpr InteractionSet bits(std::initializer_list<Interaction> items)
{
    InteractionSet set = 0;
    for (Interaction item : items)
        set |= interactionBit(item);
    return set;
}

// Which items may stay beside a newly added one, in order of precedence: the first newly added
// item of this table decides.
constexpr std::array<std::pair<Interaction, InteractionSet>, 8> companions{{
    {Interaction::Scroll, bits({Interaction::Zoom, Interaction::Scroll})},
    {Interaction::Select, bits({Interaction::Zoom, Interaction::Select})},
    {Interaction::SelectPolygon, bits({Interaction::SelectPolygon})},
    {Interaction::SelectCircle, bits({Interaction::Zoom, Interaction::SelectCircle})},
    {Interaction::SelectLasso, bits({Interaction::Zoom, Interaction::SelectLasso})},
    {Interaction::SelectZoom, bits({Interaction::Zoom, Interaction::SelectZoom})},
    {Interaction::Zoom, bits({Interaction::Zoom, Interaction::Scroll, Interaction::Select,
                              Interaction::SelectCircle, Interaction::SelectZoom, Interaction::SelectLasso})},
    {Interaction::SelectMagicWand, bits({Interaction::SelectMagicWand})},
}};

constexpr InteractionSet layerItemBits = bits({Interaction::MoveLayers, Interaction::ResizeLayers});

// The layer items never combine with a selection, zoom or scroll item.
InteractionSet resolveInteractConflicts(InteractionSet oldSet, InteractionSet newSet)
{
    const InteractionSet added = newSet & ~oldSet;
    for (const auto& [item, kept] : companions)
        if (holdsInteraction(added, item))
            return newSet & kept;
    if (newSet & layerItemBits)
        return newSet & layerItemBits;
    return newSet;
}

} // namespace

bool LayerDragController::setMouseInteract(InteractionSet value)
{
    if (value == mouseInteract_)
        return false;
    const InteractionSet resolved = resolveInteractConflicts(mouseInteract_, value);
    if (resolved == mouseInteract_)
        return false;
    mouseInteract_ = resolved;
    return true;
}

// --- Cursors ---------------------------------------------------------------------------------------

void LayerDragController::showViewCursor(ViewCursor cursor)
{
    if (cursor == shownCursor_)
        return;
    shownCursor_ = cursor;
    surface_.dragShowCursor(cursor);
}

Grip LayerDragController::findLayerGrip(std::int32_t x, std::int32_t y) const
{
    const std::int32_t current = stack().current();
    if (current < 0 || current >= stack().count())
        return Grip::None;
    return findLayerGripAt(screenBoxOf(stack().currentLayer()), x, y, geometry().getGripHalfSize());
}

} // namespace quill
