#pragma once

#include "compose/ResampleTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The two-pass engine behind every filtered resampling: a horizontal pass per source row into a
// small ring of fixed-point rows, then a vertical pass over the ring. Source rows come from a
// RowSource (const std::uint8_t* operator()(int y)), output rows go to a RowSink
// (std::uint8_t* row(int y) to write into, void commit(int y) when written). Channels is the
// number of interleaved bytes per pixel.
namespace quill::detail {

// Fraction bits kept between the passes. Intermediate values are clamped to -256..511, so with
// weights whose magnitudes sum to less than 4 the vertical sums stay within 32 bits.
inline constexpr int intermediateBits = 6;
inline constexpr int horizontalShift = resampleWeightBits - intermediateBits;
inline constexpr int verticalShift = resampleWeightBits + intermediateBits;
inline constexpr std::int32_t intermediateMin = -256 << intermediateBits;
inline constexpr std::int32_t intermediateMax = 511 << intermediateBits;

// Rows the ring may hold before the engine recomputes shared rows instead (huge reductions only).
inline constexpr std::size_t ringBudgetBytes = std::size_t(16) << 20;

template <int Channels>
void horizontalPass(const std::uint8_t* src, const AxisTable& h, std::int32_t* out)
{
    const std::int32_t* weights = h.weights.data();
    for (int x = 0; x < h.size; ++x, weights += h.stride, out += Channels) {
        const std::uint8_t* s = src + std::ptrdiff_t(h.first[std::size_t(x)]) * Channels;
        std::int32_t acc[Channels] = {};
        const int n = h.count[std::size_t(x)];
        for (int t = 0; t < n; ++t, s += Channels)
            for (int c = 0; c < Channels; ++c)
                acc[c] += weights[t] * s[c];
        // Round half up to the intermediate precision.
        for (int c = 0; c < Channels; ++c)
            out[c] = std::clamp((acc[c] + (1 << (horizontalShift - 1))) >> horizontalShift, intermediateMin,
                                intermediateMax);
    }
}

inline void accumulate(std::int32_t* acc, const std::int32_t* row, std::int32_t weight, std::size_t n, bool first)
{
    if (first) {
        for (std::size_t i = 0; i < n; ++i)
            acc[i] = weight * row[i];
    } else {
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += weight * row[i];
    }
}

// Back to bytes: round half up, clamp to 0..255.
inline void finishRow(const std::int32_t* acc, std::uint8_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::uint8_t(std::clamp((acc[i] + (1 << (verticalShift - 1))) >> verticalShift, 0, 255));
}

template <int Channels, class RowSource, class RowSink>
void gatherRows(RowSource& source, const AxisTable& h, const AxisTable& v, RowSink& sink)
{
    for (int y = 0; y < v.size; ++y) {
        const std::uint8_t* src = source(v.first[std::size_t(y)]);
        std::uint8_t* out = sink.row(y);
        for (int x = 0; x < h.size; ++x, out += Channels) {
            const std::uint8_t* s = src + std::ptrdiff_t(h.first[std::size_t(x)]) * Channels;
            for (int c = 0; c < Channels; ++c)
                out[c] = s[c];
        }
        sink.commit(y);
    }
}

template <int Channels, class RowSource, class RowSink>
void resampleSeparable(RowSource& source, const AxisTable& h, const AxisTable& v, RowSink& sink)
{
    if (h.pointSampled() && v.pointSampled()) {
        gatherRows<Channels>(source, h, v, sink);
        return;
    }
    const std::size_t rowLength = std::size_t(h.size) * Channels;
    // Each output row reads at most v.stride consecutive source rows, and those windows only move
    // down, so a ring of v.stride rows computes every horizontal row once.
    const bool fits = std::size_t(v.stride) * rowLength * sizeof(std::int32_t) <= ringBudgetBytes;
    const int ringRows = fits ? v.stride : 1;
    std::vector<std::int32_t> ring(std::size_t(ringRows) * rowLength);
    std::vector<int> ringSourceRow(std::size_t(ringRows), -1);
    std::vector<std::int32_t> acc(rowLength);

    const std::int32_t* weights = v.weights.data();
    for (int y = 0; y < v.size; ++y, weights += v.stride) {
        const int first = v.first[std::size_t(y)];
        const int n = v.count[std::size_t(y)];
        for (int t = 0; t < n; ++t) {
            const int sourceRow = first + t;
            const std::size_t slot = std::size_t(sourceRow % ringRows);
            std::int32_t* mid = ring.data() + slot * rowLength;
            if (ringSourceRow[slot] != sourceRow) {
                horizontalPass<Channels>(source(sourceRow), h, mid);
                ringSourceRow[slot] = sourceRow;
            }
            accumulate(acc.data(), mid, weights[t], rowLength, t == 0);
        }
        finishRow(acc.data(), sink.row(y), rowLength);
        sink.commit(y);
    }
}

// Row sources and sinks shared by the resamplers.

struct ViewRows {
    const std::uint8_t* data;
    std::ptrdiff_t stride;
    const std::uint8_t* operator()(int y) const { return data + std::ptrdiff_t(y) * stride; }
};

struct ViewSink {
    std::uint8_t* data;
    std::ptrdiff_t stride;
    std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y) * stride; }
    void commit(int) const {}
};

} // namespace quill::detail
