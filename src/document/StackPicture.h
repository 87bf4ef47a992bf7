#pragma once

#include "layers/LayerStack.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quill {

class Bitmap;

// The picture's extent as the window flattens it: from (0, 0) to the furthest right and bottom
// edge of layer 0 and of every layer that is not cropped to it, at least 0 x 0.
struct StackCanvas {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
StackCanvas stackCanvas(const LayerStack& stack);

// The stack as the window composes it at 100 % with alpha in effect, on that canvas: visible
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
