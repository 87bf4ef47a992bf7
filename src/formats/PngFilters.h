#pragma once

#include <cstddef>
#include <cstdint>

// The five row filters of PNG (none, sub, up, average, paeth), undone in place when reading and
// chosen per row when writing. `pixelBytes` is the distance to the byte of the same channel in the
// pixel to the left: 1 to 4 for the 8-bit kinds (and 1 for pictures of fewer bits per pixel).
namespace quill::pngfilters {

inline constexpr std::uint8_t filterCount = 5;

// Undoes filter `type` on `row` of `bytes` bytes, given the row above already undone (all zero
// above the first row). False for a filter type that does not exist; the row is then untouched.
bool unfilterRow(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                 int pixelBytes);

// Writes the filter type byte and the filtered row to `out` (1 + bytes), choosing the filter whose
// output has the smallest sum of magnitudes as signed bytes, the usual cheap predictor of what
// deflates best. `scratch` holds filterCount x bytes.
void filterRowAdaptive(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int pixelBytes,
                       std::uint8_t* out, std::uint8_t* scratch);

} // namespace quill::pngfilters
