// Merging and flattening 3840 × 2160 24-bit layers, read against a memcpy of one such picture
// (24,883,200 bytes) timed in the same iterations. The argument is the thread count.
//
// - BM_Merge*: two layers that both have alpha planes of mixed values (no pixel takes a shortcut),
//   the upper one shifted by (7, 5), merged into a result of the union's size. cpu_vs_memcpy is
//   the same ratio in this thread's processor time, which other programs on the machine do not
//   inflate; read it on one thread only (worker threads' time is not counted).
// - BM_FlattenEightLayers: the flatten of "Save merged layers..." over an eight-layer stack, each
//   layer placed a little off the origin as dragged layers are; every iteration also composes the
//   same stack with the view's painter at 100 % (what the render tool's paint times), and
//   vs_painter is the flatten's time over the painter's.

#include "BenchSupport.h"
#include "compose/Merge.h"
#include "document/Flatten.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "view/LayerView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace quill;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;
constexpr std::size_t frameBytes = std::size_t(frameWidth) * frameHeight * 3;

std::unique_ptr<Layer> makeLayer(std::uint8_t seed, int x, int y)
{
    Bitmap::setDefaultMinFileSize(std::int64_t(1) << 40); // keep the pictures in memory
    auto bitmap = std::make_unique<Bitmap>(frameWidth, frameHeight, PixelFormat::Rgb24);
    Bitmap& alpha = bitmap->getAlphaChannel();
    for (int row = 0; row < frameHeight; ++row) {
        std::uint8_t* colour = bitmap->getScanLine(row);
        for (int i = 0; i < 3 * frameWidth; ++i)
            colour[i] = std::uint8_t(i * 7 + row * 13 + seed);
        std::uint8_t* a = alpha.getScanLine(row);
        for (int i = 0; i < frameWidth; ++i)
            a[i] = std::uint8_t(1 + (i * 3 + row * 5 + seed) % 254); // 1..254
    }
    alpha.setFull(false);
    auto layer = std::make_unique<Layer>(std::move(bitmap));
    layer->originX = x;
    layer->originY = y;
    return layer;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

void mergeAgainstMemcpy(benchmark::State& state, BlendOp op)
{
    using Clock = std::chrono::steady_clock;
    const ScopedThreadCount threads(int(state.range(0)));
    auto lower = makeLayer(1, 0, 0);
    auto upper = makeLayer(2, 7, 5);
    upper->operation = op;
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, 0, true); // allocates the result
    std::vector<std::uint8_t> from(frameBytes, 1), to(frameBytes, 2);
    double mergeSeconds = 0.0, copySeconds = 0.0, mergeCpu = 0.0, copyCpu = 0.0;
    for (auto _ : state) {
        const double c0 = threadSeconds();
        const auto t0 = Clock::now();
        mergeLayers(*lower, *upper, nullptr, result, Resampling::None, 0, true);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        const double c1 = threadSeconds();
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double c2 = threadSeconds();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        mergeSeconds += seconds;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        mergeCpu += c1 - c0;
        copyCpu += c2 - c1;
        state.SetIterationTime(seconds);
    }
    state.counters["vs_memcpy"] = mergeSeconds / copySeconds;
    state.counters["cpu_vs_memcpy"] = mergeCpu / copyCpu;
}

void BM_MergeNormal(benchmark::State& state)
{
    mergeAgainstMemcpy(state, BlendOp::Normal);
}
void BM_MergeMul(benchmark::State& state)
{
    mergeAgainstMemcpy(state, BlendOp::Mul);
}

BENCHMARK(BM_MergeNormal)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MergeMul)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- The eight-layer flatten next to the painter -------------------------------------------------

struct StackLayer {
    BlendOp operation;
    bool alpha;
};

// Bottom-up.
const StackLayer eightLayers[] = {
    {BlendOp::Normal, false}, {BlendOp::Mul, false},    {BlendOp::Screen, true}, {BlendOp::Overlay, false},
    {BlendOp::Normal, true},  {BlendOp::Mul, false},    {BlendOp::Screen, true}, {BlendOp::Normal, true},
};

std::unique_ptr<LayerView> makeStack(std::span<const StackLayer> layers)
{
    Bitmap::setDefaultMinFileSize(std::numeric_limits<std::int64_t>::max());
    auto view = std::make_unique<LayerView>();
    view->setEnableAlphaChannel(true);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        Layer& layer = i == 0 ? view->stack().at(0) : view->stack().at(view->layersAdd());
        Bitmap& b = layer.getBitmap();
        b.allocate(frameWidth, frameHeight, PixelFormat::Rgb24);
        bench::fillNoise(b, unsigned(i + 1));
        if (layers[i].alpha)
            bench::giveDiscAlpha(b);
        layer.operation = layers[i].operation;
        layer.originX = int(i) * 7;
        layer.originY = int(i) * 5;
    }
    view->setLayersCurrent(0);
    return view;
}

void BM_FlattenEightLayers(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const ScopedThreadCount threads(int(state.range(0)));
    auto view = makeStack(eightLayers);
    Bitmap painted;
    view->layersDrawTo(painted); // warm: the painter's picture is allocated once
    std::vector<std::uint8_t> from(frameBytes, 1), to(frameBytes, 2);
    double flattenSeconds = 0.0, painterSeconds = 0.0, copySeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto picture = flattenLayers(view->stack());
        benchmark::DoNotOptimize(picture.get());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        picture.reset(); // freeing is not the flatten's time
        const auto t2 = Clock::now();
        view->layersDrawTo(painted);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::ClobberMemory();
        const auto t4 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        flattenSeconds += seconds;
        painterSeconds += std::chrono::duration<double>(t3 - t2).count();
        copySeconds += std::chrono::duration<double>(t4 - t3).count();
        state.SetIterationTime(seconds);
    }
    const double runs = double(state.iterations());
    state.counters["vs_memcpy"] = flattenSeconds / copySeconds;
    state.counters["vs_painter"] = flattenSeconds / painterSeconds;
    state.counters["painter_ms"] = 1000.0 * painterSeconds / runs;
    state.counters["memcpy_ms"] = 1000.0 * copySeconds / runs;
}

BENCHMARK(BM_FlattenEightLayers)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
