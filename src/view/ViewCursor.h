#pragma once

#include <cstdint>
#include <string_view>

namespace quill {

// The cursor shapes the layer interaction shows, one per cursor resource.
enum class ViewCursor : std::uint8_t {
    Cross,     // "CROSS": the view's base cursor
    Move,      // "MOVE": over a layer that can be dragged, and while dragging it
    SizeFDiag, // "SIZE_FDIAG": over the top-left and bottom-right grips
    SizeBDiag, // "SIZE_BDIAG": over the top-right and bottom-left grips
    SizeHor,   // "SIZE_HOR": over the left and right side grips
    SizeVer,   // "SIZE_VER": over the top and bottom side grips
    Hand,      // "HAND": while the view scrolls with the mouse
};

// The cursor's resource name ("CROSS", "MOVE", ...).
std::string_view cursorName(ViewCursor cursor);

} // namespace quill
