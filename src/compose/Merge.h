#pragma once

#include "pixels/PixelTypes.h"

// Merging two layers into one layer image: colour and coverage are composed together, so the
// result keeps the transparency of whatever neither layer covered and can take the two layers'
// place in the stack.
namespace quill {

class Bitmap;
class Layer;

// Merges `upper` (under `mask` when given) onto `lower` into `destination`, a 24-bit buffer with
// an alpha plane that is dropped again when every result pixel is opaque.
//
// - Each layer is taken at its display size at its origin; a buffer of another size is read
//   through a copy resampled with `filter` (fully transparent 24-bit pixels turn grey 128 first).
//   A 1-bit buffer reads as white for a set bit, black for a clear one; other formats read as the
//   painter shows them. The layers themselves are left as they were.
// - The upper layer's operation blends it onto the lower one. Its coverage is
//   min(alpha, transparency), further limited by the mask value under a mask (0 outside the
//   mask's columns and rows); the mask is read as 8-bit values at the mask layer's display size.
// - Layers left of or above 0 shift both layers (and the mask) right or down until neither is;
//   the result then spans from (0, 0), or with `cropToUnion` from the two layers' top-left
//   corner, to their bottom-right corner.
// - Pixels that neither layer covers are `background` (a system colour is resolved) with alpha 0;
//   in rows beyond a layer's rows but within its columns, that layer reads as `background` with
//   coverage 0.
//
// The rows run in bands on every thread (ParallelBands.h), unless a buffer lies in a temporary
// file; the pixels do not depend on the bands. A destination of the result's shape is reused.
//
// Throws PictureLimitError, before allocating anything, when the result would exceed the picture
// limits (PictureLimits.h), and an allocation failure when the result or a resampled copy cannot be
// made.
void mergeLayers(const Layer& lower, const Layer& upper, const Layer* mask, Bitmap& destination,
                 Resampling filter, Color background, bool cropToUnion);

} // namespace quill
