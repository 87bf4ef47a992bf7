#pragma once

#include "layers/PixelTypes.h"

#include <cstdint>

// Row blending: the same results as calling blend (Blend.h) on every pixel, with the operation
// chosen once per call. Each operation has its own compiled loop. The 30 per-channel operations
// run as one loop over the row's bytes; in optimised (-O3) builds the compiler vectorises those
// of Add, Sub, Mul, Or, And, Xor, Max, Min, Average, Screen, Negation, Exclusion, Overlay,
// HardLight, XFader, Subtractive and Stamp (16 bytes a step on baseline x86-64). SoftLight and
// Interpolation read tables; the division-based ones stay scalar. The HSL ones (Hue, Saturation,
// Color, Luminosity) run on lanes of doubles (HslRows.h). Normal is a block copy.
//
// How a renderer uses it: fetch the function for the layer's operation once, outside the row
// loop, then call it per destination row (or per run of a row):
//
//     const BlendRowFn blendRun = blendRowFunction(layer.operation);
//     for (int y = top; y <= bottom; ++y)
//         blendRun(sourceRow(y) + left, destinationRow(y) + left, right - left + 1);
//
// For a layer drawn with transparency or alpha, blend into a scratch row with the separate-output
// form (BlendRowToFn) and mix the destination with the scratch row afterwards; blend never
// looks at alpha. For a scaled source, the gathered form reads the source pixel of each
// destination column through a column table. A source that needs a per-pixel colour adjustment
// is adjusted into a scratch row first and blended from there.
//
// Pointers: a row of count pixels each; count <= 0 does nothing. The pixel being drawn is always
// a (or sourceRow), the pixel drawn onto is b. Rows may be the very same row (a == b, out == b,
// out == a) but must not otherwise overlap. No function allocates, fails or keeps state.
// An operation value of 38 or more gives functions that leave b as it is (out becomes b).
namespace quill {

// b[i] = op(a[i], b[i])
using BlendRowFn = void (*)(const Rgb* a, Rgb* b, int count) noexcept;

// out[i] = op(a[i], b[i]); a and b are only read.
using BlendRowToFn = void (*)(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept;

// b[i] = op(sourceRow[columns[i]], b[i]); every columns[i] must index into sourceRow.
using BlendRowGatherFn = void (*)(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b,
                                  int count) noexcept;

BlendRowFn blendRowFunction(BlendOp op) noexcept;
BlendRowToFn blendRowToFunction(BlendOp op) noexcept;
BlendRowGatherFn blendRowGatherFunction(BlendOp op) noexcept;

// One-off calls; in a loop over rows prefer fetching the function once.
inline void blendRow(BlendOp op, const Rgb* a, Rgb* b, int count) noexcept
{
    blendRowFunction(op)(a, b, count);
}

inline void blendRowTo(BlendOp op, const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
{
    blendRowToFunction(op)(a, b, out, count);
}

inline void blendRowGather(BlendOp op, const Rgb* sourceRow, const std::int32_t* columns, Rgb* b,
                           int count) noexcept
{
    blendRowGatherFunction(op)(sourceRow, columns, b, count);
}

} // namespace quill
