// Cast shadows and marched self-shadows: offsets, lengths, bounds, compositing behind the picture,
// degenerate rays and band splits.
#include "imaging/SxShading.h"

#include "ImagingTestImages.h"
#include "foundation/SxNumCpusOverride.h"
#include "gpu/GfxFailures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// One light toward +x (shadows fall toward -x) at the given elevation.
SxShading oneLight(float elevation, float shadowRadius)
{
    SxShading shading;
    shading.clearLights();
    auto light =
        std::make_unique<SxLight>(SxLight::fromStoredAngles(0.0f, elevation, sxPackColour(255, 255, 255, 255)));
    light->shadowRadius = shadowRadius;
    light->shadowStrength = 1.0f;
    light->shadowHeight = 0.0f;
    shading.lights.push_back(std::move(light));
    return shading;
}

// A square block of height 1 on flat ground, covered by the mask where it stands.
struct Block
{
    SxFloatGrid grid;
    SxImageAlphaByte mask;

    Block(int w, int h, int x0, int y0, int x1, int y1) : grid(w, h), mask(w, h)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                grid.getLinePointer(y)[x] = 1.0f;
                mask.getLinePointer(y)[x] = 255;
            }
    }
};

SxImageRgbaBytes paper(int w, int h)
{
    SxImageRgbaBytes image(w, h);
    image.fill(sxPackColour(255, 230, 220, 200));
    return image;
}

// A relief of bumps, and a second one slightly shifted, for the marching tests.
SxFloatGrid bumps(int w, int h, float shift)
{
    SxFloatGrid grid(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grid.getLinePointer(y)[x] =
                std::max(0.0f, std::sin((float(x) + shift) * 0.3f) * std::sin(float(y) * 0.25f)) * 0.8f;
    return grid;
}
} // namespace

TEST(SxShadows, ShadowLengthsAndOffsets)
{
    struct Case
    {
        float elevation, lower, upper, length;
    };
    for (const Case c : {Case{0.5f, 0.0f, 0.35f, 1.632f}, // the upper modifier fixes e at 0.35
                         Case{0.9f, 0.0f, 0.35f, 1.632f}, // whatever the elevation
                         Case{1.0f, 0.0f, 1.0f, 0.0f},    // overhead: no offset
                         Case{0.0f, 0.1f, 1.0f, 1.632f},  // a lower modifier under 0.35 counts as 0.35
                         Case{-0.5f, 0.0f, 1.0f, 10.0f}}) // near the horizon: at most 10
    {
        SxLight light = SxLight::fromStoredAngles(0.0f, c.elevation, 0);
        light.elevationLowerModifier = c.lower;
        light.elevationUpperModifier = c.upper;
        EXPECT_NEAR(SxShading::shadowLength(light), c.length, 1e-3) << c.elevation << " " << c.upper;
    }

    SxShading shading = oneLight(1.0f, 1.0f);
    SxPoint origin;
    shading.offsetByShadow(origin, 5.0f, 0.0f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-5);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5);

    shading.lights[0]->elevationUpperModifier = 0.35f;
    shading.lights[0]->azimuth = 0.25f; // toward +y
    SxPoint p(3.0f, 4.0f);
    shading.offsetByShadow(p, 2.0f, 0.7f); // index truncated to 0
    EXPECT_NEAR(p.x, -3.0f, 1e-3);
    EXPECT_NEAR(p.y, 1.632f * 2.0f - 4.0f, 1e-3);
    SxPoint q(3.0f, 4.0f);
    shading.subtractShadowOffset(q, 2.0f, 0.0f);
    EXPECT_NEAR(q.x, 3.0f, 1e-3);
    EXPECT_NEAR(q.y, 4.0f - 1.632f * 2.0f, 1e-3);
    SxPoint untouched(3.0f, 4.0f);
    shading.offsetByShadow(untouched, 2.0f, 1.0f); // no second light
    EXPECT_EQ(untouched.x, 3.0f);
}

TEST(SxShadows, SupersamplingFollowsTheBlurReach)
{
    struct Case
    {
        float scale, shadowRadius;
        bool allowed;
        int factor;
    };
    for (const Case c :
         {Case{1.0f, 1.0f, true, 3}, Case{2.2f, 0.0f, true, 2}, Case{1.0f, 10.0f, true, 1}, Case{1.0f, 1.0f, false, 1}})
        EXPECT_EQ(oneLight(0.5f, c.shadowRadius).castShadowSupersampling(c.scale, c.allowed), c.factor)
            << c.scale << " " << c.shadowRadius;
    SxShading none;
    none.clearLights();
    EXPECT_EQ(none.castShadowSupersampling(1.0f, true), 1);
}

