#include "vector/GaussianBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace quill {
namespace {

struct KernelCase {
    double deviation;
    int reach;
    std::int64_t sum;
};

class GaussianKernelTest : public ::testing::TestWithParam<KernelCase> {};

// The reach and the sums of the fixed-point weights; the sums fall short of 65536 because the
// weights are rounded one by one.
TEST_P(GaussianKernelTest, ReachAndSum)
{
    const KernelCase c = GetParam();
    const BlurKernel kernel = gaussianKernel(c.deviation);
    EXPECT_EQ(kernel.reach, c.reach);
    ASSERT_EQ(kernel.weights.size(), std::size_t(2 * c.reach + 1));
    EXPECT_EQ(std::accumulate(kernel.weights.begin(), kernel.weights.end(), std::int64_t(0)), c.sum);
    EXPECT_NE(kernel.weights.front(), 0);
    EXPECT_TRUE(std::equal(kernel.weights.begin(), kernel.weights.end(), kernel.weights.rbegin()));
    EXPECT_EQ(*std::max_element(kernel.weights.begin(), kernel.weights.end()),
              kernel.weights[std::size_t(c.reach)]);
}

INSTANTIATE_TEST_SUITE_P(Deviations, GaussianKernelTest,
                         ::testing::Values(KernelCase{3.0, 13, 65535}, KernelCase{6.0, 25, 65532}));

// Reference for one pass, written from the rule: values before and after the line repeat its ends.
std::vector<std::uint8_t> referencePass(const std::vector<std::uint8_t>& v, const BlurKernel& kernel)
{
    const int n = int(v.size());
    std::vector<std::uint8_t> out(v.size());
    for (int i = 0; i < n; ++i) {
        std::int64_t sum = 0;
        for (int j = -kernel.reach; j <= kernel.reach; ++j)
            sum += std::int64_t(kernel.weights[std::size_t(j + kernel.reach)]) *
                   v[std::size_t(std::clamp(i + j, 0, n - 1))];
        out[std::size_t(i)] = std::uint8_t((sum + 32768) >> 16);
    }
    return out;
}

// Lines shorter and longer than the kernel, with an edge at the end, an impulse and a ramp.
TEST(GaussianBlur, PassMatchesTheRuleAtBothEnds)
{
    const BlurKernel kernel = gaussianKernel(3.0);
    std::vector<std::vector<std::uint8_t>> lines{{200}, {0, 255, 0}, std::vector<std::uint8_t>(40, 0)};
    lines[2][39] = 255;
    lines[2][17] = 255;
    std::vector<std::uint8_t> ramp(9);
    std::iota(ramp.begin(), ramp.end(), std::uint8_t(100));
    lines.push_back(ramp);
    std::vector<std::int32_t> scratch;
    for (const auto& line : lines) {
        std::vector<std::uint8_t> blurred = line;
        blurLine(blurred.data(), int(blurred.size()), 1, kernel, scratch);
        EXPECT_EQ(blurred, referencePass(line, kernel));
    }
}

// Rows first, then columns, only inside the rectangle (3 × 3 plane region of a 7 × 6 plane).
TEST(GaussianBlur, RectBlursRowsThenColumnsInsideTheRectOnly)
{
    const BlurKernel kernel = gaussianKernel(1.0);
    constexpr int width = 7, height = 6, stride = 8;
    std::vector<std::uint8_t> plane(stride * height, 9);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[std::size_t(y * stride + x)] = std::uint8_t((x * 37 + y * 91) % 256);
    std::vector<std::uint8_t> expected = plane;
    const int x1 = 2, y1 = 1, x2 = 5, y2 = 4;
    for (int y = y1; y <= y2; ++y) {
        std::vector<std::uint8_t> row(expected.begin() + y * stride + x1,
                                      expected.begin() + y * stride + x2 + 1);
        row = referencePass(row, kernel);
        std::copy(row.begin(), row.end(), expected.begin() + y * stride + x1);
    }
    for (int x = x1; x <= x2; ++x) {
        std::vector<std::uint8_t> column;
        for (int y = y1; y <= y2; ++y)
            column.push_back(expected[std::size_t(y * stride + x)]);
        column = referencePass(column, kernel);
        for (int y = y1; y <= y2; ++y)
            expected[std::size_t(y * stride + x)] = column[std::size_t(y - y1)];
    }
    blurRect(PlaneRows{plane.data(), stride}, x1, y1, x2, y2, kernel);
    EXPECT_EQ(plane, expected);
}

} // namespace
} // namespace quill
