// The shared random value of the image processing.
#include "imaging/SystemRandom.h"

#include <gtest/gtest.h>

TEST(SystemRandom, ValuesFillTheUnitInterval)
{
    // Nothing seeds the generator; check the range and the spread instead.
    int buckets[10] = {};
    for (int i = 0; i < 10000; ++i)
    {
        const float v = systemRandomFloat();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        ++buckets[int(v * 10)];
    }
    for (int count : buckets)
        EXPECT_GT(count, 800);
}
