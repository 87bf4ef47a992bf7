#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>

// Mixing drawn colours into the destination by transparency and alpha. Every channel d of the
// destination becomes d + floor((c - d) · alpha / 256), the floor toward minus infinity, which
// equals (d · (256 - alpha) + c · alpha) >> 8 and so always stays within 0..255. Alpha 255 is
// therefore not quite opaque: 255 over 0 gives 254. Both are the mixed row form of Normal
// (BlendRowMixFn, BlendRow.h), which layer drawings use directly to blend and mix in one pass.
namespace quill::render {

// alpha is the same for every pixel (0..255). c and d must not overlap unless equal.
void mixConstant(const Rgb* c, Rgb* d, int count, int alpha) noexcept;

// alpha[i] (0..255) for pixel i.
void mixPerPixel(const Rgb* c, const std::uint8_t* alpha, Rgb* d, int count) noexcept;

// out[i] = min(limit, planeRow[columns[i]]), or planeRow[first + i] when columns is null.
void gatherAlpha(const std::uint8_t* planeRow, const std::int32_t* columns, int first, int count, int limit,
                 std::uint8_t* out) noexcept;

} // namespace quill::render
