// Value-noise grain masks, their application to images and masks, and the pixel scatters.
#include "imaging/SxGrain.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxValueNoise.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using imagingtest::sameBytes;

namespace
{
// Makes the reference pattern in one call with both offsets at 0. The other tests compare the
// threaded, banded and applied grain with it.
SxImageAlphaByte grainRows(int w, int h, float size, float zoom, int seed)
{
    SxImageAlphaByte mask(w, h);
    generateGrainRows(mask, size, zoom, seed, 0.0f, 0.0f);
    return mask;
}

/** A colour image whose pixel at (x, y) encodes its own position, so moved pixels can be traced. */
SxImageRgbaBytes positionImage(int w, int h)
{
    // Red holds x and green holds y in one byte each, so neither side may exceed 256 or the
    // positions would wrap and become ambiguous.
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(sxPackColour(255, uint8_t(x), uint8_t(y), 7), x, y);
    return image;
}
} // namespace

// The split into bands must not show in the result: each size is made once by rows and once by the
// threaded call, with the same seed, and the bytes must be equal.
TEST(SxGrain, ThreadedGrainEqualsTheRowsOverTheWholeMask)
{
    struct Case
    {
        int width, height;
        float size, zoom;
    };
    // Height 1 leaves the worker's band empty; odd heights give the caller the extra row.
    const Case cases[] = {{37, 1, 30.0f, 1.0f},  {37, 2, 30.0f, 1.0f},    {37, 3, 45.0f, 0.5f},
                          {64, 33, 15.0f, 1.0f}, {301, 257, 60.0f, 2.0f}, {40000, 2, 30.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const SxImageAlphaByte expected = grainRows(c.width, c.height, c.size, c.zoom, 11);
        SxImageAlphaByte threaded(c.width, c.height);
        generateGrainThreaded(threaded, c.size, c.zoom, 11);
        EXPECT_TRUE(sameBytes(expected, threaded));
        // The limit is declared after the threaded run and lives until the end of this pass, so
        // the next case starts without it. Under it the row generator has to give the same bytes
        // again.
        imagingtest::ThreadLimit oneThread(1);
        EXPECT_TRUE(sameBytes(expected, grainRows(c.width, c.height, c.size, c.zoom, 11)));
    }
}

TEST(SxGrain, GrainIsFineNoiseAboutMidGreyThatRepeatsPerSeed)
{
    const SxImageAlphaByte grain = grainRows(128, 128, 30.0f, 1.0f, 5);
    const auto [lo, hi] = std::minmax_element(grain.data, grain.data + 128 * 128);
    // The sum is kept in a double and divided by the pixel count; the mean may lie between 107 and
    // 147, while single values must reach below 100 and above 155.
    double sum = 0.0;
    for (int i = 0; i < 128 * 128; ++i)
        sum += grain.data[i];
    EXPECT_LT(int(*lo), 100);
    EXPECT_GT(int(*hi), 155);
    EXPECT_NEAR(sum / (128 * 128), 127.0, 20.0);

    EXPECT_TRUE(sameBytes(grain, grainRows(128, 128, 30.0f, 1.0f, 5)));
    EXPECT_FALSE(sameBytes(grain, grainRows(128, 128, 30.0f, 1.0f, 6)));

    // The two octave generators must differ from the plain grain for the same size, zoom and seed,
    // otherwise they would have fallen back to a single layer.
    SxImageAlphaByte coarse(128, 128), coarseAgain(128, 128), octaves(128, 128);
    generateGrainMaskFourOctaves(coarse, 30.0f, 1.0f, 5);
    generateGrainMaskFourOctaves(coarseAgain, 30.0f, 1.0f, 5);
    generateGrainMask(octaves, 30.0f, 1.0f, 3, 0.5f, 5);
    EXPECT_TRUE(sameBytes(coarse, coarseAgain));
    EXPECT_FALSE(sameBytes(coarse, grain));
    EXPECT_FALSE(sameBytes(octaves, grain));
    EXPECT_GT(*std::max_element(octaves.data, octaves.data + 128 * 128), uint8_t(0));
}

TEST(SxGrain, BandsWithTheirFirstRowAsOffsetJoinIntoTheWholePattern)
{
    const SxImageAlphaByte whole = grainRows(50, 40, 30.0f, 1.0f, 3);
    SxImageAlphaByte lower(50, 15);
    // The last argument is the row at which the band starts. Rows 0 to 14 of this mask must equal
    // rows 25 to 39 of the whole one, which is what lets separate bands be filled independently
    // and still join without a seam.
    generateGrainRows(lower, 30.0f, 1.0f, 3, 0.0f, 25.0f);
    EXPECT_TRUE(std::equal(lower.data, lower.data + 50 * 15, whole.getLinePointer(25)));
}

TEST(SxGrain, WideMasksFillEveryColumn)
{
    // Columns past 32767 need wide counters.
    SxImageAlphaByte grain = grainRows(40000, 2, 30.0f, 1.0f, 9);
    // Both ends of the range lie in row 0, from column 33000 to its end. More than 20 different
    // values there rule out a constant tail.
    const std::set<uint8_t> farValues(grain.data + 33000, grain.data + 40000);
    EXPECT_GT(farValues.size(), 20u);

    SxImageAlphaByte noise(40000, 2);
    valueNoiseMask(noise, 4, 3.0f, 10.0f, 4.0f, 2.0f);
    // The same noise is set up by hand: the scale is the size times the zoom, 3 * 2 = 6, and the
    // seed, period and octave count are passed through. The expected byte is the value times 255,
    // truncated.
    SxValueNoise reference(4);
    reference.setScale(6.0f);
    reference.setPeriod(10.0f);
    reference.setOctaves(4);
    // 32767 and 32768 lie on either side of the largest signed 16-bit number; the other two are
    // the first and last columns.
    for (const int x : {0, 32767, 32768, 39999})
        for (const int y : {0, 1})
            EXPECT_EQ(int(noise.getLinePointer(y)[x]), int(reference.getValue(float(x), float(y)) * 255.0f)) << x;
}

TEST(SxGrain, NonPositiveSizesChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair has one bad value, zero, negative or NaN, next to a good one, so both the size and
    // the zoom must be checked on their own.
    const float sizes[][2] = {{0.0f, 1.0f}, {-5.0f, 1.0f}, {30.0f, 0.0f}, {30.0f, -1.0f}, {nan, 1.0f}, {30.0f, nan}};
    const SxImageRgbaBytes photo = imagingtest::noiseImage(9, 7, 1);
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(std::to_string(s[0]) + " " + std::to_string(s[1]));
        // All the calls below share this mask, so a write by any of them shows in the single
        // comparison at the end.
        SxImageAlphaByte mask = imagingtest::filledMask(9, 7, 77);
        generateGrainRows(mask, s[0], s[1], 1, 0.0f, 0.0f);
        generateGrainThreaded(mask, s[0], s[1], 1);
        generateGrainMask(mask, s[0], s[1], 4, 0.5f, 1);
        generateGrainMaskFourOctaves(mask, s[0], s[1], 1);
        valueNoiseMask(mask, 1, s[0], 10.0f, 4.0f, s[1]);
        applyGrainToMask(mask, nullptr, s[0], s[1], 1, 1.0f);
        EXPECT_TRUE(sameBytes(mask, imagingtest::filledMask(9, 7, 77)));
        SxImageRgbaBytes image(photo);
        applyGrainToImage(image, nullptr, s[0], s[1], 1, 1.0f);
        EXPECT_TRUE(sameBytes(image, photo));
    }
}

