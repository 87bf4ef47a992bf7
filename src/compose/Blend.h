#pragma once

#include "pixels/PixelTypes.h"

// Per-pixel blending: combines the pixel being drawn (a: the upper layer's, or the source pixel
// after its colour adjustment) with the pixel it is drawn onto (b: the lower layer's, or the
// destination's) under one of the 38 operations, and stores the result in b. Operand order
// matters for half of the operations. Transparency and alpha are not part of a blend: callers
// mix b with the blended result afterwards, by their own rules.
//
// For whole rows use BlendRow.h, which picks the operation once per call instead of per pixel.
namespace quill {

// b = op(a, b). An operation value of 38 or more leaves b unchanged. Never allocates or fails.
void blend(const Rgb& a, Rgb& b, BlendOp op) noexcept;

// blend on the colour bytes only; both alpha bytes, and all of a, are left as they were.
void blendRgba(const Rgba& a, Rgba& b, BlendOp op) noexcept;

// True for the 38 defined operations (a value read from a file may be anything).
constexpr bool isValidBlendOp(BlendOp op) { return static_cast<int>(op) < blendOpCount; }

} // namespace quill
