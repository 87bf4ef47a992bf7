#pragma once

#include "compose/ResampleTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The two-pass engine behind every filtered resampling. Source rows come from a RowSource
// (const std::uint8_t* operator()(int y), valid until the next call), output rows go to a RowSink
// (std::uint8_t* row(int y) to write into, void commit(int y) when written). Channels is the
// number of interleaved bytes per pixel.
//
// The horizontal pass gathers a few pixels per output and does not vectorise; the vertical pass
// runs along whole rows and does. So the horizontal pass runs on the fewer rows: after the
// vertical pass when the height shrinks, before it (into a ring of rows) otherwise.
namespace quill::detail {

// Fraction bits kept between the passes. Intermediate values are clamped to -256..511, so they fit
// 16 bits (half the memory traffic, and SSE2 multiplies 16-bit lanes natively), and with weights
// whose magnitudes sum to at most 4 the second pass's sums stay within 32 bits.
inline constexpr int intermediateBits = 6;
inline constexpr int firstShift = resampleWeightBits - intermediateBits;
inline constexpr int finalShift = resampleWeightBits + intermediateBits;

// Rounds half up out of a first-pass sum.
inline std::int16_t toIntermediate(std::int32_t acc)
{
    return std::int16_t(std::clamp((acc + (1 << (firstShift - 1))) >> firstShift, -256 << intermediateBits,
                                   511 << intermediateBits));
}

// Rounds half up out of a second-pass sum and clamps to a byte.
inline std::uint8_t toByte(std::int32_t acc)
{
    return std::uint8_t(std::clamp((acc + (1 << (finalShift - 1))) >> finalShift, 0, 255));
}

// Tap counts up to this get a pass compiled for exactly that count; wider tables run a loop.
inline constexpr int maxFixedTaps = 8;

// Horizontal pass, In -> Out: bytes to intermediate first, or intermediate to bytes last. Taps is
// the table's stride, or 0 to read it at run time.
template <int Channels, int Taps, class In, class Out>
void horizontalPass(const In* src, const AxisTable& h, Out* out)
{
    const int taps = Taps > 0 ? Taps : h.stride;
    const std::int32_t* __restrict weights = h.weights.data();
    const std::int32_t* __restrict firsts = h.first.data();
    for (int x = 0; x < h.size; ++x, weights += taps, out += Channels) {
        const In* s = src + std::ptrdiff_t(firsts[x]) * Channels;
        std::int32_t acc[Channels] = {};
        for (int t = 0; t < taps; ++t, s += Channels)
            for (int c = 0; c < Channels; ++c)
                acc[c] += weights[t] * s[c];
        for (int c = 0; c < Channels; ++c) {
            if constexpr (sizeof(Out) == 1)
                out[c] = toByte(acc[c]);
            else
                out[c] = toIntermediate(acc[c]);
        }
    }
}

template <int Channels, class In, class Out> using HorizontalFn = void (*)(const In*, const AxisTable&, Out*);

template <int Channels, class In, class Out> HorizontalFn<Channels, In, Out> horizontalFor(int taps)
{
    static constexpr auto table = []<int... T>(std::integer_sequence<int, T...>)
    {
        return std::array<HorizontalFn<Channels, In, Out>, sizeof...(T)>{
            &horizontalPass<Channels, T, In, Out>...};
    }
    (std::make_integer_sequence<int, maxFixedTaps + 1>{});
    return taps <= maxFixedTaps ? table[std::size_t(taps)] : table[0];
}

// acc (+)= weight * row, the 16-bit products widened to 32 bits.
template <class In>
void accumulate(std::int32_t* __restrict acc, const In* __restrict row, std::int32_t weight, std::size_t n,
                bool first)
{
    const std::int16_t w = std::int16_t(weight);
    if (first) {
        for (std::size_t i = 0; i < n; ++i)
            acc[i] = std::int32_t(w) * std::int32_t(std::int16_t(row[i]));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += std::int32_t(w) * std::int32_t(std::int16_t(row[i]));
    }
}

// Last vertical pass: one output row from the intermediate rows of its taps. Taps as above; the
// run-time version sums row by row into acc.
template <int Taps>
void verticalPass(const std::int16_t* const* rows, const std::int32_t* weights, int taps, std::uint8_t* out,
                  std::size_t n, std::int32_t* acc)
{
    if constexpr (Taps > 0) {
        (void)taps;
        (void)acc;
        // Locals and restrict: a byte store could otherwise alias the rows and stop vectorising.
        const std::int16_t* __restrict r[Taps];
        std::int16_t w[Taps];
        for (int t = 0; t < Taps; ++t) {
            r[t] = rows[t];
            w[t] = std::int16_t(weights[t]);
        }
        std::uint8_t* __restrict o = out;
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t sum = 0;
            for (int t = 0; t < Taps; ++t)
                sum += std::int32_t(w[t]) * std::int32_t(r[t][i]);
            o[i] = toByte(sum);
        }
    } else {
        for (int t = 0; t < taps; ++t)
            accumulate(acc, rows[t], weights[t], n, t == 0);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = toByte(acc[i]);
    }
}

