/*
 * Pins down how SxLight turns angles in degrees into stored fractions and a direction vector, and
 * how it survives a trip through an SxPropertySet. Saving writes the light as a nested set under
 * one key; loading reads it back and derives the direction again from azimuth and elevation. The
 * tests also fix the constructor's defaults, the key names, and what happens to values that are
 * absent, unreadable or out of range. No GPU context is needed.
 */
#include "gpu/SxLight.h"

#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"

#include <gtest/gtest.h>

TEST(SxLight, DirectionFromAzimuthAndElevation)
{
    struct Case
    {
        float azimuthDegrees, elevationDegrees;
        // The stored azimuth is (degrees - 90) / 360, so -45 becomes -135 / 360 = -0.375. The
        // stored elevation is degrees / 360, so 55 becomes 0.1527778.
        float azimuth, elevation;
        float x, y, z;
    };
    // The azimuth fraction counts full turns but the elevation fraction counts quarter turns, so
    // 360 degrees of elevation point straight up. In the first case 0.1527778 * 90 = 13.75
    // degrees: z is its sine, 0.2377, and x and y are its cosine, 0.9713, times -0.7071, the
    // cosine and sine of -135 degrees. y points down the image.
    const Case cases[] = {
        {-45.0f, 55.0f, -0.375f, 0.1527778f, -0.6868426f, -0.6868426f, 0.2376859f}, // the effects' light
        {90.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, -0.25f, 0.0f, 0.0f, -1.0f, 0.0f},
        {30.0f, 360.0f, -0.1666667f, 1.0f, 0.0f, 0.0f, 1.0f}, // straight up
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.azimuthDegrees);
        const SxLight light(c.azimuthDegrees, c.elevationDegrees, sxPackColour(255, 255, 255, 255));
        EXPECT_NEAR(light.azimuth, c.azimuth, 1e-6);
        EXPECT_NEAR(light.elevation, c.elevation, 1e-6);
        EXPECT_NEAR(light.direction.x, c.x, 1e-6);
        EXPECT_NEAR(light.direction.y, c.y, 1e-6);
        EXPECT_NEAR(light.direction.z, c.z, 1e-6);
    }
}

TEST(SxLight, ConstructedDefaults)
{
    // The alpha of 200 shows that the light colour is kept as passed, whereas the shadow colour
    // defaults to opaque black.
    const SxLight light(10.0f, 20.0f, sxPackColour(200, 1, 2, 3));
    EXPECT_EQ(light.lightType, 0);
    EXPECT_EQ(light.lightColor, sxPackColour(200, 1, 2, 3));
    EXPECT_FLOAT_EQ(light.lightStrength, 0.5f);
    EXPECT_EQ(light.shadowColor, sxPackColour(255, 0, 0, 0));
    EXPECT_FLOAT_EQ(light.shadowStrength, 0.6f);
    EXPECT_FLOAT_EQ(light.shadowHeight, 10.0f);
    EXPECT_FLOAT_EQ(light.shadowRadius, 10.0f);
    EXPECT_FLOAT_EQ(light.featherDistance, 0.375f);
    EXPECT_FALSE(light.selected);
    EXPECT_FLOAT_EQ(light.elevationLowerModifier, 0.0f);
    EXPECT_FLOAT_EQ(light.elevationUpperModifier, 1.0f);
}

