// Banded work on the shared worker pool.
#include "foundation/SxParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Runs a banded job and returns its bands, checking each index is visited exactly once.
std::vector<std::pair<int, int>> bandsOf(int count, int minPerBand, int alignment)
{
    std::vector<std::atomic<int>> visits(size_t(std::max(count, 0)));
    std::vector<std::pair<int, int>> bands;
    std::mutex lock;
    sxParallelBands(
        count, minPerBand,
        [&](int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                ++visits[size_t(i)];
            const std::lock_guard<std::mutex> guard(lock);
            bands.emplace_back(begin, end);
        },
        alignment);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(visits[size_t(i)].load(), 1) << "index " << i;
    return bands;
}
} // namespace

TEST(SxParallel, EveryIndexOnceInAlignedBands)
{
    const struct
    {
        int count, minPerBand, alignment;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {10, 100, 1}, {1000, 1, 1}, {1003, 10, 4}, {100000, 1000, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.count << " items, bands of at least " << c.minPerBand);
        const auto bands = bandsOf(c.count, c.minPerBand, c.alignment);
        if (c.count > 0 && c.count < 2 * c.minPerBand)
        {
            EXPECT_EQ(bands.size(), 1u) << "small jobs stay in one band";
        }
        for (auto [begin, end] : bands)
        {
            EXPECT_EQ(begin % c.alignment, 0);
            EXPECT_TRUE(end == c.count || (end - begin) % c.alignment == 0);
        }
    }
}

TEST(SxParallel, NestedAndConcurrentCallersAllFinish)
{
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back(
            [&total]
            {
                for (int round = 0; round < 20; ++round)
                    sxParallelBands(64, 1,
                                    [&total](int begin, int end)
                                    {
                                        for (int i = begin; i < end; ++i)
                                            sxParallelBands(100, 1, [&total](int b, int e) { total += e - b; });
                                    });
            });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), 4L * 20 * 64 * 100);
}
