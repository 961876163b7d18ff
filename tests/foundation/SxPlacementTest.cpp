/*
 * Checks how placements and segments keep their geometry and how they travel through property
 * sets. Saving writes an object as a nested record under a key of a parent set, and loading reads
 * that record back, for a placement together with the current canvas size and a fit mode that
 * decide how the stored frame is scaled. The expected numbers are worked out by hand from those
 * sizes. The cases also fix what happens when a record is absent, incomplete or holds unusable
 * numbers.
 */
#include "foundation/SxPlacement.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxSegment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Unpacks the nested record so its raw fields can be compared. A missing key fails the test but
// still returns an empty set, since a fatal assertion cannot be used in a function that returns a
// value.
SxPropertySet recordUnder(const SxPropertySet& parent, const juce::String& key)
{
    SxPropertySet record;
    auto xml = parent.getXmlValue(key);
    EXPECT_NE(xml, nullptr);
    if (xml != nullptr)
        record.restoreFromXml(*xml);
    return record;
}

// Corners lie half the size from the centre: with centre (10, 20) and size 40 x 30, c0 is (10 -
// 20, 20 - 15) = (-10, 5).
TEST(SxPlacement, ConstructionComputesCorners)
{
    const SxPlacement owned; // what the owners make before loading
    EXPECT_EQ(owned.width, 1.0f);
    EXPECT_EQ(owned.c3.x, 0.5f);
    EXPECT_FALSE(owned.isSelected);

    const SxPlacement p(10, 20, 40, 30);
    EXPECT_EQ(p.c0.x, -10.0f);
    EXPECT_EQ(p.c0.y, 5.0f);
    EXPECT_EQ(p.orientation, 0.0);
}

// The centre keeps its relative position in the frame: (25, 50) in the 100 x 100 source is (0.25,
// 0.5), which is then mapped through the target. The size scales per axis, 10 * 200 / 100 = 20 and
// 10 * 100 / 100 = 10, and the orientation gains the difference of the two frames, 0.25 + 0.5.
TEST(SxPlacement, RemapBetweenTakesTheTargetFrameFirst)
{
    SxTransform from(50, 50, 0, 100, 100);
    SxTransform to(100, 50, 0.5, 200, 100);
    from.updateCorners();
    to.updateCorners();

    SxPlacement p(25, 50, 10, 10);
    p.orientation = 0.25;
    p.remapBetween(to, from);
    EXPECT_FLOAT_EQ(p.width, 20.0f);
    EXPECT_FLOAT_EQ(p.height, 10.0f);
    EXPECT_DOUBLE_EQ(p.orientation, 0.75);
    float x = 0.25f, y = 0.5f;
    // Converts x and y in place, from unit coordinates to canvas coordinates.
    to.unitToCanvas(x, y);
    EXPECT_NEAR(p.centreX, x, 1e-4f);
    EXPECT_NEAR(p.centreY, y, 1e-4f);
    // Corners follow at once.
    EXPECT_NEAR(p.c0.midpointWith(p.c3).x, p.centreX, 1e-4f);
}

