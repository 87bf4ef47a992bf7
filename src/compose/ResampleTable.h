#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>
#include <vector>

// Per-axis contribution tables of the separable resampler: for every output column (or row), the
// first source index and the weights of the source samples from there, in fixed point.
namespace quill {

// Weights are scaled by 2^14 and each entry's weights sum to exactly 2^14, so a constant picture
// stays exactly constant through both passes.
inline constexpr int resampleWeightBits = 14;
inline constexpr std::int32_t resampleWeightOne = std::int32_t(1) << resampleWeightBits;

struct AxisTable {
    int sourceSize = 0;
    int size = 0;                      // output samples
    int stride = 0;                    // source samples per entry, the same for every entry
    std::vector<std::int32_t> first;   // first source sample; first + stride never passes the source
    std::vector<std::int32_t> weights; // entry i at [i * stride, (i + 1) * stride), zeros padding

    // Every entry one source sample of weight 1: the pass can copy instead of filter.
    bool pointSampled() const { return stride == 1; }
};

// The table for one axis of a filter, srcSize -> dstSize (both > 0). Equal sizes give the identity
// (an axis that keeps its size is copied, not filtered). Resampling::None gives the plain stretch
// floor(i * src / dst); ProjectBW and ProjectWB, which only mean something for 1-bit pictures,
// give linear interpolation as on an alpha plane.
AxisTable buildAxisTable(Resampling filter, int srcSize, int dstSize);

// The entries [first, end) of a table, as the table of those output samples alone.
AxisTable sliceAxisTable(const AxisTable& table, int first, int end);

// Exact area coverage (a box over each output sample's footprint): the weight of source i is the
// length of its overlap with the footprint. Used for 1-bit pictures, where it yields grey levels.
AxisTable buildAreaTable(int srcSize, int dstSize);

} // namespace quill
