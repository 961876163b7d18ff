// Bump-map relief lighting, emboss, drop shadows and displacement.
#include "imaging/SxReliefLighting.h"

#include "ImagingTestImages.h"
#include "foundation/SxNumCpusOverride.h"
#include "imaging/SxShading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A flat height map has no slopes, so any change it causes must come from the light settings
// alone.
SxImageAlphaByte uniform(int w, int h, uint8_t v)
{
    SxImageAlphaByte mask(w, h);
    mask.fill(v);
    return mask;
}

// A raised disc in the middle of a bump map.
SxImageAlphaByte disc(int w, int h)
{
    // The height changes only at the rim, a quarter of the width from the centre. For 40 x 40, row
    // 20 is high from x = 11 to x = 29.
    SxImageAlphaByte mask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.getLinePointer(y)[x] = std::hypot(float(x - w / 2), float(y - h / 2)) < float(w) / 4.0f ? 220 : 30;
    return mask;
}

SxImageRgbaBytes opaqueNoise(int w, int h, unsigned seed)
{
    SxImageRgbaBytes image = imagingtest::noiseImage(w, h, seed);
    // Alpha is the first of a pixel's four bytes; the colour channels keep their noise.
    for (int i = 0; i < w * h; ++i)
        image.data[i * 4] = 255;
    return image;
}
} // namespace

TEST(SxReliefLighting, IdentitiesLeaveThePictureAlone)
{
    const SxImageRgbaBytes original = imagingtest::noiseImage(33, 21, 1);
    struct Case
    {
        const char* what;
        std::function<void(SxImageRgbaBytes&)> run;
    };
    const SxFloatGrid zeros(33, 21);
    SxFloatGrid heights(33, 21);
    // Heights that are not flat, so the strength 0 case passes because of the strength and not
    // because there is nothing to displace.
    for (size_t i = 0; i < heights.valueCount(); ++i)
        heights.data[i] = float(i % 7) * 0.1f;
    SxMaterial still; // displacement strength 0
    still.prepare(&heights, false);
    // The two bump maps cover both layouts: 33 x 21 matches the picture and 7 x 5 has to repeat
    // across it. Some cases capture the grids and the material by reference, so those locals must
    // outlive this list.
    const std::vector<Case> cases = {
        {"uniform bump map", [](SxImageRgbaBytes& i)
         { lightImageWithBumpMap(i, uniform(33, 21, 90), nullptr, 1.0f, 30, 40, 2, 0, 0.5f, nullptr); }},
        {"uniform tiled bump map", [](SxImageRgbaBytes& i)
         { lightImageWithBumpMap(i, uniform(7, 5, 90), nullptr, 0.7f, 30, 40, 2, 0, 0.5f, nullptr); }},
        {"emboss at elevation 0", [](SxImageRgbaBytes& i) { embossLight(i, disc(16, 16), 1.0f, 30, 0, 1, 0.5f); }},
        {"displacement strength 0", [&](SxImageRgbaBytes& i) { applyMaterialDisplacement(i, heights, still); }},
        {"perspective over zeros",
         [&](SxImageRgbaBytes& i)
         {
             // The reverse of the strength 0 case: real strength over heights that are all zero.
             SxMaterial strong;
             strong.displacementStrength = 3.0f;
             perspectiveDisplace(i, zeros, strong, 10.0f, 5.0f);
         }},
    };
    for (const Case& c : cases)
    {
        // Every case starts from a fresh copy, as run works in place and a change made by one case
        // would otherwise be blamed on the next.
        SxImageRgbaBytes image(original);
        c.run(image);
        EXPECT_TRUE(imagingtest::sameBytes(image, original)) << c.what;
    }

    // A drop shadow under an opaque picture stays hidden.
    SxImageRgbaBytes opaque = opaqueNoise(20, 20, 2);
    const SxImageRgbaBytes opaqueOriginal(opaque);
    dropShadowUnderImage(opaque, sxPackColour(255, 0, 0, 0), 4.0f, 3.0f, 2.0f);
    EXPECT_TRUE(imagingtest::sameBytes(opaque, opaqueOriginal));

    // A uniform texture under a light straight above keeps every colour (shade 255 over 255).
    SxImageRgbaBytes embossed(original);
    embossLight(embossed, uniform(9, 9, 100), 1.0f, 30, 90, 1, 0.5f);
    EXPECT_TRUE(imagingtest::sameBytes(embossed, original));
}

