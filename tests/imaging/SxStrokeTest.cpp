// Stroke records: saving and loading through a property set, defaults of old files, rescaling.
#include "imaging/SxStroke.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxDab.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// The coordinates have at most six significant digits, so they survive being stored as text
// exactly and can be compared with EXPECT_EQ. The diameter has eight, so a round trip shortens it.
SxStroke sampleStroke()
{
    PointList points(640.0f, 480.0f);
    points.add({1.5f, 2.25f});
    points.add({300.0f, 400.125f});
    points.add({639.0f, 0.0f});
    // SxPixel takes alpha first, then red, green and blue, the same order as sxPackColour.
    SxStroke stroke(points, SxPixel{200, 10, 20, 30}, 0.4f);
    stroke.setDiameter(12.345678f);
    stroke.setSoftness(0.25f);
    stroke.strokeStyle = 1;
    return stroke;
}

/** The XML text of an inner set holding only the given pairs, as a stored stroke would be. */
juce::String storedStrokeWith(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    SxPropertySet inner;
    for (const auto& p : pairs)
        inner.setValue(p.first, p.second);
    SxPropertySet outer;
    // The temporary XML element dies at the end of this statement, so its pointer is good only for
    // this call. Reading the key back yields the element as text.
    outer.setValue("s", inner.createXml().get());
    return outer.getValue("s");
}
} // namespace

TEST(Stroke, NewStrokesTakeTheirDefaults)
{
    const SxStroke empty;
    EXPECT_TRUE(empty.mLine.empty());
    EXPECT_EQ(empty.mLine.refWidth, 0.0f);
    EXPECT_EQ(empty.mColor.toPacked(), sxPackColour(255, 255, 255, 255));
    EXPECT_EQ(empty.getOpacity(), 1.0f);
    // A new stroke starts at 10, while a loaded record without a diameter key gets 50. The two
    // defaults differ, so neither can stand in for the other.
    EXPECT_EQ(empty.getDiameter(), 10.0f);
    EXPECT_EQ(empty.getSoftness(), 1.0f);
    EXPECT_EQ(empty.strokeStyle, 0);

    const SxStroke made = sampleStroke();
    EXPECT_EQ(made.mLine.size(), 3u);
    EXPECT_EQ(made.mLine.refWidth, 640.0f);
    EXPECT_EQ(made.getColour().toPacked(), sxPackColour(200, 10, 20, 30));
    EXPECT_FLOAT_EQ(made.getOpacity(), 0.4f);

    // Copies own their points.
    SxStroke copy = made;
    // The copy is changed and the original checked: a shared point buffer would show 99 in both.
    copy.mLine[0].x = 99.0f;
    EXPECT_EQ(made.mLine[0].x, 1.5f);
}

TEST(Stroke, SaveAndLoadRoundTrip)
{
    const SxStroke original = sampleStroke();
    SxPropertySet set;
    // Saving has to overwrite a value already held under the key.
    set.setValue("stroke", "replaced");
    original.saveToPropertySet(set, "stroke");
    EXPECT_TRUE(set.getValue("stroke").startsWith("<?xml"));

    // A stroke whose line has a reference size takes the stored one.
    SxStroke loaded;
    // The 1 x 1 size differs from the stored 640 x 480, so the size checks below can pass only if
    // loading replaced it.
    loaded.mLine = PointList(1.0f, 1.0f);
    loaded.loadFromPropertySet(set, "stroke");
    ASSERT_EQ(loaded.mLine.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded.mLine[i].x, original.mLine[i].x);
        EXPECT_EQ(loaded.mLine[i].y, original.mLine[i].y);
    }
    EXPECT_EQ(loaded.mLine.refWidth, 640.0f);
    EXPECT_EQ(loaded.mLine.refHeight, 480.0f);
    EXPECT_EQ(loaded.mColor.toPacked(), original.mColor.toPacked());
    EXPECT_FLOAT_EQ(loaded.mOpacity, 0.4f);
    EXPECT_FLOAT_EQ(loaded.mDiameter, 12.3457f); // six significant digits
    EXPECT_FLOAT_EQ(loaded.mSoftness, 0.25f);
    EXPECT_EQ(loaded.strokeStyle, 1);

    // The same text through the property-pair stream.
    juce::MemoryOutputStream out;
    set.writeToStream(out);
    // The false argument makes the stream read the output buffer in place, so out must outlive in.
    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    SxPropertySet reread;
    reread.readFromStream(in);
    SxStroke again;
    again.mLine = PointList(1.0f, 1.0f);
    again.loadFromPropertySet(reread, "stroke");
    EXPECT_EQ(again.mLine.size(), 3u);
    EXPECT_EQ(again.mColor.toPacked(), original.mColor.toPacked());
}

