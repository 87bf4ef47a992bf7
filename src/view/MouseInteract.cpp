#include "view/LayerView.h"

#include <array>
#include <utility>

namespace quill {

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

// The view has no polygon selection of its own that a change would have to cancel.
void LayerView::setMouseInteract(InteractionSet value)
{
    if (value == mouseInteract_)
        return;
    const InteractionSet resolved = resolveInteractConflicts(mouseInteract_, value);
    if (resolved == mouseInteract_)
        return;
    mouseInteract_ = resolved;
    // Frames and grips of the current layer depend on the items.
    update();
}

} // namespace quill
