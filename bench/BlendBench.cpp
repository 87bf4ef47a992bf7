// Row blending over a full 3840 × 2160 frame of 24-bit pixels, next to a memcpy of the same
// frame in the same run. Read each figure as a ratio to BM_BlendFrameMemcpy: the blend reads two
// frames and writes one, the copy reads one and writes one.

#include "BenchSupport.h"
#include "compose/Blend.h"
#include "compose/BlendRow.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using quill::BlendOp;
using quill::Rgb;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;
constexpr std::size_t framePixels = std::size_t(frameWidth) * frameHeight;
constexpr std::int64_t frameBytes = std::int64_t(framePixels) * sizeof(Rgb);

// A fixed mix of colours and greys, different in the upper and the lower frame.
std::vector<Rgb> makeFrame(unsigned seed)
{
    std::vector<Rgb> frame(framePixels);
    unsigned state = seed;
    for (Rgb& p : frame) {
        state = state * 1664525u + 1013904223u;
        p = Rgb{std::uint8_t(state >> 8), std::uint8_t(state >> 16), std::uint8_t(state >> 24)};
    }
    return frame;
}

const std::vector<Rgb>& upperFrame()
{
    static const std::vector<Rgb> frame = makeFrame(1);
    return frame;
}

void BM_BlendFrameMemcpy(benchmark::State& state)
{
    quill::bench::copyBytes(state, std::size_t(frameBytes));
}
BENCHMARK(BM_BlendFrameMemcpy)->Unit(benchmark::kMillisecond);

void BM_BlendRowFrame(benchmark::State& state, BlendOp op)
{
    const std::vector<Rgb>& upper = upperFrame();
    std::vector<Rgb> lower = makeFrame(2);
    const quill::BlendRowFn blendRun = quill::blendRowFunction(op); // hoisted out of the row loop
    for (auto _ : state) {
        for (int y = 0; y < frameHeight; ++y) {
            const std::size_t start = std::size_t(y) * frameWidth;
            blendRun(upper.data() + start, lower.data() + start, frameWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frameBytes);
}
BENCHMARK_CAPTURE(BM_BlendRowFrame, Normal, BlendOp::Normal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, Mul, BlendOp::Mul)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, Overlay, BlendOp::Overlay)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, ColorEdge, BlendOp::ColorEdge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, SoftLight, BlendOp::SoftLight)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, Hue, BlendOp::Hue)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, Saturation, BlendOp::Saturation)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, Color, BlendOp::Color)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendRowFrame, Luminosity, BlendOp::Luminosity)->Unit(benchmark::kMillisecond);

// The blend and the alpha mix in one pass (BlendRowMixFn), with a noise alpha row per frame row;
// vs_memcpy is the ratio to a memcpy of the frame timed in the same iterations.
void BM_BlendRowMixFrame(benchmark::State& state, BlendOp op)
{
    const std::vector<Rgb>& upper = upperFrame();
    std::vector<Rgb> lower = makeFrame(2);
    std::vector<std::uint8_t> alpha(framePixels);
    unsigned seed = 3;
    for (std::uint8_t& a : alpha) {
        seed = seed * 1664525u + 1013904223u;
        a = std::uint8_t(seed >> 24);
    }
    const quill::BlendRowMixFn blendMix = quill::blendRowMixFunction(op);
    quill::bench::againstMemcpy(state, std::size_t(frameBytes), [] {}, [&] {
        for (int y = 0; y < frameHeight; ++y) {
            const std::size_t start = std::size_t(y) * frameWidth;
            blendMix(upper.data() + start, alpha.data() + start, 0, lower.data() + start, frameWidth);
        }
    });
}
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, Normal, BlendOp::Normal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, Mul, BlendOp::Mul)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, Screen, BlendOp::Screen)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, Overlay, BlendOp::Overlay)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, ColorBurn, BlendOp::ColorBurn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, SoftLight, BlendOp::SoftLight)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BlendRowMixFrame, Hue, BlendOp::Hue)->Unit(benchmark::kMillisecond)->UseManualTime();

// The per-pixel formula called for every pixel: what the HSL rows are measured against.
void BM_BlendPixelFrame(benchmark::State& state, BlendOp op)
{
    const std::vector<Rgb>& upper = upperFrame();
    std::vector<Rgb> lower = makeFrame(2);
    for (auto _ : state) {
        for (std::size_t i = 0; i < framePixels; ++i)
            quill::blend(upper[i], lower[i], op);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frameBytes);
}
BENCHMARK_CAPTURE(BM_BlendPixelFrame, Hue, BlendOp::Hue)->Unit(benchmark::kMillisecond);

} // namespace
