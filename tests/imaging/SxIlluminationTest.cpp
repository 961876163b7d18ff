// Height-map illumination: calibrated flat response, masks and translucency, band splits, light
// maps and the grey relief.
#include "imaging/SxShading.h"

#include "ImagingTestImages.h"
#include "foundation/SxNumCpusOverride.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
SxImageRgbaBytes solid(int w, int h, uint32_t colour)
{
    SxImageRgbaBytes image(w, h);
    image.fill(colour);
    return image;
}

// Rolling hills: heights that give every normal direction somewhere.
SxFloatGrid hills(int w, int h)
{
    // Heights depend on x and y alone, not on w and h, so a smaller grid holds the same heights as
    // the top left corner of a larger one. The region and light map tests rely on this when they
    // mix sizes.
    SxFloatGrid grid(w, h);
    // One wave spans about 30 columns (2 pi / 0.21) and about 37 rows (2 pi / 0.17), so slopes
    // change gently from pixel to pixel; the 0.01 per column tilts the whole ground on top.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grid.getLinePointer(y)[x] =
                0.4f * std::sin(float(x) * 0.21f) * std::cos(float(y) * 0.17f) + 0.01f * float(x);
    return grid;
}

// Lit by two lights of each kind with every term on, after the usual preparation.
struct LitScene
{
    SxShading shading;
    SxMaterial material;
    // The material is given the addresses of these two images, so they live in the scene beside
    // it. Use a scene where it was built: a copy would still point at the images of the old one.
    SxImageAlphaByte bump = imagingtest::noiseMask(16, 16, 5);
    SxImageRgbaBytes sheen = imagingtest::noiseImage(30, 20, 6);

    LitScene(const SxImageRgbaBytes& target, const SxFloatGrid& grid)
    {
        shading.caustic = 0.6f;
        // Both lights are added to those a new SxShading starts with; only clearLights would empty
        // the list first.
        shading.lights.push_back(
            std::make_unique<SxLight>(SxLight::fromStoredAngles(0.1f, 0.3f, sxPackColour(255, 255, 200, 120))));
        auto pool = std::make_unique<SxLight>(SxLight::fromStoredAngles(0.6f, 0.4f, sxPackColour(200, 100, 150, 255)));
        pool->lightType = 1;
        shading.lights.push_back(std::move(pool));
        material.bumpImage = &bump;
        material.tileBump = true;
        material.sheenImage = &sheen;
        material.sheenMix = 0.3f;
        // The images are set before prepare, and the lights are in the list before
        // updateLightVectors, which also takes the prepared material. Keep this order when adding
        // a term.
        material.prepare(&grid, false);
        shading.updateLightVectors(target, material, true);
        shading.normalZ = 0.3f;
    }
};
} // namespace

// On level ground the light must add up to exactly the surface's own level, so 64 stays 64 with no
// specular part; a specular strength of 0.15 comes on top and has to lift it.
TEST(SxIllumination, FlatGreyKeepsItsLevelUnlessSpecular)
{
    struct Case
    {
        float specularStrength;
        bool brighter;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.15f, true}})
    {
        SxImageRgbaBytes image = solid(40, 30, sxPackColour(255, 64, 64, 64));
        // No height is written, so the test counts on a new grid being level throughout.
        const SxFloatGrid grid(40, 30);
        SxShading shading;
        SxMaterial material;
        material.specularStrength = c.specularStrength;
        material.prepare(&grid, false);
        shading.updateLightVectors(image, material, true);
        // A full mask instead of nullptr sends the pixels through the mask path, so 255 is also
        // shown to let the whole effect through without losing a step to rounding.
        const SxImageAlphaByte mask = []
        {
            SxImageAlphaByte m(40, 30);
            m.fill(255);
            return m;
        }();
        shading.illuminate(image, image, &mask, grid, material, 1.0f, nullptr);
        const SxPixel p = image.getPixel(17, 11);
        if (c.brighter)
            EXPECT_GT(p.r, 64);
        else
            EXPECT_EQ(p.r, 64);
        EXPECT_EQ(p.a, 255);
        // The two opposite corners lack neighbours on two sides each, so equal values there show
        // that border pixels get the same level normal as pixel (17, 11).
        EXPECT_TRUE(image.getPixel(0, 0).r == p.r && image.getPixel(39, 29).g == p.g) << "uniform";
    }
}