// The last argument of 1 stores the frame as if the canvas were 1000 x 1000: on 2000 x 1000 the x
// values halve, centre 1000 to 500 and width 200 to 100, while the y values stay. The real canvas
// size is stored beside them.
TEST(SxPlacement, SavedRecordHoldsTheNormalisedFrame)
{
    SxPlacement p(1000, 500, 200, 100);
    p.orientation = 0.1;
    p.isSelected = true;
    SxPropertySet parent;
    p.saveToPropertySet(parent, "edgePlacement", 2000, 1000, 1);

    SxPropertySet record = recordUnder(parent, "edgePlacement");
    const char* keys[] = {"origImageSize.x",   "origImageSize.y",   "transform.center.x",    "transform.center.y",
                          "transform.scale.x", "transform.scale.y", "transform.orientation", "isSelected"};
    const char* values[] = {"2000", "1000", "500", "500", "100", "100", "0.1", "1"};
    auto names = record.getAllProperties().getAllKeys();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(names[i], keys[i]); // written in this order
        EXPECT_EQ(record.getValue(keys[i], {}), values[i]) << keys[i];
    }
    // The placement itself is unchanged by saving.
    EXPECT_EQ(p.centreX, 1000.0f);

    SxPlacement loaded;
    // Mode 1 stretches the 1000 x 1000 frame to the new canvas, so x values grow by 4 and y values
    // by 2: centre (500, 500) becomes (2000, 1000) and size 100 x 100 becomes 400 x 200.
    loaded.loadFromPropertySet(parent, "edgePlacement", 4000, 2000, 1);
    EXPECT_FLOAT_EQ(loaded.centreX, 2000.0f);
    EXPECT_FLOAT_EQ(loaded.centreY, 1000.0f);
    EXPECT_FLOAT_EQ(loaded.width, 400.0f);
    EXPECT_FLOAT_EQ(loaded.height, 200.0f);
    EXPECT_NEAR(loaded.orientation, 0.1, 1e-7);
    EXPECT_TRUE(loaded.isSelected);
    EXPECT_NEAR(loaded.c0.midpointWith(loaded.c3).x, 2000.0f, 1e-2f); // corners current
}

struct LoadCase
{
    const char* name;
    // A 0 in either one counts as no stored size, as the row with 0 x 1000 shows.
    float origW, origH; // the canvas at saving (not normalised)
    float canvasW, canvasH;
    // Mode 1 scales each axis on its own. With a stored size the other modes listed use the
    // smaller of the two ratios and centre the result: from 1000 x 1000 to 2000 x 4000 the scale
    // is 2, and y becomes 200 * 2 + (4000 - 2000) / 2 = 1400.
    int mode;
    // The centre and size expected after loading.
    float cx, cy, w, h;
};

TEST(SxPlacement, LoadAcrossCanvasSizesAndFitModes)
{
    // A placement at (300, 200), 100 x 50, saved without normalising on the canvas given.
    const LoadCase cases[] = {
        {"same canvas", 1000, 1000, 1000, 1000, 0, 300, 200, 100, 50},
        {"wider canvas: size fitted, centre fitted and centred", 1000, 1000, 2000, 1000, 0, 800, 200, 100, 50},
        {"half size", 1000, 800, 500, 400, 3, 150, 100, 50, 25},
        {"taller canvas, any mode but 1 fits", 1000, 1000, 1000, 3000, 2, 300, 1200, 100, 50},
        {"fit centred mode fits too", 1000, 1000, 2000, 4000, 4, 600, 1400, 200, 100},
        // Mode 1 reads the record as a 1000 x 1000 frame, as the normalised saves store it.
        {"stretch from the 1000 frame", 1000, 1000, 2000, 500, 1, 600, 100, 200, 25},
        {"no stored canvas size: from the 1000 frame by the mode", 0, 0, 2000, 1000, 3, 300, 200, 100, 50},
        {"no stored canvas size, stretching", 0, 0, 2000, 1000, 1, 600, 200, 200, 50},
        {"no stored canvas size, unknown mode keeps the values", 0, 1000, 2000, 1000, 9, 300, 200, 100, 50},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxPlacement p(300, 200, 100, 50);
        SxPropertySet parent;
        // The 0 stores the values unscaled, so any change in the result comes from loading alone.
        p.saveToPropertySet(parent, "item", c.origW, c.origH, 0);

        SxPlacement loaded;
        loaded.loadFromPropertySet(parent, "item", c.canvasW, c.canvasH, c.mode);
        EXPECT_NEAR(loaded.centreX, c.cx, 1e-3f);
        EXPECT_NEAR(loaded.centreY, c.cy, 1e-3f);
        EXPECT_NEAR(loaded.width, c.w, 1e-3f);
        EXPECT_NEAR(loaded.height, c.h, 1e-3f);
        EXPECT_FALSE(loaded.isSelected);
    }
}

