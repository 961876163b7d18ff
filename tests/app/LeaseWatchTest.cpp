// The files the window waits for while another program holds a lease on them: each is tried until
// it can be opened, what was to be done with it runs once, and a file let go is tried no more.
#include "app/LeaseWait.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace
{
/** Counts its tries. */
class CountingWatch : public LeaseWatch
{
public:
    int tries = 0;

private:
    void aboutToTry() override { ++tries; }
};
} // namespace

TEST(LeaseWatch, AFileLetGoRunsItsStepOnceAndIsTriedNoMore)
{
    test_support::TempFolder scratch;
    const auto free = scratch.file("free.pre"), leased = scratch.file("leased.pre");
    ASSERT_TRUE(free.replaceWithText("free") && leased.replaceWithText("leased"));
    test_support::LeaseHolder holder(leased, F_WRLCK, test_support::LeaseHolder::untilTold);
    if (!holder.held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    CountingWatch watch;
    int freeRan = 0, leasedRan = 0;
    watch.watch(free, [&] { ++freeRan; });
    watch.watch(leased, [&] { ++leasedRan; });

    // The free one runs at the first try; the held one is tried on alone.
    ASSERT_TRUE(test_support::pumpUntil([&] { return freeRan == 1; }));
    const int triesThen = watch.tries;
    ASSERT_TRUE(test_support::pumpUntil([&] { return watch.tries >= triesThen + 3; }));
    EXPECT_EQ(freeRan, 1);
    EXPECT_EQ(leasedRan, 0);
    EXPECT_TRUE(watch.isWatching());

    // Let go: it runs once, and nothing is tried any more.
    holder.letGo();
    ASSERT_TRUE(test_support::pumpUntil([&] { return leasedRan == 1; }, 60000));
    EXPECT_FALSE(watch.isWatching());
    const int triesAtTheEnd = watch.tries;
    test_support::pump(4 * LeaseWatch::retryMilliseconds);
    EXPECT_EQ(watch.tries, triesAtTheEnd);
    EXPECT_EQ(freeRan, 1);
    EXPECT_EQ(leasedRan, 1);
    EXPECT_EQ(holder.end(), 0);
}
