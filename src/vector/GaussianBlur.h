#pragma once

#include <cstdint>
#include <vector>

// Separable blur of an 8-bit plane with 16.16 fixed-point weights.
namespace quill {

struct BlurKernel {
    // weights[reach + j] is the weight of offset j, for j = -reach .. reach; 65536 is 1.0.
    std::vector<std::int32_t> weights;
    int reach = 0;
};

// The Gaussian of standard deviation `deviation` (> 0): w(i) = exp(-(i / deviation)^2 / 2) for
// i = -100 .. 100, each scaled to round(w(i) * 65536 / sum of w) with halves to even. The reach is
// the largest offset whose weight is not 0 (at least 1), so the weights need not sum to exactly
// 65536 (65535 for deviation 3, 65532 for 6).
BlurKernel gaussianKernel(double deviation);

// The fixed 1 4 6 4 1 kernel (reach 2) used where no deviation is given.
BlurKernel smallBlurKernel();

// One pass over `count` values that lie `step` bytes apart, written back in place:
// out[i] = (sum of weight(j) * v[clamp(i + j, 0, count - 1)] + 32768) >> 16, so the values before
// the start and after the end repeat the first and last value. `scratch` is working storage.
void blurLine(std::uint8_t* values, int count, std::ptrdiff_t step, const BlurKernel& kernel,
              std::vector<std::int32_t>& scratch);

// An 8-bit plane's rows as the blur sees them.
struct PlaneRows {
    std::uint8_t* first = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint8_t* at(int x, int y) const { return first + y * stride + x; }
};

// Blurs the inclusive rectangle x1..x2, y1..y2 of the plane: every row of it, then every column.
void blurRect(const PlaneRows& plane, int x1, int y1, int x2, int y2, const BlurKernel& kernel);

} // namespace quill