TEST(SxIllumination, MaskAmountAndTranslucency)
{
    const SxFloatGrid grid = hills(24, 16);
    // Alpha starts at 160, which leaves room for the translucent run to raise it.
    const SxImageRgbaBytes original = solid(24, 16, sxPackColour(160, 120, 90, 200));
    SxShading shading;
    SxMaterial material;
    material.prepare(&grid, false);
    shading.updateLightVectors(original, material, true);

    SxImageRgbaBytes full(original);
    shading.illuminate(full, full, nullptr, grid, material, 1.0f, nullptr);
    // Makes sure that the light changes something; otherwise the mask checks below would pass on
    // an untouched picture.
    EXPECT_GT(imagingtest::countDiffering(full, original), 0);

    // Mask 0 leaves the pixel, 128 mixes about halfway toward the lit colour.
    SxImageAlphaByte mask(24, 16);
    mask.fill(128);
    // Row first, then column: this is the pixel read back below as (4, 3).
    mask.getLinePointer(3)[4] = 0;
    SxImageRgbaBytes half(original);
    shading.illuminate(half, half, &mask, grid, material, 1.0f, nullptr);
    EXPECT_EQ(half.getPixel(4, 3).toPacked(), original.getPixel(4, 3).toPacked());
    for (const auto& [x, y] : {std::pair{10, 8}, std::pair{20, 2}})
    {
        // 128 / 255 is 0.502, a little over half, and this division drops the remainder, hence the
        // tolerance of 1. If 120 were lit to 181, the expected value would be 150 and the exact
        // mix 150.6.
        const int expected = (int(original.getPixel(x, y).r) + int(full.getPixel(x, y).r)) / 2;
        EXPECT_NEAR(half.getPixel(x, y).r, expected, 1) << x << ", " << y;
    }

    // Alpha stays unless the shading lights it as translucent.
    EXPECT_EQ(full.getPixel(10, 8).a, 160);
    // Switched on after updateLightVectors and without calling it again: the flag takes effect in
    // the illuminate call itself.
    shading.illuminateAsTranslucent = true;
    SxImageRgbaBytes translucent(original);
    shading.illuminate(translucent, translucent, nullptr, grid, material, 1.0f, nullptr);
    EXPECT_GT(translucent.getPixel(10, 8).a, 160);
    // Translucent lighting may change alpha, but the colour has to match the opaque run.
    EXPECT_EQ(translucent.getPixel(10, 8).r, full.getPixel(10, 8).r);
}

TEST(SxIllumination, LightsFacingAwayAndPoolsOutOfReachAddNothing)
{
    SxShading shading;
    // The default lights must go first, or they could brighten the pixel that is expected to get
    // ambient light only.
    shading.clearLights();
    shading.lights.push_back(
        std::make_unique<SxLight>(SxLight::fromStoredAngles(0.0f, 0.0f, sxPackColour(255, 255, 255, 255))));
    auto pool = std::make_unique<SxLight>(SxLight::fromStoredAngles(0.0f, 0.0f, sxPackColour(255, 255, 255, 255)));
    pool->lightType = 1;
    pool->featherDistance = 0.01f; // a small pool at the right edge
    shading.lights.push_back(std::move(pool));
    // White ambient light gives the surface its own colour back, so 80 is exactly what remains
    // when both lights add nothing.
    shading.ambient = sxPackColour(255, 255, 255, 255);
    SxMaterial material;
    // No grid is needed, because shadePixel is handed its normal directly.
    material.prepare(nullptr, false);
    const SxImageRgbaBytes surface = solid(100, 100, sxPackColour(255, 80, 80, 80));
    shading.updateLightVectors(surface, material, false);

    // The light lies along +x; a normal pointing to -x gets neither diffuse nor specular light,
    // and the pool centred at (100 + 50 * 1.414, 50) is out of reach of (10, 50).
    SxPixel away = SxPixel::fromPacked(sxPackColour(255, 80, 80, 80));
    shading.shadePixel(surface, away, SxVec3(-1.0f, 0.0f, 0.0f), material, 1.0f, 0.0f, 10.0f, 50.0f);
    EXPECT_EQ(away.r, 80) << "ambient only";
    SxPixel facing = SxPixel::fromPacked(sxPackColour(255, 80, 80, 80));
    // The same place with only the normal turned round: the pool is still out of reach, so the
    // gain comes from the directional light. This proves that the light works and the check above
    // is not empty.
    shading.shadePixel(surface, facing, SxVec3(1.0f, 0.0f, 0.0f), material, 1.0f, 0.0f, 10.0f, 50.0f);
    EXPECT_GT(facing.r, 80);
}

