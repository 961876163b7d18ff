/*
 * Checks grids of float and 16-bit values: which sizes get memory, who owns it, and how values
 * move between grids and byte masks. Sources are mostly filled with their own indices, so a value
 * found in a target tells which cell it came from. Cells that must stay untouched are given marker
 * values beforehand. Copies and conversions between different sizes are expected to cover just the
 * shared top left area.
 */
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
SxFloatGrid countingGrid(int w, int h)
{
    // The cell (x, y) holds y * w + x; in a grid 4 wide, (2, 1) holds 6.
    SxFloatGrid grid(w, h);
    std::iota(grid.data, grid.data + grid.valueCount(), 0.0f);
    return grid;
}
} // namespace

TEST(SxGrids, SizesOutsideTheLimitsGiveEmptyGrids)
{
    struct Case
    {
        int w, h;
        bool allocated;
    } cases[] = {{3, 2, true},
                 {0, 5, false},
                 {-1, 5, false},
                 {5, -7, false},
                 {1 << 15, 1 << 15, false},
                 {(1 << 15) - 1, 1 << 15, true}};
    for (const Case& c : cases)
    {
        // Only accepted sizes are skipped. The refused 2^15 x 2^15, a product of 2^30, still
        // reaches the constructors because it must not allocate anything. The casts to size_t come
        // before the multiplication so that it is not done in int.
        if (c.allocated && size_t(c.w) * size_t(c.h) > 100000)
            continue; // the limit itself is what matters; no test allocates a gigabyte
        const SxFloatGrid f(c.w, c.h);
        const SxUShortGrid u(c.w, c.h);
        EXPECT_EQ(f.data != nullptr, c.allocated) << c.w << " x " << c.h;
        EXPECT_EQ(u.data != nullptr, c.allocated) << c.w << " x " << c.h;
        EXPECT_EQ(f.ownsData, c.allocated);
        if (!c.allocated)
        {
            EXPECT_EQ(f.width, 0);
            EXPECT_EQ(u.height, 0);
        }
        else
        {
            EXPECT_EQ(f.width, c.w);
            // New grids start at zero, which other tests here rely on when they set just a few
            // cells.
            for (size_t i = 0; i < f.valueCount(); ++i)
                ASSERT_EQ(f.data[i], 0.0f);
        }
    }
    // A wrapped caller buffer is never owned (and so never freed by the grid).
    float values[6] = {};
    const SxFloatGrid wrapped(values, 3, 2);
    EXPECT_EQ(wrapped.data, values);
    EXPECT_FALSE(wrapped.ownsData);
}

TEST(SxGrids, CopiesCoverTheOverlapOfDifferentSizes)
{
    const SxFloatGrid source = countingGrid(4, 3);
    const SxFloatGrid copy(source);
    EXPECT_TRUE(copy.ownsData);
    EXPECT_NE(copy.data, source.data);
    EXPECT_EQ(copy.data[11], 11.0f);

    // The widths differ, so rows have to be copied one by one; a single block copy would put
    // source value 5 at index 5 instead of 4.
    SxFloatGrid larger(5, 2);
    larger.data[4] = -1.0f;
    larger.copyFrom(source);
    EXPECT_EQ(larger.data[3], 3.0f);  // (3, 0)
    EXPECT_EQ(larger.data[4], -1.0f); // column 4 lies outside the source and keeps its value
    EXPECT_EQ(larger.data[5], 4.0f);  // (0, 1)

    SxUShortGrid u(3, 3);
    u.data[4] = 77;
    SxUShortGrid smaller(2, 2);
    smaller.data[3] = 9;
    // The cell (1, 1) is index 3 in the 2 x 2 grid but index 4 in the 3 x 3 grid.
    u.copyFrom(smaller);
    EXPECT_EQ(u.data[4], 9);
    const SxUShortGrid uCopy(u);
    EXPECT_EQ(uCopy.data[4], 9);
}

