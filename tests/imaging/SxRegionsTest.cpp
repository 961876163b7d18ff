// Polygon and flood fills, blob labelling, line of sight and the straight-segment search.
#include "imaging/SxRegions.h"
#include "tests/imaging/ImagingTestImages.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int countAtLeast(const SxImageAlphaByte& mask, uint8_t v)
{
    int n = 0;
    for (int i = 0; i < mask.width * mask.height; ++i)
        n += mask.data[i] >= v ? 1 : 0;
    return n;
}
} // namespace

TEST(SxRegions, PolygonFillCoversTheInsideRowsAndColumns)
{
    struct Case
    {
        float value;
        uint8_t expected;
        bool closed;
    };
    const Case cases[] = {{1.0f, 255, false}, {0.5f, 127, true}, {200.0f, 200, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        SxImageAlphaByte mask(32, 32);
        std::vector<SxPoint> square{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
        if (c.closed)
            square.push_back(square.front());
        fillPolygonMask(mask, square, c.value);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const bool inside = y >= 10 && y <= 19 && x >= 11 && x <= 19;
                ASSERT_EQ(int(mask.getLinePointer(y)[x]), inside ? int(c.expected) : 0) << x << "," << y;
            }
    }
}

TEST(SxRegions, PolygonFillOfASlantedTriangleMatchesTheLineAndSkipsFarRowsWithoutAllocating)
{
    // A triangle whose apex lies a billion rows above the mask: only the mask's rows are visited
    // (the edge table used to hold one list per row), and the visible part is the same wedge as
    // that of the exact line x = 10 + (y - y0) * dx / dy.
    SxImageAlphaByte mask(64, 64);
    const float top = -1.0e9f;
    const std::vector<SxPoint> triangle{{0, top}, {60, 63}, {0, 63}};
    {
        LargestAllocationProbe probe;
        fillPolygonMask(mask, triangle, 1.0f);
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(4096));
        }
    }
    for (int y = 0; y < 63; ++y)
    {
        const double lineX = 60.0 * (double(y) - top) / (63.0 - top);
        int filled = 0;
        for (int x = 0; x < 64; ++x)
            filled += mask.getLinePointer(y)[x] == 255 ? 1 : 0;
        EXPECT_NEAR(filled, lineX - 1, 1.5) << y;
    }

    // Small slanted edges: every filled pixel is inside the exact triangle (within a pixel).
    SxImageAlphaByte small(40, 40);
    fillPolygonMask(small, {{5, 3}, {35, 20}, {8, 37}}, 1.0f);
    EXPECT_GT(countAtLeast(small, 255), 400);
    auto side = [](float ax, float ay, float bx, float by, float px, float py)
    { return (bx - ax) * (py - ay) - (by - ay) * (px - ax); };
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (small.getLinePointer(y)[x] != 0)
            {
                const float d1 = side(5, 3, 35, 20, x, y) / std::hypot(30.0f, 17.0f);
                const float d2 = side(35, 20, 8, 37, x, y) / std::hypot(27.0f, 17.0f);
                const float d3 = side(8, 37, 5, 3, x, y) / std::hypot(3.0f, 34.0f);
                EXPECT_TRUE(d1 > -1.5f && d2 > -1.5f && d3 > -1.5f) << x << "," << y;
            }
}

