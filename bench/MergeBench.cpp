// Merging two 3840 × 2160 24-bit layers that both have alpha planes of mixed values (no pixel
// takes a shortcut), the upper one shifted by (7, 5), into a result of the union's size. Each
// iteration also times a memcpy of the result's bytes (colour rows plus alpha plane) between two
// warm buffers; vs_memcpy is the ratio of the two total times.

#include "BenchSupport.h"
#include "compose/Merge.h"
#include "layers/Bitmap.h"
#include "layers/Layer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quill;
using quill::bench::againstMemcpy;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;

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

std::size_t resultBytes(Bitmap& result)
{
    std::size_t bytes = std::size_t(result.getRowLen()) * std::size_t(result.getHeight());
    if (const Bitmap* alpha = result.getAlphaChannelIfAny())
        bytes += std::size_t(alpha->getRowLen()) * std::size_t(alpha->getHeight());
    return bytes;
}

void mergeAgainstMemcpy(benchmark::State& state, BlendOp op)
{
    auto lower = makeLayer(1, 0, 0);
    auto upper = makeLayer(2, 7, 5);
    upper->operation = op;
    Bitmap result;
    mergeLayers(*lower, *upper, nullptr, result, Resampling::None, 0, true); // allocates the result
    againstMemcpy(
        state, resultBytes(result), [] {},
        [&] { mergeLayers(*lower, *upper, nullptr, result, Resampling::None, 0, true); });
}

void BM_MergeNormal(benchmark::State& state)
{
    mergeAgainstMemcpy(state, BlendOp::Normal);
}
void BM_MergeMul(benchmark::State& state)
{
    mergeAgainstMemcpy(state, BlendOp::Mul);
}

BENCHMARK(BM_MergeNormal)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MergeMul)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
