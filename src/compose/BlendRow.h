#pragma once

#include "compose/KernelLevel.h"
#include "pixels/PixelTypes.h"

#include <cstdint>

// Row blending: the same results as calling blend (Blend.h) on every pixel, with the operation
// chosen once per call. Each operation has its own compiled loop, built for the baseline and for
// AVX2 (KernelLevel.h); the plain functions below take the processor's best. The 30 per-channel
// operations run as one loop over the row's bytes, which the compiler vectorises in optimised
// builds; Mul, Screen, Overlay and HardLight, and the mixed form of Normal, are written by hand
// on 16-bit words (BlendWords.h, with AVX-512 forms too); the division-based ones divide in
// single precision (BlendDivision.h), SoftLight reads its table with AVX2 gathers, Interpolation
// its table one channel at a time. The HSL ones (Hue, Saturation, Color, Luminosity) run on lanes
// of doubles (HslRows.h). Normal is a block copy.
//
// How a renderer uses it: fetch the function for the layer's operation once, outside the row
// loop, then call it per destination row (or per run of a row):
//
//     const BlendRowFn blendRun = blendRowFunction(layer.operation);
//     for (int y = top; y <= bottom; ++y)
//         blendRun(sourceRow(y) + left, destinationRow(y) + left, right - left + 1);
//
// For a layer drawn with transparency or alpha, the mixed form (BlendRowMixFn) blends and mixes
// the destination in one pass; blend itself never looks at alpha. For a scaled source, the gathered form reads the source pixel of each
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

// d[i] = mix(op(a[i], d[i]), d[i], w): every channel x of d becomes
// x + floor((op(a, d) − x) · w / 256) (the rule of RenderMix.h), w = alpha[i] (0..255), or
// min(constant, 255) for every pixel when alpha is null (constant <= 0 leaves d as it is).
using BlendRowMixFn = void (*)(const Rgb* a, const std::uint8_t* alpha, int constant, Rgb* d,
                               int count) noexcept;

BlendRowFn blendRowFunction(BlendOp op) noexcept;
BlendRowToFn blendRowToFunction(BlendOp op) noexcept;
BlendRowMixFn blendRowMixFunction(BlendOp op) noexcept;
BlendRowGatherFn blendRowGatherFunction(BlendOp op) noexcept;

// The same for a given instruction set (tests compare them); `level` must be available.
BlendRowFn blendRowFunction(BlendOp op, KernelLevel level) noexcept;
BlendRowToFn blendRowToFunction(BlendOp op, KernelLevel level) noexcept;
BlendRowMixFn blendRowMixFunction(BlendOp op, KernelLevel level) noexcept;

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
