// The composite tables and the one-pixel composites through them.
#include "imaging/SxCompositeTables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Checks table entries against hand-worked values, including both ends of the range and cases
// where rounding and truncation differ.
TEST(SxCompositeTables, TablesHoldTheProductUnionAndRatio)
{
    buildCompositeTables();
    const SxCompositeTables& t = compositeTables();
    EXPECT_EQ(&t, &compositeTables());
    struct Case
    {
        // divide is k / j scaled to 255, and its table is indexed [k][j], the reverse of the other
        // two.
        int j, k, multiply, unionAlpha, divide;
    };
    const Case cases[] = {
        {0, 200, 0, 200, 0},       // divide by 0 gives 0
        {255, 200, 200, 255, 200}, // an opaque destination stays opaque
        {128, 128, 64, 191, 255},  // 64.25 rounds down; 191.75 truncates; 128/128 is the whole
        {200, 100, 78, 221, 128},  // 78.43; trunc(100 * 55 / 255 + 200); round(100 / 200 * 255) = 127.5 -> 128
        {51, 255, 51, 255, 255},   // the ratio clamps at 255
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.j) + "," + std::to_string(c.k));
        EXPECT_EQ(int(t.multiply[c.j][c.k]), c.multiply);
        EXPECT_EQ(int(t.unionAlpha[c.j][c.k]), c.unionAlpha);
        EXPECT_EQ(int(t.divide[c.k][c.j]), c.divide);
    }
}

// Runs single pixels through both composites. The effective alpha is source alpha times coverage,
// shifted down by 8 bits, or by 16 in the 16-bit form; when it comes to 0 the destination must
// stay as it was. Coverage 1 gives 255 >> 8 = 0, and 16-bit coverage 257 gives 65535 >> 16 = 0.
TEST(SxCompositeTables, OnePixelCompositesByCase)
{
    struct Case
    {
        const char* name;
        SxPixel destination, source;
        int coverage;
        bool sixteenBit;
        SxPixel expected;
    };
    const SxPixel grey{255, 100, 100, 100};
    const SxPixel orange{255, 250, 150, 0};
    // Half coverage worked through: 255 * 128 >> 8 = 127. For red, 250 * 127 / 255 rounds to 125
    // and 100 * 128 / 255 to 50, which add up to 175.
    const Case cases[] = {
        // e = 255 * 255 >> 8 = 254: the destination keeps a trace of itself.
        {"full coverage of an opaque source", grey, orange, 255, false, {255, 249, 149, 0}},
        {"transparent destination takes the source colour", {0, 9, 9, 9}, orange, 255, false, {254, 250, 150, 0}},
        {"coverage 1 changes nothing", grey, orange, 1, false, grey},
        {"coverage 0 changes nothing", grey, orange, 0, false, grey},
        {"transparent source changes nothing", grey, {0, 250, 150, 0}, 255, false, grey},
        {"half coverage", grey, orange, 128, false, {255, 175, 125, 50}},
        {"16-bit full coverage", grey, orange, 65535, true, {255, 249, 149, 0}},
        {"16-bit product of 65535 changes nothing", grey, orange, 257, true, grey},
        {"16-bit half coverage", {0, 9, 9, 9}, orange, 32768, true, {127, 250, 150, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The composites write into their first argument, so each case works on a copy.
        SxPixel d = c.destination;
        if (c.sixteenBit)
            compositePixel16(d, c.source, c.coverage);
        else
            compositePixel(d, c.source, c.coverage);
        EXPECT_EQ(d.toPacked(), c.expected.toPacked());
    }
}

TEST(SxCompositeTables, FirstUseFromSeveralThreadsSeesOneTable)
{
    std::vector<const SxCompositeTables*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed. The index is captured by
    // value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &compositeTables(); });
    // Joining first makes the threads' writes visible to the comparison below.
    for (auto& t : threads)
        t.join();
    for (const auto* tables : seen)
        EXPECT_EQ(tables, seen[0]);
}