TEST(SxIllumination, OneTwoAndFourBandsGiveTheSamePicture)
{
    // 3 rows on four cores leave the workers empty; 2 rows on two cores give each one row.
    for (const auto& [w, h] : {std::pair{37, 29}, std::pair{12, 3}, std::pair{9, 2}})
    {
        const SxImageRgbaBytes original = imagingtest::noiseImage(w, h, 11);
        const SxFloatGrid grid = hills(w, h);
        const SxImageAlphaByte mask = imagingtest::noiseMask(w, h, 12);
        SxImageRgbaBytes reference(original);
        {
            // The inner braces end this override before the loop below sets its own core counts.
            const SxNumCpusOverride one(1);
            LitScene scene(original, grid);
            scene.shading.illuminate(reference, reference, &mask, grid, scene.material, 0.9f, nullptr);
        }
        EXPECT_GT(imagingtest::countDiffering(reference, original), 0);
        for (const int cores : {2, 4})
        {
            const SxNumCpusOverride split(cores);
            // Each run gets a fresh scene, so nothing an earlier run left in the shading or
            // material can hide a difference between band splits.
            LitScene scene(original, grid);
            SxImageRgbaBytes banded(original);
            scene.shading.illuminate(banded, banded, &mask, grid, scene.material, 0.9f, nullptr);
            EXPECT_TRUE(imagingtest::sameBytes(banded, reference)) << w << " x " << h << " on " << cores;
        }
    }
}

// Refraction makes a pixel read the surface at another place. When source and target are the same
// picture, that place may already be lit, by this band or another one, so the result would depend
// on the order of work unless the old pixels are kept for reading.
TEST(SxIllumination, RefractionThroughItselfReadsThePictureAsItWas)
{
    const int w = 40, h = 32;
    const SxImageRgbaBytes original = imagingtest::noiseImage(w, h, 21);
    const SxFloatGrid grid = hills(w, h);
    SxImageRgbaBytes pictures[3] = {SxImageRgbaBytes(original), SxImageRgbaBytes(original), SxImageRgbaBytes(original)};
    const int cores[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i)
    {
        const SxNumCpusOverride split(cores[i]);
        LitScene scene(original, grid);
        scene.material.refraction = 40.0f;
        scene.shading.illuminate(pictures[i], pictures[i], nullptr, grid, scene.material, 1.0f, nullptr);
    }
    // The same as lighting a separate copy of the surface.
    LitScene scene(original, grid);
    scene.material.refraction = 40.0f;
    SxImageRgbaBytes separate(original);
    {
        const SxNumCpusOverride one(1);
        // Here the source is never written, so no read can meet a lit pixel; that makes this run
        // the reference for the three in-place ones.
        scene.shading.illuminate(original, separate, nullptr, grid, scene.material, 1.0f, nullptr);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(imagingtest::sameBytes(pictures[i], separate)) << cores[i] << " cores";
}

TEST(SxIllumination, RegionsAreClippedAndReadTheirNeighbours)
{
    const int w = 30, h = 26;
    const SxImageRgbaBytes original = imagingtest::noiseImage(w, h, 31);
    const SxFloatGrid grid = hills(w, h);
    LitScene scene(original, grid);
    SxImageRgbaBytes whole(original), region(original);
    scene.shading.illuminate(whole, whole, nullptr, grid, scene.material, 1.0f, nullptr);
    // Right and bottom edges are included: columns and rows 10 to 20, or 11 x 11 pixels.
    const SxRect rect(10.0f, 10.0f, 20.0f, 20.0f);
    scene.shading.illuminate(region, region, nullptr, grid, scene.material, 1.0f, &rect);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool in = x >= 10 && x <= 20 && y >= 10 && y <= 20;
            const SxImageRgbaBytes& expected = in ? whole : original;
            // Pixels on the rectangle's edge must equal those of the whole lit picture too, which
            // holds only if their normals use heights from outside the rectangle.
            ASSERT_EQ(region.getPixel(x, y).toPacked(), expected.getPixel(x, y).toPacked()) << x << ", " << y;
        }

    // A region past the picture, a smaller mask and a smaller grid are clipped, not overrun.
    SxImageRgbaBytes clipped(original);
    const SxRect beyond(-50.0f, 20.0f, 500.0f, 900.0f);
    const SxImageAlphaByte smallMask = imagingtest::noiseMask(12, 24, 3);
    const SxFloatGrid smallGrid = hills(25, 8);
    scene.shading.illuminate(clipped, clipped, &smallMask, smallGrid, scene.material, 1.0f, &beyond);
    // (20, 22) lies inside the rectangle, but right of the 12 columns of the mask and below the 8
    // rows of the grid, so it must stay as it was.
    EXPECT_EQ(clipped.getPixel(20, 22).toPacked(), original.getPixel(20, 22).toPacked());
}

