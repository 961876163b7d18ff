/*
 * Checks the splitting of a picture into regions by joining neighbouring pixels in a forest of
 * sets, where each region is one tree and its root holds the region's colour. Small hand-made
 * pictures go through the whole segmentation, and the tests read the region count and root colours
 * from the returned forest or the painted image. The edge sort, the forest's joins and the
 * smoothing are also tested alone. Root colours can come from std::rand and palette picks come
 * from the shared generator, so each comparison reseeds its own source first. Painting overwrites
 * the image passed in, so copies are taken beforehand.
 */
#include "imaging/SxGraphSegmentation.h"
#include "imaging/SxGradientWatershed.h"
#include "imaging/SxRandom.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
/** A work image from rows of packed 0xRRGGBB colours. */
RgbImage rgbFrom(int width, int height, const std::vector<uint32_t>& colours)
{
    // The colours are read row by row, so the vector must hold at least width * height entries.
    // The casts keep the low byte: 0xC81E1E becomes 200, 30, 30.
    RgbImage image(width, height);
    for (int i = 0; i < width * height; ++i)
    {
        uint8_t* p = image.pixel(i % width, i / width);
        p[0] = uint8_t(colours[size_t(i)] >> 16);
        p[1] = uint8_t(colours[size_t(i)] >> 8);
        p[2] = uint8_t(colours[size_t(i)]);
    }
    return image;
}

constexpr uint32_t red = 0xC81E1E, blue = 0x1E1EC8, grey = 0x808080, green = 0x1EC81E;
} // namespace

TEST(GraphSegmentation, ComponentCountsOnSmallImages)
{
    // sigma 0 smooths with 0.01, whose second tap underflows to 0: the planes stay exact.
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<uint32_t> colours;
        float k;
        int minSize;
        int expected;
    };
    // In the diagonal case the two reds meet only through the down-right edge and the two blues
    // only through the up-right edge, so 2 regions prove both kinds of edge exist. In the last
    // case the single blue pixel is smaller than minSize 2 and has to join the reds although k is
    // 0.
    const Case cases[] = {
        {"one pixel", 1, 1, {red}, 500.0f, 20, 1},
        {"one row: right edges only", 4, 1, {red, red, blue, blue}, 0.0f, 1, 2},
        {"one column: down edges only", 1, 4, {red, red, blue, blue}, 0.0f, 1, 2},
        {"k 0 joins only equal colours", 2, 2, {red, blue, green, grey}, 0.0f, 1, 4},
        {"diagonals join (down-right and up-right)", 2, 2, {red, blue, blue, red}, 0.0f, 1, 2},
        {"minSize 0 keeps the threshold result", 3, 1, {red, blue, green}, 0.0f, 0, 3},
        {"minSize 1 keeps the threshold result", 3, 1, {red, blue, green}, 0.0f, 1, 3},
        {"minSize above the pixel count joins everything", 3, 2, {red, blue, green, grey, red, blue}, 0.0f, 100, 1},
        {"small pieces join a neighbour", 4, 1, {red, red, red, blue}, 0.0f, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RgbImage image = rgbFrom(c.width, c.height, c.colours);
        // -1 can't be a valid count, so a call that never sets it fails.
        int count = -1;
        const auto forest = segmentRgbImage(image, 0.0f, c.k, c.minSize, count, false);
        EXPECT_EQ(count, c.expected);
        EXPECT_EQ(forest->setCount, c.expected);
        EXPECT_EQ(forest->nodeCount, c.width * c.height);
    }
}

TEST(GraphSegmentation, RootsHoldTruncatedMeansAndPaintingKeepsAlpha)
{
    SxImageRgbaBytes image(2, 1);
    image.setPixel(sxPackColour(17, 10, 40, 200), 0, 0);
    image.setPixel(sxPackColour(99, 11, 41, 203), 1, 0);

    const auto forest = segmentGraphRgba(image, 0.0f, 1000.0f, 1.0f);
    ASSERT_EQ(forest->setCount, 1);
    // The colour is read at the root found for pixel 0. The means are 10.5, 40.5 and 201.5, cut to
    // 10, 40 and 201, and the root's alpha is 255 whatever the pixels had.
    const SxPixel mean = forest->nodes[size_t(forest->find(0))].colour;
    EXPECT_EQ(mean.toPacked(), sxPackColour(255, 10, 40, 201));
    EXPECT_EQ(image.getPixel(1, 0).toPacked(), sxPackColour(99, 11, 41, 203)) << "the image is not changed";

    SxImageRgbaBytes single(1, 1);
    single.setPixel(sxPackColour(5, 33, 66, 99), 0, 0);
    const auto one = segmentGraphRgba(single, 2.0f, 300.0f, 20.0f);
    EXPECT_EQ(one->setCount, 1);
    EXPECT_EQ(one->nodes[0].colour.toPacked(), sxPackColour(255, 33, 66, 99)) << "a lone pixel keeps its colour";

    // Only red, green and blue are replaced by the region's mean; the alphas 17 and 99 stay.
    segmentAndPaintMeanRgba(image, 0.0f, 1000.0f, 1.0f);
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), sxPackColour(17, 10, 40, 201));
    EXPECT_EQ(image.getPixel(1, 0).toPacked(), sxPackColour(99, 10, 40, 201));
}

