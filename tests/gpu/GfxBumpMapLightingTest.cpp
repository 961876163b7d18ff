/*
 * Checks relief lighting: a height map shades a picture in place, brightening slopes that face the
 * light and darkening those that turn away. The height maps are made up here, mostly as hills or
 * stripes of the picture's own size or as a small seamless grain that is repeated over it. From
 * these the tests derive what must hold, such as flat maps changing nothing, exact repetition
 * across tiles and more contrast with more depth. Stored pictures and a comparison of the GPU and
 * CPU forms complete the checks.
 */
#include "gpu/GfxBumpMapLighting.h"

#include "GpuTestSupport.h"
#include "SyntheticPhoto.h"
#include "foundation/SxImageAlphaByte.h"
#include "tests/support/GoldenImages.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A round hill of the given height in the middle of a w x h height map.
MaskPtr makeDome(int w, int h, double radius, double height)
{
    MaskPtr dome(new SxImageAlphaByte(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / radius;
            // Falls from 40 + height at the top to 40 far away, so height must not exceed 215 or
            // the byte overflows. One radius out, a height of 150 gives 40 + 55 = 95.
            dome->getLinePointer(y)[x] = uint8_t(std::lround(40.0 + height * std::exp(-d * d)));
        }
    return dome;
}

// Paper grain that repeats without a seam: noise smoothed with wrap-around.
MaskPtr makeGrain(int size, uint32_t seed)
{
    // The standard fixes the raw output of this generator, so a seed gives the same grain on every
    // platform, which the stored pictures rely on.
    std::mt19937 random(seed);
    std::vector<double> v(size_t(size) * size);
    for (double& x : v)
        x = double(random() % 256);
    for (int pass = 0; pass < 2; ++pass)
    {
        // Results go to a second buffer, so that each average reads only values from before this
        // pass.
        std::vector<double> t(v.size());
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                double sum = 0.0;
                // The middle value is counted twice, once per direction, which makes six samples.
                // Adding size keeps the index from going negative: for x = 0 and k = -1 in a grain
                // of 32 it gives 31.
                for (int k = -1; k <= 1; ++k)
                    sum += v[size_t(y) * size + size_t((x + k + size) % size)] +
                           v[size_t((y + k + size) % size) * size + size_t(x)];
                t[size_t(y) * size + size_t(x)] = sum / 6.0;
            }
        v.swap(t);
    }
    MaskPtr grain(new SxImageAlphaByte(size, size));
    // Averaging pulls the values toward 128, so the contrast is raised again by 2.5 around it: 150
    // becomes 183. The clamp comes before the cast, because a byte could not hold what lies
    // outside 0..255.
    for (size_t i = 0; i < v.size(); ++i)
        grain->data[i] = uint8_t(std::clamp((v[i] - 128.0) * 2.5 + 128.0, 0.0, 255.0));
    return grain;
}

int redAt(const SxImageRgbaBytes& image, double x, double y)
{
    return image.getPixel(int(x), int(y)).r;
}

void writePicture(const SxImageRgbaBytes& image, const juce::String& name)
{
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile("pictures");
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name);
    // juce::FileOutputStream appends to a file that exists, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.writeImageToStream(image.createJuceImage(), out));
}
} // namespace

using GfxBumpMapLighting = GpuTest;

TEST_F(GfxBumpMapLighting, FlatReliefKeepsEveryPixel)
{
    ImagePtr image = makeNoiseImage(70, 50, 4);
    MaskPtr sameSize(new SxImageAlphaByte(70, 50));
    sameSize->fill(77);
    MaskPtr small(new SxImageAlphaByte(16, 9));
    small->fill(200);
    // A constant height has no slope, whatever its value, so neither the full-size nor the
    // repeated map may change a single byte.
    for (const SxImageAlphaByte* bump : {sameSize.get(), small.get()})
    {
        ImagePtr lit(image->clone());
        applyBumpMapLightingDefault(*lit, *bump, 1.0f, 3.0f, 1.0f, 1.0f);
        EXPECT_TRUE(lit->equals(*image)) << bump->width;
    }
}

