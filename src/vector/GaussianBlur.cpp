#include "vector/GaussianBlur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quill {

namespace {

constexpr int kernelHalfWidth = 100;
constexpr double fixedOne = 65536.0;

// The column pass of blurLine for all columns of the rectangle at once, a row at a time, so that
// memory is read along the rows: the rectangle is first copied with `reach` repeats of its first
// and last row above and below it.
void blurColumns(const PlaneRows& plane, int x1, int y1, int x2, int y2, const BlurKernel& kernel)
{
    const int width = x2 - x1 + 1;
    const int height = y2 - y1 + 1;
    const int reach = kernel.reach;
    std::vector<std::uint8_t> padded(std::size_t(width) * std::size_t(height + 2 * reach));
    for (int r = 0; r < height + 2 * reach; ++r) {
        const int y = std::clamp(y1 + r - reach, y1, y2);
        std::copy_n(plane.at(x1, y), width, padded.begin() + std::ptrdiff_t(r) * width);
    }
    std::vector<std::int32_t> sums(static_cast<std::size_t>(width));
    const int taps = 2 * reach + 1;
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 32768);
        for (int t = 0; t < taps; ++t) {
            // At most 65536 x 255 + 32768 in all: int32 holds it.
            const std::int32_t weight = kernel.weights[std::size_t(t)];
            const std::uint8_t* source = padded.data() + std::ptrdiff_t(y + t) * width;
            for (int x = 0; x < width; ++x)
                sums[std::size_t(x)] += weight * source[x];
        }
        std::uint8_t* target = plane.at(x1, y1 + y);
        for (int x = 0; x < width; ++x)
            target[x] = std::uint8_t(std::min(sums[std::size_t(x)] >> 16, 255));
    }
}

} // namespace

BlurKernel gaussianKernel(double deviation)
{
    std::array<double, 2 * kernelHalfWidth + 1> w{};
    double sum = 0.0;
    for (int i = -kernelHalfWidth; i <= kernelHalfWidth; ++i) {
        const double z = i / deviation;
        w[std::size_t(i + kernelHalfWidth)] = std::exp(-(z * z) / 2.0);
        sum += w[std::size_t(i + kernelHalfWidth)];
    }
    std::array<std::int32_t, 2 * kernelHalfWidth + 1> fixed{};
    for (std::size_t i = 0; i < w.size(); ++i)
        fixed[i] =
            std::int32_t(std::nearbyint(w[i] * fixedOne / sum)); // the default mode rounds halves to even
    int reach = 1;
    for (int d = kernelHalfWidth; d >= 1; --d) {
        if (fixed[std::size_t(kernelHalfWidth + d)] != 0 || fixed[std::size_t(kernelHalfWidth - d)] != 0) {
            reach = d;
            break;
        }
    }
    BlurKernel kernel;
    kernel.reach = reach;
    kernel.weights.assign(fixed.begin() + (kernelHalfWidth - reach),
                          fixed.begin() + (kernelHalfWidth + reach + 1));
    return kernel;
}

BlurKernel smallBlurKernel()
{
    return BlurKernel{{4096, 16384, 24576, 16384, 4096}, 2};
}

void blurLine(std::uint8_t* values, int count, std::ptrdiff_t step, const BlurKernel& kernel,
              std::vector<std::int32_t>& scratch)
{
    if (count <= 0)
        return;
    // The line with `reach` copies of its end values on either side, so the sum needs no clamping,
    // followed by the sums.
    const int reach = kernel.reach;
    scratch.resize(std::size_t(2 * count + 2 * reach));
    const std::int32_t firstValue = values[0];
    const std::int32_t lastValue = values[(count - 1) * step];
    std::fill_n(scratch.begin(), reach, firstValue);
    for (int i = 0; i < count; ++i)
        scratch[std::size_t(reach + i)] = values[i * step];
    std::fill_n(scratch.begin() + reach + count, reach, lastValue);

    // Tap by tap over the whole line, so that the inner loop runs along the values. At most
    // 65536 x 255 + 32768 in all: int32 holds it.
    std::int32_t* sums = scratch.data() + count + 2 * reach;
    std::fill_n(sums, count, 32768);
    const int taps = 2 * reach + 1;
    for (int t = 0; t < taps; ++t) {
        const std::int32_t weight = kernel.weights[std::size_t(t)];
        const std::int32_t* source = scratch.data() + t;
        for (int i = 0; i < count; ++i)
            sums[i] += weight * source[i];
    }
    for (int i = 0; i < count; ++i)
        values[i * step] = std::uint8_t(std::min(sums[i] >> 16, 255));
}

void blurRect(const PlaneRows& plane, int x1, int y1, int x2, int y2, const BlurKernel& kernel)
{
    if (x1 > x2 || y1 > y2)
        return;
    std::vector<std::int32_t> scratch;
    const int width = x2 - x1 + 1;
    for (int y = y1; y <= y2; ++y) {
        std::uint8_t* row = plane.at(x1, y);
        // A row of zeros blurs to zeros: (0 + 32768) >> 16 is 0.
        if (std::any_of(row, row + width, [](std::uint8_t v) { return v != 0; }))
            blurLine(row, width, 1, kernel, scratch);
    }
    blurColumns(plane, x1, y1, x2, y2, kernel);
}

} // namespace quill