TEST(SxIllumination, LightMapsRepeatTheDirectionalLight)
{
    const int w = 32, h = 24;
    const SxFloatGrid grid = hills(w, h);
    const SxImageRgbaBytes original = solid(w, h, sxPackColour(255, 150, 120, 90));
    SxShading shading;
    SxMaterial material;
    material.prepare(&grid, false);
    shading.updateLightVectors(original, material, true);
    SxFloatGrid diffuse(w, h), specular(w, h);
    // The rectangle includes its last column and row, hence w - 1 and h - 1, here 31 and 23.
    shading.computeLightMaps(diffuse, specular, grid, material, 0, SxRect(0.0f, 0.0f, float(w - 1), float(h - 1)));

    // Lighting from the maps matches illuminate's lighting for one directional light and no bump.
    SxImageRgbaBytes fromMaps(original), direct(original);
    shading.applyLightMaps(fromMaps, diffuse, specular, 0, 1.0f, SxRect(0.0f, 0.0f, float(w - 1), float(h - 1)));
    shading.illuminateAsTranslucent = true;
    shading.illuminate(direct, direct, nullptr, grid, material, 1.0f, nullptr);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            worst = std::max(worst, std::abs(int(fromMaps.getPixel(x, y).r) - int(direct.getPixel(x, y).r)));
    // The two paths may round differently, so the red values may be one step apart, but no more.
    EXPECT_LE(worst, 1);

    // Only the rectangle's cells, clipped to the smallest map; a light out of range writes nothing.
    SxFloatGrid smallDiffuse(10, 10), smallSpecular(12, 12);
    // A marker value: the call for light 3, which is not in the list, must leave it alone.
    smallDiffuse.data[0] = 7.0f;
    shading.computeLightMaps(smallDiffuse, smallSpecular, grid, material, 3, SxRect(0.0f, 0.0f, 40.0f, 40.0f));
    EXPECT_EQ(smallDiffuse.data[0], 7.0f);
    shading.computeLightMaps(smallDiffuse, smallSpecular, grid, material, 0, SxRect(0.0f, 0.0f, 40.0f, 40.0f));
    // (9, 9) is the last cell of the 10 x 10 map. It equals the full map's cell because its slope
    // comes from the height grid, which goes on past the small map's edge.
    EXPECT_EQ(smallDiffuse.getLinePointer(9)[9], diffuse.getLinePointer(9)[9]);
    SxImageRgbaBytes clipped(original);
    shading.applyLightMaps(clipped, smallDiffuse, smallSpecular, 0, 1.0f, SxRect(0.0f, 0.0f, 40.0f, 40.0f));
    // (11, 11) is inside the 12 x 12 specular map but outside the 10 x 10 diffuse one; the smaller
    // map sets the limit, so the pixel stays.
    EXPECT_EQ(clipped.getPixel(11, 11).toPacked(), original.getPixel(11, 11).toPacked());
}

TEST(SxIllumination, GreyReliefOfFlatGroundIs128)
{
    const SxFloatGrid flat(20, 10);
    SxShading shading;
    SxMaterial material;
    material.prepare(&flat, false);
    shading.normalZ = 0.1f;
    SxImageAlphaByte grey(20, 10);
    shading.reliefToGrey(grey, &flat, material, SxRect(0.0f, 0.0f, 19.0f, 9.0f));
    EXPECT_EQ(grey.getLinePointer(5)[5], 128);
    // The top right corner, where neighbours are missing on two sides, must read as level too.
    EXPECT_EQ(grey.getLinePointer(0)[19], 128);

    // Slopes toward the light are brighter, away darker; no grid reads as flat.
    const SxFloatGrid slope = hills(20, 10);
    shading.reliefToGrey(grey, &slope, material, SxRect(0.0f, 0.0f, 19.0f, 9.0f));
    int lowest = 255, highest = 0;
    // Walks all 20 x 10 bytes as one run. Only the extremes are compared with 128, so the test
    // holds without fixing where the bright and dark slopes lie.
    for (int i = 0; i < 200; ++i)
    {
        lowest = std::min<int>(lowest, grey.data[i]);
        highest = std::max<int>(highest, grey.data[i]);
    }
    EXPECT_LT(lowest, 128);
    EXPECT_GT(highest, 128);
    // The picture still holds the relief of the slopes, so this call has to write the level grey
    // itself and not just return when there is no grid.
    shading.reliefToGrey(grey, nullptr, material, SxRect(0.0f, 0.0f, 19.0f, 9.0f));
    EXPECT_EQ(grey.getLinePointer(3)[3], 128);
}
