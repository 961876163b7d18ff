/*
 * Builds region maps from small label images, then queries, merges and sorts them, and checks a
 * set of mask, checksum and ordering helpers. buildRegionMap groups equal colours into regions and
 * writes each region's key back into the image, the key being the label colour plus one. Expected
 * keys therefore sit one above the labels in the test data. The map stores regions by pointer
 * alongside a separate key list and neighbour lists, and merging has to keep these in step. Each
 * map sits in a holder that releases its regions on scope exit.
 */
#include "imaging/SxRegionMap.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** A label image from packed 0xRRGGBB colours, alpha 255. */
SxImageRgbaBytes labelImage(int width, int height, const std::vector<uint32_t>& colours)
{
    SxImageRgbaBytes image(width, height);
    for (int i = 0; i < width * height; ++i)
    {
        // The list must hold at least width * height colours, row by row, as nothing checks its
        // length. In a 3 x 3 image, index 4 lands at column 1, row 1.
        const uint32_t c = colours[size_t(i)];
        image.setPixel(sxPackColour(255, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)), i % width, i / width);
    }
    return image;
}

// Reassembles the key that buildRegionMap wrote into a pixel, ignoring alpha: channels 0x10, 0x20,
// 0x31 give 0x102031.
int32_t keyOf(const SxImageRgbaBytes& image, int x, int y)
{
    const SxPixel p = image.getPixel(x, y);
    return p.r * 65536 + p.g * 256 + p.b;
}

/** Releases a map's regions when the test ends. */
struct MapHolder
{
    RegionMap map;
    // Runs even when a failed ASSERT leaves the test early, so the regions are released on that
    // path too.
    ~MapHolder() { map.clearRegions(); }
};

using Keys = std::vector<int32_t>;
} // namespace

TEST(RegionMap, BuildingKeysRegionsAndNeighbours)
{
    {
        SCOPED_TRACE("one colour");
        SxImageRgbaBytes image = labelImage(3, 2, std::vector<uint32_t>(6, 0x102030));
        MapHolder h;
        EXPECT_TRUE(buildRegionMap(image, h.map));
        EXPECT_EQ(h.map.keys, Keys{0x102031});
        EXPECT_EQ(h.map.getRegion(0x102031)->pixels.size(), 6u);
        EXPECT_TRUE(h.map.getNeighbours(0x102031).empty());
        // Building rewrites the label image in place, so afterwards its pixels hold keys (0x102030
        // has become 0x102031) and no longer the original labels.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(keyOf(image, i % 3, i / 3), 0x102031);
        EXPECT_EQ(image.getPixel(0, 0).a, 255);
    }
    {
        SCOPED_TRACE("white shares a key with (254, 254, 254); black is key 1");
        SxImageRgbaBytes image = labelImage(3, 1, {0xFFFFFF, 0xFEFEFE, 0x000000});
        MapHolder h;
        buildRegionMap(image, h.map);
        // White is treated as 0xFEFEFE before the one is added; 0xFFFFFF + 1 would not fit in
        // three colour channels. The keys come out in ascending order.
        EXPECT_EQ(h.map.keys, (Keys{1, 0xFEFEFF}));
        EXPECT_EQ(h.map.getRegion(0xFEFEFF)->pixels.size(), 2u);
        EXPECT_EQ(keyOf(image, 0, 0), 0xFEFEFF);
        EXPECT_EQ(keyOf(image, 2, 0), 1);
    }
    {
        SCOPED_TRACE("regions touching only at a corner are neighbours");
        // A at the top left, B at the centre, C around both.
        SxImageRgbaBytes image = labelImage(3, 3, {0xA, 0xC, 0xC, 0xC, 0xB, 0xC, 0xC, 0xC, 0xC});
        MapHolder h;
        buildRegionMap(image, h.map);
        // Shifted by one, A is key 0xB, B is 0xC and C is 0xD. A and B meet only diagonally, yet
        // each must list the other.
        EXPECT_EQ(h.map.keys, (Keys{0xB, 0xC, 0xD}));
        EXPECT_EQ(h.map.getNeighbours(0xB), (Keys{0xC, 0xD}));
        EXPECT_EQ(h.map.getNeighbours(0xC), (Keys{0xB, 0xD}));
        EXPECT_EQ(h.map.getNeighbours(0xD), (Keys{0xB, 0xC}));
        // An unknown key is a valid question for all three lookups: an empty list, a null pointer
        // and the end iterator.
        EXPECT_TRUE(h.map.getNeighbours(0x77).empty());
        EXPECT_EQ(h.map.getRegion(0x77), nullptr);
        EXPECT_EQ(h.map.findRegion(0x77), h.map.regions.end());
    }
}

