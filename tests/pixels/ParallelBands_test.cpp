/*
 * Checks that forEachBand splits rows into half-open bands that together cover every row exactly
 * once, and that ScopedThreadCount sets the thread count for its scope and puts back the earlier
 * count afterwards.
 */
#include "pixels/ParallelBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace quill {
namespace {

struct BandCase {
    int threads;
    int rows;
    int minBandRows;
};

class ParallelBandsTest : public testing::TestWithParam<BandCase> {};

TEST_P(ParallelBandsTest, CoversEveryRowOnceInBandsOfAtLeastTheMinimum)
{
    const BandCase c = GetParam();
    ScopedThreadCount threads(c.threads);
    // Counters are atomic because bands may run at the same time on different threads.
    std::vector<std::atomic<int>> visits(static_cast<size_t>(c.rows));
    std::atomic<int> shortBands{0};
    forEachBand(c.rows, c.minBandRows, [&](int first, int end) {
        ASSERT_LT(first, end);
        // A band shorter than the minimum is allowed only when it is the whole range, e.g. 1 row
        // with a minimum of 1.
        if (end - first < c.minBandRows && !(first == 0 && end == c.rows))
            ++shortBands;
        for (int row = first; row < end; ++row)
            ++visits[static_cast<size_t>(row)];
    });
    for (const auto& count : visits)
        EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(shortBands.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Splits, ParallelBandsTest,
                         testing::Values(BandCase{1, 1000, 8}, BandCase{2, 1000, 8}, BandCase{4, 1001, 16},
                                         BandCase{3, 7, 4}, BandCase{2, 1, 1}, BandCase{8, 2160, 1}));

TEST(ParallelBands, NoRowsRunsNothingAndTheScopeRestoresTheCount)
{
    const int before = threadCount();
    {
        ScopedThreadCount threads(3);
        EXPECT_EQ(threadCount(), 3);
        bool ran = false;
        // Zero rows must not call the callback at all.
        forEachBand(0, 1, [&](int, int) { ran = true; });
        EXPECT_FALSE(ran);
    }
    EXPECT_EQ(threadCount(), before);
    EXPECT_GE(threadCount(), 1);
}

} // namespace
} // namespace quill
