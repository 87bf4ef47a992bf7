#pragma once

#include "pixels/Bitmap.h"
#include "pixels/PixelTypes.h"
#include "view/IntRect.h"
#include "view/TargetRows.h"

// The pixel work of magnifying layers.
namespace quill {

// Copies the client rectangle `from` (right and bottom excluded) of the target onto the whole
// 24-bit lens buffer, replicating pixels: lens pixel (x, y) takes target pixel
// (from.left + x * width / W, from.top + y * height / H), rounded down. Lens pixels whose target
// pixel lies outside the target get `outside`.
void stretchCopyRgb24(const TargetRows& target, const IntRect& from, Bitmap& lens, Color outside);

// Makes the 8-bit plane 0 outside and 255 inside the ellipse inscribed in the rectangle (0, 0) -
// (W - 1, H - 1) with its right and bottom edges excluded: a pixel is inside when its centre is.
void drawEllipseAlpha(Bitmap& plane);

} // namespace quill