TEST(SxRegions, SoftFloodFillGradesByToleranceAndFillsHugeCombs)
{
    SxImageRgbaBytes uniform(20, 10);
    uniform.fill(sxPackColour(255, 40, 80, 120));
    SxImageAlphaByte all(20, 10);
    softFloodFill(uniform, all, 3.5f, 4.0f, 10, 10, 10, 10);
    EXPECT_EQ(countAtLeast(all, 255), 200);

    // One channel 255 away with all tolerances 255: similarity 0, so the far half stays 0.
    SxImageRgbaBytes halves(20, 10);
    halves.fill(sxPackColour(255, 0, 0, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            halves.setPixel(sxPackColour(255, 255, 0, 0), x, y);
    SxImageAlphaByte graded(20, 10);
    softFloodFill(halves, graded, 0, 0, 255, 255, 255, 255);
    EXPECT_EQ(int(graded.getLinePointer(5)[9]), 255);
    EXPECT_EQ(int(graded.getLinePointer(5)[10]), 0);

    // Outside the image: nothing.
    SxImageAlphaByte none(20, 10);
    softFloodFill(uniform, none, -1.0f, 2.0f, 10, 10, 10, 10);
    softFloodFill(uniform, none, 20.0f, 2.0f, 10, 10, 10, 10);
    EXPECT_EQ(countAtLeast(none, 1), 0);

    // A comb of one-pixel teeth joined along the bottom row: far more than 100,000 runs.
    const int n = 600;
    SxImageRgbaBytes comb(n, n);
    comb.fill(sxPackColour(255, 0, 0, 0));
    int white = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (y == n - 1 || x % 2 == 0)
            {
                comb.setPixel(sxPackColour(255, 255, 255, 255), x, y);
                ++white;
            }
    SxImageAlphaByte combResult(n, n);
    softFloodFill(comb, combResult, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(countAtLeast(combResult, 255), white);
    EXPECT_EQ(countAtLeast(combResult, 1), white);
}

TEST(SxRegions, BlobLabellingFindsBlobsInScanOrderWithBounds)
{
    SxImageAlphaByte mask(30, 20);
    mask.fillRect(15, 2, 20, 6, 255); // first in scan order
    mask.fillRect(2, 10, 5, 14, 255);
    LabelGrid grid(30, 20);
    std::vector<SxRect> rects;
    std::vector<SxPoint> seeds;
    labelBlobs(mask, &grid, rects, seeds, 128, true);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], SxRect(15, 2, 20, 6));
    EXPECT_EQ(rects[1], SxRect(2, 10, 5, 14));
    EXPECT_EQ(seeds[0].x, 15.0f);
    EXPECT_EQ(seeds[1].y, 10.0f);
    EXPECT_EQ(grid.at(17, 4), 1);
    EXPECT_EQ(grid.at(3, 12), 2);
    EXPECT_EQ(grid.at(0, 0), 0);

    // One blob of both, labels 1; an area limits the scan.
    rects.clear();
    labelBlobs(mask, &grid, rects, seeds, 128, false);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], SxRect(2, 2, 20, 14));
    EXPECT_EQ(grid.at(3, 12), 1);
    rects.clear();
    const SxRect area(0, 8, 29, 19);
    labelBlobs(mask, nullptr, rects, seeds, 128, true, &area);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], SxRect(2, 10, 5, 14));

    // A U shape is one blob even though its arms are reached from separate runs.
    SxImageAlphaByte u(10, 10);
    u.fillRect(1, 1, 2, 8, 255);
    u.fillRect(7, 1, 8, 8, 255);
    u.fillRect(1, 7, 8, 8, 255);
    rects.clear();
    labelBlobs(u, nullptr, rects, seeds, 1, true);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], SxRect(1, 1, 8, 8));

    // A checkerboard of single pixels stops at the blob limit.
    SxImageAlphaByte dots(100, 100);
    for (int y = 0; y < 100; y += 2)
        for (int x = 0; x < 100; x += 2)
            dots.getLinePointer(y)[x] = 255;
    rects.clear();
    labelBlobs(dots, nullptr, rects, seeds, 1, true);
    EXPECT_EQ(rects.size(), maxLabelledBlobs);
}

TEST(SxRegions, GradedComponentMarksEveryBlobPixelAboveZero)
{
    SxImageAlphaByte mask(8, 4);
    const uint8_t values[] = {100, 101, 180, 255};
    for (int x = 0; x < 4; ++x)
        mask.getLinePointer(1)[x] = values[x];
    for (int t : {100, 255})
    {
        SxImageAlphaByte result(8, 4);
        SxRect bounds;
        floodGradeComponent(mask, result, uint8_t(t), bounds, 3, 1);
        if (t == 100)
        {
            EXPECT_EQ(int(result.getLinePointer(1)[0]), 1);
            EXPECT_EQ(int(result.getLinePointer(1)[1]), 2);   // trunc(1 / 155 * 255) + 1
            EXPECT_EQ(int(result.getLinePointer(1)[2]), 132); // trunc(80 / 155 * 255) + 1
            EXPECT_EQ(bounds, SxRect(0, 1, 3, 1));
        }
        else
        {
            EXPECT_EQ(bounds, SxRect(3, 1, 3, 1));
            EXPECT_EQ(int(result.getLinePointer(1)[2]), 0);
        }
        EXPECT_EQ(int(result.getLinePointer(1)[3]), 255);
    }
}

