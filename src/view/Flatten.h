#pragma once

#include <memory>

namespace quill {

class Bitmap;
class LayerView;

// The stack flattened into one picture for saving, without touching the view: layer 0's picture
// (not its position or other settings) with every further layer merged on in stack order, visible
// or not, as mergeLayers composes them over black with no resampling. Each merge crops to the
// union of what it merged, so the picture spans what the layers cover, from their top-left corner.
// A mask layer limits the layer below it and is not merged as a picture of its own. Finally the
// coverage is flattened against black, each channel c with alpha a becoming floor(c * a / 256).
// The result is a 24-bit picture without alpha plane.
std::unique_ptr<Bitmap> flattenLayers(const LayerView& view);

} // namespace quill
