// The shading model: lights, material factors, derived light vectors and exposure, persistence.
#include "imaging/SxShading.h"

#include "foundation/SxPropertySet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
SxShading shadingWithLights(int count)
{
    SxShading shading;
    // A new shading already holds one default light, which has to go for the count to be exact.
    // Light i then gets azimuth 0.1 * i, so a test can tell by the azimuth which light ended up
    // where.
    shading.clearLights();
    for (int i = 0; i < count; ++i)
        shading.lights.push_back(std::make_unique<SxLight>(
            SxLight::fromStoredAngles(0.1f * float(i), 0.2f + 0.1f * float(i), sxPackColour(200, 10, 20, 30))));
    return shading;
}
} // namespace

TEST(SxShading, DefaultsAndTheThreeLightConstructors)
{
    const SxLight light;
    EXPECT_FLOAT_EQ(light.azimuth, -0.375f);
    EXPECT_FLOAT_EQ(light.elevation, 0.5f);
    EXPECT_EQ(light.lightColor, sxPackColour(127, 255, 255, 255));
    // The azimuth counts in full turns and the elevation in quarter turns: -0.375 is -135 degrees
    // and 0.5 is 45 degrees. So x = cos(45) * cos(-135) = -0.5, y = cos(45) * sin(-135) = -0.5 and
    // z = sin(45) = 0.7071.
    EXPECT_NEAR(light.direction.x, -0.5f, 1e-6);
    EXPECT_NEAR(light.direction.y, -0.5f, 1e-6);
    EXPECT_NEAR(light.direction.z, 0.7071068f, 1e-6);
    EXPECT_FLOAT_EQ(light.intensity, 0.0f);
    EXPECT_EQ(light.shadowColor, sxPackColour(255, 0, 0, 0));

    // Stored angles are kept as given; a copy is never selected.
    SxLight stored = SxLight::fromStoredAngles(0.25f, 1.0f, sxPackColour(255, 1, 2, 3));
    EXPECT_FLOAT_EQ(stored.azimuth, 0.25f);
    EXPECT_NEAR(stored.direction.z, 1.0f, 1e-6);
    stored.selected = true;
    stored.shadowRadius = 4.0f;
    const SxLight copy(stored);
    EXPECT_FALSE(copy.selected);
    EXPECT_FLOAT_EQ(copy.shadowRadius, 4.0f);
    EXPECT_EQ(copy.lightColor, stored.lightColor);

    const SxShading shading;
    ASSERT_EQ(shading.lights.size(), 1u);
    EXPECT_TRUE(shading.lights[0]->selected);
    EXPECT_NEAR(shading.lights[0]->direction.x, -0.5f, 1e-6);
    EXPECT_EQ(shading.ambient, sxPackColour(127, 255, 255, 255));
    EXPECT_FALSE(shading.edgeIlliminate);

    // Copies and assignment deep-copy the lights, and copied lights are not selected.
    SxShading copied(shading);
    ASSERT_EQ(copied.lights.size(), 1u);
    // Separate addresses show that the copy has a light of its own, so changing one shading's
    // light cannot alter the other's.
    EXPECT_NE(copied.lights[0].get(), shading.lights[0].get());
    EXPECT_FALSE(copied.lights[0]->selected);
    SxShading three = shadingWithLights(3);
    three.caustic = 0.5f;
    copied.assign(three);
    EXPECT_EQ(copied.lights.size(), 3u);
    EXPECT_FLOAT_EQ(copied.caustic, 0.5f);
    EXPECT_FLOAT_EQ(copied.lights[2]->azimuth, 0.2f);
}

TEST(SxShading, MaterialFactorsAndRadialDisplacement)
{
    SxMaterial material;
    SxFloatGrid grid(2048, 512);
    material.prepare(&grid, false);
    EXPECT_FLOAT_EQ(material.specularExponent, 6.25f);
    EXPECT_FLOAT_EQ(material.specularFactor, 1.5f);
    EXPECT_FLOAT_EQ(material.gridScale, 2.0f);
    // prepare derives the scale afresh: without a grid it is 1 again, not the 2 left from the call
    // before.
    material.prepare(nullptr, true);
    EXPECT_FLOAT_EQ(material.gridScale, 1.0f);
    EXPECT_EQ(material.bumpAt(3.0f, 4.0f, 10.0f, 10.0f), 0.0f) << "no bump image";

    struct Case
    {
        float x, y, height, strength, expectedX, expectedY;
    };
    SxFloatGrid heights(100, 60);
    // At the left edge, 50 from the centre, height 1 pulls x in by 5.5 percent of that, 2.75.
    // Height -1 would push it out to -2.75, so it is held at 0, as the corner is held at the last
    // pixel (99, 59). The last case has strength 0, which moves nothing whatever the height.
    for (const Case c : {Case{50.0f, 30.0f, 1.0f, 1.0f, 50.0f, 30.0f}, // the centre stays
                         Case{0.0f, 30.0f, 1.0f, 1.0f, 2.75f, 30.0f},  // pulled in
                         Case{0.0f, 30.0f, -1.0f, 1.0f, 0.0f, 30.0f},  // pushed out, held at 0
                         Case{99.0f, 59.0f, -1.0f, 1.0f, 99.0f, 59.0f}, Case{20.0f, 10.0f, 0.5f, 0.0f, 20.0f, 10.0f}})
    {
        std::fill(heights.data, heights.data + heights.valueCount(), c.height);
        float x = c.x, y = c.y;
        radialDisplace(x, y, heights, c.strength);
        EXPECT_NEAR(x, c.expectedX, 1e-5) << c.x << ", " << c.height;
        EXPECT_NEAR(y, c.expectedY, 1e-5) << c.y << ", " << c.height;
    }
}

