#include "filters/UserFilter.h"

#include "filters/FilterThreads.h"
#include "filters/RowBands.h"
#include "pixels/CpuDispatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

// sums[i] += weight * values[i]: the loop the passes spend their time in, as vector code.
template <typename Value>
QUILL_AVX2_CLONE void addWeighted(const Value* __restrict values, std::int32_t weight, std::int32_t* __restrict sums,
                                  std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] += weight * std::int32_t(values[i]);
}

// A kernel that is the product of a column and a row of whole numbers over a power-of-two
// divisor (the Gaussian presets): applied as two passes of whole-number sums, a few times
// faster than the square kernel. The bytes are the square kernel's: its float sums are exact
// under the limit below, so both give the exact quotient, rounded half to even.
struct SplitKernel {
    std::vector<int> down, across;
    int divisorBits = 0;
};

std::optional<SplitKernel> splitKernel(const UserFilter& settings)
{
    const int size = settings.size;
    const int divisor = settings.divisor == 0 ? 1 : settings.divisor;
    if (divisor < 0 || !std::has_single_bit(unsigned(divisor)))
        return std::nullopt;
    auto at = [&](int row, int col) { return std::int64_t(settings.kernel[std::size_t(row * size + col)]); };
    const auto pivot = std::find_if(settings.kernel.begin(), settings.kernel.end(), [](int k) { return k != 0; });
    if (pivot == settings.kernel.end())
        return std::nullopt;
    const int pivotIndex = int(pivot - settings.kernel.begin());
    const int pivotRow = pivotIndex / size, pivotCol = pivotIndex % size;
    SplitKernel split;
    std::int64_t magnitude = 0;
    for (int col = 0; col < size; ++col) {
        if (at(pivotRow, col) % at(pivotRow, pivotCol) != 0)
            return std::nullopt;
        split.across.push_back(int(at(pivotRow, col) / at(pivotRow, pivotCol)));
    }
    for (int row = 0; row < size; ++row) {
        split.down.push_back(int(at(row, pivotCol)));
        for (int col = 0; col < size; ++col) {
            if (at(row, col) != std::int64_t(split.down.back()) * split.across[std::size_t(col)])
                return std::nullopt;
            magnitude += std::abs(at(row, col));
        }
    }
    // Every partial sum of the square kernel's float arithmetic is a multiple of 1/divisor below
    // 2^24 / divisor: exact.
    if (magnitude * 255 + std::abs(std::int64_t(settings.bias)) * divisor >= (std::int64_t(1) << 24))
        return std::nullopt;
    split.divisorBits = std::countr_zero(unsigned(divisor));
    return split;
}

// Each (sum + bias * 2^bits) / 2^bits rounded half to even, clamped to a byte.
QUILL_AVX2_CLONE void storeRounded(const std::int32_t* __restrict sums, std::size_t count, int bits,
                                   std::int32_t biasTimesDivisor, std::uint8_t* __restrict out)
{
    const std::int32_t half = bits > 0 ? 1 << (bits - 1) : 0, low = (1 << bits) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t total = sums[i] + biasTimesDivisor;
        const std::int32_t whole = total >> bits, rest = total & low;
        const std::int32_t rounded = whole + ((rest > half) | ((rest == half) & (half > 0) & (whole & 1)));
        out[i] = std::uint8_t(std::clamp(rounded, 0, 255));
    }
}

void applySplitKernel(const cv::Mat& source, cv::Mat& target, const SplitKernel& kernel, int bias)
{
    const int radius = int(kernel.down.size()) / 2;
    const int width = source.cols, height = source.rows, channels = source.channels();
    const std::size_t rowValues = std::size_t(width) * std::size_t(channels);
    const std::size_t edgeValues = std::size_t(radius) * std::size_t(channels);
    const int bits = kernel.divisorBits;
    const std::int32_t biasTimesDivisor = bias * (1 << bits);
    target.create(source.size(), source.type());
    forEachRowBand(height, [&](int first, int end) {
        // The across sums of the last `taps` rows read (edge rows and columns repeated), in a ring
        // that stays in cache.
        const int taps = 2 * radius + 1;
        std::vector<std::int32_t> ring(std::size_t(taps) * rowValues);
        std::vector<std::uint8_t> padded(rowValues + 2 * edgeValues);
        auto sumsOf = [&](int sourceRow) { return ring.data() + std::size_t((sourceRow + taps) % taps) * rowValues; };
        auto sumAcross = [&](int sourceRow) {
            const std::uint8_t* row = source.ptr(std::clamp(sourceRow, 0, height - 1));
            std::memcpy(padded.data() + edgeValues, row, rowValues);
            for (std::size_t edge = 0; edge < edgeValues; ++edge) {
                padded[edge] = row[edge % std::size_t(channels)];
                padded[edgeValues + rowValues + edge] =
                    row[rowValues - std::size_t(channels) + edge % std::size_t(channels)];
            }
            std::int32_t* sums = sumsOf(sourceRow);
            std::fill_n(sums, rowValues, 0);
            for (std::size_t tap = 0; tap < kernel.across.size(); ++tap)
                addWeighted(padded.data() + tap * std::size_t(channels), kernel.across[tap], sums, rowValues);
        };
        for (int row = first - radius; row < first + radius; ++row)
            sumAcross(row);
        std::vector<std::int32_t> sums(rowValues);
        for (int y = first; y < end; ++y) {
            sumAcross(y + radius);
            std::fill(sums.begin(), sums.end(), 0);
            for (int tap = 0; tap < taps; ++tap)
                addWeighted(sumsOf(y - radius + tap), kernel.down[std::size_t(tap)], sums.data(), rowValues);
            storeRounded(sums.data(), rowValues, bits, biasTimesDivisor, target.ptr(y));
        }
    });
}

} // namespace

