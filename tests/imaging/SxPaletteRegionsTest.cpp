/*
 * Exercises painting label regions with their nearest palette colours, on a picture small enough
 * to work out by hand. The fixture builds one region per column, a source whose column means are
 * known and a marked destination; its run method passes them to the function under test and keeps
 * the returned map. The tests then read the destination, the map and the rewritten labels. A
 * fixture serves for one run, because the call replaces the labels with region keys.
 */
#include "imaging/SxPaletteRegions.h"

#include <gtest/gtest.h>

namespace
{
SxPixel colour(uint8_t r, uint8_t g, uint8_t b)
{
    return SxPixel::fromPacked(sxPackColour(255, r, g, b));
}

/** Four label regions in a 4 x 2 picture (one per column) and a colour source whose column means
    are given. */
struct Fixture
{
    SxImageRgbaBytes labels{4, 2};
    SxImageRgbaBytes source{4, 2};
    SxImageRgbaBytes destination{4, 2};
    RegionMap map;

    // Needs at least four colours, since columns 0 to 3 index the vector without a bounds check.
    explicit Fixture(const std::vector<SxPixel>& columnColours)
    {
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y)
            {
                // The blue byte tells the columns apart: labels 0, 10, 20 and 30 come back as
                // region keys 1, 11, 21 and 31, one above the label, so label 0 gets a key too.
                labels.setPixel(sxPackColour(255, 0, 0, uint8_t(10 * x)), x, y);
                source.setPixel(columnColours[size_t(x)].toPacked(), x, y);
            }
        // One white pixel beforehand, so that a destination that was never cleared shows up.
        destination.setPixel(0xFFFFFFFFu, 0, 0);
    }
    // Runs even when a failed ASSERT leaves the test early, so the regions are released on that
    // path as well.
    ~Fixture() { map.clearRegions(); }

    void run(const std::vector<SxPixel>& palette, bool paint, bool merge)
    {
        map = paintRegionsFromPalette(destination, source, labels, palette, paint, merge, 5);
    }
};
} // namespace

TEST(PaletteRegions, EmptyAndOneColourPalettes)
{
    {
        SCOPED_TRACE("empty palette: cleared destination, colours unset");
        Fixture f({colour(9, 9, 9), colour(9, 9, 9), colour(9, 9, 9), colour(9, 9, 9)});
        f.run({}, true, true);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(f.destination.getPixel(i % 4, i / 4).toPacked(), 0u);
        ASSERT_EQ(f.map.keys.size(), 4u);
        // The source is grey 9 throughout, so a red of 0 cannot be a column mean.
        for (const int32_t key : f.map.keys)
            EXPECT_EQ(f.map.getRegion(key)->red, 0.0f);
        EXPECT_EQ(f.labels.getPixel(2, 1).b, 21) << "labels hold their region keys";
    }
    {
        SCOPED_TRACE("one colour paints everything opaque");
        Fixture f({colour(0, 0, 0), colour(90, 9, 9), colour(9, 200, 9), colour(255, 255, 255)});
        // The palette entry has alpha 3, yet the painted pixels must have alpha 255.
        f.run({SxPixel::fromPacked(sxPackColour(3, 70, 80, 90))}, true, false);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(f.destination.getPixel(i % 4, i / 4).toPacked(), sxPackColour(255, 70, 80, 90));
    }
}

TEST(PaletteRegions, NearestColourFirstOnTiesAndKeysInOrder)
{
    // Column means: 10 grey (equally near 0 and 20), near red, near blue, near red.
    Fixture f({colour(10, 10, 10), colour(220, 20, 20), colour(20, 20, 230), colour(240, 5, 5)});
    const std::vector<SxPixel> palette = {colour(0, 0, 0), colour(20, 20, 20), colour(255, 0, 0), colour(0, 0, 255)};
    f.run(palette, true, false);
    EXPECT_EQ(f.map.keys, (std::vector<int32_t>{1, 11, 21, 31}));
    EXPECT_EQ(f.destination.getPixel(0, 1).toPacked(), sxPackColour(255, 0, 0, 0));
    EXPECT_EQ(f.destination.getPixel(1, 0).toPacked(), sxPackColour(255, 255, 0, 0));
    EXPECT_EQ(f.destination.getPixel(2, 0).toPacked(), sxPackColour(255, 0, 0, 255));
    EXPECT_EQ(f.destination.getPixel(3, 1).toPacked(), sxPackColour(255, 255, 0, 0));
}

TEST(PaletteRegions, MergingBySnappedColour)
{
    const std::vector<SxPixel> columns = {colour(220, 20, 20), colour(20, 20, 230), colour(240, 5, 5),
                                          colour(5, 5, 250)};
    {
        SCOPED_TRACE("three palette colours, two used: two regions in palette order");
        Fixture f(columns);
        f.run({colour(0, 0, 255), colour(0, 255, 0), colour(255, 0, 0)}, true, true);
        // Columns 1 and 3 snap to blue and keep the lower key 11; columns 0 and 2 snap to red and
        // keep 1. Unused green yields no region.
        ASSERT_EQ(f.map.keys, (std::vector<int32_t>{11, 1})) << "blue's first region, then red's";
        EXPECT_EQ(f.map.regions.size(), 2u);
        EXPECT_EQ(f.map.getRegion(11)->pixels.size(), 4u);
        EXPECT_EQ(f.map.getRegion(1)->pixels.size(), 4u);
        // The merged region holds the palette's red, not 230, the mean of 220 and 240.
        EXPECT_EQ(f.map.getRegion(1)->red, 255.0f);
        EXPECT_EQ(f.destination.getPixel(3, 1).toPacked(), sxPackColour(255, 0, 0, 255));
    }
    {
        SCOPED_TRACE("a repeated palette colour counts once");
        Fixture f(columns);
        f.run({colour(255, 0, 0), colour(255, 0, 0), colour(0, 0, 255)}, false, true);
        ASSERT_EQ(f.map.keys, (std::vector<int32_t>{1, 11}));
        EXPECT_EQ(f.map.getRegion(1)->pixels.size(), 4u);
        EXPECT_EQ(f.destination.getPixel(0, 0).toPacked(), 0u) << "paint off leaves the cleared destination";
    }
}