TEST(SxReliefLighting, BumpLightingBrightensFacingSlopesAndMasksRemoveIt)
{
    const SxImageAlphaByte bump = disc(40, 40);
    SxImageRgbaBytes image(40, 40);
    // Mid grey leaves room for the light to move a pixel both up and down without reaching 0 or
    // 255.
    image.fill(sxPackColour(255, 128, 128, 128));
    // A light along +x (90 degrees): the disc's right rim faces it, the left rim turns away.
    lightImageWithBumpMap(image, bump, nullptr, 1.0f, 90.0f, 30.0f, 1.0f, 0.0f, 0.0f, nullptr);
    int brightest = 0, brightestX = -1, darkest = 255, darkestX = -1;
    for (int x = 0; x < 40; ++x)
    {
        // Row 20 passes through the disc's centre, so it crosses both rims. The strict comparisons
        // keep the leftmost column among equals.
        const int r = image.getPixel(x, 20).r;
        if (r > brightest)
            brightest = r, brightestX = x;
        if (r < darkest)
            darkest = r, darkestX = x;
    }
    EXPECT_GT(brightest, 128);
    EXPECT_GT(brightestX, 20);
    EXPECT_LT(darkest, 128);
    EXPECT_LT(darkestX, 15);
    // Neighbouring heights are equal here, so the pixel keeps its 128 even though it lies on the
    // raised part.
    EXPECT_EQ(image.getPixel(20, 20).r, 128) << "flat inside the disc";

    // Mask 255 leaves only the brightness offset.
    SxImageRgbaBytes masked(40, 40);
    masked.fill(sxPackColour(255, 128, 128, 128));
    const SxImageAlphaByte opaqueMask = uniform(40, 40, 255);
    lightImageWithBumpMap(masked, bump, &opaqueMask, 1.0f, 90.0f, 30.0f, 1.0f, 0.1f, 0.0f, nullptr);
    // Checked where the unmasked light was strongest, so any lighting that got through would show.
    // 128 + 0.1 * 255 = 153.5, which truncates to 153.
    EXPECT_EQ(masked.getPixel(brightestX, 20).r, int(128 + 0.1f * 255.0f));

    // The region (clipped) is the only part worked.
    SxImageRgbaBytes region(40, 40);
    region.fill(sxPackColour(255, 128, 128, 128));
    // Reaches past the 40-pixel picture on the right and must be clipped. The bright column, above
    // 20, is inside it and must match the full run; the dark column, below 15, is outside and
    // stays 128.
    const SxRect rect(15.0f, 0.0f, 100.0f, 25.0f);
    lightImageWithBumpMap(region, bump, nullptr, 1.0f, 90.0f, 30.0f, 1.0f, 0.0f, 0.0f, &rect);
    EXPECT_EQ(region.getPixel(brightestX, 20).r, brightest);
    EXPECT_EQ(region.getPixel(darkestX, 20).r, 128);

    // The highlight only adds where the slope faces the light.
    SxPixel p{255, 20, 20, 20};
    SxLight light(0.0f, 45.0f, sxPackColour(255, 255, 255, 255));
    // The normal leans a tenth of the way along the light's x and y, so the slope faces the light
    // from whatever direction its angles give.
    const SxVec3 facing(light.direction.x * 0.1f, light.direction.y * 0.1f, 1.0f);
    SxPixel plain = p, bright = p;
    shadeBumpPixel(plain, facing, 1.0f, light, 0.0f, 0.0f);
    // Differs from the call above only in the last argument, the highlight. Staying under 255
    // matters for the final comparison, since a saturated value would hide how much was added.
    shadeBumpPixel(bright, facing, 1.0f, light, 0.0f, 1.0f);
    EXPECT_GT(plain.r, 20);
    EXPECT_LT(bright.r, 255);
    EXPECT_GT(bright.r, plain.r);
}