TEST(Stroke, LoadingOldOrDamagedValues)
{
    // Absent keys give white, diameter 50, opacity 1, softness 1 and style 0. An oversized channel
    // wraps, 300 - 256 = 44, but a diameter is clamped: 46000 to maxDabSize and -3 to 0. Text that
    // is not a finite number, or an integer far too large, counts as absent: red -99999999999
    // gives 255, where its low byte would be 1.
    const struct
    {
        const char* name;
        juce::String stored;
        uint32_t colour;
        float diameter, opacity, softness;
        int style;
    } cases[] = {
        {"no keys at all", storedStrokeWith({}), sxPackColour(255, 255, 255, 255), 50.0f, 1.0f, 1.0f, 0},
        {"channel 300 keeps its low byte",
         storedStrokeWith({{"mColor.red", "300"}, {"mColor.alpha", "7"}, {"mDiameter", "3.5"}}),
         sxPackColour(7, 44, 255, 255), 3.5f, 1.0f, 1.0f, 0},
        {"style and opacity", storedStrokeWith({{"strokeStyle", "1"}, {"mOpacity", "0.25"}, {"mSoftness", "0"}}),
         sxPackColour(255, 255, 255, 255), 50.0f, 0.25f, 0.0f, 1},
        // Numbers a damaged record may hold: a dab of 46000 pixels would take 2 GB and minutes.
        {"huge diameter", storedStrokeWith({{"mDiameter", "46000"}}), sxPackColour(255, 255, 255, 255), maxDabSize,
         1.0f, 1.0f, 0},
        {"negative diameter", storedStrokeWith({{"mDiameter", "-3"}}), sxPackColour(255, 255, 255, 255), 0.0f, 1.0f,
         1.0f, 0},
        {"numbers past their range",
         storedStrokeWith({{"mDiameter", "nan"},
                           {"mOpacity", "1e999"},
                           {"strokeStyle", "99999999999"},
                           {"mColor.red", "-99999999999"}}),
         sxPackColour(255, 255, 255, 255), 50.0f, 1.0f, 1.0f, 0},
    };
    for (const auto& c : cases)
    {
        SxPropertySet set;
        set.setValue("s", c.stored);
        SxStroke stroke;
        stroke.loadFromPropertySet(set, "s");
        EXPECT_EQ(stroke.mColor.toPacked(), c.colour) << c.name;
        EXPECT_EQ(stroke.mDiameter, c.diameter) << c.name;
        EXPECT_EQ(stroke.mOpacity, c.opacity) << c.name;
        EXPECT_EQ(stroke.mSoftness, c.softness) << c.name;
        EXPECT_EQ(stroke.strokeStyle, c.style) << c.name;
        // None of these records stores points, so loading must leave the line empty.
        EXPECT_TRUE(stroke.mLine.empty()) << c.name;
    }

    // A missing key or a value that is not XML leaves every field as it was.
    for (const char* value : {"", "not xml at all", "<unclosed"})
    {
        SxPropertySet set;
        // The empty entry stores nothing, which makes it the missing key case.
        if (*value != 0)
            set.setValue("s", value);
        // Starting from non-default values makes a reset visible: falling back to defaults would
        // turn the diameter into 50 and the colour white.
        SxStroke stroke = sampleStroke();
        stroke.loadFromPropertySet(set, "s");
        EXPECT_EQ(stroke.mLine.size(), 3u) << value;
        EXPECT_EQ(stroke.mDiameter, sampleStroke().mDiameter) << value;
        EXPECT_EQ(stroke.mColor.toPacked(), sxPackColour(200, 10, 20, 30)) << value;
    }
}

