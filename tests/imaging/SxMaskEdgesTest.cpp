// Detail masks from two blurs, and torn paper edges.
#include "imaging/SxMaskEdges.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using imagingtest::sameBytes;

namespace
{
/** 0 with a white rectangle from (x0, y0) to (x1, y1) inclusive. */
SxImageAlphaByte rectangleMask(int w, int h, int x0, int y0, int x1, int y1)
{
    // Pixels outside the rectangle rely on a new mask starting at 0. Nothing is clipped, so the
    // corners must lie inside the mask.
    SxImageAlphaByte mask(w, h);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            mask.data[y * w + x] = 255;
    return mask;
}

int countCleared(const SxImageAlphaByte& before, const SxImageAlphaByte& after, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += before.data[y * before.width + x] != 0 && after.data[y * after.width + x] == 0 ? 1 : 0;
    return n;
}
} // namespace

TEST(SxMaskEdges, DetailMaskMarksTheBrightSideOfEdges)
{
    for (const uint8_t v : {0, 90, 255})
    {
        // The output starts at 7, so the zeros expected below must really have been written.
        SxImageAlphaByte detail = imagingtest::filledMask(20, 12, 7);
        detailMaskFromBlurs(imagingtest::filledMask(20, 12, v), detail, 3.0f);
        EXPECT_TRUE(sameBytes(detail, imagingtest::filledMask(20, 12, 0))) << int(v);
    }

    // The left half is black and the right half, from x = 30 on, is white, the same in all ten
    // rows.
    const SxImageAlphaByte step = rectangleMask(60, 10, 30, 0, 59, 9);
    SxImageAlphaByte detail(60, 10);
    detailMaskFromBlurs(step, detail, 2.0f);
    EXPECT_EQ(*std::max_element(detail.data, detail.data + 600), 255);
    for (int x = 0; x < 60; ++x)
    {
        // With a blur size of 2 the detail has to fade out within 15 pixels of the edge.
        if (x < 30 || x > 45) // the dark side and the far bright side
        {
            EXPECT_EQ(detail.data[5 * 60 + x], 0) << x;
        }
    }
    EXPECT_GT(detail.data[5 * 60 + 31], 0);

    SxImageAlphaByte inPlace(step);
    detailMaskFromBlurs(inPlace, inPlace, 2.0f);
    EXPECT_TRUE(sameBytes(inPlace, detail));
}