TEST(SxShadows, CastShadowsFallAwayFromTheLightBehindThePicture)
{
    // An opaque block on a transparent layer; with a mask the layer outside it is cut away and the
    // shadow is all that shows there.
    const Block block(60, 40, 30, 15, 39, 24);
    SxShading shading = oneLight(0.3f, 2.0f);
    SxImageRgbaBytes sticker(60, 40);
    sticker.fillRect(SxRect(30.0f, 15.0f, 39.0f, 24.0f), sxPackColour(255, 230, 120, 40));
    for (const bool withMask : {true, false})
    {
        SxImageRgbaBytes image(sticker);
        shading.castShadows(image, withMask ? &block.mask : nullptr, block.grid, nullptr, 1.0f, 1.0f, true);

        // Shadow beside the block away from the light (-x); none on the lit side; the block's own
        // pixels (mask 255) never change.
        EXPECT_GT(image.getPixel(27, 20).a, 100) << withMask;
        EXPECT_EQ(image.getPixel(27, 20).r, 0) << withMask;
        EXPECT_EQ(image.getPixel(45, 20).a, 0) << withMask;
        for (int y = 15; y <= 24; ++y)
            for (int x = 30; x <= 39; ++x)
                ASSERT_EQ(image.getPixel(x, y).toPacked(), sticker.getPixel(x, y).toPacked());

        // The bounds cover every pixel the shadow reached.
        const SxRect bounds = shading.shadowBounds(SxRect(30.0f, 15.0f, 39.0f, 24.0f), block.grid, 1.0f, 1.0f);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                if (image.getPixel(x, y).toPacked() != sticker.getPixel(x, y).toPacked())
                {
                    ASSERT_TRUE(bounds.contains(float(x), float(y))) << x << ", " << y;
                }
    }

    // Only the region changes.
    SxImageRgbaBytes whole(sticker), inRegion(sticker);
    shading.castShadows(whole, &block.mask, block.grid, nullptr, 1.0f, 1.0f, true);
    const SxRect region(0.0f, 0.0f, 27.0f, 19.0f);
    shading.castShadows(inRegion, &block.mask, block.grid, &region, 1.0f, 1.0f, true);
    EXPECT_EQ(inRegion.getPixel(27, 20).toPacked(), 0u);
    EXPECT_EQ(inRegion.getPixel(27, 19).toPacked(), whole.getPixel(27, 19).toPacked());

    // A mask and grid smaller than the picture are clipped, not overrun.
    const Block small(20, 12, 5, 3, 9, 8);
    SxImageRgbaBytes clipped(sticker);
    shading.castShadows(clipped, &small.mask, small.grid, nullptr, 1.0f, 1.0f, true);
    EXPECT_EQ(clipped.getPixel(35, 20).toPacked(), sticker.getPixel(35, 20).toPacked());
}

TEST(SxShadows, TwoLightsCompositeOnceAndOpaquePixelsStay)
{
    const Block block(64, 48, 26, 18, 37, 29);
    SxShading shading = oneLight(0.3f, 3.0f);
    auto second = std::make_unique<SxLight>(*shading.lights[0]);
    second->azimuth = 0.25f; // toward +y: its shadow falls up the picture
    shading.lights.push_back(std::move(second));

    // A half-transparent picture on a transparent ground, with its own alpha as the mask.
    SxImageRgbaBytes image(64, 48);
    for (int y = 18; y <= 29; ++y)
        for (int x = 26; x <= 37; ++x)
            image.setPixel(sxPackColour(x < 32 ? 255 : 128, 200, 60, 40), x, y);
    const SxImageRgbaBytes original(image);
    shading.castShadowsFromAlpha(image, block.grid, nullptr, 1.0f, 1.0f);

    // Each light's shadow on its side; where they overlap the two shadows are gathered first, so
    // the corner is no darker than a fully opaque black can be and never goes past it.
    EXPECT_GT(image.getPixel(22, 24).a, 0);
    EXPECT_GT(image.getPixel(30, 14).a, 0);
    EXPECT_EQ(image.getPixel(45, 24).a, 0) << "the lit sides stay clear";
    for (int y = 18; y <= 29; ++y)
        for (int x = 26; x < 32; ++x)
            ASSERT_EQ(image.getPixel(x, y).toPacked(), original.getPixel(x, y).toPacked());
    // Behind the half-transparent part the shadow shows through, under the picture's colour.
    const SxPixel through = image.getPixel(34, 18);
    EXPECT_GT(through.a, 128);
    EXPECT_LT(through.r, 200);
    EXPECT_GT(through.r, 80);
}