TEST(SxGrain, GrainOnImagesByCase)
{
    struct Case
    {
        const char* name;
        uint8_t grain;
        float strength;
        SxPixel before, after;
    };
    // The offset is (grain - 127) * strength. For the third case (200 - 127) * 0.5 = 36.5 becomes
    // 36, so 10, 128 and 250 turn into 46, 164 and 286, clamped to 255. For the fourth (27 - 127)
    // * 0.25 = -25, so 10 ends at 0. Alpha, the first number, stays.
    const Case cases[] = {
        {"strength 0 keeps the image", 250, 0.0f, {99, 10, 128, 250}, {99, 10, 128, 250}},
        {"grain 127 keeps the image", 127, 3.0f, {99, 10, 128, 250}, {99, 10, 128, 250}},
        {"offset truncated and clamped", 200, 0.5f, {99, 10, 128, 250}, {99, 46, 164, 255}},
        {"below mid-grey darkens", 27, 0.25f, {255, 10, 128, 250}, {255, 0, 103, 225}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxImageRgbaBytes image(2, 2);
        image.fill(c.before.toPacked());
        const SxImageAlphaByte grain = imagingtest::filledMask(2, 2, c.grain);
        // With a grain mask given, the size and zoom are not used, so zeros are fine here. Without
        // one, the same zeros would leave the image unchanged.
        applyGrainToImage(image, &grain, 0.0f, 0.0f, 0, c.strength);
        EXPECT_EQ(image.getPixel(1, 1).toPacked(), c.after.toPacked());
    }

    // The rectangle and a smaller grain mask both limit the work.
    SxImageRgbaBytes image(4, 3);
    image.fill(sxPackColour(255, 100, 100, 100));
    const SxImageAlphaByte grain = imagingtest::filledMask(3, 3, 137);
    // The rectangle's bottom edge is inclusive, so rows 0 and 1 are changed. Its right edge of 10
    // is cut by the grain mask's width of 3, which leaves columns 1 and 2. Grain 137 at strength 1
    // adds 10.
    const SxRect rect(1.0f, 0.0f, 10.0f, 1.0f);
    applyGrainToImage(image, &grain, 0.0f, 0.0f, 0, 1.0f, &rect);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(int(image.getPixel(x, y).r), x >= 1 && x <= 2 && y <= 1 ? 110 : 100) << x << "," << y;

    // Without a grain mask, the threaded grain of the image's size is used.
    const SxImageRgbaBytes photo = imagingtest::noiseImage(40, 30, 2);
    SxImageRgbaBytes made(photo), given(photo);
    applyGrainToImage(made, nullptr, 30.0f, 1.0f, 8, 0.7f);
    const SxImageAlphaByte threaded = grainRows(40, 30, 30.0f, 1.0f, 8);
    applyGrainToImage(given, &threaded, 0.0f, 0.0f, 0, 0.7f);
    EXPECT_TRUE(sameBytes(made, given));
    EXPECT_FALSE(sameBytes(made, photo));
}

TEST(SxGrain, GrainOnMasksMixesByTheAmount)
{
    const SxImageAlphaByte original = imagingtest::noiseMask(30, 20, 4);
    const SxImageAlphaByte grain = imagingtest::noiseMask(30, 20, 5);

    SxImageAlphaByte none(original);
    applyGrainToMask(none, &grain, 0.0f, 0.0f, 0, 0.0f);
    EXPECT_TRUE(sameBytes(none, original));

    SxImageAlphaByte full(original), half(original);
    applyGrainToMask(full, &grain, 0.0f, 0.0f, 0, 1.0f);
    applyGrainToMask(half, &grain, 0.0f, 0.0f, 0, 0.5f);
    for (int i = 0; i < 30 * 20; ++i)
    {
        // This is the full-strength result, clamped before any mixing.
        const int h = std::clamp(grain.data[i] - 127 + original.data[i], 0, 255);
        ASSERT_EQ(int(full.data[i]), h) << i;
        // Half the amount weighs both values by 128 of 256. With h = 100 and an original of 50
        // this is (12800 + 6400 - 128) / 256 = 74.5, rounded up to 75; with h = 101 it is exactly
        // 75. So the average is rounded down.
        ASSERT_EQ(int(half.data[i]), int(std::ceil((128.0 * h + 128.0 * original.data[i] - 128.0) / 256.0))) << i;
    }

    // Without a grain mask: the threaded grain, box-blurred at zoom * 1.5.
    SxImageAlphaByte made(original), given(original);
    applyGrainToMask(made, nullptr, 30.0f, 2.0f, 6, 0.8f);
    // The blur size is the zoom of 2 times 1.5, which is 3. The blurred grain is then handed in as
    // a ready mask and must give the same bytes as the call that makes its own.
    SxImageAlphaByte blurred = grainRows(30, 20, 30.0f, 2.0f, 6);
    boxBlurAlphaBlended(blurred, blurred, 3.0f);
    applyGrainToMask(given, &blurred, 0.0f, 0.0f, 0, 0.8f);
    EXPECT_TRUE(sameBytes(made, given));
}

TEST(SxGrain, GrainOnOnePixelByCase)
{
    struct Case
    {
        const char* name;
        uint8_t red, green, blue;
        float x;
        SxPixel expected;
    };
    const SxPixel before{200, 100, 250, 3};
    // The clamp comes before the mix. In the half-strength case grain 167 adds 40, giving 140, 290
    // clamped to 255, and 43; halfway back to 100, 250 and 3 that is 120, 252 and 23. Mixing first
    // would give 270 for green, and so 255.
    const Case cases[] = {
        {"mid-grey grain changes nothing", 127, 127, 127, 1.0f, before},
        {"full strength adds and clamps", 147, 147, 147, 1.0f, {200, 120, 255, 23}},
        {"strength 0 keeps the old value", 250, 250, 250, 0.0f, before},
        {"half strength mixes back", 167, 167, 167, 0.5f, {200, 120, 252, 23}},
        {"each channel its own grain", 137, 117, 7, 1.0f, {200, 110, 240, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxPixel p = before;
        // The one-grain form can only be compared when the three grains are equal. It changes the
        // pixel in place, so p is reset before the three-grain form runs.
        if (c.red == c.green && c.green == c.blue)
        {
            addGrainToPixel(p, c.red, c.x);
            EXPECT_EQ(p.toPacked(), c.expected.toPacked());
            p = before;
        }
        addGrainToPixelRgb(p, c.red, c.green, c.blue, c.x);
        EXPECT_EQ(p.toPacked(), c.expected.toPacked());
    }
}

TEST(SxGrain, ScatterMovesPixelsWithinTheSpreadRepeatably)
{
    const SxImageRgbaBytes source = positionImage(40, 30);
    imagingtest::expectRepeatableScatter(source, 6.0f,
                                         [](const SxImageRgbaBytes& in, float spread, int seed)
                                         {
                                             SxImageRgbaBytes out(in.width, in.height);
                                             scatterPixels(in, out, spread, seed);
                                             return out;
                                         });
    SxImageRgbaBytes once(40, 30);
    scatterPixels(source, once, 6.0f, 21);
    int moved = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const SxPixel p = once.getPixel(x, y);
            // Red and green tell where the pixel came from. A spread of 6 is the full width of the
            // move, so a pixel travels at most 3 along each axis.
            EXPECT_LE(std::abs(p.r - x), 3);
            EXPECT_LE(std::abs(p.g - y), 3);
            moved += (p.r != x || p.g != y) ? 1 : 0;
        }
    EXPECT_GT(moved, 40 * 30 / 2);

    // A smaller destination receives the overlap and the moves that land inside it.
    SxImageRgbaBytes small(10, 5);
    // With the same seed the small result must equal the top left corner of the full one. The
    // random moves therefore may not depend on the destination's size, and pixels from outside the
    // 10 x 5 corner may still land in it.
    scatterPixels(source, small, 6.0f, 21);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(once.getPixel(x, y).toPacked(), small.getPixel(x, y).toPacked());

    imagingtest::expectRepeatableScatter(imagingtest::noiseMask(40, 30, 3), 6.0f,
                                         [](const SxImageAlphaByte& in, float spread, int seed)
                                         {
                                             SxImageAlphaByte out(in.width, in.height);
                                             scatterMask(in, out, spread, seed);
                                             return out;
                                         });
}
