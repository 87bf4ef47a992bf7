#pragma once

#include <cstdint>

namespace quill {

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// One mouse event as the view engine sees it: client coordinates and the button and key state,
// free of any toolkit type.
struct MouseInput {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The button pressed (mouseDown) or released (mouseUp); mouseMove ignores it.
    MouseButton button = MouseButton::Left;
    // The left button is down; for a press of the left button this includes the press itself.
    bool leftHeld = false;
    // Some button is down, so the view holds the mouse (a drag rather than a hover).
    bool buttonHeld = false;
    // Shift or Alt is held: a grip being dragged keeps the aspect ratio. Both count, because
    // desktop window managers take Alt+drag for moving windows, so Alt may never reach the view.
    bool keepAspect = false;
};

// Options of the view's selection tools; the layer hit test reads SelectTransparentLayers.
enum class SelectionOption : std::uint8_t {
    Animated,
    Sizeable,
    Moveable,
    CanScroll,
    SelectTransparentLayers,
};

// A set of selection options, bit n for the member of value n.
using SelectionOptions = std::uint32_t;

constexpr SelectionOptions selectionOptionBit(SelectionOption option)
{
    return SelectionOptions(1u) << unsigned(option);
}

constexpr SelectionOptions defaultSelectionOptions =
    selectionOptionBit(SelectionOption::Animated) | selectionOptionBit(SelectionOption::Sizeable) |
    selectionOptionBit(SelectionOption::Moveable) | selectionOptionBit(SelectionOption::CanScroll);

} // namespace quill