TEST(SxShadows, AFootprintTooLargeToAllocateIsDrawnUnsupersampled)
{
    // A small blur asks for a footprint three times the mask's size on each side; for this mask
    // that is over 2^31 values, which cannot be allocated, so the shadow is drawn at factor 1.
    const Block block(60, 40, 25, 15, 34, 24);
    SxShading shading = oneLight(0.3f, 1.0f);
    ASSERT_EQ(shading.castShadowSupersampling(1.0f, true), 3);
    SxImageAlphaByte wideMask(47000, 5100); // zero pages: the memory is only reserved
    ASSERT_NE(wideMask.data, nullptr);
    for (int y = 15; y <= 24; ++y)
        std::memset(wideMask.getLinePointer(y) + 25, 255, 10);

    SxImageRgbaBytes image = paper(60, 40);
    shading.castShadows(image, &wideMask, block.grid, nullptr, 1.0f, 1.0f, true);
    SxImageRgbaBytes unsupersampled = paper(60, 40);
    shading.castShadows(unsupersampled, &block.mask, block.grid, nullptr, 1.0f, 1.0f, false);
    EXPECT_TRUE(imagingtest::sameBytes(image, unsupersampled));
    EXPECT_GT(image.getPixel(22, 20).a, 100) << "the shadow was drawn";
    SxImageRgbaBytes supersampled = paper(60, 40);
    shading.castShadows(supersampled, &block.mask, block.grid, nullptr, 1.0f, 1.0f, true);
    EXPECT_FALSE(imagingtest::sameBytes(supersampled, unsupersampled)) << "the factor shows in the picture";
}

TEST(SxShadows, MarchedShadowsFollowTheRelief)
{
    const Block block(50, 30, 25, 5, 29, 24);
    SxShading shading = oneLight(0.5f, 0.0f);
    SxImageRgbaBytes image = paper(50, 30);
    const SxImageRgbaBytes original(image);
    // Small grids need a large k: the ray's step scales with the grid's size.
    shading.marchShadows(image, nullptr, block.grid, 50.0f);
    // The light lies toward +x: the ground left of the block, within reach, is shadowed.
    EXPECT_LT(image.getPixel(23, 15).r, 100);
    EXPECT_EQ(image.getPixel(40, 15).toPacked(), original.getPixel(40, 15).toPacked());
    EXPECT_EQ(image.getPixel(2, 15).toPacked(), original.getPixel(2, 15).toPacked()) << "out of reach";

    // A cell at -65535 or below is always in shadow; a zero mask keeps the shadow off.
    SxFloatGrid pit(50, 30);
    pit.getLinePointer(10)[10] = -70000.0f;
    SxImageRgbaBytes pitted = paper(50, 30);
    shading.marchShadows(pitted, nullptr, pit, 0.0f);
    EXPECT_EQ(pitted.getPixel(10, 10).r, 0);
    EXPECT_EQ(pitted.getPixel(20, 20).toPacked(), original.getPixel(20, 20).toPacked());
    SxImageAlphaByte none(50, 30);
    SxImageRgbaBytes masked = paper(50, 30);
    shading.marchShadows(masked, &none, pit, 0.0f);
    EXPECT_EQ(masked.getPixel(10, 10).toPacked(), original.getPixel(10, 10).toPacked());

    // The tolerant march marks the ground where the ray touches the relief away from the floor.
    SxImageRgbaBytes tolerant = paper(50, 30);
    const SxFloatGrid relief = bumps(50, 30, 0.0f);
    shading.marchShadowsTolerant(tolerant, nullptr, relief, 60.0f);
    EXPECT_GT(imagingtest::countDiffering(tolerant, original), 0);
}