TEST(SxShading, BumpLookupsStretchAndTile)
{
    // Each value x * 30 + y names its own position, as y stays below 30, so a lookup in the wrong
    // place gives a wrong number. The largest, 7 * 30 + 3 = 213, still fits in a byte.
    SxImageAlphaByte bump(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            bump.getLinePointer(y)[x] = uint8_t(x * 30 + y);
    SxMaterial material;
    material.bumpImage = &bump;
    material.prepare(nullptr, true);
    const float unit = 0.03f * material.bumpStrength * 0.1f;
    // On a surface of the bump's own size the stretched lookup reads the bump where it is.
    EXPECT_NEAR(material.bumpAt(5.0f, 2.0f, 8.0f, 4.0f), unit * float(5 * 30 + 2), 1e-6);
    // Twice as large: half the position.
    EXPECT_NEAR(material.bumpAt(6.0f, 4.0f, 16.0f, 8.0f), unit * float(3 * 30 + 2), 1e-6);
    // Tiled at scale 0.5: positions double and wrap.
    material.tileBump = true;
    // x = 5 / 0.5 = 10 wraps to 2 in a width of 8, and y = 1 / 0.5 = 2 stays inside the height of
    // 4, giving 2 * 30 + 2 = 62. The tile settings take effect at lookup time, without another
    // call to prepare.
    material.bumpScale = 0.5f;
    EXPECT_NEAR(material.bumpAt(5.0f, 1.0f, 100.0f, 100.0f), unit * float(2 * 30 + 2), 1e-6);
    material.unitBumpFactor = false;
    EXPECT_NEAR(material.bumpAt(5.0f, 1.0f, 100.0f, 100.0f), 1.35f * unit * float(2 * 30 + 2), 1e-6);
    EXPECT_TRUE(material.hasBump());
    material.bumpStrength = 0.0f;
    EXPECT_FALSE(material.hasBump());
}

TEST(SxShading, LightVectorsIntensitiesAndExposure)
{
    const SxImageRgbaBytes image(2048, 1024);
    const SxMaterial material;

    struct Case
    {
        int type;
        float intensity, redFactor;
    };
    for (const Case c : {Case{0, 0.33333334f, 0.6666667f}, Case{1, 0.35f, 1.0f}})
    {
        SxShading shading;
        SxLight& light = *shading.lights[0];
        light.lightType = c.type;
        // Full colour and alpha leave the type as the only difference between the two cases.
        light.lightColor = sxPackColour(255, 255, 255, 255);
        // With false the exposure is not normalised and must stay at 1.
        shading.updateLightVectors(image, material, false);
        EXPECT_NEAR(light.intensity, c.intensity, 1e-6) << c.type;
        EXPECT_NEAR(light.redFactor, c.redFactor, 1e-6) << c.type;
        EXPECT_NEAR(light.direction.z, 0.7071068f, 1e-6);
        EXPECT_FLOAT_EQ(shading.exposure, 1.0f);
        EXPECT_FLOAT_EQ(shading.scale, 2.0f);
        EXPECT_FLOAT_EQ(shading.normalZ, 0.1f);
        EXPECT_FLOAT_EQ(shading.width, 2048.0f);
    }

    // The default shading shades the grey reference to 62, so the normalised exposure is 64 / 62.
    SxShading shading;
    shading.updateLightVectors(image, material, true);
    EXPECT_NEAR(shading.exposure, 64.0f / 62.0f, 1e-6);
    EXPECT_NEAR(shading.ambientAlpha, 127.0f / 255.0f, 1e-6);
    SxPixel grey{255, 64, 64, 64};
    // shadeDiffuse does not apply the exposure itself: it returns 62, and 62 * 64 / 62 would bring
    // the grey back to 64.
    shading.shadeDiffuse(grey, SxVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(grey.r, 62);
    EXPECT_EQ(grey.a, 255);

    // A transparent pixel stays transparent whatever the lights.
    SxPixel clear{0, 200, 100, 50};
    shading.shadeDiffuse(clear, SxVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(clear.a, 0);
}

TEST(SxShading, DegenerateSettingsKeepTheDerivedValuesFinite)
{
    const SxMaterial material;
    // No light and no ambient: the grey reference is black, and the exposure stays 1.
    SxShading dark;
    dark.clearLights();
    dark.ambient = 0;
    // Normalising against a black reference would mean 64 / 0, so the exposure has to keep its
    // neutral value.
    dark.updateLightVectors(SxImageRgbaBytes(64, 64), material, true);
    EXPECT_FLOAT_EQ(dark.exposure, 1.0f);

    struct Case
    {
        const char* what;
        int width;
        float depth;
    };
    for (const Case c : {Case{"empty image", 0, 1.0f}, Case{"depth 0", 64, 0.0f}, Case{"NaN depth", 64, NAN}})
    {
        SxShading shading;
        shading.depth = c.depth;
        shading.updateLightVectors(SxImageRgbaBytes(c.width, c.width), material, true);
        // isfinite refuses both infinity and NaN, so it covers a division by a zero width or depth
        // as well as a NaN carried through.
        EXPECT_TRUE(std::isfinite(shading.normalZ)) << c.what;
        EXPECT_TRUE(std::isfinite(shading.scale)) << c.what;
    }
}

TEST(SxShading, SaveAndLoad)
{
    SxPropertySet set;
    SxShading saved;
    saved.ambient = sxPackColour(90, 10, 20, 30);
    saved.caustic = 0.75f;
    saved.edgeIlliminate = true;
    saved.illuminateAsTranslucent = true;
    saved.lights[0]->shadowRadius = 3.5f;
    saved.save(set, "shading");

    const auto xml = set.getXmlValue("shading");
    ASSERT_NE(xml, nullptr);
    SxPropertySet nested;
    // The shading is one nested set stored as XML under its key, so it is unpacked here to look at
    // the keys inside: a count, and light0 onwards for the lights.
    nested.restoreFromXml(*xml);
    EXPECT_EQ(nested.getIntValue("lightCount"), 1);
    EXPECT_TRUE(nested.containsKey("light0"));
    EXPECT_FALSE(nested.containsKey("light1"));
    EXPECT_EQ(nested.getValue("ambientLight.alpha", ""), "90");

    // Starting with three lights makes load prove that it replaces the list and does not append to
    // it.
    SxShading loaded = shadingWithLights(3);
    loaded.load(set, "shading");
    EXPECT_EQ(loaded.ambient, saved.ambient);
    EXPECT_FLOAT_EQ(loaded.caustic, 0.75f);
    EXPECT_TRUE(loaded.edgeIlliminate);
    EXPECT_TRUE(loaded.illuminateAsTranslucent);
    ASSERT_EQ(loaded.lights.size(), 1u);
    EXPECT_FLOAT_EQ(loaded.lights[0]->shadowRadius, 3.5f);

    // Two stored lights replace three.
    const SxShading two = shadingWithLights(2);
    two.save(set, "two");
    SxShading replaced = shadingWithLights(3);
    replaced.load(set, "two");
    ASSERT_EQ(replaced.lights.size(), 2u);
    EXPECT_FLOAT_EQ(replaced.lights[1]->azimuth, 0.1f);
    EXPECT_EQ(replaced.lights[1]->lightColor, sxPackColour(200, 10, 20, 30));

    // A missing key changes nothing.
    SxShading untouched = shadingWithLights(3);
    untouched.load(set, "absent");
    EXPECT_EQ(untouched.lights.size(), 3u);
}

TEST(SxShading, DamagedLightCountsAreCutToTheStoredKeys)
{
    struct Case
    {
        int storedCount;
        int expectedLights; ///< -1: as many as the stored set has keys
    };
    for (const Case c : {Case{2000000000, -1}, Case{-5, 0}, Case{0, 0}, Case{3, 3}})
    {
        SxPropertySet nested;
        nested.setFloat("ambientLight.red", 1.0f);
        // One ambient value, nine fillers and the count make at least 11 keys, well above the
        // stored count of 3, so only the huge count meets the limit.
        for (int i = 0; i < 9; ++i)
            nested.setInt("filler" + juce::String(i), i);
        nested.setInt("lightCount", c.storedCount);
        SxPropertySet set;
        set.setPropertySetValue("shading", nested);
        // The keys are counted after the trip through XML, since that is the form in which the set
        // is stored.
        SxPropertySet stored;
        stored.restoreFromXml(*set.getXmlValue("shading"));
        const int keys = stored.getAllProperties().size();
        ASSERT_GE(keys, 11);
        ASSERT_LT(keys, 20);

        SxShading shading;
        shading.load(set, "shading");
        // The limit is the number of keys of any kind, not of light keys: a count of 3 gives three
        // lights though no light is stored, and a negative count gives none.
        EXPECT_EQ(int(shading.lights.size()), c.expectedLights < 0 ? keys : c.expectedLights) << c.storedCount;
    }

    // Without a count there are no lights; missing keys read as 0.
    SxPropertySet empty;
    SxPropertySet set;
    set.setPropertySetValue("shading", empty);
    SxShading shading;
    // Unlike an absent key, a set that is present but empty does take effect, so even the default
    // light must go.
    shading.load(set, "shading");
    EXPECT_TRUE(shading.lights.empty());
    EXPECT_EQ(shading.ambient, 0u);
}
