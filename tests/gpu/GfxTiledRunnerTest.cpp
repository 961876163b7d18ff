/*
 * Checks that rendering an image through a filter chain tile by tile gives the same bytes as one
 * pass over the whole image. Tile arithmetic is tested first on plain numbers, without a GL
 * context; the tests on the GpuTest fixture then run real filters on seeded noise. A tile is
 * enlarged by a margin so the filters see its neighbours, clipped at the image edges, rendered,
 * and only its interior is copied back. Rectangles are inclusive on all four sides, so a tile of
 * 2000 pixels starting at 0 ends at 1999.
 */
#include "gpu/GfxTiledRunner.h"

#include "GpuTestSupport.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxShaderSources.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// Two chained 3 x 3 convolutions with whole-number weights (so every result is an exact byte):
// each output pixel depends on input pixels up to 2 away.
struct NeighbourhoodChain
{
    // The constructor links sharpen to shift, so callers pass sharpen as the first filter of the
    // chain and shift as the last.
    Gfx3x3TextureSamplingFilter sharpen, shift;

    NeighbourhoodChain()
    {
        // The weights add up to 1, so flat areas keep their value while each pixel also depends on
        // its four direct neighbours. Both kernels are symmetric, so it makes no difference that
        // GL reads the nine numbers column by column.
        const float sharpenKernel[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
        const float shiftKernel[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
        setUp(sharpen, sharpenKernel);
        setUp(shift, shiftKernel);
        sharpen.addTarget(&shift);
    }

    // Frees GL objects, so a chain must be destroyed while the context is still held. As a local
    // of a test body it goes before TearDown runs.
    ~NeighbourhoodChain()
    {
        sharpen.releaseResources();
        shift.releaseResources();
    }

    static void setUp(Gfx3x3TextureSamplingFilter& filter, const float* kernel)
    {
        filter.initWithFragmentShader(gfx3x3ConvolutionFragmentShader);
        // glUniformMatrix3fv writes to the program in use, so this filter's program has to be made
        // current first.
        filter.getProgram()->use();
        glUniformMatrix3fv(filter.getProgram()->getUniformLocation("convolutionMatrix"), 1, GL_FALSE, kernel);
    }
};

struct Rect
{
    float left, top, right, bottom;
};

// Compares exactly, since tile bounds are whole numbers that a float holds without rounding. The
// text in what tells which rectangle failed.
void expectRect(const SxRect& r, Rect expected, const char* what)
{
    EXPECT_EQ(r.left, expected.left) << what;
    EXPECT_EQ(r.top, expected.top) << what;
    EXPECT_EQ(r.right, expected.right) << what;
    EXPECT_EQ(r.bottom, expected.bottom) << what;
}
} // namespace

TEST(GfxTileArithmetic, TileCountsAndBoundsCoverTheImageWithClippedLastTiles)
{
    struct Case
    {
        float width, height;
        int tileSize, columns, rows;
    };
    // Counts round up: 4500 / 2000 gives 3 columns, an exact 4000 gives 2 with no empty tile
    // behind them, and 4001 needs a third for its last column. A width of 0 gives 0 columns
    // although there is still 1 row.
    for (const Case c : {Case{1500, 1000, 2000, 1, 1}, Case{4500, 2100, 2000, 3, 2}, Case{4000, 2000, 2000, 2, 1},
                         Case{4001, 1, 2000, 3, 1}, Case{0, 300, 2000, 0, 1}})
    {
        // Starts at -1 because 0 is a valid answer in the last case; a count that was never
        // written would otherwise pass.
        int columns = -1, rows = -1;
        getTileCounts(c.width, c.height, c.tileSize, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(rows, c.rows) << c.width << " x " << c.height;
    }
    expectRect(getTileBounds(4500, 2100, 2000, 2, 1), {4000, 2000, 4499, 2099}, "last tile");
    expectRect(getTileBounds(4500, 2100, 2000, 1, 0), {2000, 0, 3999, 1999}, "inner tile");
}

TEST(GfxTileArithmetic, EnlargedTilesAreClippedAndTheirMarginsSayHowFarTheyReach)
{
    struct Case
    {
        int column, row;
        Rect enlarged, margins;
    };
    // Tile (1, 0) covers x 2000 to 3999 and grows to 1990 to 4009. Its top is already at 0, so it
    // cannot grow there and that margin is 0. Tile (2, 1) is stopped at 4499 and 2099 in the same
    // way.
    const std::vector<Case> cases = {
        {1, 0, {1990, 0, 4009, 2009}, {10, 0, 10, 10}},
        {0, 0, {0, 0, 2009, 2009}, {0, 0, 10, 10}},
        {2, 1, {3990, 1990, 4499, 2099}, {10, 10, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SxRect enlarged;
        GfxTileMargins margins;
        getTileBoundsWithMargin(4500, 2100, 2000, c.column, c.row, int(10.7f), enlarged, margins);
        expectRect(enlarged, c.enlarged, "enlarged");
        expectRect(SxRect(margins.left, margins.top, margins.right, margins.bottom), c.margins, "margins");
    }
}

TEST(GfxTileArithmetic, CopyTileInteriorWritesOnlyTheInterior)
{
    // A 6 x 5 enlarged tile at (2, 1) of a 10 x 8 image, reaching 1 pixel beyond on the left and top
    // and 2 on the right and bottom: interior x 3..5, y 2..3.
    ImagePtr image(new SxImageRgbaBytes(10, 8));
    std::vector<uint8_t> tile(6 * 5 * 4);
    // Values run from 1 to 30, so a copied pixel differs from an untouched one, which is expected
    // to read 0, and also shows which tile pixel it came from.
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = uint8_t(i / 4 + 1); // pixel number in the tile, + 1
    copyTileInterior(*image, tile.data(), 6 * 4, SxRect(2, 1, 7, 5), GfxTileMargins{1, 1, 2, 2});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const bool inside = x >= 3 && x <= 5 && y >= 2 && y <= 3;
            // At image pixel (3, 2) this gives (2 - 1) * 6 + (3 - 2) + 1 = 8, the pixel in the
            // second row and second column of the tile.
            const int expected = inside ? (y - 1) * 6 + (x - 2) + 1 : 0;
            EXPECT_EQ(int(image->getLinePointer(y)[x * 4]), expected) << x << ", " << y;
        }
}

using GfxTiledRunner = GpuTest;

TEST_F(GfxTiledRunner, APassThroughOverSeveralTilesGivesTheImageBackExactly)
{
    const ImagePtr original = makeNoiseImage(4100, 40, 17);
    ImagePtr image(original->clone());
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    // A margin of 0 is enough here because the pass-through reads no neighbours. The one filter is
    // both first and last of the chain, and 4100 columns make tiles 2000, 2000 and 100 wide.
    runFilterChainTiled(*image, &filter, &filter, 0.0f, 2000);
    EXPECT_EQ(countDifferentBytes(*image, *original), 0u);
    filter.releaseResources();
}

TEST_F(GfxTiledRunner, ANeighbourhoodChainGivesTheSameImageTiledAsInOnePass)
{
    struct Case
    {
        int width, height;
        // Both cases use more than the 2 pixels the chain reaches; with less, pixels beside a seam
        // would be computed from missing neighbours.
        float margin;
        int tileSize;
    };
    // Three tiles in a row (the last one narrow); then a 2 x 2 grid with every kind of clipped edge.
    for (const Case c : {Case{4100, 40, 3.0f, 2000}, Case{411, 389, 3.9f, 200}})
    {
        const ImagePtr original = makeNoiseImage(c.width, c.height, 29);
        NeighbourhoodChain chain;
        const ImagePtr whole = renderWhole(*original, &chain.sharpen, &chain.shift);

        ImagePtr tiled(original->clone());
        runFilterChainTiled(*tiled, &chain.sharpen, &chain.shift, c.margin, c.tileSize);
        EXPECT_EQ(countDifferentBytes(*tiled, *whole), 0u) << c.width << " x " << c.height;

        // Without the margin the seams show: the comparison above can see them.
        ImagePtr seamed(original->clone());
        runFilterChainTiled(*seamed, &chain.sharpen, &chain.shift, 0.0f, c.tileSize);
        EXPECT_GT(countDifferentBytes(*seamed, *whole), 0u) << c.width << " x " << c.height;
    }
}

TEST_F(GfxTiledRunner, TheTileHookSeesEveryEnlargedTileAndALaterFailurePutsTheImageBack)
{
    const ImagePtr original = makeNoiseImage(300, 150, 5);
    ImagePtr image(original->clone());
    GfxFilter filter;
    ASSERT_TRUE(filter.initWithFragmentShader(gfxPassThroughFragmentShader));
    // The hook receives enlarged bounds: the tiles 0 to 199 and 200 to 299 grow by 3 where they
    // meet, giving 0 to 202 and 197 to 299.
    std::vector<SxRect> seen;
    ASSERT_TRUE(
        runFilterChainTiled(*image, &filter, &filter, 3.0f, 200, [&](const SxRect& r) { seen.push_back(r); }).wasOk());
    ASSERT_EQ(seen.size(), 2u);
    expectRect(seen[0], {0, 0, 202, 149}, "first tile");
    expectRect(seen[1], {197, 0, 299, 149}, "second tile");

    // The second tile (another size, so a new framebuffer) fails after the first was written.
    NeighbourhoodChain chain;
    // Optional, so that the forced failure can begin inside the hook, in the middle of the run,
    // and be ended by reset() before the checks and the clean-up.
    std::optional<GfxForcedFailureScope> failing;
    int tiles = 0;
    const juce::Result result = runFilterChainTiled(*image, &chain.sharpen, &chain.shift, 3.0f, 200,
                                                    [&](const SxRect&)
                                                    {
                                                        // The hook runs before its tile is rendered, so
                                                        // arming the failure on the second call lets the
                                                        // first tile succeed and makes the second one fail.
                                                        if (++tiles == 2)
                                                            failing.emplace(GfxForcedFailure::framebuffer);
                                                    });
    failing.reset();
    EXPECT_TRUE(result.failed());
    // The chain changes the noise, so a first tile left in place would show up here.
    EXPECT_TRUE(image->equals(*original));
    filter.releaseResources();
}

TEST_F(GfxTiledRunner, AnEmptyImageIsLeftAloneAndATileSizeOfZeroMeansTheLargestTile)
{
    SxImageRgbaBytes empty;
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    runFilterChainTiled(empty, &filter, &filter, 4.0f, 2000);
    EXPECT_EQ(empty.data, nullptr);
    // A framebuffer of 0 shows that the filter never rendered, not merely that the image came out
    // unchanged.
    EXPECT_EQ(filter.getFramebuffer(), 0u);

    const ImagePtr original = makeNoiseImage(50, 30, 2);
    ImagePtr image(original->clone());
    runFilterChainTiled(*image, &filter, &filter, 1.0f, 0);
    EXPECT_TRUE(image->equals(*original));
    // The last input had the size of the whole image: a single tile, whose margin of 1 was clipped
    // away on all sides.
    EXPECT_EQ(filter.getInputSize(), (GfxSize{50.0f, 30.0f})) << "one tile";
    filter.releaseResources();
}

TEST_F(GfxTiledRunner, CopyImageThroughGpuGivesTheImageBack)
{
    // Noise fills the alpha byte too, so swapped channels or colours multiplied by alpha on the
    // way would be noticed.
    const ImagePtr original = makeNoiseImage(123, 45, 33);
    ImagePtr image(original->clone());
    copyImageThroughGpu(*image);
    EXPECT_TRUE(image->equals(*original));
}
