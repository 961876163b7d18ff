// Banded work on the shared worker pool.
#include "foundation/SxParallel.h"
#include "foundation/SxUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Runs a banded job and returns its bands, checking each index is visited exactly once.
std::vector<std::pair<int, int>> bandsOf(int count, int minPerBand, int alignment)
{
    // A negative count would wrap to a huge size, so it is clamped to 0. The counters are atomic
    // because bands may run on different threads, and overlapping bands would count the same index
    // twice.
    std::vector<std::atomic<int>> visits(size_t(std::max(count, 0)));
    std::vector<std::pair<int, int>> bands;
    std::mutex lock;
    sxParallelBands(
        count, minPerBand,
        [&](int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                ++visits[size_t(i)];
            // Appending to the vector from several threads needs the lock. Bands are stored in the
            // order they get here, so a caller must not expect them sorted by index.
            const std::lock_guard<std::mutex> guard(lock);
            bands.emplace_back(begin, end);
        },
        alignment);
    // An index left out shows as 0 visits, one covered by two bands as 2.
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
        // Two bands of the minimum size need 2 * minPerBand items: 10 items with a minimum of 100
        // fall short of 200, so one band is due. For a count of 0 the number of bands is left
        // open.
        if (c.count > 0 && c.count < 2 * c.minPerBand)
        {
            EXPECT_EQ(bands.size(), 1u) << "small jobs stay in one band";
        }
        for (auto [begin, end] : bands)
        {
            EXPECT_EQ(begin % c.alignment, 0);
            // Only the band that ends at count may have an uneven length: 1003 items aligned to 4
            // leave 3 over.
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
                                        // Every index starts another banded call from inside a
                                        // band, while three other threads do the same. If the
                                        // waiting calls blocked one another, the joins below would
                                        // never return and the test would hang rather than fail.
                                        for (int i = begin; i < end; ++i)
                                            sxParallelBands(100, 1, [&total](int b, int e) { total += e - b; });
                                    });
            });
    for (auto& caller : callers)
        caller.join();
    // An inner call adds the lengths of its bands, which is 100 however it is split, so the sum is
    // 512000.
    EXPECT_EQ(total.load(), 4L * 20 * 64 * 100);
}

TEST(SxParallel, ABandThatThrowsEndsTheCallOnlyOnceEveryBandHasFinished)
{
    // The call's bookkeeping lives on its stack: a band still running when it returned would use
    // freed memory. The other bands wait until a band has thrown, so they are surely still to end.
    if (getCachedNumCpus() < 2)
        GTEST_SKIP() << "one processor: a single band";
    const struct
    {
        const char* name;
        bool callersBandThrows, laterBandThrows;
    } cases[] = {{"the caller's band", true, false}, {"a later band", false, true}, {"both", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<bool> thrown{false};
        std::atomic<int> started{0}, finished{0};
        const int count = 64;
        std::string caught;
        try
        {
            sxParallelBands(count, 1,
                            [&](int begin, int end)
                            {
                                // Counted before the throw, so a band that throws is in started
                                // but not in finished.
                                ++started;
                                // A band that covers everything has begin == 0 and follows the
                                // first flag alone.
                                const bool throws =
                                    begin == 0 ? c.callersBandThrows : end == count && c.laterBandThrows;
                                if (throws)
                                {
                                    // Set before the throw, because the bands spinning below leave
                                    // their loop only once they see it.
                                    thrown = true;
                                    throw std::runtime_error(begin == 0 ? "first band" : "last band");
                                }
                                // Bands wait only where the first band is sure to throw. When just
                                // the last one should, a single band covering everything would
                                // never throw and would wait here forever.
                                while (!thrown && c.callersBandThrows)
                                    std::this_thread::yield();
                                ++finished;
                            });
        }
        catch (const std::runtime_error& failure)
        {
            caught = failure.what();
        }
        EXPECT_TRUE(caught == "first band" || caught == "last band") << caught;
        if (c.callersBandThrows && !c.laterBandThrows)
        {
            EXPECT_EQ(caught, "first band");
        }
        // With four bands and both flags set, started is 4, finished 2 and throwing 2. A band
        // still running after the call returned would be missing from finished, and the sum would
        // fall short.
        const int throwing = int(c.callersBandThrows) + int(c.laterBandThrows && started > 1);
        EXPECT_EQ(finished.load() + throwing, started.load()) << "every band ended before the call returned";
    }
}