void applyUserFilter(const cv::Mat& source, cv::Mat& target, const UserFilter& settings)
{
    useProjectThreadCount();
    const int size = settings.size;
    if (size < 1 || size > 15 || size % 2 == 0 || settings.kernel.size() != std::size_t(size * size))
        throw std::invalid_argument("A filter kernel must be square with an odd side of at most 15, not " +
                                    std::to_string(size));
    if (source.depth() == CV_8U && !source.empty()) {
        if (const std::optional<SplitKernel> split = splitKernel(settings)) {
            // The passes read rows the target may already have overwritten when both are one.
            applySplitKernel(source.data == target.data ? source.clone() : source, target, *split, settings.bias);
            return;
        }
    }
    cv::Mat kernel(size, size, CV_32F);
    const float divisor = settings.divisor == 0 ? 1.0f : float(settings.divisor);
    for (int i = 0; i < size * size; ++i)
        kernel.at<float>(i / size, i % size) = float(settings.kernel[std::size_t(i)]) / divisor;
    cv::filter2D(source, target, -1, kernel, cv::Point(-1, -1), double(settings.bias), cv::BORDER_REPLICATE);
}

std::string_view filterPresetName(FilterPreset preset)
{
    switch (preset) {
    case FilterPreset::Identity:
        return "Identity";
    case FilterPreset::Blur:
        return "Blur";
    case FilterPreset::GaussianBlur:
        return "Gaussian blur";
    case FilterPreset::Sharpen:
        return "Sharpen";
    case FilterPreset::EdgeDetect:
        return "Edge detect";
    case FilterPreset::Emboss:
        return "Emboss";
    }
    return {};
}

namespace {

// Binomial weights of one side: the rows of Pascal's triangle approach a Gaussian.
std::vector<int> binomialRow(int size)
{
    std::vector<int> row{1};
    for (int n = 1; n < size; ++n) {
        std::vector<int> next(row.size() + 1, 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            next[i] += row[i];
            next[i + 1] += row[i];
        }
        row = std::move(next);
    }
    return row;
}

} // namespace

UserFilter filterPreset(FilterPreset preset, int size)
{
    if (size < 1 || size % 2 == 0)
        throw std::invalid_argument("A filter kernel needs an odd side, not " + std::to_string(size));
    UserFilter filter;
    filter.size = size;
    filter.kernel.assign(std::size_t(size * size), 0);
    const int centre = size / 2;
    auto at = [&](int row, int col) -> int& { return filter.kernel[std::size_t(row * size + col)]; };
    switch (preset) {
    case FilterPreset::Identity:
        at(centre, centre) = 1;
        break;
    case FilterPreset::Blur:
        std::fill(filter.kernel.begin(), filter.kernel.end(), 1);
        filter.divisor = size * size;
        break;
    case FilterPreset::GaussianBlur: {
        const std::vector<int> row = binomialRow(size);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                at(r, c) = row[std::size_t(r)] * row[std::size_t(c)];
        filter.divisor = std::accumulate(filter.kernel.begin(), filter.kernel.end(), 0);
        break;
    }
    case FilterPreset::Sharpen:
        // The picture plus its difference from the neighbourhood's mean.
        std::fill(filter.kernel.begin(), filter.kernel.end(), -1);
        at(centre, centre) = 2 * size * size - 1;
        filter.divisor = size * size;
        break;
    case FilterPreset::EdgeDetect:
        std::fill(filter.kernel.begin(), filter.kernel.end(), -1);
        at(centre, centre) = size * size - 1;
        break;
    case FilterPreset::Emboss:
        // Lit from the top left: the weights rise along the diagonal and sum to 1, so the picture
        // keeps its tones with the relief on top.
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                at(r, c) = (r - centre) + (c - centre);
        at(centre, centre) = 1;
        break;
    }
    return filter;
}

} // namespace quill