// The placement starts with other values to show that loading overwrites every field checked here
// instead of leaving the old state, unlike a segment, which keeps its points when the key is
// absent.
TEST(SxPlacement, MissingRecordLoadsAsZeros)
{
    SxPlacement p(300, 200, 100, 50);
    p.isSelected = true;
    p.orientation = 1.0;
    const SxPropertySet empty;
    p.loadFromPropertySet(empty, "nothing", 2000, 1000, 1);
    EXPECT_EQ(p.centreX, 0.0f);
    EXPECT_EQ(p.centreY, 0.0f);
    EXPECT_EQ(p.width, 0.0f);
    EXPECT_EQ(p.height, 0.0f);
    EXPECT_EQ(p.orientation, 0.0);
    EXPECT_FALSE(p.isSelected);
}

TEST(SxPlacement, DamagedNumbersLoadAsTheirDefaultsAndDrawNothingWild)
{
    // Values no float holds, infinities and texts: each field takes its default (0), so the
    // placement has no area, and drawing or bounding it stays defined.
    SxPropertySet record;
    // A valid double, but beyond the largest float of about 3.4e38, as is the 1e40 below.
    record.setString("transform.center.x", "1e300");
    record.setString("transform.center.y", "-inf");
    record.setString("transform.scale.x", "nan");
    record.setString("transform.scale.y", "1e40");
    record.setString("origImageSize.x", "99999999999999999999");
    // Twenty digits, more than a 64-bit integer can hold.
    record.setString("isSelected", "99999999999999999999");
    SxPropertySet parent;
    // The temporary XML object lives until the end of this statement, so the pointer is valid only
    // during the call.
    parent.setValue("damaged", record.createXml().get());

    SxPlacement p(300, 200, 100, 50);
    p.loadFromPropertySet(parent, "damaged", 2000, 1000, 1);
    EXPECT_EQ(p.centreX, 0.0f);
    EXPECT_EQ(p.centreY, 0.0f);
    EXPECT_EQ(p.width, 0.0f);
    EXPECT_EQ(p.height, 0.0f);
    EXPECT_FALSE(p.isSelected);
    // The result is not compared; the call only has to cope with a placement of no area.
    p.getBoundingBox();

    SxImageAlphaByte mask(16, 16);
    mask.fill(7);
    // The collapsed placement sits at (0, 0), so the first pixel is where a stray mark would be
    // expected.
    p.drawFrameMask(mask, 1.0f, nullptr);
    EXPECT_EQ(mask.data[0], 7);
}

// These coordinates are exact in binary floating point, so the trip through text can be compared
// for equality.
TEST(SxSegment, SavesAndLoadsItsPointsAsANestedSet)
{
    SxPropertySet parent;
    SxSegment({1.5f, -2}, {300, 40.25f}).saveToPropertySet(parent, "edge");
    EXPECT_TRUE(parent.getValue("edge", {}).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <plist>"));

    SxSegment loaded({7, 7}, {7, 7});
    loaded.loadFromPropertySet(parent, "edge");
    EXPECT_EQ(loaded.mPt1.x, 1.5f);
    EXPECT_EQ(loaded.mPt1.y, -2.0f);
    EXPECT_EQ(loaded.mPt2.x, 300.0f);
    EXPECT_EQ(loaded.mPt2.y, 40.25f);

    // Without the key the segment keeps its points.
    SxSegment kept({7, 8}, {9, 10});
    kept.loadFromPropertySet(parent, "other");
    EXPECT_EQ(kept.mPt1.x, 7.0f);
    EXPECT_EQ(kept.mPt2.y, 10.0f);

    // A record without "mPt2.y" gives 0 there.
    SxPropertySet record;
    record.setFloat("mPt1.x", 1);
    record.setFloat("mPt1.y", 2);
    record.setFloat("mPt2.x", 3);
    auto xml = record.createXml();
    parent.setValue("partial", xml.get());
    // mPt2.y was 10 before this call, so the 0 shows that an absent field is reset once the record
    // itself exists.
    kept.loadFromPropertySet(parent, "partial");
    EXPECT_EQ(kept.mPt2.x, 3.0f);
    EXPECT_EQ(kept.mPt2.y, 0.0f);
}
} // namespace
