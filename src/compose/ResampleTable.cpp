#include "compose/ResampleTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

// Kernels, as functions of the distance in source pixels (after widening).

// Triangle (tent), support 1.
double triangle(double x)
{
    x = std::abs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Hermite: the cubic 2|x|^3 - 3|x|^2 + 1, support 1.
double hermite(double x)
{
    x = std::abs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

// Bell: the quadratic B-spline, support 1.5.
double bell(double x)
{
    x = std::abs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5) {
        const double t = x - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

// B-spline: the cubic B-spline, support 2.
double bSpline(double x)
{
    x = std::abs(x);
    if (x < 1.0)
        return (0.5 * x - 1.0) * x * x + 2.0 / 3.0;
    if (x < 2.0) {
        const double t = 2.0 - x;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// Lanczos 3: sinc(x) windowed by sinc(x / 3), support 3.
double lanczos3(double x)
{
    x = std::abs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Mitchell-Netravali cubic with B = C = 1/3, support 2.
double mitchell(double x)
{
    constexpr double b = 1.0 / 3.0;
    constexpr double c = 1.0 / 3.0;
    x = std::abs(x);
    if (x < 1.0)
        return ((12.0 - 9.0 * b - 6.0 * c) * x * x * x + (-18.0 + 12.0 * b + 6.0 * c) * x * x +
                (6.0 - 2.0 * b)) /
               6.0;
    if (x < 2.0)
        return ((-b - 6.0 * c) * x * x * x + (6.0 * b + 30.0 * c) * x * x + (-12.0 * b - 48.0 * c) * x +
                (8.0 * b + 24.0 * c)) /
               6.0;
    return 0.0;
}

// Catmull-Rom, the Keys cubic with a = -0.5, support 2.
double catmullRom(double x)
{
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

struct Kernel {
    double (*function)(double);
    double support;
    // Kernel filters widen by the reduction factor so every source pixel counts (area-correct);
    // interpolations sample the source at the output pixel centres whatever the scale.
    bool widenOnReduction;
};

constexpr Kernel linearInterpolation{triangle, 1.0, false};

Kernel kernelOf(Resampling filter)
{
    switch (filter) {
    case Resampling::Triangle:
        return {triangle, 1.0, true};
    case Resampling::Hermite:
        return {hermite, 1.0, true};
    case Resampling::Bell:
        return {bell, 1.5, true};
    case Resampling::BSpline:
        return {bSpline, 2.0, true};
    case Resampling::Lanczos3:
        return {lanczos3, 3.0, true};
    case Resampling::Mitchell:
        return {mitchell, 2.0, true};
    case Resampling::Bicubic:
        return {catmullRom, 2.0, false};
    default:
        // Linear and Bilinear are the same separable two-tap interpolation; ProjectBW/ProjectWB
        // fall back to it outside 1-bit pictures.
        return linearInterpolation;
    }
}

class TableBuilder {
  public:
    TableBuilder(int srcSize, int dstSize, int maxTaps)
        : srcSize_(srcSize), maxTaps_(std::max(maxTaps, 1)), first_(std::size_t(dstSize), 0),
          count_(std::size_t(dstSize), 0), weights_(std::size_t(dstSize) * std::size_t(maxTaps_), 0)
    {
    }

    // Stores entry i from real-valued weights of sources first.., normalised to sum 1 and rounded
    // to fixed point.
    void set(int i, int first, const std::vector<double>& w)
    {
        int lo = 0;
        int hi = int(w.size());
        while (lo < hi && w[std::size_t(lo)] == 0.0)
            ++lo;
        while (hi > lo && w[std::size_t(hi - 1)] == 0.0)
            --hi;
        double sum = 0.0;
        for (int k = lo; k < hi; ++k)
            sum += w[std::size_t(k)];
        if (hi == lo || std::abs(sum) < 1e-9) {
            // No usable weight (cannot happen with the kernels above); take the middle sample.
            setSingle(i, first + std::max(int(w.size()) - 1, 0) / 2);
            return;
        }
        std::int32_t* out = weights_.data() + std::size_t(i) * std::size_t(maxTaps_);
        first_[std::size_t(i)] = first + lo;
        count_[std::size_t(i)] = hi - lo;
        // Rounding the running sum rather than each weight keeps every partial sum within half a
        // unit and the total exactly one, even when single weights are below a unit (huge reductions).
        double running = 0.0;
        std::int64_t previous = 0;
        std::int64_t magnitude = 0;
        std::int64_t largest = 0;
        for (int k = lo; k < hi; ++k) {
            running += w[std::size_t(k)];
            const std::int64_t rounded =
                k + 1 == hi ? resampleWeightOne : std::llround(running / sum * resampleWeightOne);
            out[k - lo] = std::int32_t(rounded - previous);
            magnitude += std::abs(rounded - previous);
            largest = std::max(largest, std::abs(rounded - previous));
            previous = rounded;
        }
        // The engine keeps weights in 16 bits, and its 32-bit sums rely on the weights' magnitudes
        // summing to at most 4.
        if (magnitude > 4 * std::int64_t(resampleWeightOne) || largest > INT16_MAX)
            throw std::logic_error("resampling: kernel weights out of range");
    }

    void setSingle(int i, int source)
    {
        first_[std::size_t(i)] = source;
        count_[std::size_t(i)] = 1;
        weights_[std::size_t(i) * std::size_t(maxTaps_)] = resampleWeightOne;
    }

    // Pads every entry to the widest one's count with zero weights, its window moved left where it
    // would pass the source's end, so the passes run a fixed number of taps per call.
    AxisTable take() const
    {
        AxisTable t;
        t.sourceSize = srcSize_;
        t.size = int(first_.size());
        t.stride = std::max(1, *std::max_element(count_.begin(), count_.end()));
        t.first.resize(first_.size());
        t.weights.assign(first_.size() * std::size_t(t.stride), 0);
        for (std::size_t i = 0; i < first_.size(); ++i) {
            const int first = std::min(first_[i], srcSize_ - t.stride);
            t.first[i] = first;
            std::copy_n(weights_.begin() + std::ptrdiff_t(i * std::size_t(maxTaps_)), count_[i],
                        t.weights.begin() + std::ptrdiff_t(i * std::size_t(t.stride)) + (first_[i] - first));
        }
        return t;
    }

  private:
    int srcSize_;
    int maxTaps_;
    std::vector<std::int32_t> first_;
    std::vector<std::int32_t> count_;
    std::vector<std::int32_t> weights_;
};

AxisTable identityTable(int size)
{
    TableBuilder b(size, size, 1);
    for (int i = 0; i < size; ++i)
        b.setSingle(i, i);
    return b.take();
}

// Resampling::None: source floor(i * src / dst), the mapping of the nearest-neighbour painter.
AxisTable stretchTable(int srcSize, int dstSize)
{
    TableBuilder b(srcSize, dstSize, 1);
    for (int i = 0; i < dstSize; ++i)
        b.setSingle(i, int(std::int64_t(i) * srcSize / dstSize));
    return b.take();
}

// Nearest: the source pixel under the output pixel's centre, floor((i + 1/2) * src / dst).
AxisTable nearestTable(int srcSize, int dstSize)
{
    TableBuilder b(srcSize, dstSize, 1);
    for (int i = 0; i < dstSize; ++i)
        b.setSingle(i, int((2 * std::int64_t(i) + 1) * srcSize / (2 * std::int64_t(dstSize))));
    return b.take();
}

// FastLinear: two-tap linear interpolation with the fraction quantised to 1/256, the classic
// fixed-point bilinear; centres aligned as for the other filters.
AxisTable fastLinearTable(int srcSize, int dstSize)
{
    const double scale = double(srcSize) / double(dstSize);
    TableBuilder b(srcSize, dstSize, 2);
    std::vector<double> w(2);
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        if (centre <= 0.0) {
            b.setSingle(i, 0);
            continue;
        }
        int left = int(centre);
        int fraction = int(std::lround((centre - left) * 256.0));
        if (fraction == 256) {
            ++left;
            fraction = 0;
        }
        if (left >= srcSize - 1) {
            b.setSingle(i, srcSize - 1);
            continue;
        }
        w[0] = 256 - fraction;
        w[1] = fraction;
        b.set(i, left, w);
    }
    return b.take();
}

AxisTable kernelTable(const Kernel& kernel, int srcSize, int dstSize)
{
    const double scale = double(srcSize) / double(dstSize);
    const double widen = kernel.widenOnReduction ? std::max(scale, 1.0) : 1.0;
    const double support = kernel.support * widen;
    const int maxTaps = std::min(int(std::ceil(2.0 * support)) + 3, srcSize);
    TableBuilder b(srcSize, dstSize, maxTaps);
    std::vector<double> w;
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) * scale;
        // Source j's centre is j + 1/2; weights outside the picture are dropped and the rest
        // renormalised, which keeps edges at their own colour.
        const int first = std::max(0, int(std::floor(centre - support)));
        const int last = std::min(srcSize - 1, int(std::ceil(centre + support)));
        w.assign(std::size_t(std::max(last - first + 1, 0)), 0.0);
        for (int j = first; j <= last; ++j)
            w[std::size_t(j - first)] = kernel.function((j + 0.5 - centre) / widen);
        if (int(w.size()) > maxTaps)
            throw std::logic_error("resampling: kernel wider than its table");
        b.set(i, first, w);
    }
    return b.take();
}

} // namespace

AxisTable buildAxisTable(Resampling filter, int srcSize, int dstSize)
{
    if (srcSize <= 0 || dstSize <= 0)
        throw std::invalid_argument("resampling: picture sizes must be positive");
    if (std::uint8_t(filter) > std::uint8_t(Resampling::ProjectWB))
        throw std::invalid_argument("resampling: unknown filter " + std::to_string(int(filter)));
    if (srcSize == dstSize)
        return identityTable(dstSize);
    switch (filter) {
    case Resampling::None:
        return stretchTable(srcSize, dstSize);
    case Resampling::Nearest:
        return nearestTable(srcSize, dstSize);
    case Resampling::FastLinear:
        return fastLinearTable(srcSize, dstSize);
    default:
        return kernelTable(kernelOf(filter), srcSize, dstSize);
    }
}

AxisTable buildAreaTable(int srcSize, int dstSize)
{
    if (srcSize <= 0 || dstSize <= 0)
        throw std::invalid_argument("resampling: picture sizes must be positive");
    // In units of 1/dst source pixels, source j spans [j*dst, (j+1)*dst) and output i spans
    // [i*src, (i+1)*src); the overlaps are exact integers that sum to src.
    const std::int64_t s = srcSize;
    const std::int64_t d = dstSize;
    const int stride = int(std::min<std::int64_t>((s + d - 1) / d + 1, s));
    TableBuilder b(srcSize, dstSize, stride);
    std::vector<double> w;
    for (std::int64_t i = 0; i < d; ++i) {
        const std::int64_t lo = i * s;
        const std::int64_t hi = lo + s;
        const std::int64_t first = lo / d;
        const std::int64_t last = (hi - 1) / d;
        w.assign(std::size_t(last - first + 1), 0.0);
        for (std::int64_t j = first; j <= last; ++j)
            w[std::size_t(j - first)] = double(std::min(hi, (j + 1) * d) - std::max(lo, j * d));
        b.set(int(i), int(first), w);
    }
    return b.take();
}

AxisTable sliceAxisTable(const AxisTable& table, int first, int end)
{
    AxisTable slice;
    slice.sourceSize = table.sourceSize;
    slice.size = end - first;
    slice.stride = table.stride;
    slice.first.assign(table.first.begin() + first, table.first.begin() + end);
    slice.weights.assign(table.weights.begin() + std::ptrdiff_t(first) * table.stride,
                         table.weights.begin() + std::ptrdiff_t(end) * table.stride);
    return slice;
}

} // namespace quill
