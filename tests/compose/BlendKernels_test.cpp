// Every row kernel at every instruction-set level this processor runs, against blend() pixel by
// pixel and the mix rule written out here: all 65,536 channel pairs, per-pixel alphas in runs of
// 0, of 255 and of noise, constant alphas, and runs of odd lengths starting off any vector step.

#include "compose/Blend.h"
#include "compose/BlendOpCaption.h"
#include "compose/BlendRow.h"
#include "compose/KernelLevel.h"

#include "compose/BlendPattern_test.h"
#include "compose/RenderPictures_test.h"
#include "compose/RenderPixels.h"
#include "pixels/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace quill {
namespace {

using testing::patternA;
using testing::patternB;
using testing::patternRow;
using testing::patternSize;

// x + floor((c - x) · w / 256) per channel, c = op(a, x).
Rgb blendThenMix(Rgb a, Rgb x, int w, BlendOp op)
{
    Rgb c = x;
    blend(a, c, op);
    const auto mix = [w](int blended, int under) {
        const int t = (blended - under) * w;
        return static_cast<std::uint8_t>(under + (t >= 0 ? t / 256 : -((-t + 255) / 256)));
    };
    return Rgb{mix(c.b, x.b), mix(c.g, x.g), mix(c.r, x.r)};
}

// Alphas in runs: all 0 (whole blocks are skipped), all 255, and noise.
std::vector<std::uint8_t> alphaRuns(int count)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> alpha;
    while (static_cast<int>(alpha.size()) < count) {
        const int kind = static_cast<int>(random() % 3), length = 1 + static_cast<int>(random() % 90);
        for (int i = 0; i < length; ++i)
            alpha.push_back(kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint8_t>(random()));
    }
    alpha.resize(static_cast<std::size_t>(count));
    return alpha;
}

struct RowRun {
    int start, count;
};

// The whole pattern, then short and odd runs at unaligned starts.
const RowRun runs[] = {{0, patternSize}, {5, 1001}, {33, 31}, {64, 97}, {1, 1}, {7, 0}};

using Case = std::tuple<BlendOp, KernelLevel>;

class BlendKernelTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (!kernelLevelAvailable(level))
            GTEST_SKIP() << "this processor does not run the level";
    }

    // Index of the first pixel of `row` that differs from `wanted`, or -1.
    static int firstDifference(const std::vector<Rgb>& row, const std::vector<Rgb>& wanted)
    {
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] != wanted[i])
                return static_cast<int>(i);
        return -1;
    }

    const BlendOp op = std::get<0>(GetParam());
    const KernelLevel level = std::get<1>(GetParam());
    const std::vector<Rgb> a = patternRow(patternA);
    const std::vector<Rgb> b = patternRow(patternB);
};

TEST_P(BlendKernelTest, InPlaceAndSeparateOutputMatchBlend)
{
    std::vector<Rgb> expected = b;
    for (int i = 0; i < patternSize; ++i)
        blend(a[i], expected[i], op);
    std::vector<Rgb> inPlace = b;
    blendRowFunction(op, level)(a.data(), inPlace.data(), patternSize);
    EXPECT_EQ(firstDifference(inPlace, expected), -1);
    std::vector<Rgb> out(b.size());
    blendRowToFunction(op, level)(a.data(), b.data(), out.data(), patternSize);
    EXPECT_EQ(firstDifference(out, expected), -1);
}

TEST_P(BlendKernelTest, MixedFormMatchesBlendThenMixAndTouchesOnlyItsRun)
{
    const std::vector<std::uint8_t> alpha = alphaRuns(patternSize);
    const BlendRowMixFn mix = blendRowMixFunction(op, level);
    for (const RowRun run : runs) {
        std::vector<Rgb> row = b, wanted = b;
        for (int i = run.start; i < run.start + run.count; ++i)
            wanted[i] = blendThenMix(a[i], b[i], alpha[i], op);
        mix(a.data() + run.start, alpha.data() + run.start, 0, row.data() + run.start, run.count);
        EXPECT_EQ(firstDifference(row, wanted), -1) << "alpha plane, run from " << run.start << ", " << run.count;
    }
    // Constants above 255 count as 255; 0 and below leave the row.
    for (const int constant : {1, 128, 255, 1000, 0, -5}) {
        const RowRun run{3, 4099};
        std::vector<Rgb> row = b, wanted = b;
        for (int i = run.start; i < run.start + run.count; ++i)
            wanted[i] = constant <= 0 ? b[i] : blendThenMix(a[i], b[i], std::min(constant, 255), op);
        mix(a.data() + run.start, nullptr, constant, row.data() + run.start, run.count);
        EXPECT_EQ(firstDifference(row, wanted), -1) << "constant " << constant;
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int op = 0; op < blendOpCount; ++op)
        for (const KernelLevel level : {KernelLevel::Baseline, KernelLevel::Avx2, KernelLevel::Avx512})
            cases.emplace_back(static_cast<BlendOp>(op), level);
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char c : std::string(blendOpCaption(std::get<0>(info.param))))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    static const char* const levels[] = {"_Baseline", "_Avx2", "_Avx512"};
    return name + levels[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryOperationAndLevel, BlendKernelTest, ::testing::ValuesIn(allCases()), caseName);

// The 24-bit reader through a column table moves pixels in steps of eight where it can: every
// column of the row, the last ones included (no 4-byte read may leave the row), and nothing
// written past the run.
TEST(PixelReader, Rgb24ColumnTableReadsExactlyItsPixels)
{
    for (const int width : {1, 5, 37, 64}) {
        const auto source = rendertest::randomPicture(width, 2, 11);
        const render::PixelReader reader = render::makePixelReader(*source, BlendOp::Normal, false);
        std::mt19937 random(5);
        for (const int count : {1, 9, 10, 17, 100}) {
            std::vector<std::int32_t> columns(static_cast<std::size_t>(count));
            for (std::int32_t& c : columns)
                c = static_cast<std::int32_t>(random() % static_cast<unsigned>(width));
            columns.back() = width - 1;
            const Rgb guard{1, 2, 3};
            std::vector<Rgb> out(static_cast<std::size_t>(count) + 4, guard);
            const Rgb* read = reader.read(*reader.settings, source->getScanLine(1), columns.data(), 0, count, out.data());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(read[i], rendertest::pixelAt(*source, columns[i], 1)) << width << " wide, pixel " << i;
            for (std::size_t i = static_cast<std::size_t>(count); i < out.size(); ++i)
                ASSERT_EQ(out[i], guard) << "written past the run";
        }
    }
}

} // namespace
} // namespace quill