TEST(SxMaskEdges, TearingLeavesTheMaskByCase)
{
    struct Case
    {
        const char* name;
        SxImageAlphaByte source;
        int scale;
        double strength;
    };
    // Each case has one reason to do nothing. The mask of 254 shows that only 255 counts as white,
    // however close a value comes.
    const Case cases[] = {
        {"strength 0", rectangleMask(40, 30, 10, 8, 30, 22), 6, 0.0},
        {"no value of 255", imagingtest::filledMask(40, 30, 254), 6, 30.0},
        {"scale 0", rectangleMask(40, 30, 10, 8, 30, 22), 0, 30.0},
        {"negative strength", rectangleMask(40, 30, 10, 8, 30, 22), 6, -30.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Noise as the starting content makes a single written pixel show up in the comparison.
        SxImageAlphaByte destination = imagingtest::noiseMask(40, 30, 1);
        const SxImageAlphaByte before(destination);
        tearMaskEdges(c.source, destination, c.scale, 3, c.strength);
        EXPECT_TRUE(sameBytes(destination, before));
    }
}

TEST(SxMaskEdges, TearingErodesEveryBorderOfWhiteRegions)
{
    const SxImageAlphaByte source = rectangleMask(80, 60, 20, 15, 59, 44);
    SxImageAlphaByte torn(source);
    tearMaskEdges(source, torn, 6, 5, 16.0);

    // Only white pixels within half the largest depth (8) of a border are cleared.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const bool cleared = source.data[y * 80 + x] == 255 && torn.data[y * 80 + x] == 0;
            // Distance to the nearest border, 0 on the border itself: x = 28 gives 8 and may be
            // cleared, x = 29 gives 9 and may not. It is negative outside, where no pixel can
            // count as cleared.
            const int inside = std::min({x - 20, 59 - x, y - 15, 44 - y});
            if (cleared)
            {
                EXPECT_LE(inside, 8) << x << "," << y;
            }
            if (source.data[y * 80 + x] == 0)
            {
                // Tearing only takes away: black pixels never turn white.
                EXPECT_EQ(torn.data[y * 80 + x], 0);
            }
        }
    // Each strip is three pixels deep along one border and stays clear of the corners, so a tear
    // from a neighbouring side is less likely to be counted for it.
    EXPECT_GT(countCleared(source, torn, 20, 20, 22, 39), 0); // left
    EXPECT_GT(countCleared(source, torn, 57, 20, 59, 39), 0); // right
    EXPECT_GT(countCleared(source, torn, 25, 15, 54, 17), 0); // top
    EXPECT_GT(countCleared(source, torn, 25, 42, 54, 44), 0); // bottom
    // These bounds are exactly the pixels at least 9 from every border: 20 + 9 = 29, 59 - 9 = 50,
    // 15 + 9 = 24 and 44 - 9 = 35.
    EXPECT_EQ(countCleared(source, torn, 29, 24, 50, 35), 0); // the middle stays

    // The edge follows the noise: ragged, repeatable per seed.
    std::vector<int> depths;
    for (int y = 20; y < 40; ++y)
    {
        int d = 0;
        // Counts the cleared pixels in a row from the left border inward; the cap of 20 ends the
        // count even if the whole row were torn.
        while (torn.data[y * 80 + 20 + d] == 0 && d < 20)
            ++d;
        depths.push_back(d);
    }
    EXPECT_GT(*std::max_element(depths.begin(), depths.end()), *std::min_element(depths.begin(), depths.end()));
    SxImageAlphaByte again(source), otherSeed(source), inPlace(source);
    tearMaskEdges(source, again, 6, 5, 16.0);
    // Only the fourth argument, the seed, differs from the first run.
    tearMaskEdges(source, otherSeed, 6, 6, 16.0);
    tearMaskEdges(inPlace, inPlace, 6, 5, 16.0);
    EXPECT_TRUE(sameBytes(again, torn));
    EXPECT_TRUE(sameBytes(inPlace, torn));
    EXPECT_FALSE(sameBytes(otherSeed, torn));
}

TEST(SxMaskEdges, ThinFeaturesTearAlongTheirLength)
{
    // Scans stop a depth short of the far border, so the bar lies well inside the mask.
    const SxImageAlphaByte bar = rectangleMask(60, 60, 5, 29, 54, 31);
    SxImageAlphaByte torn(bar);
    tearMaskEdges(bar, torn, 4, 2, 20.0);
    // The bar has 50 * 3 = 150 pixels, none more than one from a long side, so tears from above
    // and below must clear more than 135 of them.
    EXPECT_GT(countCleared(bar, torn, 5, 29, 54, 31), 150 * 9 / 10);
}

TEST(SxMaskEdges, ADestinationLargerThanTheSourceReadsOutsideAsNotWhite)
{
    // The white region reaches the source's right and bottom borders: beyond them nothing is white.
    const SxImageAlphaByte source = rectangleMask(30, 20, 10, 5, 29, 19);
    // The destination starts all white, so every cleared pixel can be seen, also beyond the
    // source's 30 x 20.
    SxImageAlphaByte destination = imagingtest::filledMask(50, 40, 255);
    tearMaskEdges(source, destination, 5, 1, 10.0);
    EXPECT_GT(countCleared(imagingtest::filledMask(50, 40, 255), destination, 10, 5, 29, 19), 0);
    // Nothing may change left of or above the white region. To the right and below, the tear may
    // run past the last white column 29 and row 19, but not as far as column 36 or row 26.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            if (x >= 36 || y >= 26 || x < 10 || y < 5)
            {
                ASSERT_EQ(destination.data[y * 50 + x], 255) << x << "," << y;
            }
}