TEST(SxGrids, BlitPlacesTheSourceRectangleClippedToBothGrids)
{
    const SxFloatGrid source = countingGrid(4, 4);
    // The rectangle edges are inclusive, so 1 to 2 covers two cells. A source cell is found as
    // target - destination + left: for destination -2, target column 0 reads column 2.
    struct Case
    {
        float left, top, right, bottom, x, y;
        int checkX, checkY;
        float expected;
    } cases[] = {
        {1, 1, 2, 2, 0, 0, 0, 0, 5.0f},   // source (1, 1) lands at (0, 0)
        {1, 1, 2, 2, 0, 0, 1, 1, 10.0f},  // source (2, 2)
        {1, 1, 2, 2, 0, 0, 2, 2, -1.0f},  // outside the rectangle: untouched
        {0, 0, 3, 3, 3, 3, 3, 3, 0.0f},   // source (0, 0) at the far corner; the rest clipped off
        {0, 0, 3, 3, -2, -1, 0, 0, 6.0f}, // negative destination: source (2, 1) at (0, 0)
        {0, 0, 3, 3, 0, 0, 2, 1, 6.0f},   // same size, whole grid: a plain copy
    };
    for (const Case& c : cases)
    {
        SxFloatGrid target(4, 4);
        // The source holds 0 to 15, so -1 can only mean that the cell was not written.
        std::fill(target.data, target.data + 16, -1.0f);
        target.blitFrom(source, c.left, c.top, c.right, c.bottom, c.x, c.y);
        EXPECT_EQ(target.data[c.checkY * 4 + c.checkX], c.expected)
            << c.left << "," << c.top << " -> " << c.x << "," << c.y;
    }
    SxFloatGrid target(4, 4);
    // These offsets do not fit in an int, so they have to be limited before any conversion to cell
    // indices.
    target.blitFrom(source, 0, 0, 3, 3, 1e12f, -1e12f); // nothing lands, nothing overflows
    EXPECT_EQ(target.data[0], 0.0f);
}

TEST(SxGrids, RangeMaskConversionsAndTheEmptyGrid)
{
    float lo = 0, hi = 0;
    // An empty grid leaves the range inverted, low above high, which a caller can test for.
    getFloatGridRange(SxFloatGrid(), lo, hi);
    EXPECT_EQ(lo, 65535.0f);
    EXPECT_EQ(hi, -65535.0f);
    SxFloatGrid grid = countingGrid(3, 2);
    grid.data[2] = -4.5f;
    getFloatGridRange(grid, lo, hi);
    EXPECT_EQ(lo, -4.5f);
    EXPECT_EQ(hi, 5.0f);

    SxImageAlphaByte mask(2, 2);
    mask.data[0] = 255;
    mask.data[3] = 51;
    grid.setFromAlpha(mask); // overlap: columns 0..1 of both rows
    // Mask bytes are divided by 255, so 51 becomes 0.2. The mask cell (1, 1) lands at index 4 of
    // the grid, which is 3 wide.
    EXPECT_FLOAT_EQ(grid.data[0], 1.0f);
    EXPECT_FLOAT_EQ(grid.data[4], 0.2f);
    EXPECT_EQ(grid.data[2], -4.5f);

    SxUShortGrid u(2, 2);
    u.setFromMask(mask);
    // A byte v becomes v * 256 + 255, so 255 reaches the full 65535, but 0 becomes 255 rather than
    // 0.
    EXPECT_EQ(u.data[0], 65535);
    EXPECT_EQ(u.data[1], 255);
    EXPECT_EQ(u.data[3], 51 * 256 + 255);
    u.data[1] = 0x7fff;
    SxImageAlphaByte back(2, 2);
    u.writeToMask(back);
    EXPECT_EQ(back.data[0], 255);
    // The way back keeps the high byte without rounding: 0x7fff gives 0x7f, not 0x80. That also
    // makes the round trip exact, as 13311 >> 8 = 51.
    EXPECT_EQ(back.data[1], 0x7f);
    EXPECT_EQ(back.data[3], 51);
}
