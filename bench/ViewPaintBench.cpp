// The view's composition of a layer stack into a 1920 × 1080 back buffer, next to a memcpy of one
// back buffer (6,220,800 bytes) in the same run. Read each figure as a ratio to
// BM_ViewPaintBackBufferMemcpy. Every iteration marks the back buffer stale and repaints it, as a
// window paint after an update does. The 3840 × 2160 stack carries its own ratio (vs_memcpy, to a
// memcpy of one 3840 × 2160 24-bit picture timed in the same iterations). An argument named
// threads is the thread count the composition runs with.

#include "BenchSupport.h"
#include "pixels/ParallelBands.h"
#include "view/LayerView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace {

using namespace quill;

constexpr int clientWidth = 1920;
constexpr int clientHeight = 1080;
constexpr std::int64_t backBufferBytes = std::int64_t(clientWidth) * clientHeight * 3;

struct LayerSetup {
    bool alpha;
    int transparency;
    BlendOp operation;
};

// Layer 0 opaque, then a mix of plain, alpha, half-transparent, Mul and Screen layers, each of
// the picture's size and placed a little off the origin, as layers the user dragged are.
const LayerSetup tenLayers[] = {
    {false, 255, BlendOp::Normal}, {true, 255, BlendOp::Normal},  {false, 128, BlendOp::Normal},
    {false, 255, BlendOp::Mul},    {false, 255, BlendOp::Screen}, {true, 255, BlendOp::Mul},
    {false, 128, BlendOp::Screen}, {true, 128, BlendOp::Normal},  {false, 255, BlendOp::Normal},
    {true, 255, BlendOp::Screen},
};
const LayerSetup fourLayers[] = {
    {false, 255, BlendOp::Normal},
    {true, 255, BlendOp::Normal},
    {false, 128, BlendOp::Mul},
    {true, 255, BlendOp::Screen},
};

// Bottom-up: normal, multiply, screen with alpha, overlay, normal with alpha, multiply, screen
// with alpha, normal with alpha; every layer covers the whole picture.
const LayerSetup eightLayers[] = {
    {false, 255, BlendOp::Normal}, {false, 255, BlendOp::Mul}, {true, 255, BlendOp::Screen},
    {false, 255, BlendOp::Overlay}, {true, 255, BlendOp::Normal}, {false, 255, BlendOp::Mul},
    {true, 255, BlendOp::Screen},  {true, 255, BlendOp::Normal},
};

// Layers above layer 0 are placed `offset` times (7, 5) pixels per index off the origin.
std::unique_ptr<LayerView> makeView(std::span<const LayerSetup> setups, int width, int height, double zoom,
                                    int offset = 1, int viewWidth = clientWidth, int viewHeight = clientHeight)
{
    Bitmap::setDefaultMinFileSize(std::numeric_limits<std::int64_t>::max());
    auto view = std::make_unique<LayerView>();
    view->setEnableAlphaChannel(true);
    view->setClientSize(viewWidth, viewHeight);
    for (std::size_t i = 0; i < setups.size(); ++i) {
        Layer& layer = i == 0 ? view->stack().at(0) : view->stack().at(view->layersAdd());
        Bitmap& b = layer.getBitmap();
        b.allocate(width, height, PixelFormat::Rgb24);
        bench::fillNoise(b, unsigned(i + 1));
        if (setups[i].alpha)
            bench::giveDiscAlpha(b);
        layer.transparency = setups[i].transparency;
        layer.operation = setups[i].operation;
        if (i > 0) {
            layer.originX = int(i) * 7 * offset;
            layer.originY = int(i) * 5 * offset;
        }
    }
    view->setLayersCurrent(0);
    view->setZoom(zoom);
    view->update();
    view->paint();
    return view;
}

void BM_ViewPaintBackBufferMemcpy(benchmark::State& state)
{
    bench::copyBytes(state, std::size_t(backBufferBytes));
}
BENCHMARK(BM_ViewPaintBackBufferMemcpy)->Unit(benchmark::kMillisecond);

void repaintLoop(benchmark::State& state, LayerView& view)
{
    for (auto _ : state) {
        view.update();
        view.paint();
        benchmark::ClobberMemory();
    }
}

// Arg: zoom in percent.
void BM_ViewPaintTenLayers(benchmark::State& state)
{
    auto view = makeView(tenLayers, clientWidth, clientHeight, double(state.range(0)));
    repaintLoop(state, *view);
}
BENCHMARK(BM_ViewPaintTenLayers)->Arg(100)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ViewPaintFourLargeLayersAt25(benchmark::State& state)
{
    auto view = makeView(fourLayers, 3840, 2160, 25);
    repaintLoop(state, *view);
}
BENCHMARK(BM_ViewPaintFourLargeLayersAt25)->Unit(benchmark::kMillisecond);

// Arg: threads. The eight layers at 100 % into a 3840 × 2160 back buffer.
void BM_ViewPaintEightLayers4K(benchmark::State& state)
{
    const ScopedThreadCount threads(int(state.range(0)));
    constexpr int width = 3840, height = 2160;
    auto view = makeView(eightLayers, width, height, 100, 0, width, height);
    bench::againstMemcpy(
        state, std::size_t(width) * height * 3, [&] { view->update(); }, [&] { view->paint(); });
}
BENCHMARK(BM_ViewPaintEightLayers4K)->ArgName("threads")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// One step of a drag: the top layer moves a few pixels and the stack is recomposed. Arg: threads.
void BM_ViewPaintDragStep(benchmark::State& state)
{
    const ScopedThreadCount threads(int(state.range(0)));
    auto view = makeView(tenLayers, clientWidth, clientHeight, 100);
    Layer& top = view->stack().at(view->stack().count() - 1);
    view->setLayersCurrent(view->stack().count() - 1);
    view->setMouseInteract(interactionBit(Interaction::MoveLayers) |
                           interactionBit(Interaction::ResizeLayers));
    int step = 0;
    for (auto _ : state) {
        top.originX += (step++ & 8) ? -3 : 3;
        view->update();
        view->paint();
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewPaintDragStep)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