TEST(Stroke, DabsPastABrushSizeAreEmptyBeforeAnyAllocation)
{
    LargestAllocationProbe probe;
    // The sizes run from just past the limit to infinity. The last two do not fit an int, so the
    // limit has to be applied while the size is still a float.
    for (const float size : {maxDabSize + 1.0f, 46000.0f, 1.0e30f, std::numeric_limits<float>::infinity()})
    {
        // The dab is handed back through release() rather than delete, and unique_ptr skips the
        // deleter for a null pointer.
        const std::unique_ptr<SxImageAlphaByte, void (*)(SxImageAlphaByte*)> dab(
            createRoundDab(size, 0.5f, 1.0f, nullptr), [](SxImageAlphaByte* d) { d->release(); });
        ASSERT_NE(dab, nullptr);
        EXPECT_EQ(dab->width, 0) << size;
        EXPECT_EQ(dab->height, 0) << size;
    }
    if (LargestAllocationProbe::isAvailable())
    {
        // The bound is 1 MiB, while a 46000 x 46000 dab at one byte per pixel needs about 2.1
        // billion bytes.
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }

    // Replaying a stroke whose record asked for such a diameter stamps the largest dab.
    SxPropertySet set;
    set.setValue("s", storedStrokeWith({{"mDiameter", "46000"}}));
    SxStroke stroke;
    stroke.loadFromPropertySet(set, "s");
    // The record holds no points, so one is added after loading to give the replay something to
    // stamp.
    stroke.mLine.add({10, 10});
    SxImageAlphaByte mask(20, 20);
    replayStrokesIntoMask(mask, {stroke});
    // The corner pixel lies about 14 pixels from the point at (10, 10), so it is fully painted
    // only if the dab is large. An empty dab would not reach it.
    EXPECT_EQ(mask.data[0], 255);
}

TEST(Stroke, ScaleToSize)
{
    // Each case starts from a 1000 x 500 canvas, a point at (10, 20) and the default diameter 10.
    // The diameter follows the width ratio alone: in the second case 2000 / 1000 doubles it while
    // 500 / 500 leaves y at 20.
    const struct
    {
        float newW, newH;
        float x, y, diameter;
    } cases[] = {
        {2000, 1000, 20, 40, 20}, // both sides doubled
        {2000, 500, 20, 20, 20},  // x and the diameter doubled, y kept
        {500, 250, 5, 10, 5},
    };
    for (const auto& c : cases)
    {
        PointList points;
        points.add({10.0f, 20.0f});
        SxStroke stroke(points, SxPixel{}, 1.0f);
        // The new size comes first, then the old one.
        stroke.scaleToSize(c.newW, c.newH, 1000.0f, 500.0f);
        EXPECT_FLOAT_EQ(stroke.mLine[0].x, c.x);
        EXPECT_FLOAT_EQ(stroke.mLine[0].y, c.y);
        EXPECT_FLOAT_EQ(stroke.mDiameter, c.diameter);
        // The new size becomes the line's reference size, so a later rescale can start from it.
        EXPECT_EQ(stroke.mLine.refWidth, c.newW);
        EXPECT_EQ(stroke.mLine.refHeight, c.newH);
    }

    // A stroke from a canvas of no width keeps its brush rather than becoming infinite.
    SxStroke stroke;
    // The width ratio would be 100 / 0, which is infinite in float arithmetic, so the diameter
    // must stay at 10.
    stroke.scaleToSize(100.0f, 100.0f, 0.0f, 0.0f);
    EXPECT_EQ(stroke.mDiameter, 10.0f);
}
