// Halftone screens: threshold matrices, the filter against a slow reference, its mended settings,
// and the screened photo (build/test/test-output/imaging_halftone.png, a golden picture).
#include "imaging/SxHalftone.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using imagingtest::noiseImage;
using imagingtest::sameBytes;

namespace
{
SxImageRgbaBytes screened(const SxImageRgbaBytes& source, float cell, int oversample, int mode, int spot)
{
    SxImageRgbaBytes out(source.width, source.height);
    halftoneScreenFilter(source, out, cell, oversample, mode, spot);
    return out;
}

/** The screen written out plainly: every sample position rotated, wrapped into the cell and
    compared, weights by the tent. */
SxImageRgbaBytes slowScreen(const SxImageRgbaBytes& source, float cell, int oversample, const double angles[3],
                            int spot)
{
    const int w = int(std::lround(std::max(1.0f, std::fabs(cell)) * oversample));
    const std::vector<uint8_t> m = buildSpotThresholdMatrix(spot, w);
    const int r = oversample / 2;
    SxImageRgbaBytes out(source.width, source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
        {
            const SxPixel p = source.getPixel(x, y);
            const int values[3] = {p.r, p.g, p.b};
            int result[3];
            for (int c = 0; c < 3; ++c)
            {
                const double a = double(float(angles[c] * M_PI / 180.0));
                const double u = std::floor(std::sin(a) * y * oversample + std::cos(a) * x * oversample + 0.5);
                const double v = std::floor(std::cos(a) * y * oversample - std::sin(a) * x * oversample + 0.5);
                long sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                    {
                        const long col = ((long(u) + dx) % w + w) % w, row = ((long(v) + dy) % w + w) % w;
                        if (values[c] > m[size_t(row * w + col)])
                            sum += (r - std::abs(dx) + 1) * (r - std::abs(dy) + 1) * 255;
                    }
                result[c] = int(sum / ((r + 1) * (r + 1) * (r + 1) * (r + 1)));
            }
            out.setPixel(sxPackColour(p.a, uint8_t(result[0]), uint8_t(result[1]), uint8_t(result[2])), x, y);
        }
    return out;
}
} // namespace

TEST(SxHalftone, ThresholdMatrices)
{
    EXPECT_STREQ(halftoneSpotFunctions[3].name, "PS Square (Euclidean Dot)");
    EXPECT_EQ(halftoneSpotFunctions[halftoneSpotFunctionCount].function, nullptr);

    // Diamond is balanced: corners 254, edge middles 127, centre 0.
    EXPECT_EQ(buildSpotThresholdMatrix(2, 3), (std::vector<uint8_t>{254, 127, 254, 127, 0, 127, 254, 127, 254}));
    // Round ranks its values: corners (-1) first, then edge middles (0), the centre (1) last; equal
    // values keep raster order.
    EXPECT_EQ(buildSpotThresholdMatrix(0, 3), (std::vector<uint8_t>{0, 113, 28, 141, 226, 170, 56, 198, 85}));
    // Rank thresholds of an unbalanced function are spread over 0..254 without repeats.
    for (int spot : {0, 1, 3, 4})
    {
        const std::vector<uint8_t> m = buildSpotThresholdMatrix(spot, 15);
        EXPECT_EQ(*std::max_element(m.begin(), m.end()), 224 * 255 / 225) << spot;
        EXPECT_EQ(*std::min_element(m.begin(), m.end()), 0) << spot;
    }
    // One position: the centre, threshold 0; a spot index out of range is Round.
    EXPECT_EQ(buildSpotThresholdMatrix(0, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(buildSpotThresholdMatrix(2, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(buildSpotThresholdMatrix(9, 7), buildSpotThresholdMatrix(0, 7));
    EXPECT_EQ(buildSpotThresholdMatrix(-1, 7), buildSpotThresholdMatrix(0, 7));
    EXPECT_TRUE(buildSpotThresholdMatrix(0, 0).empty());
}

TEST(SxHalftone, ScreenMatchesThePlainFormulaIncludingWrappedCoordinates)
{
    const SxImageRgbaBytes source = noiseImage(23, 17, 5);
    const double perChannel[3] = {15, 75, 0}, single[3] = {15, 15, 15}, diagonal[3] = {45, 45, 45};
    struct Case
    {
        float cell;
        int oversample, mode, spot;
        const double* angles;
    };
    const Case cases[] = {{6, 3, 1, 0, perChannel},
                          {4.5f, 2, 0, 3, single},
                          {7, 1, 3, 4, diagonal},
                          {5, 4, 1, 2, perChannel},
                          {8, 3, 0, 1, single}};
    for (const Case& c : cases)
        EXPECT_TRUE(sameBytes(screened(source, c.cell, c.oversample, c.mode, c.spot),
                              slowScreen(source, c.cell, c.oversample, c.angles, c.spot)))
            << "cell " << c.cell << " oversample " << c.oversample << " mode " << c.mode;
}

TEST(SxHalftone, SettingsEdgeCases)
{
    const SxImageRgbaBytes source = noiseImage(31, 19, 8);
    // Oversample 1: one threshold decides, every channel 0 or 255.
    const SxImageRgbaBytes binary = screened(source, 6, 1, 1, 0);
    for (int i = 0; i < 31 * 19; ++i)
    {
        EXPECT_EQ(binary.data[i * 4], source.data[i * 4]); // alpha copied
        for (int c = 1; c < 4; ++c)
            ASSERT_TRUE(binary.data[i * 4 + c] == 0 || binary.data[i * 4 + c] == 255);
    }
    // Oversample below 1 is 1.
    EXPECT_TRUE(sameBytes(screened(source, 6, 0, 1, 0), binary));
    EXPECT_TRUE(sameBytes(screened(source, 6, -3, 1, 0), binary));
    // Cell sizes below 1 in magnitude are 1; negative ones their magnitude.
    const SxImageRgbaBytes unit = screened(source, 1, 3, 1, 0);
    for (float cell : {0.0f, 0.4f, -0.9f, -1.0f})
        EXPECT_TRUE(sameBytes(screened(source, cell, 3, 1, 0), unit)) << cell;
    EXPECT_TRUE(sameBytes(screened(source, -5, 3, 1, 0), screened(source, 5, 3, 1, 0)));
    // Modes other than 0, 1 and 3 act as 1; 0 differs from 1.
    const SxImageRgbaBytes modeOne = screened(source, 6, 3, 1, 0);
    for (int mode : {2, 4, -1})
        EXPECT_TRUE(sameBytes(screened(source, 6, 3, mode, 0), modeOne)) << mode;
    EXPECT_FALSE(sameBytes(screened(source, 6, 3, 0, 0), modeOne));
    // A spot index outside 0..4 is Round.
    EXPECT_TRUE(sameBytes(screened(source, 6, 3, 1, 7), modeOne));
    // A one-position cell has threshold 0: every channel above 0 becomes 255.
    const SxImageRgbaBytes ones = screened(source, 1, 1, 1, 0);
    for (int i = 0; i < 31 * 19 * 4; ++i)
        if (i % 4 != 0)
        {
            ASSERT_EQ(ones.data[i], source.data[i] > 0 ? 255 : 0);
        }
    // Channel 0 gives 0 and 255 gives 255 everywhere.
    SxImageRgbaBytes extremes(9, 9);
    extremes.fill(sxPackColour(255, 0, 255, 0));
    const SxImageRgbaBytes e = screened(extremes, 5, 3, 1, 3);
    for (int i = 0; i < 81; ++i)
        ASSERT_EQ(sxLoadPacked(e.data + i * 4), sxPackColour(255, 0, 255, 0));

    const HalftoneSettings s = makeHalftoneSettings(3, 0, 3, 11);
    EXPECT_EQ(s.oversample, 1);
    EXPECT_TRUE(s.singleScreen);
    EXPECT_EQ(s.templates[2].angleDegrees, 45.0);
    EXPECT_EQ(s.templates[0].angleDegrees, 45.0);
    EXPECT_EQ(s.templates[1].spotIndex, 0);
    EXPECT_EQ(makeHalftoneSettings(3, 100000, 1, 0).oversample, maxHalftoneOversample);
}

TEST(SxHalftone, ThresholdByScreen)
{
    SxImageRgbaBytes source(4, 2);
    source.fill(sxPackColour(200, 100, 150, 99));
    SxImageAlphaByte screen(2, 1);
    screen.data[0] = 99;
    screen.data[1] = 149;
    SxImageRgbaBytes out(4, 3); // taller than the source: its last row reads transparent black
    thresholdByScreen(source, out, screen);
    EXPECT_EQ(out.getPixel(0, 0).toPacked(), sxPackColour(200, 255, 255, 0));
    EXPECT_EQ(out.getPixel(3, 1).toPacked(), sxPackColour(200, 0, 255, 0)); // clamped to the screen's last
    EXPECT_EQ(out.getPixel(2, 2).toPacked(), 0u);
}

TEST(SxHalftone, ScreensOfTheMadeUpPhoto)
{
    constexpr int w = 240, h = 180;
    const ImageRef photo(synthetic::makePhoto(w, h));
    std::vector<SxImageRgbaBytes> tiles;
    tiles.push_back(screened(*photo, 6, 3, 1, 0));
    tiles.push_back(screened(*photo, 8, 3, 0, 3));
    tiles.push_back(screened(*photo, 5, 1, 3, 2));
    tiles.push_back(screened(*photo, 7, 4, 1, 1));
    {
        imagingtest::ThreadLimit one(1);
        EXPECT_TRUE(sameBytes(screened(*photo, 6, 3, 1, 0), tiles[0]));
    }
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 2, "imaging_halftone", "imaging/halftone",
                                                  test_support::golden::cpuFloatRounding));
}