TEST(SxShadows, MarchedShadowsAreSoftOnTheGpuAndWithoutIt)
{
    const Block block(80, 40, 40, 5, 47, 34);
    // The blur's sigma is shadowRadius / 4 scaled by the picture's size / 1024: 3 pixels here.
    SxShading shading = oneLight(0.5f, 150.0f);
    const SxImageRgbaBytes original = paper(80, 40);
    SxImageRgbaBytes onGpu(original), onCpu(original);
    shading.marchShadows(onGpu, nullptr, block.grid, 50.0f);
    {
        const GfxForcedFailureScope noGpu(GfxForcedFailure::shaderLink);
        shading.marchShadows(onCpu, nullptr, block.grid, 50.0f);
    }
    // The shadow's far edge fades over several pixels either way, and the two blurs agree closely.
    int softPixels = 0, worst = 0;
    for (int x = 0; x < 40; ++x)
    {
        const int gpu = onGpu.getPixel(x, 20).r, cpu = onCpu.getPixel(x, 20).r;
        softPixels += gpu > 20 && gpu < 210 ? 1 : 0;
        worst = std::max(worst, std::abs(gpu - cpu));
    }
    EXPECT_GE(softPixels, 4);
    EXPECT_LT(onGpu.getPixel(37, 20).r, 120);
    EXPECT_LE(worst, 30);
}

TEST(SxShadows, RaysThatDoNotMoveCastNoShadow)
{
    const Block block(40, 30, 15, 10, 24, 19);
    const SxFloatGrid flat(40, 30);
    const SxImageRgbaBytes original = paper(40, 30);
    struct Case
    {
        const char* what;
        float elevation, k;
        const SxFloatGrid* grid;
    };
    for (const Case c : {Case{"overhead", 1.0f, 1.0f, &block.grid}, Case{"no depth", 0.5f, 0.0f, &block.grid},
                         Case{"flat grid", 0.5f, 1.0f, &flat}})
    {
        const SxShading shading = oneLight(c.elevation, 0.0f);
        for (int method = 0; method < 3; ++method)
        {
            SxImageRgbaBytes image(original);
            if (method == 0)
            {
                shading.marchShadows(image, nullptr, *c.grid, c.k);
            }
            else if (method == 1)
            {
                shading.marchShadowsTolerant(image, nullptr, *c.grid, c.k);
            }
            else
            {
                shading.shadowPaper(image, nullptr, *c.grid, *c.grid, c.k);
            }
            EXPECT_TRUE(imagingtest::sameBytes(image, original)) << c.what << ", method " << method;
        }
    }
}

TEST(SxShadows, ShadowPaperIsTheSameOnAnyNumberOfCores)
{
    struct Case
    {
        int gridW, gridH, imageW, imageH;
    };
    // Same size; odd sizes; a grid smaller than the picture by a different ratio on each axis
    // (rows must map by H / gh, not W / gw); three and two grid rows.
    for (const Case c :
         {Case{48, 36, 48, 36}, Case{37, 23, 37, 23}, Case{30, 10, 45, 40}, Case{20, 3, 20, 3}, Case{16, 2, 40, 9}})
    {
        const SxFloatGrid grid = bumps(c.gridW, c.gridH, 0.0f);
        const SxFloatGrid grid2 = bumps(c.gridW, c.gridH, 2.0f);
        const SxImageAlphaByte mask = imagingtest::noiseMask(c.imageW, c.imageH, 8);
        SxShading shading = oneLight(0.4f, 0.0f);
        shading.lights[0]->azimuth = 0.1f;
        const SxImageRgbaBytes original = paper(c.imageW, c.imageH);
        SxImageRgbaBytes reference(original);
        {
            const SxNumCpusOverride one(1);
            shading.shadowPaper(reference, &mask, grid, grid2, 300.0f);
        }
        for (const int cores : {2, 8})
        {
            const SxNumCpusOverride split(cores);
            SxImageRgbaBytes image(original);
            shading.shadowPaper(image, &mask, grid, grid2, 300.0f);
            EXPECT_TRUE(imagingtest::sameBytes(image, reference)) << c.gridW << " x " << c.gridH << " on " << cores;
        }
        if (c.gridH > 3)
        {
            EXPECT_GT(imagingtest::countDiffering(reference, original), 0) << c.gridW << " x " << c.gridH;
        }
    }

    // The bottom rows of a grid stretched five times down the picture are shadowed too: every
    // picture row maps to a grid row.
    const SxFloatGrid relief = bumps(20, 10, 0.0f);
    SxShading shading = oneLight(0.3f, 0.0f);
    const SxImageRgbaBytes plain = paper(20, 50);
    SxImageRgbaBytes tall(plain);
    shading.shadowPaper(tall, nullptr, relief, relief, 400.0f);
    int shadedAtTheBottom = 0;
    for (int y = 45; y < 50; ++y)
        for (int x = 0; x < 20; ++x)
            shadedAtTheBottom += tall.getPixel(x, y).toPacked() != plain.getPixel(x, y).toPacked() ? 1 : 0;
    EXPECT_GT(shadedAtTheBottom, 0);
}
