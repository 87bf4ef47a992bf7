/*
 * Stores the last recorded placement for each layer, keyed by the layer object's address. Layers
 * never recorded get one shared default placement, and entries for layers no longer in the stack
 * are dropped.
 */
#include "view/LayerPlacements.h"

#include "layers/LayerStack.h"

namespace quill {

const LayerPlacement& LayerPlacements::of(const Layer& layer) const
{
    // A function-local static, so the reference returned for an unrecorded layer stays valid after
    // the call.
    static const LayerPlacement never;
    const auto found = placements_.find(&layer);
    return found == placements_.end() ? never : found->second;
}

void LayerPlacements::record(const Layer& layer, const LayerPlacement& placement)
{
    placements_[&layer] = placement;
}

void LayerPlacements::keepOnly(const LayerStack& stack)
{
    std::erase_if(placements_, [&](const auto& entry) { return stack.indexOf(entry.first) < 0; });
}

} // namespace quill
