// Image buffer operations on a 3840 × 2160 Rgb24 picture in memory. Each benchmark times its
// operation and, in the same iteration, a memcpy of the picture's bytes (row length × height)
// between two warm buffers; the counter vs_memcpy is the ratio of the two total times.

#include "BenchSupport.h"
#include "pixels/Bitmap.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using quill::Bitmap;
using quill::PixelFormat;
using quill::bench::againstMemcpy;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;

// Keeps the 25 MB pictures in memory whatever the machine has available.
std::unique_ptr<Bitmap> makeFrame(std::uint8_t seed)
{
    Bitmap::setDefaultMinFileSize(std::int64_t(1) << 40);
    auto bitmap = std::make_unique<Bitmap>(frameWidth, frameHeight, PixelFormat::Rgb24);
    for (int y = 0; y < frameHeight; ++y) {
        std::uint8_t* row = bitmap->getScanLine(y);
        for (int x = 0; x < bitmap->getRowLen(); ++x)
            row[x] = std::uint8_t(x * 7 + y * 13 + seed);
    }
    return bitmap;
}

std::size_t frameBytes(const Bitmap& bitmap)
{
    return std::size_t(bitmap.getRowLen()) * std::size_t(bitmap.getHeight());
}

void BM_BitmapFill(benchmark::State& state)
{
    auto bitmap = makeFrame(1);
    againstMemcpy(
        state, frameBytes(*bitmap), [] {}, [&] { bitmap->fill(quill::makeColor(10, 200, 30)); });
}

void BM_BitmapAssign(benchmark::State& state)
{
    auto source = makeFrame(1);
    auto target = makeFrame(2);
    againstMemcpy(
        state, frameBytes(*source), [] {}, [&] { target->assign(*source); });
}

// Merging the alpha plane into the colours (merge true) and dropping it.
void BM_BitmapRemoveAlphaMerge(benchmark::State& state)
{
    auto bitmap = makeFrame(1);
    Bitmap alpha(frameWidth, frameHeight, PixelFormat::Gray8);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            alpha.getScanLine(y)[x] = std::uint8_t(x + y);
    againstMemcpy(
        state, frameBytes(*bitmap),
        [&] {
            auto plane = std::make_unique<Bitmap>();
            plane->assign(alpha);
            bitmap->setAlphaChannel(std::move(plane));
        },
        [&] { bitmap->removeAlphaChannel(true, quill::makeColor(255, 255, 255)); });
}

BENCHMARK(BM_BitmapFill)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapAssign)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapRemoveAlphaMerge)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