TEST_F(GfxBumpMapLighting, TheSideFacingTheLightBrightens)
{
    // Azimuth in degrees and the way it points across the picture (x right, y down).
    struct Case
    {
        float azimuth;
        double towardLightX, towardLightY;
    };
    // Azimuth 0 points up and 90 right, so angles run clockwise from the top; -45 is the upper
    // left.
    const Case cases[] = {{-45.0f, -1.0, -1.0}, {135.0f, 1.0, 1.0}, {0.0f, 0.0, -1.0}, {90.0f, 1.0, 0.0}};
    MaskPtr dome = makeDome(96, 96, 18.0, 150.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.azimuth);
        ImagePtr image(new SxImageRgbaBytes(96, 96));
        image->fill(sxPackColour(180, 128, 128, 128));
        applyBumpMapLighting(*image, *dome, 1.0f, c.azimuth, 55.0f, 4.0f, 1.0f, 1.0f);

        // Scales the direction to 14 pixels, close to the steepest ring of the hill at 18 /
        // sqrt(2) = 12.7. For the diagonal directions each offset is 9.9 pixels long.
        const double n = std::hypot(c.towardLightX, c.towardLightY);
        const double dx = c.towardLightX / n * 14.0, dy = c.towardLightY / n * 14.0;
        EXPECT_GT(redAt(*image, 48 + dx, 48 + dy), 140);
        EXPECT_LT(redAt(*image, 48 - dx, 48 - dy), 116);
        // Across the light the slope is lit sideways only: it stays near the flat colour.
        EXPECT_NEAR(redAt(*image, 48 + dy, 48 - dx), 128, 12);
        // This corner is 64 pixels from the middle, where the hill has rounded down to a flat 40.
        EXPECT_EQ(redAt(*image, 2, 2), 128);
        EXPECT_EQ(image->getPixel(48 + int(dx), 48 + int(dy)).a, 180) << "alpha is kept";
    }
}

TEST_F(GfxBumpMapLighting, DeeperReliefLightsAndShadesMore)
{
    MaskPtr dome = makeDome(96, 96, 18.0, 60.0);
    int previousContrast = 0;
    for (float depth : {0.25f, 1.0f, 4.0f})
    {
        ImagePtr image(new SxImageRgbaBytes(96, 96));
        image->fill(sxPackColour(255, 128, 128, 128));
        applyBumpMapLightingDefault(*image, *dome, 1.0f, depth, 1.0f, 1.0f);
        // Upper left slope minus lower right, 10 pixels from the middle each way; the default
        // light comes from the upper left.
        const int contrast = redAt(*image, 38, 38) - redAt(*image, 58, 58);
        EXPECT_GT(contrast, previousContrast) << depth;
        previousContrast = contrast;
    }
}

TEST_F(GfxBumpMapLighting, SmallerBumpMapRepeatsAtItsScale)
{
    MaskPtr grain = makeGrain(32, 9);
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        ImagePtr image(new SxImageRgbaBytes(200, 120));
        image->fill(sxPackColour(255, 150, 140, 130));
        applyBumpMapLightingDefault(*image, *grain, scale, 2.0f, 1.0f, 1.0f);

        const int period = int(32 * scale);
        size_t repeats = 0, shifted = 0, compared = 0;
        for (int y = 1; y < 119 - period; ++y)
            for (int x = 1; x < 199 - period; ++x)
            {
                const uint32_t here = image->getPixel(x, y).toPacked();
                repeats += here == image->getPixel(x + period, y).toPacked() &&
                           here == image->getPixel(x, y + period).toPacked();
                shifted += here == image->getPixel(x + 32 / int(scale) + 7, y).toPacked();
                ++compared;
            }
        // Each pixel must match both the one a period to the right and the one a period below,
        // where a period is 32 pixels at scale 1 and 64 at scale 2.
        EXPECT_EQ(repeats, compared);
        EXPECT_LT(shifted, compared / 4) << "the grain does show";
    }
}

