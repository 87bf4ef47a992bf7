#pragma once

#include "vector/VectorObject.h"

class QImage;

namespace quill {

// What a drawing puts on the canvas: the object's own colours, or its coverage, every colour
// replaced by the grey level of the object's transparency (for an alpha plane).
enum class InkMode : std::uint8_t { Colours, Coverage };

// The outline width of an object drawn at `scale`: scale x penWidth rounded up, at least 1, when
// outline widths follow the scale; penWidth otherwise.
int outlineWidth(const VectorObject& object, int scale, bool zoomObjectsWidth);

// Draws a text object (its rectangle, then its text line, clipped to the rectangle) onto the
// canvas, a platform bitmap of Format_BGR888 or Format_Grayscale8, with every coordinate
// multiplied by `scale`. Sets the object's font quality to antialiased. Returns false when the
// object is not visible and nothing was drawn.
bool drawObject(QImage& canvas, VectorObject& object, int scale, int penWidth, InkMode mode);

} // namespace quill
