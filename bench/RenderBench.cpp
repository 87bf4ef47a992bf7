// Layer drawing onto a 3840 × 2160 24-bit picture, next to a memcpy of the same frame in the same
// run. Each figure's vs_memcpy counter is its ratio to a memcpy of the destination frame
// (24,883,200 bytes) timed in the same iterations; BM_RenderFrameMemcpy is that copy on its own. Every drawing keeps
// its source and destination in memory and is handed the destination's row-start table, as the
// view's painter does.

#include "BenchSupport.h"
#include "compose/Render.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace quill;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;
constexpr std::int64_t frameBytes = std::int64_t(frameWidth) * frameHeight * 3;

std::unique_ptr<Bitmap> memoryPicture(int width, int height, PixelFormat format)
{
    auto b = std::make_unique<Bitmap>();
    b->setMinFileSize(std::numeric_limits<std::int64_t>::max());
    b->allocate(width, height, format);
    return b;
}

std::unique_ptr<Bitmap> noisePicture(int width, int height, unsigned seed)
{
    auto b = memoryPicture(width, height, PixelFormat::Rgb24);
    bench::fillNoise(*b, seed);
    return b;
}

enum class AlphaKind { None, Noise, Disc };

// Noise: every value anywhere in 0..255. Disc: a soft-edged disc, as a cut-out layer has: mostly
// 0 or 255 with a ramp at the edge.
void giveAlpha(Bitmap& b, AlphaKind kind)
{
    if (kind == AlphaKind::None)
        return;
    if (kind == AlphaKind::Disc) {
        bench::giveDiscAlpha(b);
        return;
    }
    Bitmap& plane = b.getAlphaChannel();
    bench::fillNoise(plane, 99);
    plane.setFull(false);
}

struct Frame {
    std::unique_ptr<Bitmap> dest = noisePicture(frameWidth, frameHeight, 2);
    std::vector<std::uint8_t*> rowStarts;
    Frame()
    {
        for (int y = 0; y < frameHeight; ++y)
            rowStarts.push_back(dest->getScanLine(y));
    }
};

void BM_RenderFrameMemcpy(benchmark::State& state)
{
    bench::copyBytes(state, std::size_t(frameBytes));
}
BENCHMARK(BM_RenderFrameMemcpy)->Unit(benchmark::kMillisecond);

struct Drawing {
    int sourceWidth;
    int sourceHeight;
    int destWidth;
    int destHeight;
    AlphaKind alpha;
    int transparency;
    BlendOp operation;
    Resampling filter;
    bool uniformBackground = false;
};

void BM_Render(benchmark::State& state, Drawing d)
{
    // The single-thread figures; BM_RenderBands shows the drawing cut into bands.
    const ScopedThreadCount oneThread(1);
    auto source = noisePicture(d.sourceWidth, d.sourceHeight, 1);
    giveAlpha(*source, d.alpha);
    Frame frame;
    RenderParams p;
    p.rowStartTable.supplied = frame.rowStarts;
    p.destWidth = d.destWidth;
    p.destHeight = d.destHeight;
    p.sourceWidth = d.sourceWidth;
    p.sourceHeight = d.sourceHeight;
    p.transparency = d.transparency;
    p.operation = d.operation;
    p.filter = d.filter;
    p.uniformBackground = d.uniformBackground;
    bench::againstMemcpy(state, std::size_t(frameBytes), [] {}, [&] { renderToBitmap(*source, *frame.dest, p); });
}

constexpr int W = frameWidth;
constexpr int H = frameHeight;
using A = AlphaKind;
using R = Resampling;

BENCHMARK_CAPTURE(BM_Render, CopyOneToOne, Drawing{W, H, W, H, A::None, 255, BlendOp::Normal, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, AlphaNoiseOneToOne, Drawing{W, H, W, H, A::Noise, 255, BlendOp::Normal, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, AlphaDiscOneToOne, Drawing{W, H, W, H, A::Disc, 255, BlendOp::Normal, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, Transparency128, Drawing{W, H, W, H, A::None, 128, BlendOp::Normal, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, MulAlpha, Drawing{W, H, W, H, A::Noise, 255, BlendOp::Mul, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, ScreenAlpha, Drawing{W, H, W, H, A::Noise, 255, BlendOp::Screen, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, ColorEdgeAlpha, Drawing{W, H, W, H, A::Noise, 255, BlendOp::ColorEdge, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, OverlayAlpha, Drawing{W, H, W, H, A::Noise, 255, BlendOp::Overlay, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, SoftLight, Drawing{W, H, W, H, A::None, 255, BlendOp::SoftLight, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, SoftLightAlpha, Drawing{W, H, W, H, A::Noise, 255, BlendOp::SoftLight, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, Hue, Drawing{W, H, W, H, A::None, 255, BlendOp::Hue, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, Saturation, Drawing{W, H, W, H, A::None, 255, BlendOp::Saturation, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, Color, Drawing{W, H, W, H, A::None, 255, BlendOp::Color, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, Luminosity, Drawing{W, H, W, H, A::None, 255, BlendOp::Luminosity, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, HueAlpha, Drawing{W, H, W, H, A::Noise, 255, BlendOp::Hue, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
// 1920 × 1080 drawn at twice its size fills the frame.
BENCHMARK_CAPTURE(BM_Render, NearestEnlarge2x, Drawing{W / 2, H / 2, W, H, A::None, 255, BlendOp::Normal, R::None})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
// The same over a one-colour background, where each second row is a copy of the one above.
BENCHMARK_CAPTURE(BM_Render, NearestEnlarge2xUniform,
                  Drawing{W / 2, H / 2, W, H, A::None, 255, BlendOp::Normal, R::None, true})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
// The whole frame reduced by 3 into 1280 × 720; the ratio is to a copy of the source frame.
BENCHMARK_CAPTURE(BM_Render, TriangleReduce3, Drawing{W, H, W / 3, H / 3, A::None, 255, BlendOp::Normal, R::Triangle})
    ->Unit(benchmark::kMillisecond)->UseManualTime();

// Arg: threads. One large drawing cut into bands on the worker threads: a Mul layer with a noise
// alpha plane, 1:1 over the frame.
void BM_RenderBands(benchmark::State& state)
{
    const ScopedThreadCount threads(int(state.range(0)));
    auto source = noisePicture(W, H, 1);
    giveAlpha(*source, A::Noise);
    Frame frame;
    RenderParams p;
    p.rowStartTable.supplied = frame.rowStarts;
    p.destWidth = p.sourceWidth = W;
    p.destHeight = p.sourceHeight = H;
    p.operation = BlendOp::Mul;
    bench::againstMemcpy(state, std::size_t(frameBytes), [] {}, [&] { renderToBitmap(*source, *frame.dest, p); });
}
BENCHMARK(BM_RenderBands)->ArgName("threads")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