using VerticalFn = void (*)(const std::int16_t* const*, const std::int32_t*, int, std::uint8_t*, std::size_t,
                            std::int32_t*);

inline VerticalFn verticalFor(int taps)
{
    static constexpr auto table = []<int... T>(std::integer_sequence<int, T...>)
    {
        return std::array<VerticalFn, sizeof...(T)>{&verticalPass<T>...};
    }
    (std::make_integer_sequence<int, maxFixedTaps + 1>{});
    return taps <= maxFixedTaps ? table[std::size_t(taps)] : table[0];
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

// First vertical pass for a shrinking height: source byte rows to one intermediate row. The
// fixed-tap versions read all rows at once and need a source whose rows stay valid together.
template <int Taps>
void verticalToIntermediate(const std::uint8_t* const* rows, const std::int32_t* weights, std::int16_t* out,
                            std::size_t n)
{
    const std::uint8_t* __restrict r[Taps];
    std::int16_t w[Taps];
    for (int t = 0; t < Taps; ++t) {
        r[t] = rows[t];
        w[t] = std::int16_t(weights[t]);
    }
    std::int16_t* __restrict o = out;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t sum = 0;
        for (int t = 0; t < Taps; ++t)
            sum += std::int32_t(w[t]) * std::int32_t(r[t][i]);
        o[i] = toIntermediate(sum);
    }
}

using VerticalToIntermediateFn = void (*)(const std::uint8_t* const*, const std::int32_t*, std::int16_t*,
                                          std::size_t);

inline VerticalToIntermediateFn verticalToIntermediateFor(int taps)
{
    static constexpr auto table = []<int... T>(std::integer_sequence<int, T...>)
    {
        return std::array<VerticalToIntermediateFn, sizeof...(T)>{&verticalToIntermediate<T + 1>...};
    }
    (std::make_integer_sequence<int, maxFixedTaps>{});
    return taps >= 1 && taps <= maxFixedTaps ? table[std::size_t(taps - 1)] : nullptr;
}

// Whether a row source's rows stay valid while later rows are read (a view's rows do; rows
// unpacked into one scratch row do not).
template <class RowSource> constexpr bool rowsStayValid()
{
    if constexpr (requires { RowSource::rowsStayValid; })
        return RowSource::rowsStayValid;
    else
        return false;
}