TEST(RegionMap, MergingMovesPixelsKeysAndNeighbours)
{
    // Columns: A A | B B | C, so A-B and B-C touch.
    SxImageRgbaBytes image = labelImage(5, 1, {0x1, 0x1, 0x2, 0x2, 0x3});
    MapHolder h;
    buildRegionMap(image, h.map);
    // Labels 1, 2 and 3 became keys 2, 3 and 4. Distinct extra values show whose list comes first
    // after the merge.
    h.map.getRegion(2)->extraValues = {7};
    h.map.getRegion(3)->extraValues = {8};

    h.map.mergeRegions({2, 3}); // equal sizes: the first key survives
    ASSERT_NE(h.map.getRegion(2), nullptr);
    EXPECT_EQ(h.map.getRegion(3), nullptr);
    EXPECT_EQ(h.map.keys, (Keys{2, 4}));
    EXPECT_EQ(h.map.getRegion(2)->pixels.size(), 4u);
    EXPECT_EQ(h.map.getRegion(2)->extraValues, (Keys{7, 8}));
    // Key 3's link to 4 passes to the survivor, and 4 now names 2 in place of 3. The survivor must
    // not list itself.
    EXPECT_EQ(h.map.getNeighbours(2), Keys{4});
    EXPECT_EQ(h.map.getNeighbours(4), Keys{2});
    EXPECT_TRUE(h.map.neighbours.find(3) == h.map.neighbours.end());

    h.map.mergeRegions(orderedKeyPair(4, 2)); // the larger region survives
    EXPECT_EQ(h.map.keys, Keys{2});
    EXPECT_EQ(h.map.getRegion(2)->pixels.size(), 5u);
    EXPECT_TRUE(h.map.getNeighbours(2).empty());
}

TEST(RegionMap, UniformityAndMergingUniformNeighbours)
{
    // Three label regions; the colour image is one colour over the first two only.
    SxImageRgbaBytes labels = labelImage(3, 1, {0x1, 0x2, 0x3});
    const SxImageRgbaBytes colours = labelImage(3, 1, {0x505050, 0x505050, 0x909090});
    MapHolder h;
    buildRegionMap(labels, h.map);
    EXPECT_TRUE(h.map.isRegionUniform(colours, 2));
    // An empty pixel list counts as uniform whatever colour is asked for.
    EXPECT_TRUE(isPixelListUniform(colours, 0x123456, {}));
    EXPECT_FALSE(isPixelListUniform(colours, 0x505050, {{0, 0}, {2, 0}}));
    // The last argument is the key of the region to compare with. Key 99 does not exist and gives
    // false, key 3 has the same 0x505050, and key 4 is 0x909090.
    EXPECT_FALSE(h.map.matchesRegionColour(colours, *h.map.getRegion(2), 99));
    EXPECT_TRUE(h.map.matchesRegionColour(colours, *h.map.getRegion(2), 3));
    EXPECT_FALSE(h.map.matchesRegionColour(colours, *h.map.getRegion(2), 4));

    h.map.mergeUniformNeighbours(colours);
    EXPECT_EQ(h.map.keys, (Keys{2, 4}));
    EXPECT_EQ(h.map.getRegion(2)->pixels.size(), 2u);
}

TEST(RegionMap, SortingBoundsAndClearing)
{
    MapHolder h;
    const int sizes[][2] = {{9, 5}, {3, 5}, {4, 7}};
    for (const auto& s : sizes)
    {
        // The map takes ownership of the region once it is stored. Filling it by hand means the
        // key list has to be extended as well, since sorting works on that list.
        auto* region = new Region(s[0]);
        for (int i = 0; i < s[1]; ++i)
            region->addPixel(i, s[0]);
        h.map.regions[s[0]] = region;
        h.map.keys.push_back(s[0]);
    }
    h.map.sortKeysBySize();
    // Largest first, with ties going to the smaller key: 3 and 9 both have five pixels, and 9 was
    // added first.
    EXPECT_EQ(h.map.keys, (Keys{4, 3, 9}));

    Region spread(1);
    spread.addPixel(2, 3);
    spread.addPixel(5, 1);
    int x, y, w, hgt;
    spread.getBounds(x, y, w, hgt);
    // Width and height count both end pixels: columns 2 to 5 make 4 and rows 1 to 3 make 3.
    EXPECT_EQ((std::vector<int>{x, y, w, hgt}), (std::vector<int>{2, 1, 4, 3}));
    Region empty(2);
    empty.getBounds(x, y, w, hgt);
    EXPECT_EQ((std::vector<int>{x, y, w, hgt}), (std::vector<int>{0, 0, 0, 0}));

    h.map.clearRegions();
    EXPECT_TRUE(h.map.regions.empty());
    // Clearing keeps the key list, so these keys no longer lead to a region. The holder clears the
    // same map again at scope exit, which must work on an empty map.
    EXPECT_EQ(h.map.keys.size(), 3u);
}