TEST(SxReliefLighting, EmbossShadesSlopesAndKeepsTheBorderRows)
{
    const SxImageRgbaBytes original = opaqueNoise(30, 20, 4);
    SxImageRgbaBytes image(original);
    embossLight(image, disc(30, 20), 1.0f, 45.0f, 50.0f, 1.0f, 0.3f);
    EXPECT_GT(imagingtest::countDiffering(image, original), 0);
    for (int x = 0; x < 30; ++x)
    {
        // Row 0, the last two rows and the column at width - 2 must come out unchanged. The packed
        // comparison covers alpha along with the colours.
        ASSERT_EQ(image.getPixel(x, 0).toPacked(), original.getPixel(x, 0).toPacked());
        ASSERT_EQ(image.getPixel(x, 18).toPacked(), original.getPixel(x, 18).toPacked());
        ASSERT_EQ(image.getPixel(x, 19).toPacked(), original.getPixel(x, 19).toPacked());
    }
    for (int y = 0; y < 20; ++y)
        ASSERT_EQ(image.getPixel(28, y).toPacked(), original.getPixel(28, y).toPacked());
}

TEST(SxReliefLighting, DropShadowsLandAtTheirOffsetsNearTheEdges)
{
    const uint32_t black = sxPackColour(255, 0, 0, 0);
    struct Case
    {
        const char* what;
        int maskX, maskY;
        float dx, dy;
    };
    // One mask pixel; radius 0 keeps it sharp, so its shadow is exactly one pixel.
    for (const Case c : {Case{"top-left corner", 0, 0, 10.0f, 5.0f}, Case{"left edge", 0, 12, 10.0f, 5.0f},
                         Case{"negative offset", 19, 19, -4.0f, -7.0f}, Case{"off the picture", 29, 29, 10.0f, 5.0f}})
    {
        SxImageAlphaByte mask(30, 30);
        mask.getLinePointer(c.maskY)[c.maskX] = 255;
        SxImageRgbaBytes image(30, 30);
        image.fill(sxPackColour(255, 255, 255, 255));
        dropShadowFromMask(image, mask, black, 0.0f, c.dx, c.dy, nullptr);
        // The expected target is mask point plus offset: (19, 19) with (-4, -7) gives (15, 12),
        // while (29, 29) with (10, 5) gives (39, 34), off the picture, so no pixel may darken. No
        // case goes below 0, hence only the upper limits are tested further down.
        const int tx = c.maskX + int(c.dx), ty = c.maskY + int(c.dy);
        int dark = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                if (image.getPixel(x, y).r != 255)
                {
                    // Counts every pixel that is no longer white, so a shadow wrapped round to
                    // another edge or drawn twice fails as surely as a missing one.
                    ++dark;
                    EXPECT_TRUE(x == tx && y == ty) << c.what << ": " << x << ", " << y;
                }
        EXPECT_EQ(dark, tx < 30 && ty < 30 ? 1 : 0) << c.what;
    }

    // Blurred: the shadow spreads around its offset; a region keeps it to the region's pixels.
    SxImageAlphaByte mask(40, 40);
    mask.getLinePointer(2)[2] = 255;
    SxImageRgbaBytes image(40, 40);
    image.fill(sxPackColour(255, 255, 255, 255));
    dropShadowFromMask(image, mask, black, 4.0f, 10.0f, 5.0f, nullptr);
    // Mask point (2, 2) moves by (10, 5) to (12, 7), and the blur must also reach its neighbour
    // (13, 7). The original place stays white because only the shifted shadow is drawn.
    EXPECT_LT(image.getPixel(12, 7).r, 255);
    EXPECT_LT(image.getPixel(13, 7).r, 255);
    EXPECT_EQ(image.getPixel(2, 2).r, 255);
    SxImageRgbaBytes inverted(40, 40);
    // The right edge 5 lies left of the left edge 10. The image was never filled, so the shadow's
    // centre (12, 7) must still read the starting value 0.
    const SxRect backwards(10.0f, 10.0f, 5.0f, 20.0f);
    dropShadowFromMask(inverted, mask, black, 4.0f, 10.0f, 5.0f, &backwards);
    EXPECT_EQ(inverted.getPixel(12, 7).toPacked(), 0u);

    // Under the picture: the shadow shows only where the picture is transparent.
    SxImageRgbaBytes sticker(30, 30);
    sticker.fillRect(SxRect(5.0f, 5.0f, 14.0f, 14.0f), sxPackColour(255, 200, 30, 30));
    // The square from 5 to 14 shifted by 6 covers 11 to 20. Point (18, 18) is therefore shadow
    // alone, (10, 10) is picture, and (3, 3) is neither and stays transparent.
    dropShadowUnderImage(sticker, black, 0.0f, 6.0f, 6.0f);
    EXPECT_EQ(sticker.getPixel(10, 10).toPacked(), sxPackColour(255, 200, 30, 30));
    EXPECT_EQ(sticker.getPixel(18, 18).toPacked(), black);
    EXPECT_EQ(sticker.getPixel(3, 3).a, 0);

    // At a point: mask point (2, 2) lands on picture point (20, 9).
    SxImageRgbaBytes placed(30, 30);
    placed.fill(sxPackColour(255, 255, 255, 255));
    // The two points amount to an offset of (18, 7). The mask's only set pixel is (2, 2), and
    // radius 0 keeps its shadow fully black.
    dropShadowFromMaskAt(placed, mask, black, 0.0f, 20.0f, 9.0f, 2.0f, 2.0f);
    EXPECT_EQ(placed.getPixel(20, 9).toPacked(), black);
    EXPECT_EQ(placed.getPixel(2, 2).r, 255);
}

