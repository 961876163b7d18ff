// The superpixels convert their copy to Lab on the GPU, so these tests run on the software
// rasteriser.
#include "imaging/SxSeedsSuperpixels.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
/** Opens the protected steps for the tests. */
class SeedsProbe : public SEEDSRevised
{
public:
    using SEEDSRevised::Direction;
    using SEEDSRevised::SEEDSRevised;
    using SEEDSRevised::wouldSplit;
    int getBlocksXNow() const { return blocksX; }
    int getBlocksYNow() const { return blocksY; }
};

// Lets a test run the block levels on their own, without iterate, and then call computeMeans and
// pixelDistance by hand.
class MeanProbe : public SEEDSRevisedMeanPixels
{
public:
    using SEEDSRevisedMeanPixels::SEEDSRevisedMeanPixels;
    void goToPixels() { runBlockLevels(1); }
};

SxImageRgbaBytes uniformImage(int width, int height, uint32_t colour = sxPackColour(255, 120, 140, 90))
{
    SxImageRgbaBytes image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(colour, x, y);
    return image;
}

// Copies the row-major buffer, so labels taken before iterate stay as they were while the
// superpixels go on changing their own.
std::vector<int32_t> labelsOf(const SEEDSRevised& seeds)
{
    return {seeds.getLabels(), seeds.getLabels() + size_t(seeds.getWidth()) * size_t(seeds.getHeight())};
}

/** Each label's pixels form one 4-connected piece: a flood from the first pixel of every label
    reaches all of its pixels. Returns the labels that fall apart. */
std::set<int32_t> disconnectedLabels(const std::vector<int32_t>& labels, int width, int height)
{
    std::vector<uint8_t> reached(labels.size(), 0);
    std::set<int32_t> flooded, broken;
    for (size_t start = 0; start < labels.size(); ++start)
    {
        if (reached[start])
            continue;
        const int32_t label = labels[start];
        // A flood marks the whole piece it starts in, so an unreached pixel whose label was
        // already flooded lies in a second piece. That piece is not flooded in turn: its other
        // pixels insert the same label again, which a set ignores.
        if (!flooded.insert(label).second)
        {
            broken.insert(label);
            continue;
        }
        std::vector<size_t> stack = {start};
        reached[start] = 1;
        while (!stack.empty())
        {
            const size_t at = stack.back();
            stack.pop_back();
            const int x = int(at % size_t(width)), y = int(at / size_t(width));
            const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : next)
            {
                // The range check has to precede the index: with width 5, x = -1 in row 2 would
                // give index 9, the last pixel of row 1, and join pieces across the border.
                if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height)
                    continue;
                const size_t index = size_t(n[1]) * size_t(width) + size_t(n[0]);
                if (!reached[index] && labels[index] == label)
                {
                    reached[index] = 1;
                    stack.push_back(index);
                }
            }
        }
    }
    return broken;
}
} // namespace

TEST(SeedsSuperpixels, SuperpixelCountChoosesLevelsAndBlocks)
{
    const SxImageRgbaBytes image = uniformImage(640, 480);
    struct Case
    {
        int requested, levels, blockWidth, blockHeight, superpixels;
    };
    // Each level doubles the block side, so a top block is the minimum block times 2^(levels - 1).
    // For 200 that is 2 * 16 = 32 by 3 * 16 = 48 pixels, giving 20 by 10 blocks; for 400 it is 4 *
    // 8 = 32 by 3 * 8 = 24, giving 20 by 20.
    for (const Case c : {Case{200, 5, 2, 3, 200}, Case{400, 4, 4, 3, 400}})
    {
        SCOPED_TRACE(c.requested);
        const SEEDSRevised seeds(image, c.requested, 5, 0, 0.1f);
        EXPECT_EQ(seeds.getNumberOfLevels(), c.levels);
        EXPECT_EQ(seeds.getMinimumBlockWidth(), c.blockWidth);
        EXPECT_EQ(seeds.getMinimumBlockHeight(), c.blockHeight);
        EXPECT_EQ(seeds.getNumberOfSuperpixels(), c.superpixels);
        EXPECT_TRUE(seeds.getLabConversionResult().wasOk()) << seeds.getLabConversionResult().getErrorMessage();
    }
}