TEST(RegionMap, SmallUtilities)
{
    const uint8_t mask[] = {0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 0, 0};
    int cx = -1, cy = -1;
    maskCentroid(mask, 4, 3, cx, cy);
    // The set bytes are at indices 5 and 7, which are (1, 1) and (3, 1) in a mask four wide; their
    // mean is (2, 1).
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 1);
    const uint8_t none[4] = {};
    maskCentroid(none, 2, 2, cx, cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);

    const uint8_t abc[] = {'a', 'b', 'c'};
    // By hand: the low sum is 1 + 97 + 98 + 99 = 295 = 0x127, the high sum 98 + 196 + 295 = 589 =
    // 0x24D.
    EXPECT_EQ(adler32Continue(1, abc, 3, false), 0x024D0127u);
    // Null data restarts the checksum at 1 and drops the running value 77, whereas zero length
    // with valid data keeps it.
    EXPECT_EQ(adler32Continue(77, nullptr, 3, false), 1u);
    EXPECT_EQ(adler32Continue(0, abc, 0, false), 0u);
    EXPECT_EQ(adler32Continue(0, abc, 0, true), 0xFFFFFFFFu);
    // Long enough that the high sum, left unreduced, would pass 32 bits. The reference reduces
    // after every byte, and the split call shows that a result can be fed back in to continue.
    std::vector<uint8_t> long_(20000);
    uint32_t s1 = 1, s2 = 0;
    for (size_t i = 0; i < long_.size(); ++i)
    {
        long_[i] = uint8_t(255 - i % 7);
        s1 = (s1 + long_[i]) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    EXPECT_EQ(adler32Continue(1, long_.data(), long_.size(), false), (s2 << 16) | s1);
    EXPECT_EQ(adler32Continue(adler32Continue(1, long_.data(), 7000, false), long_.data() + 7000, 13000, false),
              (s2 << 16) | s1);

    EXPECT_EQ(differencesOf({3.0f, 5.0f, 4.0f}), (std::vector<float>{3.0f, 2.0f, -1.0f}));
    EXPECT_TRUE(differencesOf({}).empty());
    // A packed point keeps one coordinate in each 16-bit half. The corner has three neighbours
    // inside the 3 x 3 area and the centre eight, listed with the low half running fastest.
    EXPECT_EQ(packedNeighbours(0, 3, 3), (std::vector<uint32_t>{1u, 1u << 16, 1u | (1u << 16)}));
    EXPECT_EQ(packedNeighbours(1u | (1u << 16), 3, 3).size(), 8u);
    EXPECT_EQ(packedNeighbours(1u | (1u << 16), 3, 3)[1], 1u);

    std::vector<std::pair<int32_t, int32_t>> pairs = {{2, 0}, {5, 1}, {2, 2}, {-1, 3}};
    // Pairs with equal first values keep their order in both directions, so the descending result
    // is not simply the ascending one reversed.
    sortPairsByFirst(pairs, false);
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{-1, 3}, {2, 0}, {2, 2}, {5, 1}}));
    sortPairsByFirst(pairs, true);
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {2, 0}, {2, 2}, {-1, 3}}));

    Region bright(1), dark(2);
    bright.green = 200.0f;
    dark.red = 200.0f; // red weighs less than green
    EXPECT_TRUE(compareRegionBrightness(&bright, &dark));
    EXPECT_FALSE(compareRegionBrightness(&dark, &bright));
    EXPECT_TRUE(compareFloatLess(1.0f, 2.0f));
    EXPECT_EQ(orderedKeyPair(9, 4), (std::pair<int32_t, int32_t>{4, 9}));
}