TEST(SxReliefLighting, DisplacementMovesTowardTheCentreAndSplitsAlike)
{
    SxFloatGrid heights(31, 27);
    // The waves take both signs, so points are displaced toward the centre in some places and away
    // from it in others.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 31; ++x)
            heights.getLinePointer(y)[x] = 0.3f * std::sin(float(x) * 0.4f) + 0.2f * std::cos(float(y) * 0.3f);

    // displaceFromCentre: zeros leave points, heights pull toward the centre and clamp.
    const SxFloatGrid zeros(31, 27);
    float x = 3.0f, y = 20.0f;
    displaceFromCentre(x, y, 15.0f, 13.0f, zeros, 5.0f);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 20.0f);
    SxFloatGrid ones(31, 27);
    std::fill(ones.data, ones.data + ones.valueCount(), 1.0f);
    x = 0.0f;
    y = 13.0f;
    displaceFromCentre(x, y, 15.5f, 13.0f, ones, 1.0f);
    // x moves from 0 toward the centre at 15.5. y starts on the centre row, so it has no distance
    // to cover and stays.
    EXPECT_NEAR(x, 2.75f, 1e-5);
    EXPECT_FLOAT_EQ(y, 13.0f);

    const SxImageRgbaBytes original = imagingtest::noiseImage(31, 27, 9);
    SxMaterial material;
    material.displacementStrength = 4.0f;
    SxImageRgbaBytes reference(original);
    {
        // The override lasts until its block closes, so the reference picture is made as a single
        // band and the loop below can set its own core counts.
        const SxNumCpusOverride one(1);
        perspectiveDisplace(reference, heights, material, 12.0f, 9.0f);
    }
    // Guards the comparisons that follow: if nothing were displaced, every core count would agree
    // trivially.
    EXPECT_GT(imagingtest::countDiffering(reference, original), 0);
    for (const int cores : {2, 4})
    {
        const SxNumCpusOverride split(cores);
        SxImageRgbaBytes image(original);
        perspectiveDisplace(image, heights, material, 12.0f, 9.0f);
        EXPECT_TRUE(imagingtest::sameBytes(image, reference)) << cores;
    }
    // Three rows on four cores and two rows on two: the same picture as one band.
    for (const auto& [rows, cores] : {std::pair{3, 4}, std::pair{2, 2}})
    {
        // With three rows and four cores there are more workers than rows, so the split has to
        // cope with bands that would be empty.
        const SxImageRgbaBytes small = imagingtest::noiseImage(12, rows, 10);
        const SxFloatGrid smallHeights(12, rows);
        SxFloatGrid tilt(12, rows);
        for (size_t i = 0; i < tilt.valueCount(); ++i)
            tilt.data[i] = float(i % 5) * 0.5f;
        SxImageRgbaBytes one(small), split(small);
        {
            const SxNumCpusOverride single(1);
            perspectiveDisplace(one, tilt, material, 6.0f, 1.0f);
        }
        {
            const SxNumCpusOverride many(cores);
            perspectiveDisplace(split, tilt, material, 6.0f, 1.0f);
        }
        EXPECT_TRUE(imagingtest::sameBytes(one, split)) << rows << " rows";
    }

    // applyMaterialDisplacement resamples through radialDisplace.
    SxMaterial pulled;
    pulled.displacementStrength = 2.0f;
    // prepare has to come first, because the expected position below is computed from gridScale as
    // well as the strength.
    pulled.prepare(&heights, false);
    SxImageRgbaBytes displaced(original);
    applyMaterialDisplacement(displaced, heights, pulled);
    EXPECT_GT(imagingtest::countDiffering(displaced, original), 0);
    float u = 7.0f, v = 4.0f;
    radialDisplace(u, v, heights, pulled.gridScale * pulled.displacementStrength);
    // The displacement is applied backwards: (7, 4) is the destination, and the moved point (u, v)
    // says where in the untouched original its colour is fetched.
    EXPECT_EQ(displaced.getPixel(7, 4).toPacked(), original.sample(u, v, 1));
}

