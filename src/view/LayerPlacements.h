#pragma once

#include "view/IntRect.h"

#include <cstdint>
#include <unordered_map>

namespace quill {

class Layer;
class LayerStack;

// Which part of a layer's buffer was drawn where (client coordinates).
struct DrawingInfo {
    std::int32_t dstX = 0;
    std::int32_t dstY = 0;
    std::int32_t dstWidth = 0;
    std::int32_t dstHeight = 0;
    std::int32_t srcX = 0;
    std::int32_t srcY = 0;
    std::int32_t srcWidth = 0;
    std::int32_t srcHeight = 0;
    friend bool operator==(const DrawingInfo&, const DrawingInfo&) = default;
};

// Where a layer landed at a paint: its whole display rectangle, and the part of its buffer drawn
// (a cropped layer's drawing may be smaller than its box).
struct LayerPlacement {
    IntRect screenBox;
    DrawingInfo drawn;
    friend bool operator==(const LayerPlacement&, const LayerPlacement&) = default;
};

// Where each layer of a stack landed at the last paint that recorded it: what the mouse hit tests,
// the grips and the frames go by. Kept by the view, not in the layers, since it follows from the
// view's geometry; a placement belongs to the layer object, so it stays with the layer when the
// stack's order changes.
class LayerPlacements {
  public:
    // The layer's placement at its last recorded paint; all zero for a layer never painted.
    const LayerPlacement& of(const Layer& layer) const;
    const IntRect& screenBox(const Layer& layer) const { return of(layer).screenBox; }

    void record(const Layer& layer, const LayerPlacement& placement);
    // Forgets the layers that left the stack, so that a new layer at a freed address starts from
    // nothing.
    void keepOnly(const LayerStack& stack);
    void clear() { placements_.clear(); }

  private:
    std::unordered_map<const Layer*, LayerPlacement> placements_;
};

} // namespace quill
