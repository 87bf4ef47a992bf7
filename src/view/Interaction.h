#pragma once

#include <cstdint>

namespace quill {

// What a mouse drag in the view does. The view keeps a set of them (bit n for the member of
// value n); the layer items never combine with the selection, zoom or scroll items.
enum class Interaction : std::uint8_t {
    Zoom,
    Scroll,
    Select,
    SelectPolygon,
    SelectCircle,
    SelectZoom,
    SelectMagicWand,
    SelectLasso,
    MoveLayers,
    ResizeLayers
};

using InteractionSet = std::uint32_t;

constexpr InteractionSet interactionBit(Interaction item)
{
    return InteractionSet(1u) << unsigned(item);
}

constexpr bool holdsInteraction(InteractionSet set, Interaction item)
{
    return (set & interactionBit(item)) != 0;
}

} // namespace quill
