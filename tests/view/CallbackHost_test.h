/*
 * Implements the view host's five notification hooks by forwarding each one, with its arguments,
 * to a std::function member that a test may assign. A hook whose function is left unset does
 * nothing, so a test sets only the ones it observes.
 */
#pragma once

#include "view/ViewHost.h"

#include <cstdint>
#include <functional>

namespace quill::testing {

// A host whose hooks are functions a test may set.
struct CallbackHost : ViewHost {
    std::function<void(ViewChange)> changed;
    std::function<void()> bitmapChanged;
    std::function<void(std::int32_t, LayerEvent)> layerNotify;
    std::function<void()> backBufferDrawn;
    std::function<void(const StackChange&)> stackChanged;

    void viewChanged(ViewChange change) override
    {
        // Calling an empty std::function throws std::bad_function_call, so each hook checks its
        // function first.
        if (changed)
            changed(change);
    }
    void viewBitmapChanged() override
    {
        if (bitmapChanged)
            bitmapChanged();
    }
    void viewLayerNotify(std::int32_t layer, LayerEvent event) override
    {
        if (layerNotify)
            layerNotify(layer, event);
    }
    void viewStackChanged(const StackChange& change) override
    {
        if (stackChanged)
            stackChanged(change);
    }
    void viewBackBufferDrawn() override
    {
        if (backBufferDrawn)
            backBufferDrawn();
    }
};

} // namespace quill::testing
