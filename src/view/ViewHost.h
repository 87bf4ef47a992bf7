#pragma once

#include "layers/LayerStack.h"
#include "pixels/PixelTypes.h"
#include "view/IntRect.h"
#include "view/ViewCursor.h"
#include "view/ViewMath.h"

#include <cstdint>
#include <optional>

namespace quill {

class Bitmap;

// What changed in the view's placement of the picture.
enum class ViewChange : std::uint8_t { Scroll, Zoom };

// Everything the view engine tells or asks the world around it: the window it is shown in (repaints,
// scroll bars, cursors, pointer) and whoever follows the layers (notifications, replaced drawing).
// Every member does nothing by default, so a host overrides only what it serves.
class ViewHost {
  public:
    // --- The window -------------------------------------------------------------------------------
    // Invalidate the window; the paint follows from the message loop.
    virtual void viewRequestRepaint() {}
    // Paint the window before returning.
    virtual void viewPaintNow() {}
    // Show or hide the scroll bars for the view's geometry; returns the client size they leave, or
    // nothing when the host has no scroll bars.
    virtual std::optional<IntPoint> viewLayoutScrollBars() { return std::nullopt; }
    // Bring the scroll bars to the view's scroll position.
    virtual void viewMoveScrollBars() {}
    virtual void viewShowCursor(ViewCursor /*cursor*/) {}
    // The pointer's client position for auto-scrolling, when the host knows better than the
    // position of the mouse event being handled.
    virtual std::optional<IntPoint> viewPointerPosition() const { return std::nullopt; }

    // --- Notifications ----------------------------------------------------------------------------
    // The mouse interaction on a layer.
    virtual void viewLayerNotify(std::int32_t /*layer*/, LayerEvent /*event*/) {}
    // The scroll position or the zoom changed.
    virtual void viewChanged(ViewChange /*change*/) {}
    // The working buffer was replaced or reshaped behind the attached components' back.
    virtual void viewBitmapChanged() {}
    // One operation changed the view's stack (the list, the current layer, or a layer's settings
    // or picture); told after the change, before the view repaints.
    virtual void viewStackChanged(const StackChange& /*change*/) {}
    // The back buffer was recomposed.
    virtual void viewBackBufferDrawn() {}
    // A window paint ended.
    virtual void viewPainted() {}

    // --- Replaced drawing: true when the host drew, false for the default -------------------------
    // The background of the whole target.
    virtual bool viewDrawBackground(Bitmap& /*target*/, const IntRect& /*whole*/) { return false; }
    // The frame of a layer.
    virtual bool viewDrawLayerBox(Bitmap& /*target*/, std::int32_t /*layer*/) { return false; }
    // One grip (index 0..7) of a layer; asked for every grip.
    virtual bool viewDrawLayerGrip(Bitmap& /*target*/, std::int32_t /*layer*/, int /*grip*/,
                                   const IntRect& /*rect*/)
    {
        return false;
    }

  protected:
    ~ViewHost() = default;
};

} // namespace quill
