// Adding a text layer as "Add Text Layer" does: 72-point Arial, soft shadow and antialiasing.
// Read the figure as the ratio vs_memcpy to a memcpy of the new layer's picture in the same run.
// Steady: the view's work buffer is kept from the previous text layer of the same size, as when
// several text layers are made in turn; Fresh: a new view, so the work buffer is made anew.

#include "BenchSupport.h"
#include "app/TextLayer.h"
#include "pixels/Bitmap.h"
#include "vector/VectorView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstddef>
#include <memory>
#include <string>

namespace {

using namespace quill;

// Fonts need the toolkit's application object; the benchmarks run without a window system.
void ensureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillmoor_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

TextLayerRequest largeTextRequest()
{
    TextLayerRequest request;
    request.text = QStringLiteral("TextEdit");
    request.fontName = QStringLiteral("Arial");
    request.fontSize = 72;
    request.shadow = true;
    request.antialias = true;
    return request;
}

// A view as a fresh start leaves it: one 1 × 1 picture.
std::unique_ptr<VectorView> startedView()
{
    auto view = std::make_unique<VectorView>();
    view->blank();
    return view;
}

// The bytes of the new layer's picture; its size goes into the benchmark's label.
std::size_t pictureBytes(benchmark::State& state, const Bitmap& picture)
{
    state.SetLabel(std::to_string(picture.getWidth()) + " x " + std::to_string(picture.getHeight()));
    return std::size_t(picture.getRowLen()) * std::size_t(picture.getHeight());
}

void BM_AddTextLayer72Steady(benchmark::State& state)
{
    ensureGuiApplication();
    const TextLayerRequest request = largeTextRequest();
    auto view = startedView();
    addTextLayer(*view, request);
    const std::size_t bytes = pictureBytes(state, view->getWorkBitmap());
    bench::againstMemcpy(
        state, bytes, [&] { view->layersRemove(view->stack().count() - 1); },
        [&] { addTextLayer(*view, request); });
}

void BM_AddTextLayer72Fresh(benchmark::State& state)
{
    ensureGuiApplication();
    const TextLayerRequest request = largeTextRequest();
    std::unique_ptr<VectorView> view = startedView();
    addTextLayer(*view, request);
    const std::size_t bytes = pictureBytes(state, view->getWorkBitmap());
    bench::againstMemcpy(
        state, bytes, [&] { view = startedView(); }, [&] { addTextLayer(*view, request); });
}

} // namespace

BENCHMARK(BM_AddTextLayer72Steady)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTextLayer72Fresh)->UseManualTime()->Unit(benchmark::kMillisecond);
