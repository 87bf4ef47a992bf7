#pragma once

#include "layers/LayerStack.h"
#include "view/Interaction.h"
#include "view/LayerGrips.h"
#include "view/LayerPlacements.h"
#include "view/MouseInput.h"
#include "view/ViewCursor.h"
#include "view/ViewGeometry.h"

#include <cstdint>
#include <optional>

namespace quill {

// What the mouse interaction needs from the view it works in.
class DragSurface {
  public:
    virtual LayerStack& dragStack() = 0;
    virtual const ViewGeometry& dragGeometry() const = 0;
    // Where the layers landed at the last paint: what hit tests and grips go by.
    virtual const LayerPlacements& dragPlacements() const = 0;
    // Make a layer current (walking down to a selectable one) and refresh.
    virtual void dragSelect(std::int32_t index) = 0;
    // A layer's settings changed: record it and refresh.
    virtual void dragLayerChanged(std::int32_t index) = 0;
    virtual void dragNotify(std::int32_t layer, LayerEvent event) = 0;
    // Scroll by (dx, dy) and bring the geometry up to date; returns the scroll actually made.
    virtual IntPoint dragScrollBy(std::int32_t dx, std::int32_t dy) = 0;
    // The pointer's client position, when the window knows better than the event.
    virtual std::optional<IntPoint> dragPointer() const = 0;
    virtual void dragShowCursor(ViewCursor cursor) = 0;

  protected:
    ~DragSurface() = default;
};

// Moving and resizing layers with the mouse: hit tests, grips, drags, auto-scrolling while the
// pointer is outside the picture area, and the cursors that go with them. Positions are client
// coordinates; the controller converts them through the surface's geometry.
class LayerDragController {
  public:
    explicit LayerDragController(DragSurface& surface) : surface_(surface) {}

    void mouseDown(const MouseInput& input);
    void mouseMove(const MouseInput& input);
    void mouseUp(const MouseInput& input);
    // One resize step of the current layer by its grabbed grip, the pointer at (x, y).
    void mouseResizeLayer(std::int32_t x, std::int32_t y, bool keepAspect);
    // Scrolls while the pointer is outside the picture area, one overshoot after another, until
    // it is back inside or the scroll position stops changing.
    void mouseMoveScroll();
    // Shifts the remembered pointer positions after the view scrolled by (dx, dy).
    void subMouseMoveScroll(std::int32_t dx, std::int32_t dy);

    // The topmost visible, selectable layer whose last painted screenBox holds the client point
    // (edges included) and whose alpha there is not 0; -1 when none.
    std::int32_t findLayerAt(std::int32_t x, std::int32_t y) const;
    // The current layer's grip under a client point, Grip::None when none (locked is not looked at).
    Grip findLayerGrip(std::int32_t x, std::int32_t y) const;

    // The active items: bit n for Interaction value n. False when the set stays as it was.
    InteractionSet getMouseInteract() const { return mouseInteract_; }
    bool setMouseInteract(InteractionSet value);
    bool holdsMouseInteract(Interaction item) const { return holdsInteraction(mouseInteract_, item); }

    std::int32_t getMovingLayer() const { return movingLayer_; }
    Grip getGrabbedGrip() const { return grabbedGrip_; }
    const IntRect& getResizeStartBox() const { return resizeStartBox_; }
    SelectionOptions getSelectionOptions() const { return selectionOptions_; }
    void setSelectionOptions(SelectionOptions value) { selectionOptions_ = value; }

    // The cursor last shown: the cross, or the one a drag or a hover over a layer asked for.
    ViewCursor getShownCursor() const { return shownCursor_; }

  private:
    bool layerItemsActive() const;
    void showViewCursor(ViewCursor cursor);
    void pickLayerOrGrip(std::int32_t x, std::int32_t y);
    void dragLayer(const MouseInput& input);
    void dragGrip(const MouseInput& input);
    void hoverCursor(std::int32_t x, std::int32_t y);
    void applyResize(Layer& layer, Grip grip, std::int32_t bx, std::int32_t by);
    const ViewGeometry& geometry() const { return surface_.dragGeometry(); }
    const IntRect& screenBoxOf(const Layer& layer) const
    {
        return surface_.dragPlacements().screenBox(layer);
    }
    LayerStack& stack() const { return surface_.dragStack(); }

    DragSurface& surface_;
    InteractionSet mouseInteract_ = 0;
    std::int32_t movingLayer_ = -1;
    // The grip being dragged; magnifiers keep their buffer size while it is not Grip::None.
    Grip grabbedGrip_ = Grip::None;
    // The current layer's screenBox when its grip was pressed; shifted by auto-scrolling.
    IntRect resizeStartBox_;
    // Pointer at the previous mouse event (client, not clamped); shifted by auto-scrolling.
    std::int32_t lastMouseX_ = 0;
    std::int32_t lastMouseY_ = 0;
    IntPoint eventPointer_;
    SelectionOptions selectionOptions_ = defaultSelectionOptions;
    ViewCursor shownCursor_ = ViewCursor::Cross;
};

} // namespace quill
