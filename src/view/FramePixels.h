#pragma once

#include "pixels/PixelTypes.h"
#include "view/IntRect.h"
#include "view/TargetRows.h"

#include <cstdint>

// The pixel work behind layer frames, grips, the outer shading and the background fill, on a
// 24-bit target. Every rectangle is clipped to the target; boxes far outside cost nothing.
namespace quill {

// Inverts every other pixel along the rectangle's outline: columns left and right - 1, rows top
// and bottom - 1. Each outline pixel is visited once, so drawing twice restores the target.
void invertDottedFrame(const TargetRows& target, const IntRect& box);

// A grip: the rectangle with right and bottom excluded, a black border of `border` pixels around
// a white inside.
void drawGripSquare(const TargetRows& target, const IntRect& grip, std::int32_t border = 1);

// Sets every pixel outside [left, right] x [top, bottom] (both ends included) with x + y even to
// grey 97.
void shadeOutside(const TargetRows& target, const IntRect& box);

// Fills the rectangle (right and bottom excluded) with a colour 0x00BBGGRR.
void fillRgb24(const TargetRows& target, const IntRect& area, Color colour);

} // namespace quill
