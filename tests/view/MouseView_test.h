#pragma once

#include "view/LayerView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::testing {

// A view for the mouse tests. It logs updates, notifications and cursors in one sequence, paints
// "at once" by placing every layer where the composition would (so the placements and the conversions
// follow scrolling), and can report a pointer position other than the event's.
class MouseView : public LayerView, private ViewHost {
  public:
    MouseView() { setHost(this); }

    void update() override
    {
        LayerView::update();
        if (logUpdates)
            log.emplace_back("update");
    }

    // What the composition writes for each layer at its natural placement (no cropping).
    void place()
    {
        preparePaintGeometry();
        for (Layer* layer : allLayers()) {
            const std::int32_t x = geometry().xBmp2Scr(layer->originX),
                               y = geometry().yBmp2Scr(layer->originY);
            const IntRect box{x, y, geometry().xBmp2Scr(layer->originX + layer->getWidth()),
                              geometry().yBmp2Scr(layer->originY + layer->getHeight())};
            placements().record(*layer, {box, {}});
        }
    }

    static std::string eventName(LayerEvent event)
    {
        switch (event) {
        case LayerEvent::Selected:
            return "Selected";
        case LayerEvent::Moved:
            return "Moved";
        case LayerEvent::Resized:
            return "Resized";
        case LayerEvent::Moving:
            return "Moving";
        case LayerEvent::Resizing:
            return "Resizing";
        }
        return "?";
    }

    std::vector<std::string> log;
    std::vector<ViewCursor> cursors;
    std::optional<IntPoint> pointer;
    bool logUpdates = true;

  private:
    void viewPaintNow() override { place(); }
    void viewShowCursor(ViewCursor cursor) override { cursors.push_back(cursor); }
    std::optional<IntPoint> viewPointerPosition() const override { return pointer; }
    void viewLayerNotify(std::int32_t layer, LayerEvent event) override
    {
        log.push_back(eventName(event) + " " + std::to_string(layer));
    }

    std::vector<Layer*> allLayers()
    {
        std::vector<Layer*> all;
        for (int i = 0; i < stack().count(); ++i)
            all.push_back(&stack().at(i));
        return all;
    }
};

inline constexpr InteractionSet moveAndResize =
    interactionBit(Interaction::MoveLayers) | interactionBit(Interaction::ResizeLayers);

inline MouseInput press(std::int32_t x, std::int32_t y, bool alt = false)
{
    return {
        .x = x, .y = y, .button = MouseButton::Left, .leftHeld = true, .buttonHeld = true, .keepAspect = alt};
}

inline MouseInput drag(std::int32_t x, std::int32_t y, bool alt = false)
{
    return press(x, y, alt);
}

inline MouseInput hover(std::int32_t x, std::int32_t y)
{
    return {.x = x, .y = y};
}

inline MouseInput release(std::int32_t x, std::int32_t y)
{
    return {.x = x, .y = y, .button = MouseButton::Left};
}

// Moves the pointer from `from` to `to` one client pixel per event, x first, then y; returns `to`.
inline IntPoint dragInSteps(LayerView& view, IntPoint from, IntPoint to, bool alt = false)
{
    while (from.x != to.x) {
        from.x += from.x < to.x ? 1 : -1;
        view.mouseMove(drag(from.x, from.y, alt));
    }
    while (from.y != to.y) {
        from.y += from.y < to.y ? 1 : -1;
        view.mouseMove(drag(from.x, from.y, alt));
    }
    return to;
}

// Layer 0 gets a 24-bit picture of the size; a second layer with a buffer of the given size at
// the origin is added on top and made current. Returns the new layer.
inline Layer& addLayer(MouseView& view, int width, int height, int originX, int originY)
{
    Layer& layer = view.stack().at(view.layersAdd());
    layer.getBitmap().allocate(width, height, PixelFormat::Rgb24);
    layer.originX = originX;
    layer.originY = originY;
    view.update();
    view.place();
    return layer;
}

} // namespace quill::testing