TEST(SxLight, SaveAndLoadRestoreEveryField)
{
    SxLight saved(-45.0f, 55.0f, sxPackColour(250, 10, 128, 255));
    // Each value set here differs from the constructor's default, so a field that is not saved or
    // not loaded cannot match by accident.
    saved.lightType = 3;
    saved.lightStrength = 0.8f;
    saved.shadowColor = sxPackColour(100, 20, 30, 40);
    saved.shadowStrength = 0.25f;
    saved.shadowHeight = 4.5f;
    saved.shadowRadius = 7.0f;
    saved.featherDistance = 0.125f;
    saved.selected = true;
    saved.elevationLowerModifier = 0.2f;
    saved.elevationUpperModifier = 0.9f;
    saved.updateDirection();

    SxPropertySet set;
    // An unrelated entry, to show at the end that saving a light leaves the rest of the set alone.
    set.setString("other", "kept");
    saved.save(set, "light");
    // The nested set is held as a string of XML on a single line.
    EXPECT_TRUE(set.getValue("light").startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(set.getValue("light").containsChar('\n'));

    // Starts from other angles and a colour of 0, so the matches below can only come from load().
    SxLight loaded(100.0f, 10.0f, 0u);
    loaded.load(set, "light");
    EXPECT_EQ(loaded.lightType, 3);
    EXPECT_NEAR(loaded.azimuth, saved.azimuth, 1e-6);
    EXPECT_NEAR(loaded.elevation, saved.elevation, 1e-6);
    EXPECT_EQ(loaded.lightColor, saved.lightColor);
    EXPECT_FLOAT_EQ(loaded.lightStrength, 0.8f);
    EXPECT_EQ(loaded.shadowColor, saved.shadowColor);
    EXPECT_FLOAT_EQ(loaded.shadowStrength, 0.25f);
    EXPECT_FLOAT_EQ(loaded.shadowHeight, 4.5f);
    EXPECT_FLOAT_EQ(loaded.shadowRadius, 7.0f);
    EXPECT_FLOAT_EQ(loaded.featherDistance, 0.125f);
    EXPECT_TRUE(loaded.selected);
    EXPECT_FLOAT_EQ(loaded.elevationLowerModifier, 0.2f);
    EXPECT_FLOAT_EQ(loaded.elevationUpperModifier, 0.9f);
    // No direction is among the keys checked in the next test; it follows from the loaded angles,
    // hence the wider tolerance.
    EXPECT_NEAR(loaded.direction.x, saved.direction.x, 1e-5);
    EXPECT_NEAR(loaded.direction.y, saved.direction.y, 1e-5);
    EXPECT_NEAR(loaded.direction.z, saved.direction.z, 1e-5);
    EXPECT_EQ(set.getValue("other"), "kept");
}

TEST(SxLight, SavedKeysAndChannelValues)
{
    const SxLight light(-45.0f, 55.0f, sxPackColour(255, 10, 20, 30));
    SxPropertySet set;
    light.save(set, "light");
    SxPropertySet nested = set.getPropertySetValue("light");
    // These names are the storage format: renaming one would make lights that were saved earlier
    // read as 0 for that field, or 1 for the upper modifier.
    const char* keys[] = {"lightType",
                          "lightDirection.azimuth",
                          "lightDirection.elevation",
                          "lightColor.red",
                          "lightColor.green",
                          "lightColor.blue",
                          "lightColor.alpha",
                          "lightStrength",
                          "shadowColor.red",
                          "shadowColor.green",
                          "shadowColor.blue",
                          "shadowColor.alpha",
                          "shadowStrength",
                          "shadowHeight",
                          "shadowRadius",
                          "featherDistance",
                          "selected",
                          "lightElevationLowerModifier",
                          "lightElevationUpperModifier"};
    for (const char* key : keys)
        EXPECT_TRUE(nested.containsKey(key)) << key;
    // Channels are written as whole numbers from 0 to 255, and the flag as 0 or 1.
    EXPECT_EQ(nested.getValue("lightColor.green"), "20");
    EXPECT_EQ(nested.getValue("lightColor.alpha"), "255");
    EXPECT_EQ(nested.getValue("selected"), "0");

    // Channels are truncated to their lowest byte.
    struct Case
    {
        const char* stored;
        uint8_t byte;
    };
    // Fractions are dropped, not rounded, and values outside a byte wrap instead of being clamped:
    // 256 is 0x100, whose lowest byte is 0, and -1 has all bits set, which gives 255.
    const Case channels[] = {{"255", 255}, {"127.9", 127}, {"0.5", 0}, {"256", 0}, {"-1", 255}};
    for (const Case& c : channels)
    {
        // A fresh copy for each case, so that only red differs from what was saved; the check on
        // green confirms that the other channels stay put.
        SxPropertySet edited = nested;
        edited.setString("lightColor.red", c.stored);
        SxPropertySet holder;
        holder.setPropertySetValue("light", edited);
        SxLight loaded(0.0f, 0.0f, 0u);
        loaded.load(holder, "light");
        EXPECT_EQ(SxPixel::fromPacked(loaded.lightColor).r, c.byte) << c.stored;
        EXPECT_EQ(SxPixel::fromPacked(loaded.lightColor).g, 20);
    }
}

TEST(SxLight, LoadLeavesTheLightWithoutAValueAndZeroesMissingKeys)
{
    const SxLight original(30.0f, 40.0f, sxPackColour(255, 1, 2, 3));

    SxPropertySet set;
    set.setString("broken", "not xml at all");
    // A key that does not exist and a value that does not parse are treated alike: load() returns
    // with the light as it was.
    for (const char* key : {"absent", "broken"})
    {
        SxLight light = original;
        light.load(set, key);
        EXPECT_FLOAT_EQ(light.azimuth, original.azimuth) << key;
        EXPECT_EQ(light.lightColor, original.lightColor) << key;
        EXPECT_FLOAT_EQ(light.shadowHeight, original.shadowHeight) << key;
    }

    // A nested set with only an azimuth: everything else reads as 0, the upper modifier as 1.
    SxPropertySet partial;
    partial.setFloat("lightDirection.azimuth", 0.25f);
    set.setPropertySetValue("partial", partial);
    // Begins with a complete light, so the zeros below prove that load() overwrites fields whose
    // keys are missing instead of keeping their old values.
    SxLight light = original;
    light.load(set, "partial");
    EXPECT_FLOAT_EQ(light.azimuth, 0.25f);
    EXPECT_FLOAT_EQ(light.elevation, 0.0f);
    // All four channels read as 0, alpha included, so the colour is fully transparent and not
    // opaque black.
    EXPECT_EQ(light.lightColor, 0u);
    EXPECT_FLOAT_EQ(light.lightStrength, 0.0f);
    EXPECT_FLOAT_EQ(light.shadowHeight, 0.0f);
    EXPECT_FLOAT_EQ(light.featherDistance, 0.0f);
    EXPECT_FLOAT_EQ(light.elevationLowerModifier, 0.0f);
    EXPECT_FLOAT_EQ(light.elevationUpperModifier, 1.0f);
    EXPECT_NEAR(light.direction.x, 0.0f, 1e-6); // a quarter turn: straight down the image
    EXPECT_NEAR(light.direction.y, 1.0f, 1e-6);
}
