#pragma once

#include "layers/LayerStack.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quill {

class Bitmap;

// The stack as the window composes it at 100 % with alpha in effect, on the picture a flattening
// spans (LayerStack::flattenedExtent: the stack's canvas, else the layers' extent): visible
// layers only, each at its origin and display size (cut to layer 0 when cropped, resampled with
// its own filter when it has one and is shown at another size), masks limiting the layer below,
// with the compose library's drawing that the view's painter uses. Composed twice, over black and
// over white; their difference gives the coverage and the colour. An opaque stack
// gives exactly what the window shows. The result is 24-bit with an alpha plane.
// The stack's layers are only read. Throws PictureLimitError for a canvas beyond the limits.
std::unique_ptr<Bitmap> composeVisibleStack(const LayerStack& stack);

// For a layer with a mask above it, a copy of its picture whose alpha plane is the mask's effect
// (the smaller of the mask's value and its own alpha, as the painter draws it); null for any
// other layer.
std::unique_ptr<Bitmap> maskedPicture(const LayerStack& stack, std::size_t index);

} // namespace quill
