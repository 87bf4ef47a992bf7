// The bilinear reads against the arithmetic PlaneSampling.h states, tap by tap, on small planes
// where most positions sit at an edge or outside, so that every branch of the vector path (all
// taps inside, some outside, mixed runs) is compared.

#include "filters/PlaneSampling.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quill {
namespace {

int mirrored(int p, int length)
{
    if (length == 1)
        return 0;
    while (p < 0 || p >= length)
        p = p < 0 ? -p - 1 : 2 * length - 1 - p;
    return p;
}

// One channel of one position, as the header spells it out.
int statedBilinear(const cv::Mat& plane, EdgeMode edge, int outside, int channel, int x, int y)
{
    const int px = std::clamp(x >> 5, -32768, 32767), py = std::clamp(y >> 5, -32768, 32767);
    const int fx = x & 31, fy = y & 31;
    auto tap = [&](int tx, int ty) {
        const bool inside = tx >= 0 && tx < plane.cols && ty >= 0 && ty < plane.rows;
        if (!inside && edge == EdgeMode::Constant)
            return outside;
        return int(plane.ptr(mirrored(ty, plane.rows))[mirrored(tx, plane.cols) * plane.channels() + channel]);
    };
    return (tap(px, py) * (32 - fx) * (32 - fy) + tap(px + 1, py) * fx * (32 - fy) +
            tap(px, py + 1) * (32 - fx) * fy + tap(px + 1, py + 1) * fx * fy + 512) >> 10;
}

TEST(PlaneSampling, BilinearReadsFollowTheStatedArithmetic)
{
    cv::RNG rng(5);
    for (const cv::Size size :
         {cv::Size(1, 1), cv::Size(2, 2), cv::Size(3, 1), cv::Size(1, 4), cv::Size(7, 5), cv::Size(40, 30)})
        for (const int type : {CV_8UC1, CV_8UC3})
            for (const EdgeMode edge : {EdgeMode::Reflect, EdgeMode::Constant}) {
                cv::Mat plane(size, type);
                rng.fill(plane, cv::RNG::UNIFORM, 0, 256);
                const SampledPlane sampled(plane, edge, cv::Scalar(17, 101, 230));
                // Runs longer than a chunk, mostly near the edges with a few far beyond 16-bit reach;
                // on the larger plane runs whose taps all lie inside.
                const bool inner = size.width > 20;
                const int count = 150, reach = inner ? 0 : 3;
                std::vector<int> x(count), y(count);
                for (int i = 0; i < count; ++i) {
                    x[std::size_t(i)] = rng.uniform(-reach * 32, (size.width - 1 + reach) * 32);
                    y[std::size_t(i)] = rng.uniform(-reach * 32, (size.height - 1 + reach) * 32);
                }
                if (!inner) {
                    x[3] = -40000 * 32;
                    y[4] = 40000 * 32 + 5;
                }
                std::vector<std::uint8_t> out(std::size_t(count * plane.channels()));
                sampleBilinear(sampled, x.data(), y.data(), count, out.data());
                for (int i = 0; i < count; ++i)
                    for (int c = 0; c < plane.channels(); ++c)
                        ASSERT_EQ(out[std::size_t(i * plane.channels() + c)],
                                  statedBilinear(plane, edge, sampled.outside[std::size_t(c)], c, x[std::size_t(i)],
                                                 y[std::size_t(i)]))
                            << size << " channels " << plane.channels() << " edge " << int(edge) << " at "
                            << x[std::size_t(i)] << ", " << y[std::size_t(i)];
            }
}

TEST(PlaneSampling, OpaquePlaneReadsAsAPlaneOf255)
{
    cv::RNG rng(9);
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(2, 3), cv::Size(9, 4)}) {
        const cv::Mat opaque(size, CV_8UC1, cv::Scalar(255));
        const int count = 100;
        std::vector<int> x(count), y(count);
        for (int i = 0; i < count; ++i) {
            x[std::size_t(i)] = rng.uniform(-2 * 32, (size.width + 2) * 32);
            y[std::size_t(i)] = rng.uniform(-2 * 32, (size.height + 2) * 32);
        }
        std::vector<std::uint8_t> out(count);
        sampleOpaqueBilinear(size.width, size.height, 40, x.data(), y.data(), count, out.data());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(out[std::size_t(i)],
                      statedBilinear(opaque, EdgeMode::Constant, 40, 0, x[std::size_t(i)], y[std::size_t(i)]))
                << size << " at " << x[std::size_t(i)] << ", " << y[std::size_t(i)];
    }
}

} // namespace
} // namespace quill
