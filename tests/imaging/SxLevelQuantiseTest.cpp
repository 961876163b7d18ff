// Level quantisation: the histogram weights, the nearest-level maps and their dither bias, the
// centroid loop's stop, and whole pictures mapped to at most the requested number of levels.
#include "imaging/SxLevelQuantise.h"
#include "ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace imagingtest;

namespace
{
SxLevelSet levelsOf(std::initializer_list<int> values)
{
    SxLevelSet levels{};
    for (int v : values)
        levels[size_t(v)] = v;
    return levels;
}

double gammaOf(int v)
{
    return std::pow(v / 255.0, 2.2);
}

/** Every byte value a picture holds after quantising (alpha included). */
std::set<int> bytesIn(const SxImageRgbaBytes& image)
{
    std::set<int> values;
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height) * 4; ++i)
        values.insert(image.data[i]);
    return values;
}

SxImageRgbaBytes greyRamp(int w, int h)
{
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto v = uint8_t((x * 255) / (w - 1));
            image.setPixel(sxPackColour(255, v, uint8_t(255 - v), uint8_t((v + y * 7) & 255)), x, y);
        }
    return image;
}
} // namespace

TEST(LevelQuantise, TransparentPixelsWeighLevelZeroAndBecomeZero)
{
    SxImageRgbaBytes image(7, 5);
    image.fill(sxPackColour(0, 200, 120, 40)); // colour under zero alpha
    SxLevelHistogram histogram{};
    levelHistogram(image, histogram);
    EXPECT_EQ(histogram[0], 4.0 * 35);
    for (size_t v = 1; v < 256; ++v)
        ASSERT_EQ(histogram[v], 0.0) << v;

    quantizeToLevels(image, 6, false);
    EXPECT_EQ(bytesIn(image), std::set<int>{0});
}

TEST(LevelQuantise, HistogramWeighsColoursByAlphaAndCountsAlpha)
{
    SxImageRgbaBytes image(2, 1);
    image.setPixel(sxPackColour(51, 10, 10, 20), 0, 0);
    image.setPixel(sxPackColour(255, 20, 30, 40), 1, 0);
    SxLevelHistogram histogram{};
    histogram[10] = 1.0; // it adds to what is there
    levelHistogram(image, histogram);
    EXPECT_DOUBLE_EQ(histogram[10], 1.0 + 2 * 0.2);
    EXPECT_DOUBLE_EQ(histogram[20], 0.2 + 1.0);
    EXPECT_DOUBLE_EQ(histogram[30], 1.0);
    EXPECT_DOUBLE_EQ(histogram[51], 1.0);
    EXPECT_DOUBLE_EQ(histogram[255], 1.0);
}

TEST(LevelQuantise, AlphaIsQuantisedWithTheColours)
{
    // Two levels, 0 and 255: a byte goes up when gamma puts it nearer 255 (above about 186).
    struct Case
    {
        uint8_t alpha, value;
        uint32_t expected;
    };
    const Case cases[] = {
        {200, 200, sxPackColour(255, 255, 255, 255)}, // alpha up: the pixel keeps a level as alpha
        {200, 60, sxPackColour(255, 0, 0, 0)},
        {230, 190, sxPackColour(255, 255, 255, 255)},
        {150, 240, 0}, // alpha maps to 0: the whole pixel is 0
        {30, 255, 0},
    };
    for (const Case& c : cases)
    {
        SxImageRgbaBytes image(3, 2);
        image.fill(sxPackColour(c.alpha, c.value, c.value, c.value));
        quantizeToLevels(image, 2, false);
        EXPECT_EQ(image.getPixel(1, 1).toPacked(), c.expected) << int(c.alpha) << " " << int(c.value);
    }
}