TEST(SeedsSuperpixels, ImagesSmallerThanATopBlock)
{
    struct Case
    {
        const char* name;
        int width, height, levels, blockWidth, blockHeight;
        // Values after fitting. For 20 x 12, five levels of 2 x 2 blocks need a top block of 32
        // pixels and four need 16, both more than the height; three need 8, which leaves 20 / 8 =
        // 2 by 12 / 8 = 1 superpixels.
        int fittedLevels, superpixels;
    };
    const Case cases[] = {
        {"levels lowered until a top block fits", 20, 12, 5, 2, 2, 3, 2},
        {"one level, several blocks", 9, 4, 1, 3, 2, 1, 6},
        {"below one minimum block: one superpixel", 3, 1, 3, 4, 4, 1, 1},
        {"one pixel", 1, 1, 4, 2, 2, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImageRef photo(synthetic::makePhoto(c.width, c.height));
        SEEDSRevised seeds(*photo, c.levels, c.blockWidth, c.blockHeight, 4, 1, 0.0f);
        EXPECT_EQ(seeds.getNumberOfSuperpixels(), c.superpixels);
        seeds.initialize();
        seeds.iterate(3);
        EXPECT_EQ(seeds.getNumberOfLevels(), c.fittedLevels);
        EXPECT_EQ(seeds.getCurrentLevel(), 0);
        const auto labels = labelsOf(seeds);
        EXPECT_EQ(countDistinctLabels(labels.data(), c.height, c.width), c.superpixels);
        if (c.superpixels == 1)
        {
            EXPECT_EQ(std::count(labels.begin(), labels.end(), 0), c.width * c.height);
        }
    }
}

TEST(SeedsSuperpixels, OneLevelGoesStraightToPixels)
{
    ImageRef photo(synthetic::makePhoto(12, 8));
    SEEDSRevised seeds(*photo, 1, 4, 4, 4, 0, 0.0f);
    seeds.initialize();
    EXPECT_EQ(seeds.getCurrentLevel(), 0);
    // Blocks of 4 x 4 give 3 by 2 superpixels, numbered row by row: pixel (9, 5) gets (5 / 4) * 3
    // + 9 / 4 = 5.
    const auto initial = labelsOf(seeds);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(initial[size_t(y * 12 + x)], (y / 4) * 3 + x / 4);
    seeds.iterate(2);
    EXPECT_EQ(seeds.getCurrentLevel(), 0);
    EXPECT_EQ(countDistinctLabels(labelsOf(seeds).data(), 8, 12), 6);
}

TEST(SeedsSuperpixels, NothingMovesWhereNothingMayMove)
{
    {
        SCOPED_TRACE("one colour: no block and, without a neighbourhood, no pixel moves");
        const SxImageRgbaBytes image = uniformImage(64, 48);
        // Three levels of 2 x 2 blocks give 8 x 8 top blocks, 8 across and 6 down. Pixel (10, 17)
        // must keep its starting label (17 / 8) * 8 + 10 / 8 = 17.
        SEEDSRevised seeds(image, 3, 2, 2, 5, 0, 0.0f);
        seeds.initialize();
        seeds.iterate(4);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(seeds.getLabels()[y * 64 + x], (y / 8) * 8 + x / 8) << x << ", " << y;
    }
    {
        SCOPED_TRACE("one-pixel superpixels keep their pixel");
        ImageRef photo(synthetic::makePhoto(6, 5));
        // With 1 x 1 blocks each of the 30 pixels is a superpixel. Giving one to a neighbour would
        // leave its old superpixel empty, so each label must still equal its pixel index.
        SEEDSRevised seeds(*photo, 1, 1, 1, 4, 0, 0.0f);
        seeds.initialize();
        seeds.iterate(5);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(seeds.getLabels()[i], i);
    }
}

TEST(SeedsSuperpixels, SplitTestRefusesCuttingASuperpixel)
{
    // A 5 x 5 image with one level of 1 x 1 blocks: the label grid is the pixel grid.
    const SxImageRgbaBytes image = uniformImage(5, 5);
    SeedsProbe seeds(image, 1, 1, 1, 2, 0, 0.0f);
    seeds.initialize();
    // getLabels hands out the live buffer, so setGrid can replace the labels that wouldSplit
    // examines. initialize has to come first, because it writes the starting labels.
    int32_t* labels = seeds.getLabels();
    auto setGrid = [labels](const char* rows)
    {
        for (int i = 0; i < 25; ++i)
            labels[i] = rows[i] - '0';
    };
    using D = SeedsProbe::Direction;
    struct Case
    {
        const char* name;
        const char* grid;
        int row, column;
        // Which neighbour's label the cell would take: the table uses 0 for down, 1 for up, 2 for
        // right and 3 for left.
        D direction;
        bool splits;
    };
    // A cell splits its superpixel when neighbours of its own label hang together only through it.
    // In the first grid (1, 2) is the sole link between (1, 1) and (1, 3); in the second nothing
    // lies beyond it; in the third row 0 still joins both sides. In the fourth (0, 1) and (1, 0)
    // meet only at (1, 1). The last two put the cell on the border, where no outer row or column
    // can join its sides.
    const Case cases[] = {
        {"a one-pixel bridge moving down",
         "00000"
         "11111"
         "00000"
         "00000"
         "00000",
         1, 2, D(0), true},
        {"a bridge end moving down is fine",
         "00000"
         "11100"
         "00000"
         "00000"
         "00000",
         1, 2, D(0), false},
        {"a thick band may lose a pixel",
         "11111"
         "11111"
         "00000"
         "00000"
         "00000",
         1, 2, D(0), false},
        {"a corner link cut by moving right",
         "01000"
         "11000"
         "00000"
         "00000"
         "00000",
         1, 1, D(2), true},
        {"an edge row with both sides its own",
         "00000"
         "00000"
         "00000"
         "22222"
         "21112",
         4, 2, D(1), true},
        {"an edge column with both sides its own",
         "00000"
         "00001"
         "00021"
         "00001"
         "00000",
         2, 4, D(3), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setGrid(c.grid);
        EXPECT_EQ(seeds.wouldSplit(c.row, c.column, c.direction), c.splits);
    }
}

TEST(SeedsSuperpixels, SplitTestAtABlockLevelEndsAtTheBlockGrid)
{
    // 2 x 2 blocks under 4 x 4 top blocks: after initialize the grid is 4 x 4 blocks of an 8 x 8
    // image, so the last block row is not the image's last row.
    const SxImageRgbaBytes image = uniformImage(8, 8);
    SeedsProbe seeds(image, 2, 2, 2, 2, 0, 0.0f);
    seeds.initialize();
    ASSERT_EQ(seeds.getCurrentLevel(), 1);
    ASSERT_EQ(seeds.getBlocksYNow(), 4);
    const char* grid = "0000"
                       "0000"
                       "3333"
                       "1111";
    // Block labels sit in the image-sized buffer with its row stride of 8, not packed 4 to a row:
    // block (3, 1) is at index 3 * 8 + 1 = 25.
    for (int i = 0; i < 16; ++i)
        seeds.getLabels()[(i / 4) * 8 + i % 4] = grid[i] - '0';
    // Row 3 is the last block row, yet the buffer goes on to row 7. What row 4 holds is not part
    // of the grid and must not count as a link below (3, 1).
    EXPECT_TRUE(seeds.wouldSplit(3, 1, SeedsProbe::Direction(1))) << "moving up would cut (3, 0) from (3, 2)";
    EXPECT_FALSE(seeds.wouldSplit(3, 0, SeedsProbe::Direction(1))) << "an end of the row may go";
    EXPECT_TRUE(seeds.wouldSplit(3, 2, SeedsProbe::Direction(1)));
}

TEST(SeedsSuperpixels, SuperpixelsStayConnectedOnAPhoto)
{
    ImageRef photo(synthetic::makePhoto(240, 180));
    {
        SCOPED_TRACE("histogram pixel moves");
        SeedsProbe seeds(*photo, 4, 2, 2, 5, 1, 0.1f);
        seeds.initialize();
        seeds.iterate(3);
        const auto labels = labelsOf(seeds);
        EXPECT_TRUE(disconnectedLabels(labels, 240, 180).empty());
        // Connected labels alone would not show that a superpixel had lost its last pixel; the
        // count does.
        EXPECT_EQ(countDistinctLabels(labels.data(), 180, 240), seeds.getNumberOfSuperpixels());
    }
    for (const float weight : {0.0f, 0.5f})
    {
        SCOPED_TRACE(weight);
        SEEDSRevisedMeanPixels seeds(*photo, 60, 5, 1, 0.1f, weight);
        seeds.initialize();
        seeds.iterate(3);
        const auto labels = labelsOf(seeds);
        EXPECT_TRUE(disconnectedLabels(labels, 240, 180).empty());
        EXPECT_EQ(countDistinctLabels(labels.data(), 180, 240), seeds.getNumberOfSuperpixels());
    }
}

TEST(SeedsSuperpixels, SpatialWeightChoosesColourOrPosition)
{
    // One superpixel over an 8 x 8 picture: black on the left half, white on the right.
    SxImageRgbaBytes image = uniformImage(8, 8, sxPackColour(255, 0, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            image.setPixel(sxPackColour(255, 255, 255, 255), x, y);

    MeanProbe colourOnly(image, 8, 8, 4, 1, 0, 0.0f, 0.0f);
    colourOnly.initialize();
    colourOnly.goToPixels();
    colourOnly.computeMeans();
    EXPECT_GT(colourOnly.pixelDistance(0, 0, 0, 0), 0.0f);
    // Read as row 7, column 3, the second pixel is in the black half like the first. Only their
    // positions differ, and weight 0 must ignore that.
    EXPECT_EQ(colourOnly.pixelDistance(0, 0, 0, 0), colourOnly.pixelDistance(7, 3, 0, 0)) << "same colour";

    MeanProbe positionOnly(image, 8, 8, 4, 1, 0, 0.0f, 1.0f);
    positionOnly.initialize();
    positionOnly.goToPixels();
    positionOnly.computeMeans();
    // The mean position is (3.5, 3.5); the normaliser is 8^2 + 8^2.
    EXPECT_FLOAT_EQ(positionOnly.pixelDistance(0, 0, 0, 0), 24.5f / 128.0f);
    // Both corners are 3.5 from the mean each way: 3.5^2 + 3.5^2 = 24.5. This one is white and the
    // other black, yet the results agree. For (3, 4) the sum is 0.5^2 + 0.5^2 = 0.5.
    EXPECT_FLOAT_EQ(positionOnly.pixelDistance(7, 7, 0, 0), 24.5f / 128.0f) << "colour does not count";
    EXPECT_FLOAT_EQ(positionOnly.pixelDistance(3, 4, 0, 0), 0.5f / 128.0f);
}

TEST(SeedsSuperpixels, LabelOperations)
{
    std::vector<int32_t> labels = {7, 7, 3, 3, 9, 7};
    EXPECT_EQ(countDistinctLabels(labels.data(), 2, 3), 3);
    // New labels follow the order of first appearance, not of size: 7 becomes 0, 3 becomes 1 and 9
    // becomes 2.
    relabelConsecutive(labels.data(), 2, 3);
    EXPECT_EQ(labels, (std::vector<int32_t>{0, 0, 1, 1, 2, 0}));

    // Negative labels are left out of the count, keep their value and use up no new number, so 4
    // still becomes 0.
    std::vector<int32_t> withNegative = {-1, 4, 4, -1, 2, 2};
    EXPECT_EQ(countDistinctLabels(withNegative.data(), 2, 3), 2);
    relabelConsecutive(withNegative.data(), 2, 3);
    EXPECT_EQ(withNegative, (std::vector<int32_t>{-1, 0, 0, -1, 1, 1}));

    SxImageRgbaBytes image(3, 2);
    const uint8_t reds[] = {10, 11, 90, 50, 200, 60};
    for (int i = 0; i < 6; ++i)
        image.setPixel(sxPackColour(uint8_t(30 + i), reds[i], 20, uint8_t(i)), i % 3, i / 3);
    const std::vector<int32_t> meanLabels = {0, 0, -1, 1, 1, 1};
    // Means drop the fraction, and each pixel keeps its own alpha. Label 0 has red (10 + 11) / 2 =
    // 10 and blue (0 + 1) / 2 = 0; label 1 has red (50 + 200 + 60) / 3 = 103 and blue (3 + 4 + 5)
    // / 3 = 4.
    paintLabelsMean(meanLabels.data(), image);
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), sxPackColour(30, 10, 20, 0));
    EXPECT_EQ(image.getPixel(1, 0).toPacked(), sxPackColour(31, 10, 20, 0));
    EXPECT_EQ(image.getPixel(2, 0).toPacked(), sxPackColour(32, 0, 0, 0)) << "a negative label paints black";
    EXPECT_EQ(image.getPixel(2, 1).toPacked(), sxPackColour(35, 103, 20, 4));

    std::srand(21);
    paintLabelsRandom(meanLabels.data(), image);
    // Seeding again replays the random numbers the painting drew. Label n takes blue, green and
    // red from table[(n + 1) * 3] onwards, so label 0 uses entries 3 to 5 and label 1 entries 6 to
    // 8.
    std::srand(21);
    std::vector<int> table(9);
    for (int& v : table)
        v = std::rand() % 256;
    EXPECT_EQ(image.getPixel(0, 0).toPacked(),
              sxPackColour(30, uint8_t(table[5]), uint8_t(table[4]), uint8_t(table[3])));
    EXPECT_EQ(image.getPixel(1, 1).toPacked(),
              sxPackColour(34, uint8_t(table[8]), uint8_t(table[7]), uint8_t(table[6])));
    EXPECT_EQ(image.getPixel(2, 0).toPacked(), sxPackColour(32, 0, 0, 0));
}

TEST(SeedsSuperpixels, ContoursMarkBothSidesOfAnEdge)
{
    const SxImageRgbaBytes image = uniformImage(4, 3, sxPackColour(200, 1, 2, 3));
    const std::vector<int32_t> labels = {5, 5, 8, 8, 5, 5, 8, 8, 5, 5, 8, 8};
    const int32_t colour[3] = {0x1FF, 0x20, 0x30}; // blue, green, red: low bytes only
    ImageRef contours(drawLabelContours(labels.data(), image, colour));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool edge = x == 1 || x == 2;
            // Contour pixels are written with alpha 0, not the 200 of the source, and 0x1FF is cut
            // to a blue of 0xFF.
            EXPECT_EQ(contours->getPixel(x, y).toPacked(),
                      edge ? sxPackColour(0, 0x30, 0x20, 0xFF) : sxPackColour(200, 1, 2, 3))
                << x << ", " << y;
        }
    EXPECT_EQ(image.getPixel(1, 1).toPacked(), sxPackColour(200, 1, 2, 3)) << "the source stays";
}

TEST(SeedsSuperpixels, OneCallPaintingsPaintEverySuperpixelFlat)
{
    ImageRef photo(synthetic::makePhoto(160, 120));
    ImageRef mean(photo->clone());
    superpixelMeanColours(*mean, 40, 2, 5, 1, 0.1f, 0.3f);
    ImageRef random(photo->clone());
    std::srand(1);
    superpixelRandomColours(*random, 40, 2, 5, 1, 0.1f, 0.3f);

    // Both paint one colour per superpixel: the same label structure, so equal neighbours in one
    // picture are equal in the other.
    int sameInBoth = 0, sameInMean = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x + 1 < 160; ++x)
        {
            const bool m = mean->getPixel(x, y).toPacked() == mean->getPixel(x + 1, y).toPacked();
            const bool r = random->getPixel(x, y).toPacked() == random->getPixel(x + 1, y).toPacked();
            sameInMean += m;
            sameInBoth += m && r;
        }
    EXPECT_GT(sameInMean, 160 * 120 * 8 / 10);
    // Two neighbouring superpixels can share a rounded mean and still get different random
    // colours, so up to 5 percent of the pairs that match in the mean picture may differ in the
    // other.
    EXPECT_GE(sameInBoth, sameInMean * 95 / 100);
    EXPECT_EQ(mean->getPixel(3, 3).a, photo->getPixel(3, 3).a);
}