// Height shrinking: each output row sums its source rows, then filters across.
template <int Channels, class RowSource, class RowSink>
void verticalFirst(RowSource& source, const AxisTable& h, const AxisTable& v, RowSink& sink)
{
    const auto horizontal = horizontalFor<Channels, std::int16_t, std::uint8_t>(h.stride);
    const VerticalToIntermediateFn fused =
        rowsStayValid<RowSource>() ? verticalToIntermediateFor(v.stride) : nullptr;
    const std::size_t rowLength = std::size_t(h.sourceSize) * Channels;
    std::vector<std::int32_t> acc(fused ? 0 : rowLength);
    std::vector<std::int16_t> mid(rowLength);
    std::vector<const std::uint8_t*> rows(std::size_t(v.stride));
    const std::int32_t* weights = v.weights.data();
    for (int y = 0; y < v.size; ++y, weights += v.stride) {
        const int first = v.first[std::size_t(y)];
        if (fused) {
            for (int t = 0; t < v.stride; ++t)
                rows[std::size_t(t)] = source(first + t);
            fused(rows.data(), weights, mid.data(), rowLength);
        } else {
            for (int t = 0; t < v.stride; ++t)
                accumulate(acc.data(), source(first + t), weights[t], rowLength, t == 0);
            for (std::size_t i = 0; i < rowLength; ++i)
                mid[i] = toIntermediate(acc[i]);
        }
        horizontal(mid.data(), h, sink.row(y));
        sink.commit(y);
    }
}

// Height kept or growing: source rows are filtered across into a ring, output rows sum the ring.
// Each output row reads v.stride consecutive source rows (a handful: kernels are not widened when
// enlarging) and those windows only move down, so a ring of v.stride rows filters every source
// row once.
template <int Channels, class RowSource, class RowSink>
void horizontalFirst(RowSource& source, const AxisTable& h, const AxisTable& v, RowSink& sink)
{
    const auto horizontal = horizontalFor<Channels, std::uint8_t, std::int16_t>(h.stride);
    const VerticalFn vertical = verticalFor(v.stride);
    const std::size_t rowLength = std::size_t(h.size) * Channels;
    const std::size_t ringRows = std::size_t(v.stride);
    std::vector<std::int16_t> ring(ringRows * rowLength);
    std::vector<int> ringSourceRow(ringRows, -1);
    std::vector<const std::int16_t*> rows(ringRows);
    std::vector<std::int32_t> acc(rowLength);

    const std::int32_t* weights = v.weights.data();
    for (int y = 0; y < v.size; ++y, weights += v.stride) {
        const int first = v.first[std::size_t(y)];
        for (int t = 0; t < v.stride; ++t) {
            const int sourceRow = first + t;
            const std::size_t slot = std::size_t(sourceRow) % ringRows;
            std::int16_t* mid = ring.data() + slot * rowLength;
            if (ringSourceRow[slot] != sourceRow) {
                horizontal(source(sourceRow), h, mid);
                ringSourceRow[slot] = sourceRow;
            }
            rows[std::size_t(t)] = mid;
        }
        vertical(rows.data(), weights, v.stride, sink.row(y), rowLength, acc.data());
        sink.commit(y);
    }
}

// heightShrinks chooses the order of the passes; the two orders round differently, so a band of
// output rows (a slice of v) must be given the choice made for the whole height.
template <int Channels, class RowSource, class RowSink>
void resampleSeparable(RowSource& source, const AxisTable& h, const AxisTable& v, RowSink& sink,
                       bool heightShrinks)
{
    if (h.pointSampled() && v.pointSampled())
        gatherRows<Channels>(source, h, v, sink);
    else if (heightShrinks)
        verticalFirst<Channels>(source, h, v, sink);
    else
        horizontalFirst<Channels>(source, h, v, sink);
}

template <int Channels, class RowSource, class RowSink>
void resampleSeparable(RowSource& source, const AxisTable& h, const AxisTable& v, RowSink& sink)
{
    resampleSeparable<Channels>(source, h, v, sink, v.size < v.sourceSize);
}

// Row sources and sinks shared by the resamplers.

struct ViewRows {
    static constexpr bool rowsStayValid = true;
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
