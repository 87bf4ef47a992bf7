#pragma once

#include <array>
#include <cstdint>

// Lookup tables of the blend operations. Each is built once, on first use, under the
// thread-safe initialisation of a function-local static, and never changes afterwards.
// Row routines fetch a table once per call; the per-pixel path fetches it once per pixel.
namespace quill {

// Entry i = round(64 − 64·cos(i·π/255)): 0 at 0, 32 at 85, 64 at 128, 128 at 255.
// No entry lies within 0.008 of a half, so the tie rule cannot matter.
using InterpolationTable = std::array<int, 256>;
const InterpolationTable& interpolationTable();

// The soft-light result for every (a, b) pair, entry [a·256 + b], computed by the
// double-precision formula; the row routines use it in place of a square root per channel. Three
// bytes of padding follow the last entry, so that a 4-byte read at any entry stays inside.
using SoftLightTable = std::array<std::uint8_t, 256 * 256 + 3>;
const SoftLightTable& softLightTable();

// Builds every table now, so that no later blend pays for it (call once at start-up).
void initBlendTables();

} // namespace quill
