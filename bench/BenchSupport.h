#pragma once

// Helpers shared by the benchmarks: the memcpy every figure is read against, and fixed picture
// contents so that runs compare like with like.

#include "pixels/Bitmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quill::bench {

// A benchmark of its own: a memcpy of `bytes` between two warm buffers per iteration, the figure
// the others are read against.
inline void copyBytes(benchmark::State& state, std::size_t bytes)
{
    std::vector<std::uint8_t> source(bytes, 1), target(bytes, 2);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

// Times `setup` (untimed), `operation` and a memcpy of `bytes` per iteration; the counter
// vs_memcpy is the ratio of the two total times. Register the benchmark with UseManualTime().
template <typename Setup, typename Operation>
void againstMemcpy(benchmark::State& state, std::size_t bytes, Setup setup, Operation operation)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    double operationSeconds = 0.0, copySeconds = 0.0;
    for (auto _ : state) {
        setup();
        const auto t0 = Clock::now();
        operation();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        operationSeconds += seconds;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.counters["vs_memcpy"] = operationSeconds / copySeconds;
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

// A fixed pseudo-random fill of every row byte, different per seed.
inline void fillNoise(Bitmap& b, unsigned seed)
{
    unsigned state = seed;
    for (int y = 0; y < b.getHeight(); ++y) {
        std::uint8_t* row = b.getScanLine(y);
        for (int i = 0; i < b.getRowLen(); ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = std::uint8_t(state >> 24);
        }
    }
}

// A soft-edged disc as the alpha plane, as a cut-out layer has: mostly 0 or 255 with a ramp at
// the edge.
inline void giveDiscAlpha(Bitmap& b)
{
    Bitmap& plane = b.getAlphaChannel();
    const double cx = b.getWidth() / 2.0, cy = b.getHeight() / 2.0, radius = b.getHeight() * 0.45;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x) {
            const double edge = radius - std::hypot(x - cx, y - cy);
            plane.getScanLine(y)[x] = std::uint8_t(std::clamp(edge * 16.0, 0.0, 255.0));
        }
    plane.setFull(false);
}

} // namespace quill::bench
