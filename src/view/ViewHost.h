#pragma once

#include "view/LayerView.h"

#include <utility>

namespace quill {

// What a window does for the view engine it shows: repaints, scroll bars and cursors.
class ViewHost {
  public:
    // Invalidate the window; the paint follows from the message loop.
    virtual void viewRequestRepaint() = 0;
    // Paint the window before returning.
    virtual void viewPaintNow() = 0;
    // Show or hide the scroll bars for the view's geometry; returns the client size they leave.
    virtual IntPoint viewLayoutScrollBars() = 0;
    // Bring the scroll bars to the view's scroll position.
    virtual void viewMoveScrollBars() = 0;
    virtual void viewShowCursor(ViewCursor cursor) = 0;

  protected:
    ~ViewHost() = default;
};

// A view engine (LayerView or a class derived from it) whose window hooks go to a host. The host
// must outlive the engine.
template <class Engine> class HostedView final : public Engine {
  public:
    template <class... Args>
    explicit HostedView(ViewHost& host, Args&&... args) : Engine(std::forward<Args>(args)...), host_(host)
    {
    }

  protected:
    void requestRepaint() override { host_.viewRequestRepaint(); }
    void paintNow() override { host_.viewPaintNow(); }
    void moveScrollBars() override { host_.viewMoveScrollBars(); }
    void showCursor(ViewCursor cursor) override { host_.viewShowCursor(cursor); }

    // The client size changes here without an update: the caller is update itself, which runs
    // once more when this returns true.
    bool layoutScrollBars() override
    {
        const IntPoint client = host_.viewLayoutScrollBars();
        if (client == IntPoint{this->clientWidth_, this->clientHeight_})
            return false;
        this->clientWidth_ = client.x;
        this->clientHeight_ = client.y;
        return true;
    }

  private:
    ViewHost& host_;
};

} // namespace quill
