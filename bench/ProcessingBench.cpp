// The processing component's pages on a 3840 × 2160 Rgb24 picture in memory, on one thread (the
// project's thread count, which OpenCV's own loops follow too; the slowest pages also on two). For each page: Apply is what OK does (the undo copy, the operation on the
// whole picture, the result written into its rows); Preview is one recomputation of the preview
// on a copy reduced to 1920 × 1080 (a full-HD preview pane; the dialog's own is smaller), whose
// time is the figure to hold to a frame (16 ms). The reduction itself is made once per dialog
// (PreviewSource). Every figure is read next to a memcpy of the picture's bytes (vs_memcpy).

#include "BenchSupport.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "processing/Adjustment.h"
#include "processing/PictureHost.h"
#include "processing/PictureProcessor.h"
#include "processing/PreviewSource.h"
#include "processing/UndoHistory.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quill;
using quill::bench::againstMemcpy;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;

std::unique_ptr<Bitmap> makeFrame()
{
    Bitmap::setDefaultMinFileSize(std::int64_t(1) << 40);
    auto bitmap = std::make_unique<Bitmap>(frameWidth, frameHeight, PixelFormat::Rgb24);
    quill::bench::fillNoise(*bitmap, 5);
    // Noise is the worst case for nothing here; smooth it a little so that equalisation and the
    // edge-dependent pages see a picture-like histogram.
    for (int y = 0; y < frameHeight; ++y) {
        std::uint8_t* row = bitmap->getScanLine(y);
        for (int x = 0; x < bitmap->getRowLen(); ++x)
            row[x] = std::uint8_t((row[x] >> 2) + ((x / 3 + y) & 127));
    }
    return bitmap;
}

std::size_t frameBytes(const Bitmap& bitmap)
{
    return std::size_t(bitmap.getRowLen()) * std::size_t(bitmap.getHeight());
}

class OnePicture : public PictureHost {
  public:
    explicit OnePicture(Bitmap& picture) : picture_(picture) {}
    Bitmap& currentPicture() override { return picture_; }
    const void* currentPictureOwner() const override { return &picture_; }
    Bitmap* pictureOf(const void* owner) override { return owner == &picture_ ? &picture_ : nullptr; }
    void pictureChanged() override {}

  private:
    Bitmap& picture_;
};

// Each page with settings that make it do its work.
std::vector<std::pair<std::string, Adjustment>> pageSettings()
{
    return {
        {"Contrast", ContrastBrightness{20, 10}},
        {"Hsv", HsvShift{30, 10, -10}},
        {"Hsl", HslShift{30, 10, -10}},
        {"Rgb", RgbOffsets{10, -10, 5}},
        {"UserFilter3", filterPreset(FilterPreset::Sharpen, 3)},
        {"UserFilter7", filterPreset(FilterPreset::GaussianBlur, 7)},
        {"Equalize", Equalization{EqualizeMode::Luminance}},
        {"BumpMap", BumpMap{}},
        {"Lens", Lens{}},
        {"Wave", Wave{}},
        {"Morph", Morphology{MorphOperation::Open, 2, MorphShape::Ellipse}},
        {"Rotate", Rotation{30, true, true, CornerFill::Transparent, 0}},
        {"Fft", FrequencyFilter{FrequencyPass::LowPass, 20}},
        {"Gamma", GammaCorrection{1.8}},
        {"Sharpen", UnsharpMask{}},
    };
}

void applyPage(benchmark::State& state, const Adjustment& adjustment, int threads)
{
    const ScopedThreadCount count(threads);
    static const auto original = makeFrame();
    Bitmap picture;
    OnePicture host(picture);
    PictureProcessor processor(host);
    againstMemcpy(
        state, frameBytes(*original),
        [&] {
            picture.assign(*original);
            processor.undoHistory().clear();
        },
        [&] { processor.apply(adjustment); });
}

void previewPage(benchmark::State& state, const Adjustment& adjustment)
{
    const ScopedThreadCount oneThread(1);
    static const auto original = makeFrame();
    static const PreviewSource source = makePreviewSource(*original, {1920, 1080});
    const Adjustment scaled = scaledAdjustment(adjustment, source.factor);
    againstMemcpy(
        state, frameBytes(*original), [] {},
        [&] {
            PicturePlanes result;
            applyAdjustment(scaled, source.planes, result);
            benchmark::DoNotOptimize(result.color.data);
        });
}

void BM_PreviewSource(benchmark::State& state)
{
    const ScopedThreadCount oneThread(1);
    const auto original = makeFrame();
    againstMemcpy(
        state, frameBytes(*original), [] {},
        [&] { benchmark::DoNotOptimize(makePreviewSource(*original, {1920, 1080})); });
}

void BM_Negative(benchmark::State& state)
{
    const ScopedThreadCount oneThread(1);
    const auto original = makeFrame();
    Bitmap picture;
    OnePicture host(picture);
    PictureProcessor processor(host);
    againstMemcpy(
        state, frameBytes(*original),
        [&] {
            picture.assign(*original);
            processor.undoHistory().clear();
        },
        [&] { processor.negative(); });
}

// Conversion to black and white included.
void BM_RemoveNoise(benchmark::State& state)
{
    const ScopedThreadCount oneThread(1);
    const auto original = makeFrame();
    Bitmap picture;
    OnePicture host(picture);
    PictureProcessor processor(host);
    againstMemcpy(
        state, frameBytes(*original),
        [&] {
            picture.assign(*original);
            processor.undoHistory().clear();
        },
        [&] { processor.removeNoise(2, false); });
}

const bool registered = [] {
    for (const auto& [name, adjustment] : pageSettings()) {
        // The slowest pages again on two threads, to show what a second core gives.
        const bool alsoOnTwo = name == "Fft" || name == "Wave" || name == "Rotate" || name == "Hsv";
        for (const int threads : {1, 2}) {
            if (threads == 2 && !alsoOnTwo)
                continue;
            benchmark::RegisterBenchmark(("BM_Apply/" + name + "/threads:" + std::to_string(threads)).c_str(),
                                         [adjustment, threads](benchmark::State& state) {
                                             applyPage(state, adjustment, threads);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("BM_Preview/" + name).c_str(),
                                     [adjustment](benchmark::State& state) { previewPage(state, adjustment); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

BENCHMARK(BM_PreviewSource)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negative)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveNoise)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