TEST(LevelQuantise, DitherAlternatesHalfwayValuesInACheckerboard)
{
    const SxLevelSet levels = levelsOf({0, 255});
    // 187 lies just above the gamma midpoint of 0 and 255, 100 well within the lower third, 230
    // in the upper third.
    ASSERT_GT(gammaOf(187), 0.5);
    ASSERT_LT(gammaOf(187), 0.51);
    struct Case
    {
        uint8_t value, even, odd;
    };
    const Case cases[] = {{187, 255, 0}, {100, 0, 0}, {230, 255, 255}, {0, 0, 0}, {255, 255, 255}};
    for (const Case& c : cases)
    {
        SxImageRgbaBytes image(4, 3);
        image.fill(sxPackColour(255, c.value, c.value, c.value));
        applyLevelMaps(image, levels, true);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(image.getPixel(x, y).r, (x + y) % 2 == 0 ? c.even : c.odd)
                    << int(c.value) << " at " << x << ", " << y;
    }

    // Without dither the nearest level on the gamma scale serves every pixel.
    SxImageRgbaBytes plain(4, 3);
    plain.fill(sxPackColour(255, 187, 187, 187));
    applyLevelMaps(plain, levels, false);
    EXPECT_EQ(bytesIn(plain), std::set<int>{255});
}

TEST(LevelQuantise, MapsLeanAsTheirBiasSays)
{
    const SxLevelSet levels = levelsOf({0, 100, 200, 255});
    SxLevelMap plain{}, biased{}, up{};
    nearestLevelMap(levels, plain, false);
    nearestLevelMap(levels, biased, true);
    nearestLevelMapBiasedUp(levels, up);
    for (int v = 0; v < 256; ++v)
    {
        int below = v, above = v;
        while (levels[size_t(below)] != below && below > 0)
            --below;
        while (levels[size_t(above)] != above)
            ++above;
        const double down = gammaOf(v) - gammaOf(below), rise = gammaOf(above) - gammaOf(v);
        EXPECT_EQ(plain[size_t(v)], down >= rise ? above : below) << v;
        EXPECT_EQ(biased[size_t(v)], rise <= down * 0.5 ? above : below) << v;
        EXPECT_EQ(up[size_t(v)], down >= rise * 0.5 ? above : below) << v;
    }
}

TEST(LevelQuantise, CentroidLoopStopsWhenTheErrorRepeats)
{
    // Weight only on the levels themselves: the first update moves nothing, the second finds the
    // same error and the loop ends.
    SxLevelHistogram settled{};
    settled[128] = 10.0;
    settled[40] = 3.0;
    SxLevelSet levels = levelsOf({0, 40, 128, 255});
    EXPECT_EQ(refineLevels(settled, levels), 2);
    EXPECT_EQ(levels, levelsOf({0, 40, 128, 255}));

    // Weight away from the levels: they move toward it and the loop still ends in a few steps.
    SxLevelHistogram spread{};
    for (int v = 60; v <= 90; ++v)
        spread[size_t(v)] = 1.0;
    for (int v = 150; v <= 170; ++v)
        spread[size_t(v)] = 2.0;
    SxLevelSet moving = levelsOf({0, 30, 220, 255});
    const int updates = refineLevels(spread, moving);
    EXPECT_GT(updates, 2);
    EXPECT_LT(updates, 100);
    SxLevelSet again = moving;
    updateLevels(spread, again);
    EXPECT_EQ(again, moving) << "the loop stopped at a fixed point";
    EXPECT_EQ(refineLevels(spread, moving, 1), 1) << "the cap holds";
}

TEST(LevelQuantise, StartingLevelsAreEvenOnTheGammaScale)
{
    SxLevelSet levels{};
    initialLevels(4, levels);
    EXPECT_EQ(levels, levelsOf({0, 155, 212, 255}));
    initialLevels(1, levels); // held to two levels
    EXPECT_EQ(levels, levelsOf({0, 255}));
}

TEST(LevelQuantise, PicturesKeepAtMostTheRequestedLevels)
{
    for (int count : {2, 3, 5, 8})
        for (bool dither : {false, true})
        {
            SxImageRgbaBytes image = greyRamp(64, 9);
            quantizeToLevels(image, count, dither);
            const std::set<int> values = bytesIn(image);
            EXPECT_LE(int(values.size()), count) << count << (dither ? " dithered" : "");
            EXPECT_TRUE(values.count(255)) << count;
        }
}

TEST(LevelQuantise, SameResultOnOneThreadAndAllCores)
{
    const SxImageRgbaBytes source = noiseImage(301, 887, 5);
    SxImageRgbaBytes single(source.width, source.height), all(source.width, source.height);
    single.copyFrom(source);
    all.copyFrom(source);
    {
        ThreadLimit one(1);
        quantizeToLevels(single, 6, true);
    }
    quantizeToLevels(all, 6, true);
    EXPECT_TRUE(sameBytes(single, all));
}