TEST(SxReliefLighting, NumbersThatAreNotFiniteNeitherCrashNorHang)
{
    const float nan = std::nanf(""), huge = 1.0e30f;
    SxFloatGrid wild(24, 18);
    // Mixes NaN with huge values of both signs, so slopes between neighbours are NaN or enormous
    // almost everywhere. Converting 1e30 or NaN to an int is undefined in C++, so positions need
    // limiting before they become indices.
    for (size_t i = 0; i < wild.valueCount(); ++i)
        wild.data[i] = i % 3 == 0 ? nan : (i % 3 == 1 ? huge : -huge);
    const SxImageAlphaByte mask = imagingtest::noiseMask(24, 18, 2);
    // Ordered comparisons with NaN are false, so a region like this can slip past clipping that
    // relies on them alone.
    const SxRect nanRect(nan, 0.0f, nan, 10.0f);
    SxShading shading;
    SxMaterial material;
    material.prepare(&wild, false);
    SxImageRgbaBytes image = imagingtest::noiseImage(24, 18, 3);
    shading.updateLightVectors(image, material, true);

    // The same image is passed as both picture arguments, so this call also exercises working in
    // place.
    shading.illuminate(image, image, &mask, wild, material, 1.0f, nullptr);
    shading.castShadows(image, &mask, wild, &nanRect, 1.0f, 1.0f, true);
    shading.shadowBounds(nanRect, wild, 1.0f, 1.0f);
    shading.marchShadows(image, &mask, wild, 1.0f);
    shading.marchShadowsTolerant(image, &mask, wild, 1.0f);
    shading.shadowPaper(image, &mask, wild, wild, 1.0f);
    dropShadowFromMask(image, mask, sxPackColour(255, 0, 0, 0), nan, nan, 3.0f, &nanRect);
    dropShadowUnderImage(image, sxPackColour(255, 0, 0, 0), nan, huge, nan);
    lightImageWithBumpMap(image, mask, nullptr, nan, nan, nan, nan, 0.0f, 0.0f, &nanRect);
    perspectiveDisplace(image, wild, material, nan, huge);
    // Getting here is the real check. The pixel values are deliberately not compared, as nothing
    // defines them for such input.
    EXPECT_EQ(image.width, 24);
}