TEST(GraphSegmentation, RandomColoursComeFromTheRandTableByRoot)
{
    const RgbImage image = rgbFrom(3, 1, {red, red, blue});
    std::srand(11);
    int count = 0;
    const auto forest = segmentRgbImage(image, 0.0f, 0.0f, 1, count, true);
    ASSERT_EQ(count, 2);

    // Reseeding replays the numbers the segmentation drew. It takes three per pixel, 9 for 3
    // pixels, whatever the number of regions, and keeps the low byte of each. The root's index
    // times 3 is where its colour starts, and unlike a mean colour its alpha is 0.
    std::srand(11);
    std::vector<int> table(9);
    for (int& value : table)
        value = std::rand() & 255;
    for (int v = 0; v < 3; ++v)
    {
        const int root = forest->find(v);
        const SxPixel colour = forest->nodes[size_t(root)].colour;
        EXPECT_EQ(colour.a, 0);
        EXPECT_EQ(colour.r, table[size_t(root) * 3]);
        EXPECT_EQ(colour.g, table[size_t(root) * 3 + 1]);
        EXPECT_EQ(colour.b, table[size_t(root) * 3 + 2]);
    }
    EXPECT_NE(forest->find(0), forest->find(2));
}

TEST(GraphSegmentation, EdgeSortIsStableAndMatchesAComparisonSort)
{
    // Merging sorts the caller's array in place, which is what this test reads. The first node of
    // each edge serves as its tag: weights 3, 1, 1, 0, 2 sort to tags 3, 1, 2, 4, 0, with the two
    // edges of weight 1 in their old order.
    std::vector<GraphEdge> edges = {{3.0f, 0, 1}, {1.0f, 1, 2}, {1.0f, 2, 3}, {0.0f, 3, 4}, {2.0f, 4, 5}};
    mergeGraphEdges(6, int(edges.size()), edges.data(), 0.0f);
    const int expectedA[] = {3, 1, 2, 4, 0};
    for (size_t i = 0; i < edges.size(); ++i)
        EXPECT_EQ(edges[i].a, expectedA[i]) << "position " << i;

    std::mt19937 random(5);
    std::vector<GraphEdge> many(20000);
    // Only 300 different weights for 20000 edges give many ties, and the second node is the edge's
    // own index, so any swap of equal edges shows.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {float(random() % 300) * 0.37f, int32_t(i % 1000), int32_t(i)};
    // The copy must be taken before the merge, which reorders the array.
    std::vector<GraphEdge> expected = many;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const GraphEdge& x, const GraphEdge& y) { return x.weight < y.weight; });
    mergeGraphEdges(20000, int(many.size()), many.data(), 10.0f);
    for (size_t i = 0; i < many.size(); ++i)
        ASSERT_EQ(many[i].b, expected[i].b) << "position " << i;
}

TEST(GraphSegmentation, ForestJoinsByDepth)
{
    // Each node starts as its own set, and each join lowers the count by one: 4, 3, 2. Node 3 is
    // never joined. The joins are given roots, and the size is read at a root too.
    SegmentForest forest(4);
    forest.join(0, 1); // equal depths: 0 goes under 1, which deepens
    EXPECT_EQ(forest.nodes[0].parent, 1);
    EXPECT_EQ(forest.nodes[1].depth, 1);
    forest.join(1, 2); // the deeper tree stays on top
    EXPECT_EQ(forest.nodes[2].parent, 1);
    EXPECT_EQ(forest.size(1), 3);
    EXPECT_EQ(forest.setCount, 2);
    EXPECT_EQ(forest.find(2), 1);
}