TEST_F(GfxBumpMapLighting, ImageWiderThanOneTileShowsNoSeam)
{
    // Columns repeat every 50 pixels (same-size bump map) or every 64 (a 64-pixel grain): the
    // repetition must hold across the tile boundary at column 2000 as anywhere else.
    const int width = 2100, height = 40;
    // Taking x modulo 50 before the sine makes columns 50 apart exactly equal, not merely equal up
    // to rounding. Heights stay between 68 and 188.
    MaskPtr stripes(new SxImageAlphaByte(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            stripes->getLinePointer(y)[x] =
                uint8_t(128.0 + 60.0 * std::sin(2.0 * pi * (x % 50) / 50.0) * std::cos(2.0 * pi * y / 20.0));
    MaskPtr grain = makeGrain(64, 3);

    struct Case
    {
        const SxImageAlphaByte* bump;
        int period;
    };
    for (const Case& c : {Case{stripes.get(), 50}, Case{grain.get(), 64}})
    {
        SCOPED_TRACE(c.period);
        ImagePtr image(new SxImageRgbaBytes(width, height));
        image->fill(sxPackColour(255, 120, 160, 200));
        applyBumpMapLightingDefault(*image, *c.bump, 1.0f, 2.0f, 1.0f, 1.0f);

        size_t different = 0;
        // Pairs that start less than one period left of column 2000 have one pixel in each tile,
        // so a seam would count as a difference there.
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x + c.period < width - 1; ++x)
                different += image->getPixel(x, y).toPacked() != image->getPixel(x + c.period, y).toPacked();
        EXPECT_EQ(different, 0u);
        EXPECT_NE(image->getPixel(1995, 10).toPacked(), image->getPixel(2000, 10).toPacked()) << "the relief shows";
    }
}

TEST_F(GfxBumpMapLighting, PaperGrainOverAPhoto)
{
    // For a person to look at: the made-up photo under a paper grain at two depths, and a hill.
    ImagePtr photo(synthetic::makePhoto(480, 320));
    MaskPtr grain = makeGrain(96, 5);
    // Four cells of 480 x 320: the grain at scales 1, 1.5 and 2 fills three, and the hill takes
    // the lower right one.
    ImagePtr picture(new SxImageRgbaBytes(960, 640));
    for (int i = 0; i < 3; ++i)
    {
        ImagePtr lit(photo->clone());
        applyBumpMapLightingDefault(*lit, *grain, 1.0f + float(i) * 0.5f, i == 0 ? 1.0f : 4.0f, 1.0f, 1.0f);
        picture->blitFrom(*lit, 0.0f, 0.0f, 479.0f, 319.0f, float((i % 2) * 480), float((i / 2) * 320));
    }
    MaskPtr dome = makeDome(480, 320, 70.0, 180.0);
    ImagePtr hill(new SxImageRgbaBytes(480, 320));
    hill->fill(sxPackColour(255, 190, 170, 140));
    applyBumpMapLightingDefault(*hill, *dome, 1.0f, 8.0f, 1.0f, 1.0f);
    picture->blitFrom(*hill, 0.0f, 0.0f, 479.0f, 319.0f, 480.0f, 320.0f);
    writePicture(*picture, "bump_lighting.png");

    // The grain shows all over the sky.
    ImagePtr lit(photo->clone());
    applyBumpMapLightingDefault(*lit, *grain, 1.0f, 1.0f, 1.0f, 1.0f);
    size_t changed = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 200; ++x)
            changed += photo->getPixel(x, y).g != lit->getPixel(x, y).g;
    // Even the weak relief has to change green in more than half of these 190 x 50 pixels, that is
    // in over 4750.
    EXPECT_GT(changed, size_t(190 * 50 / 2));
}

