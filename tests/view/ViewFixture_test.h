#pragma once

#include "view/CallbackHost_test.h"
#include "view/LayerView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::testing {

// A view that counts its refreshes and repaints and can fake a scroll-bar layout that changes
// the client size. It is its own host until a test gives it another.
class CountingView : public LayerView, public CallbackHost {
  public:
    explicit CountingView(Color background = defaultBackground) : LayerView(background) { setHost(this); }

    void update() override
    {
        ++updates;
        LayerView::update();
    }

    int updates = 0;
    int repaintRequests = 0;
    int immediatePaints = 0;
    int scrollBarLayouts = 0;
    bool scrollBarsChangeClient = false;

    // The client size the fake scroll bars leave.
    IntPoint clientWithScrollBars{30, 30};

  private:
    void viewRequestRepaint() override { ++repaintRequests; }
    void viewPaintNow() override { ++immediatePaints; }
    std::optional<IntPoint> viewLayoutScrollBars() override
    {
        ++scrollBarLayouts;
        if (!scrollBarsChangeClient)
            return std::nullopt;
        return clientWithScrollBars;
    }
};

// Gives layer 0 a 24-bit picture of the size (it stays a platform bitmap).
inline void setPictureSize(LayerView& view, int width, int height)
{
    view.stack().at(0).getBitmap().allocate(width, height, PixelFormat::Rgb24);
    view.update();
}

// The layers' names from the bottom up, joined by spaces.
inline std::string layerNames(const LayerView& view)
{
    std::string names;
    for (int i = 0; i < view.stack().count(); ++i)
        names += (i ? " " : "") + view.stack().at(i).name;
    return names;
}

// Builds a stack from names bottom-up; a name ending in "m" is a mask layer. Layer 0 is the
// view's own layer, renamed.
inline void buildStack(LayerView& view, const std::vector<std::string>& names)
{
    view.stack().at(0).name = names.at(0);
    for (std::size_t i = 1; i < names.size(); ++i) {
        Layer& layer = view.stack().at(view.layersAdd());
        layer.name = names[i];
        layer.mask = names[i].back() == 'm';
    }
}

} // namespace quill::testing
