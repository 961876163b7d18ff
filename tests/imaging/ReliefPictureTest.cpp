// A dome and a ridge with a grainy bump texture, lit by a warm and a cool light that each cast a
// soft shadow, for a person to look at (build/test/test-output/imaging_relief.png), kept as a
// golden picture.
#include "imaging/SxShading.h"

#include "imaging/SxValueNoise.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/support/GoldenImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int width = 480;
constexpr int height = 320;

struct Relief
{
    SxFloatGrid heights{width, height};
    SxImageAlphaByte coverage{width, height};
    SxImageAlphaByte isDome{width, height};
};

// Heights: a dome on the left, a long ridge running down to the right; the coverage is where
// they stand, softened over a pixel at the foot.
Relief makeRelief()
{
    Relief relief;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float dome = 1.0f - std::hypot(float(x - 150), float(y - 170)) / 95.0f;
            const float domeHeight = dome > 0.0f ? 16.0f * std::sqrt(dome * (2.0f - dome)) : 0.0f;
            // Distance from the segment (270, 60) - (400, 270).
            const float ax = 270.0f, ay = 60.0f, bx = 400.0f, by = 270.0f;
            const float t = std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) /
                                           ((bx - ax) * (bx - ax) + (by - ay) * (by - ay)),
                                       0.0f, 1.0f);
            const float across = std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) / 28.0f;
            const float ridgeHeight = across < 1.0f ? 10.0f * (0.5f + 0.5f * std::cos(across * 3.1415927f)) : 0.0f;
            const float h = std::max(domeHeight, ridgeHeight);
            relief.heights.getLinePointer(y)[x] = h;
            relief.coverage.getLinePointer(y)[x] = uint8_t(std::clamp(h * 255.0f * 4.0f, 0.0f, 255.0f));
            relief.isDome.getLinePointer(y)[x] = domeHeight >= ridgeHeight ? 1 : 0;
        }
    return relief;
}

SxImageAlphaByte grainTexture()
{
    SxValueNoise noise(7);
    noise.setScale(5.0f);
    noise.setOctaves(4);
    SxImageAlphaByte grain(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            grain.getLinePointer(y)[x] = uint8_t(std::clamp(noise.getValue(float(x), float(y)) * 255.0f, 0.0f, 255.0f));
    return grain;
}

SxShading twoColouredLights()
{
    SxShading shading;
    shading.clearLights();
    // Warm light from the upper left, a weaker cool one from the right.
    auto warm = std::make_unique<SxLight>(SxLight::fromStoredAngles(0.625f, 0.45f, sxPackColour(255, 255, 214, 160)));
    warm->lightStrength = 0.7f;
    warm->shadowColor = sxPackColour(255, 40, 30, 60);
    warm->shadowStrength = 0.55f;
    warm->shadowRadius = 9.0f;
    warm->shadowHeight = 2.0f;
    auto cool = std::make_unique<SxLight>(SxLight::fromStoredAngles(0.04f, 0.35f, sxPackColour(255, 150, 185, 255)));
    cool->lightStrength = 0.45f;
    cool->shadowColor = sxPackColour(255, 60, 30, 10);
    cool->shadowStrength = 0.35f;
    cool->shadowRadius = 14.0f;
    cool->shadowHeight = 2.0f;
    shading.lights.push_back(std::move(warm));
    shading.lights.push_back(std::move(cool));
    shading.ambient = sxPackColour(110, 235, 235, 255);
    return shading;
}
} // namespace

TEST(ReliefPicture, DomeAndRidgeUnderTwoColouredLights)
{
    const Relief relief = makeRelief();
    const SxImageAlphaByte grain = grainTexture();
    SxShading shading = twoColouredLights();

    SxMaterial material;
    material.bumpImage = &grain;
    material.tileBump = true;
    material.bumpScale = 1.0f;
    material.bumpStrength = 0.35f;
    material.specularStrength = 0.25f;
    material.prepare(&relief.heights, false);

    // The paper ground: flat but for the grain.
    SxImageRgbaBytes ground(width, height);
    ground.fill(sxPackColour(255, 226, 218, 200));
    shading.updateLightVectors(ground, material, true);
    const SxFloatGrid flat(width, height);
    shading.illuminate(ground, ground, nullptr, flat, material, 1.0f, nullptr);

    // The objects on their own layer: terracotta dome, slate ridge, their coverage as alpha.
    SxImageRgbaBytes objects(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t a = relief.coverage.getLinePointer(y)[x];
            objects.setPixel(relief.isDome.getLinePointer(y)[x] != 0 ? sxPackColour(a, 196, 104, 72)
                                                                     : sxPackColour(a, 112, 128, 150),
                             x, y);
        }
    shading.illuminate(objects, objects, nullptr, relief.heights, material, 1.0f, nullptr);
    shading.castShadowsFromAlpha(objects, relief.heights, nullptr, 1.0f, 3.0f);

    ground.compositeOver(objects);
    // Shadows fall away from each light: down-right of the dome for the warm light, left of the
    // ridge for the cool one; the lit sides stay bright.
    auto brightness = [&](int x, int y)
    {
        const SxPixel p = ground.getPixel(x, y);
        return int(p.r) + int(p.g) + int(p.b);
    };
    EXPECT_LT(brightness(255, 250), brightness(130, 25) - 60);
    EXPECT_LT(brightness(248, 130), brightness(440, 130) - 60);
    EXPECT_TRUE(imagingtest::writeSheetAndCompare({ground}, 1, "imaging_relief", "imaging/relief",
                                                  test_support::golden::cpuFloatRounding));
}