TEST(SxRegions, KeepMaskIfFewBlobsCountsTheTwoLevelBlobs)
{
    SxImageAlphaByte white(20, 20);
    white.fill(255);
    SxImageAlphaByte untouched(white);
    EXPECT_FALSE(keepMaskIfFewBlobs(white, 5));
    EXPECT_TRUE(imagingtest::sameBytes(white, untouched));

    SxImageAlphaByte two(20, 20);
    two.fillRect(1, 1, 4, 4, 150);
    two.fillRect(10, 10, 14, 14, 200);
    two.getLinePointer(18)[18] = 100; // below the two-level cut
    SxImageAlphaByte copy(two);
    EXPECT_FALSE(keepMaskIfFewBlobs(copy, 1));
    EXPECT_TRUE(imagingtest::sameBytes(copy, two));
    EXPECT_TRUE(keepMaskIfFewBlobs(two, 2));
    EXPECT_EQ(int(two.getLinePointer(2)[2]), 255);
    EXPECT_EQ(int(two.getLinePointer(18)[18]), 0);
}

TEST(SxRegions, LineClearTestsEveryPixelOfTheLine)
{
    SxImageAlphaByte mask(20, 20);
    mask.fillRect(0, 5, 19, 5, 200);
    mask.getLinePointer(9)[9] = 50;
    struct Case
    {
        float x0, y0, x1, y1;
        bool clear;
    };
    const Case cases[] = {
        {2, 5, 17, 5, true},  {17.9f, 5.5f, 2, 5, true}, {2, 5, 17, 6, false}, {3, 5, 3, 5, true},
        {3, 6, 3, 6, false},  {9, 9, 9, 9, false},       {0, 5, 25, 5, false}, // leaves the mask
        {-3, 5, 2, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineClearInMask(c.x0, c.y0, c.x1, c.y1, 100, mask), c.clear)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    EXPECT_TRUE(lineClearInMask(9, 9, 9, 9, 50, mask));
}

TEST(SxRegions, StraightSegmentsFollowAThinLine)
{
    SxImageAlphaByte mask(120, 80);
    mask.drawLine(10, 20, 100, 20, 255);
    std::vector<SxSegment> segments;
    findStraightSegments(mask, segments, 40, 200, 5, 1);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].mPt1.x, 10.0f);
    EXPECT_EQ(segments[0].mPt2.x, 100.0f);
    EXPECT_EQ(segments[0].mPt2.y, 20.0f);

    // A slanted band: the walk is 4-connected, so the band is three pixels thick.
    SxImageAlphaByte band(120, 80);
    band.drawThickLine(10, 20, 100, 50, 255, 3.0f);
    segments.clear();
    findStraightSegments(band, segments, 40, 200, 5, 1);
    ASSERT_FALSE(segments.empty());
    const SxSegment& s = segments[0];
    EXPECT_GT(std::hypot(s.mPt2.x - s.mPt1.x, s.mPt2.y - s.mPt1.y), 80.0f);
    EXPECT_TRUE(lineClearInMask(s.mPt1.x, s.mPt1.y, s.mPt2.x, s.mPt2.y, 100, band));
    // Longer than 0.7 times the shortest along one axis, shorter than 0.7 times the longest.
    for (const SxSegment& seg : segments)
    {
        const float dx = std::fabs(seg.mPt2.x - seg.mPt1.x), dy = std::fabs(seg.mPt2.y - seg.mPt1.y);
        EXPECT_TRUE(dx > 28.0f || dy > 28.0f);
        EXPECT_LT(std::max(dx, dy), 140.0f);
    }

    // Longest 2: tiny searches over a full mask, the queue growing as needed.
    SxImageAlphaByte full(30, 30);
    full.fill(255);
    segments.clear();
    findStraightSegments(full, segments, 1, 2, 3, 1);
    EXPECT_FALSE(segments.empty());
    for (const SxSegment& seg : segments)
        EXPECT_LE(std::fabs(seg.mPt2.x - seg.mPt1.x) + std::fabs(seg.mPt2.y - seg.mPt1.y), 2.0f);

    // A huge longest length allocates for the walk, not for longest^3 points.
    {
        LargestAllocationProbe probe;
        segments.clear();
        findStraightSegments(full, segments, 1000, 1000, 3, 1);
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 20);
        }
        EXPECT_TRUE(segments.empty()); // nothing is 700 pixels away in a 30 x 30 mask
    }

    // An empty mask gives nothing.
    segments.clear();
    findStraightSegments(SxImageAlphaByte(30, 30), segments, 1, 20, 3, 1);
    EXPECT_TRUE(segments.empty());
}
