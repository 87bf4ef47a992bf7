#pragma once

#include "layers/LayerStack.h"

#include <memory>

namespace quill {

class Bitmap;

// Whether the flattened picture takes the layers that are not visible: by default every layer is
// merged, visible or not; LeftOut merges only visible ones (a hidden layer 0 then leaves its area
// transparent, so the picture keeps its size and every layer its place).
enum class HiddenLayers : bool { Merged, LeftOut };

// The stack flattened into one picture for saving, without touching it: layer 0's picture
// (not its position or other settings) with every further layer merged on in stack order, visible
// or not, as mergeLayers composes them over black with no resampling. Each merge crops to the
// union of what it merged, so the picture spans what the layers cover, from their top-left corner.
// A mask layer limits the layer below it and is not merged as a picture of its own. The result is
// a 24-bit picture whose alpha plane is the coverage when any pixel is not opaque; when every
// pixel is, it has no alpha plane and its colours are the merged ones unchanged. A file type
// without alpha takes it through flattenOntoBlack. A picture beyond the picture limits is
// refused (PictureLimitError) before the first merge. The merges share one picture that is made
// once and rewritten in place (MergeCanvas), banded on every thread.
std::unique_ptr<Bitmap> flattenLayers(const LayerStack& stack, HiddenLayers hidden = HiddenLayers::Merged);

// The same for a stack the caller gives up (a freshly read file, for instance): every layer's
// picture (layer 0's too) is released as soon as it has been merged on, so the stack's pictures
// and the picture being made are never all held twice; a lone layer 0 is taken over, not
// copied. An empty stack gives an empty picture.
std::unique_ptr<Bitmap> flattenLayers(LayerStack&& layers, HiddenLayers hidden = HiddenLayers::Merged);

// Flattens the picture's alpha plane against black (making it 24-bit) and drops the plane: each channel c with
// alpha a becomes round(c * a / 255), computed exactly in integers, so opaque pixels keep their
// colours and transparent ones become black. A picture without alpha plane stays as it is.
void flattenOntoBlack(Bitmap& picture);

} // namespace quill
