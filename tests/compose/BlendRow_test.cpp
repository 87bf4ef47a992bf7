#include "compose/Blend.h"
#include "compose/BlendOpCaption.h"
#include "compose/BlendRow.h"

#include "compose/BlendPattern_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace quill {
namespace {

using testing::patternA;
using testing::patternB;
using testing::patternRow;
using testing::patternSize;
using testing::rgb;

// Index of the first pixel where two rows differ, or -1.
int firstDifference(const std::vector<Rgb>& actual, const std::vector<Rgb>& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return static_cast<int>(i);
    return -1;
}

// Every row form must give exactly what blend gives pixel by pixel, over all 65,536 channel pairs.
class BlendRowTest : public ::testing::TestWithParam<BlendOp> {
protected:
    void SetUp() override
    {
        expected = b;
        for (int i = 0; i < patternSize; ++i)
            blend(a[i], expected[i], GetParam());
    }

    std::string where(const std::vector<Rgb>& actual, const std::vector<Rgb>& wanted) const
    {
        const int i = firstDifference(actual, wanted);
        if (i < 0)
            return "rows agree";
        return "first difference at pixel " + std::to_string(i) + ": a " + ::testing::PrintToString(a[i]) +
               " b " + ::testing::PrintToString(b[i]) + " gave " + ::testing::PrintToString(actual[i]) +
               " instead of " + ::testing::PrintToString(wanted[i]);
    }

    const std::vector<Rgb> a = patternRow(patternA);
    const std::vector<Rgb> b = patternRow(patternB);
    std::vector<Rgb> expected;
};

TEST_P(BlendRowTest, InPlaceMatchesBlend)
{
    std::vector<Rgb> row = b;
    blendRowFunction(GetParam())(a.data(), row.data(), patternSize);
    EXPECT_EQ(firstDifference(row, expected), -1) << where(row, expected);
}

TEST_P(BlendRowTest, SeparateOutputMatchesBlendAndLeavesInputs)
{
    std::vector<Rgb> out(patternSize, rgb(1, 2, 3));
    const std::vector<Rgb> aBefore = a, bBefore = b;
    blendRowTo(GetParam(), a.data(), b.data(), out.data(), patternSize);
    EXPECT_EQ(firstDifference(out, expected), -1) << where(out, expected);
    EXPECT_EQ(a, aBefore);
    EXPECT_EQ(b, bBefore);

    std::vector<Rgb> intoB = b; // out may be b itself, or a
    blendRowTo(GetParam(), a.data(), intoB.data(), intoB.data(), patternSize);
    EXPECT_EQ(firstDifference(intoB, expected), -1) << where(intoB, expected);
    std::vector<Rgb> intoA = a;
    blendRowTo(GetParam(), intoA.data(), b.data(), intoA.data(), patternSize);
    EXPECT_EQ(firstDifference(intoA, expected), -1) << where(intoA, expected);
}

TEST_P(BlendRowTest, GatheredSourceMatchesBlend)
{
    // The source row holds a reversed; the column table reads it back in order.
    const std::vector<Rgb> reversed(a.rbegin(), a.rend());
    std::vector<std::int32_t> columns(patternSize);
    for (int i = 0; i < patternSize; ++i)
        columns[i] = patternSize - 1 - i;
    std::vector<Rgb> row = b;
    blendRowGather(GetParam(), reversed.data(), columns.data(), row.data(), patternSize);
    EXPECT_EQ(firstDifference(row, expected), -1) << where(row, expected);
}

TEST_P(BlendRowTest, RowBlendedOverItself)
{
    std::vector<Rgb> wanted = a;
    for (Rgb& p : wanted)
        blend(p, p, GetParam());
    std::vector<Rgb> row = a;
    blendRow(GetParam(), row.data(), row.data(), patternSize);
    EXPECT_EQ(firstDifference(row, wanted), -1) << where(row, wanted);
}

// An odd count starting at an odd pixel: vectorised loops must finish the tail exactly and
// touch nothing beyond the run.
TEST_P(BlendRowTest, OddRunTouchesOnlyItsPixels)
{
    constexpr int start = 5, count = 1001;
    std::vector<Rgb> row = b;
    blendRow(GetParam(), a.data() + start, row.data() + start, count);
    std::vector<Rgb> wanted = b;
    std::copy(expected.begin() + start, expected.begin() + start + count, wanted.begin() + start);
    EXPECT_EQ(firstDifference(row, wanted), -1) << where(row, wanted);

    blendRow(GetParam(), nullptr, nullptr, 0);
    blendRowTo(GetParam(), nullptr, nullptr, nullptr, 0);
    blendRowGather(GetParam(), nullptr, nullptr, nullptr, -1);
}

std::vector<BlendOp> allOperations()
{
    std::vector<BlendOp> ops;
    for (int i = 0; i < blendOpCount; ++i)
        ops.push_back(static_cast<BlendOp>(i));
    return ops;
}

// Test names are the captions with everything but letters dropped, e.g. "SubDifference".
std::string opName(const ::testing::TestParamInfo<BlendOp>& info)
{
    std::string name;
    for (const char* c = blendOpCaption(info.param); *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllOperations, BlendRowTest, ::testing::ValuesIn(allOperations()), opName);

TEST(BlendOpCaption, NamesEachOperationAsTheListShowsIt)
{
    EXPECT_STREQ(blendOpCaption(BlendOp::Normal), "Normal");
    EXPECT_STREQ(blendOpCaption(BlendOp::Sub), "Sub (Difference)");
    EXPECT_STREQ(blendOpCaption(BlendOp::Max), "MAX (Lighten)");
    EXPECT_STREQ(blendOpCaption(BlendOp::Luminosity), "Luminosity");
    EXPECT_STREQ(blendOpCaption(static_cast<BlendOp>(blendOpCount)), "");
}

} // namespace
} // namespace quill

namespace quill {
namespace {

// The HSL rows work on lanes of doubles with every branch turned into a choice; random colours,
// greys and near-greys must still come out exactly as the per-pixel formulas give them.
TEST(HslRows, RandomColoursMatchThePixelFormulas)
{
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return std::uint8_t(state >> 24);
    };
    std::vector<Rgb> a(200'003), b(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = {next(), next(), next()};
        b[i] = {next(), next(), next()};
        if (i % 7 == 0)
            a[i].g = a[i].r = a[i].b; // grey
        if (i % 11 == 0)
            b[i].g = std::uint8_t(b[i].r + 1); // a tie or near-tie of maxima
    }
    for (BlendOp op : {BlendOp::Hue, BlendOp::Saturation, BlendOp::Color, BlendOp::Luminosity}) {
        std::vector<Rgb> expected = b;
        for (std::size_t i = 0; i < a.size(); ++i)
            blend(a[i], expected[i], op);
        std::vector<Rgb> actual = b;
        blendRow(op, a.data(), actual.data(), int(actual.size()));
        EXPECT_EQ(firstDifference(actual, expected), -1) << blendOpCaption(op);
    }
}

} // namespace
} // namespace quill