TEST_F(GfxBumpMapLighting, GoldenPicturesOfGrainAndHill)
{
    // A small photo under a repeated grain, and a hill lit from the upper left.
    ImagePtr photo(synthetic::makePhoto(160, 110));
    MaskPtr grain = makeGrain(32, 5);
    // Size, seed, scale and depth all shape the stored picture, so changing one of them calls for
    // a new reference.
    ASSERT_TRUE(applyBumpMapLightingDefault(*photo, *grain, 1.5f, 4.0f, 1.0f, 1.0f).wasOk());
    EXPECT_TRUE(test_support::matchesGolden(photo->createJuceImage(), "gpu/bump_lighting_grain",
                                            test_support::golden::gpuRounding));

    MaskPtr dome = makeDome(120, 80, 22.0, 180.0);
    ImagePtr hill(new SxImageRgbaBytes(120, 80));
    hill->fill(sxPackColour(255, 190, 170, 140));
    ASSERT_TRUE(applyBumpMapLightingDefault(*hill, *dome, 1.0f, 8.0f, 1.0f, 1.0f).wasOk());
    EXPECT_TRUE(test_support::matchesGolden(hill->createJuceImage(), "gpu/bump_lighting_hill",
                                            test_support::golden::gpuRounding));
}

TEST_F(GfxBumpMapLighting, TheProcessorLightsAsTheShadersDo)
{
    // Both forms on a photo wider than one GPU tile: a repeated grain at two scales, a hill of the
    // photo's size, and stronger light and shade.
    const int width = 2080, height = 48;
    ImagePtr photo(synthetic::makePhoto(width, height));
    MaskPtr grain = makeGrain(32, 5), dome = makeDome(width, height, 30.0, 180.0);
    struct Case
    {
        const SxImageAlphaByte* bump;
        float scale, depth, light, shadow;
    };
    const test_support::GoldenTolerance tolerance = test_support::golden::gpuRounding;
    for (const Case& c : {Case{grain.get(), 1.5f, 4.0f, 1.0f, 1.0f}, Case{grain.get(), 0.7f, 1.0f, 1.0f, 1.0f},
                          Case{dome.get(), 1.0f, 8.0f, 1.0f, 1.0f}, Case{grain.get(), 2.0f, 3.0f, 1.5f, 0.5f}})
    {
        SCOPED_TRACE(std::to_string(c.bump->width) + " at " + std::to_string(c.scale));
        // Each form lights its own copy, and the untouched photo serves to count changed pixels.
        ImagePtr onGpu(photo->clone()), onCpu(photo->clone());
        ASSERT_TRUE(
            applyBumpMapLightingOnGpu(*onGpu, *c.bump, c.scale, -45.0f, 55.0f, c.depth, c.light, c.shadow).wasOk());
        ASSERT_TRUE(
            applyBumpMapLightingOnCpu(*onCpu, *c.bump, c.scale, -45.0f, 55.0f, c.depth, c.light, c.shadow).wasOk());
        size_t differing = 0, lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const SxPixel a = onGpu->getPixel(x, y), b = onCpu->getPixel(x, y), p = photo->getPixel(x, y);
                const int most =
                    std::max({std::abs(a.a - b.a), std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                differing += most > tolerance.maxChannelDifference ? 1 : 0;
                lit += a.toPacked() != p.toPacked() ? 1 : 0;
            }
        // Single pixels may exceed the channel limit, as long as they stay within the allowed
        // fraction of the 99840 pixels.
        EXPECT_LE(double(differing), tolerance.maxDifferingFraction * width * height);
        // Guards against two forms that agree because neither did anything: at least 1997 pixels
        // must change.
        EXPECT_GT(lit, size_t(width * height / 50)) << "the relief shows";
    }
}
