// How long the GUI thread goes without turning its event loop while long work runs in the
// background as the window runs it: an FFT of a 3840 × 2160 picture through the processing
// component, and saving that picture as a layers file. A 5 ms timer notes how late each of its
// timeouts comes; first_late_ms is the worst of the first run, worst_late_ms of the later ones, ticks
// how many timeouts came in all. The progress dialog is built beforehand, as the window does at an
// idle moment; prepare_ms is what that took. Times here are not read against a memcpy: lateness is
// the figure. On a machine busy with other work the GUI thread waits for a core too, which shows
// here as lateness.

#include "BenchSupport.h"
#include "app/BackgroundTask.h"
#include "document/StackFile.h"
#include "layers/Layer.h"
#include "layers/LayerStack.h"
#include "pixels/Bitmap.h"
#include "processing/Adjustment.h"
#include "processing/PictureHost.h"
#include "processing/PictureProcessor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using namespace quill;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;
constexpr int tickMilliseconds = 5;

// The progress dialog needs the widgets' application object; the benchmarks run without a
// window system. False when another benchmark made a plain GUI application first.
bool ensureWidgetApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillmoor_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return true;
}

// Builds the progress dialog as the window does while idle; the milliseconds it took.
double prepareDialog()
{
    QElapsedTimer clock;
    clock.start();
    prepareProgressDialog(nullptr);
    return clock.nsecsElapsed() / 1e6;
}

// The worst lateness of the first run and of the later ones.
struct Lateness {
    double first = -1.0;
    double worst = 0.0;

    void add(double late)
    {
        if (first < 0.0)
            first = late;
        else
            worst = std::max(worst, late);
    }
    void report(benchmark::State& state, double prepare) const
    {
        state.counters["prepare_ms"] = prepare;
        state.counters["first_late_ms"] = first;
        state.counters["worst_late_ms"] = worst;
    }
};

// Records the worst lateness of a repeating timer while it lives.
class LatenessProbe {
  public:
    LatenessProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(tickMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            worst_ = std::max(worst_, since_.nsecsElapsed() / 1e6 - tickMilliseconds);
            since_.start();
            ++ticks_;
        });
        since_.start();
        timer_.start();
    }
    // Includes the time from the last tick to now, which the loop may not have turned since.
    double worstMilliseconds() const { return std::max(worst_, since_.nsecsElapsed() / 1e6 - tickMilliseconds); }
    int ticks() const { return ticks_; }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    double worst_ = 0.0;
    int ticks_ = 0;
};

std::unique_ptr<Bitmap> makeFrame()
{
    auto bitmap = std::make_unique<Bitmap>(frameWidth, frameHeight, PixelFormat::Rgb24);
    quill::bench::fillNoise(*bitmap, 7);
    return bitmap;
}

// A host that runs the work as the window does.
class BackgroundHost : public PictureHost {
  public:
    explicit BackgroundHost(Bitmap& picture) : picture_(picture) {}
    Bitmap& currentPicture() override { return picture_; }
    const void* currentPictureOwner() const override { return &picture_; }
    Bitmap* pictureOf(const void* owner) override { return owner == &picture_ ? &picture_ : nullptr; }
    void pictureChanged() override {}
    void runWork(const QString& label, std::int64_t bytes, std::function<void()> work) override
    {
        runLongWork(nullptr, label, bytes, std::move(work));
    }

  private:
    Bitmap& picture_;
};

void BM_GuiLateness_Fft(benchmark::State& state)
{
    if (!ensureWidgetApplication()) {
        state.SkipWithError("run alone: another benchmark made a GUI application without widgets");
        return;
    }
    const auto original = makeFrame();
    Bitmap picture;
    BackgroundHost host(picture);
    PictureProcessor processor(host);
    processor.setAutoUndo(false);
    const double prepare = prepareDialog();
    Lateness lateness;
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        picture.assign(*original);
        state.ResumeTiming();
        const LatenessProbe probe;
        processor.apply(FrequencyFilter{FrequencyPass::LowPass, 20});
        lateness.add(probe.worstMilliseconds());
        ticks += probe.ticks();
    }
    lateness.report(state, prepare);
    state.counters["ticks"] = ticks;
}

void BM_GuiLateness_SaveLayers(benchmark::State& state)
{
    if (!ensureWidgetApplication()) {
        state.SkipWithError("run alone: another benchmark made a GUI application without widgets");
        return;
    }
    LayerStack stack;
    stack.push_back(std::make_unique<Layer>(makeFrame()));
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frame.lyr"));
    const qint64 bytes = qint64(stack.at(0).getBitmap().getRowLen()) * frameHeight;
    const double prepare = prepareDialog();
    Lateness lateness;
    for (auto _ : state) {
        const LatenessProbe probe;
        writeFileInBackground(nullptr, QStringLiteral("Saving"), bytes, path,
                              [&stack](const QString& target) { saveStackFile(stack, target); });
        lateness.add(probe.worstMilliseconds());
    }
    lateness.report(state, prepare);
}

BENCHMARK(BM_GuiLateness_Fft)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_GuiLateness_SaveLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