TEST(GraphSegmentation, GaussianSmoothingIsTheNormalisedSeparableKernel)
{
    FloatImage impulse(9, 7);
    impulse.row(3)[4] = 1000.0f;
    const auto smoothed = gaussianSmoothFloat(impulse, 1.0f);
    ASSERT_EQ(smoothed->width, 9);
    ASSERT_EQ(smoothed->height, 7);

    // The kernel is symmetric, so the middle tap counts once and the others twice: 1 + 2 * (0.6065
    // + 0.1353 + 0.0111 + 0.0003) = 2.5066. Dividing by the sum once for each axis makes the
    // centre 1000 / 2.5066^2, about 159.2.
    double taps[5], sum = 0.0;
    for (int i = 0; i < 5; ++i)
        sum += (i == 0 ? 1.0 : 2.0) * (taps[i] = std::exp(-0.5 * i * i));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const double expected = 1000.0 * taps[std::abs(x - 4)] / sum * taps[std::abs(y - 3)] / sum;
            EXPECT_NEAR(smoothed->row(y)[x], expected, 1e-3) << x << ", " << y;
        }

    // Sigma 3 reaches well past a 5 x 3 picture. A flat picture stays flat only if the weights
    // that fall outside still count with values from inside; reading zeros there would darken it.
    FloatImage flat(5, 3);
    std::fill(flat.data.begin(), flat.data.end(), 77.0f);
    const auto flatSmoothed = gaussianSmoothFloat(flat, 3.0f);
    for (const float v : flatSmoothed->data)
        EXPECT_NEAR(v, 77.0f, 1e-3);
}

TEST(GraphSegmentation, PalettePaintingDrawsFromThePaletteAndAnEmptyPaletteChangesNothing)
{
    ImageRef image(new SxImageRgbaBytes(6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image->setPixel(x < 3 ? sxPackColour(40, 200, 30, 30) : sxPackColour(90, 30, 30, 200), x, y);
    ImageRef before(image->clone());

    // An empty palette leaves the image as it was, but a work picture is still returned, holding
    // the image's own colours, such as blue 200 in the right half.
    const auto unchanged = segmentAndPaintPaletteRgba(*image, 0.5f, 100.0f, 2.0f, {});
    EXPECT_EQ(std::memcmp(image->data, before->data, 6 * 4 * 4), 0);
    EXPECT_EQ(unchanged->pixel(5, 3)[2], 200);

    const std::vector<SxPixel> palette = {SxPixel::fromPacked(sxPackColour(255, 1, 2, 3)),
                                          SxPixel::fromPacked(sxPackColour(255, 250, 240, 230))};
    seedSharedRandom(3);
    // Sigma 0 keeps the border between the halves sharp, so each half is one region. Both may draw
    // the same palette colour, so the checks below only ask for one colour within each half.
    const auto painted = segmentAndPaintPaletteRgba(*image, 0.0f, 10.0f, 1.0f, palette);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const SxPixel p = image->getPixel(x, y);
            EXPECT_EQ(p.a, x < 3 ? 40 : 90) << "alpha stays";
            EXPECT_TRUE((p.r == 1 && p.g == 2 && p.b == 3) || (p.r == 250 && p.g == 240 && p.b == 230));
            EXPECT_EQ(p.toPacked(), image->getPixel(x < 3 ? 0 : 5, 0).toPacked()) << "one colour per component";
            EXPECT_EQ(painted->pixel(x, y)[0], p.r);
        }

    // The repeat starts from the copy made before painting, because the image itself now holds
    // palette colours.
    ImageRef again(before->clone());
    seedSharedRandom(3);
    segmentAndPaintPaletteRgba(*again, 0.0f, 10.0f, 1.0f, palette);
    EXPECT_EQ(std::memcmp(image->data, again->data, 6 * 4 * 4), 0) << "the same seed paints the same picture";
}

TEST(GraphSegmentation, WatershedSegmentationIsTheWatershedWithItsFixedThreshold)
{
    const ImageRef photo(synthetic::makePhoto(64, 48));
    ImageRef segmented(photo->clone());
    segmentWatershedRgba(*segmented, 1.5f);
    ImageRef expected(photo->clone());
    // The fixed threshold is 10, and the only setting passed on is the blur of 1.5.
    watershedSegmentRgba(*expected, 10.0f, 1.5f);
    EXPECT_EQ(std::memcmp(segmented->data, expected->data, 64 * 48 * 4), 0);
    EXPECT_NE(std::memcmp(segmented->data, photo->data, 64 * 48 * 4), 0) << "the picture is flattened";
    for (int i = 0; i < 64 * 48; ++i)
        ASSERT_EQ(segmented->data[i * 4], photo->data[i * 4]) << "alpha stays";
}
