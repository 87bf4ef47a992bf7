/*
 * Times the resampling of random 24-bit RGB buffers with four filters, reducing 3840 × 2160 to
 * 1280 × 720 and enlarging 1920 × 1080 to 3840 × 2160. Buffer owns a packed width × height ×
 * channels byte vector and hands out mutable and const views of it. resampleRgb reports source
 * bytes as its throughput, so each resample reads directly against the memcpy benchmark of the
 * same source size.
 */
#include "BenchSupport.h"
#include "compose/Resample.h"
#include "compose/Resample1Bit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

// Resampling figures, each next to a memcpy of the same source bytes in the same run.
namespace {

struct Buffer {
    int width;
    int height;
    int channels;
    std::vector<std::uint8_t> bytes;

    Buffer(int w, int h, int c)
        : width(w), height(h), channels(c), bytes(std::size_t(w) * std::size_t(h) * std::size_t(c))
    {
        // A fixed seed makes every run resample the same bytes.
        std::mt19937 rng(1);
        for (auto& b : bytes)
            b = std::uint8_t(rng());
    }
    // Rows are packed with no padding, e.g. 3840 × 3 = 11,520 bytes per row.
    std::ptrdiff_t stride() const { return std::ptrdiff_t(width) * channels; }
    quill::ImageView view() { return {bytes.data(), stride(), width, height}; }
    quill::ConstImageView cview() const { return {bytes.data(), stride(), width, height}; }
};

void copySource(benchmark::State& state, int w, int h)
{
    quill::bench::copyBytes(state, std::size_t(w) * std::size_t(h) * 3);
}

void resampleRgb(benchmark::State& state, int sw, int sh, int dw, int dh, quill::Resampling filter)
{
    const Buffer src(sw, sh, 3);
    Buffer dst(dw, dh, 3);
    // Both buffers are made before the loop, so only the resample is timed.
    for (auto _ : state) {
        quill::resample(src.cview(), 3, dst.view(), filter);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    // Counts source bytes, e.g. 1920 × 1080 × 3 = 6,220,800 per iteration when enlarging, the same
    // figure BM_Memcpy_1920x1080_Rgb copies.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.bytes.size()));
}

void BM_Memcpy_3840x2160_Rgb(benchmark::State& state)
{
    copySource(state, 3840, 2160);
}
void BM_Resample_Triangle_3840x2160_to_1280x720(benchmark::State& state)
{
    resampleRgb(state, 3840, 2160, 1280, 720, quill::Resampling::Triangle);
}
void BM_Resample_Lanczos3_3840x2160_to_1280x720(benchmark::State& state)
{
    resampleRgb(state, 3840, 2160, 1280, 720, quill::Resampling::Lanczos3);
}

void BM_Memcpy_1920x1080_Rgb(benchmark::State& state)
{
    copySource(state, 1920, 1080);
}
void BM_Resample_Bilinear_1920x1080_to_3840x2160(benchmark::State& state)
{
    resampleRgb(state, 1920, 1080, 3840, 2160, quill::Resampling::Bilinear);
}
void BM_Resample_Bicubic_1920x1080_to_3840x2160(benchmark::State& state)
{
    resampleRgb(state, 1920, 1080, 3840, 2160, quill::Resampling::Bicubic);
}

BENCHMARK(BM_Memcpy_3840x2160_Rgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample_Triangle_3840x2160_to_1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample_Lanczos3_3840x2160_to_1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_1920x1080_Rgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample_Bilinear_1920x1080_to_3840x2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample_Bicubic_1920x1080_to_3840x2160)->Unit(benchmark::kMillisecond);

} // namespace
