/*
 * Tests a list of points with an optional reference size: how it is stored in a property set and
 * read back, and how its geometry calls change it. The stored form is a base64 text of a point
 * count, the coordinates and, when both sides are set, the reference size; an older form nests one
 * record per list. Loading has to survive damaged counts without large allocations. Most geometry
 * calls work on the list in place, so several tests chain calls and each expectation builds on the
 * previous one.
 */
#include "foundation/PointList.h"
#include "foundation/SxPropertySet.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
PointList makeList(std::initializer_list<SxPoint> points, float refW = 0, float refH = 0)
{
    PointList list(refW, refH);
    list.points = points;
    return list;
}

// The size is asserted first so that the indexing stays in range. A failed assertion leaves only
// this helper, and the calling test goes on. A tolerance of 0 asks for exact values.
void expectPoints(const PointList& list, std::initializer_list<SxPoint> expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(list.size(), expected.size());
    size_t i = 0;
    for (const auto& p : expected)
    {
        EXPECT_NEAR(list[i].x, p.x, tolerance) << "point " << i;
        EXPECT_NEAR(list[i].y, p.y, tolerance) << "point " << i;
        ++i;
    }
}

// The count is passed separately from the floats so that tests can make the two disagree. The
// bytes are copied as they lie in memory, so they are little-endian only on a little-endian host.
std::vector<uint8_t> littleEndianBytes(std::initializer_list<float> floats, int count)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    for (float f : floats)
    {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

// JUCE's own encoding writes the decimal byte count, a dot and then the data, so it is not
// interchangeable with standard base64.
juce::String blobText(const std::vector<uint8_t>& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding();
}

TEST(PointList, SavedBlobBytesWithAndWithoutReferenceSize)
{
    // Two points take 4 + 2 * 8 = 20 bytes, and the reference size adds 8 to make 28. If either
    // side is 0, neither is written.
    struct Case
    {
        float refW, refH;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {640, 480, littleEndianBytes({1, 2, 3, 4, 640, 480}, 2)},
        {0, 480, littleEndianBytes({1, 2, 3, 4}, 2)},
        {640, 0, littleEndianBytes({1, 2, 3, 4}, 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refW);
        SxPropertySet parent;
        makeList({{1, 2}, {3, 4}}, c.refW, c.refH).saveToPropertySet(parent, "mLine");
        const juce::String text = parent.getValue("mLine", {});
        EXPECT_TRUE(text.startsWith(juce::String(int(c.bytes.size())) + "."));

        juce::MemoryBlock decoded;
        ASSERT_TRUE(decoded.fromBase64Encoding(text));
        ASSERT_EQ(decoded.getSize(), c.bytes.size());
        EXPECT_EQ(std::memcmp(decoded.getData(), c.bytes.data(), c.bytes.size()), 0);
    }
}

TEST(PointList, LoadTakesTheStoredSizeOnlyWhenTheListHasOne)
{
    SxPropertySet parent;
    makeList({{1, 2}, {3, 4}}, 640, 480).saveToPropertySet(parent, "withSize");
    makeList({{5, 6}}).saveToPropertySet(parent, "withoutSize");

    // The size held before the load decides whether the stored one is taken: both sides must be
    // set, so 5 x 0 stays as it is. A missing key still empties the list but leaves its size
    // alone.
    struct Case
    {
        const char* key;
        float refW, refH; // before the load
        size_t points;
        float loadedW, loadedH;
    } cases[] = {
        {"withSize", 1, 1, 2, 640, 480},
        {"withSize", 0, 0, 2, 0, 0},
        {"withSize", 5, 0, 2, 5, 0},
        // Past the end of the data the size reads 0.
        {"withoutSize", 1, 1, 1, 0, 0},
        {"withoutSize", 0, 0, 1, 0, 0},
        {"missing", 7, 9, 0, 7, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.key) + " " + juce::String(c.refW));
        PointList list = makeList({{100, 100}, {200, 200}, {300, 300}}, c.refW, c.refH);
        list.loadFromPropertySet(parent, c.key);
        EXPECT_EQ(list.size(), c.points);
        EXPECT_EQ(list.refWidth, c.loadedW);
        EXPECT_EQ(list.refHeight, c.loadedH);
    }

    PointList list(1, 1);
    list.loadFromPropertySet(parent, "withSize");
    expectPoints(list, {{1, 2}, {3, 4}}, 0);
}

TEST(PointList, LoadsTheOlderNestedForm)
{
    SxPropertySet record;
    record.setInt("Count", 2);
    // The older form holds a Count and one X and one Y value per item, with the item index inside
    // the key. It is stored as an XML value rather than as text.
    record.setFloat("Item=0ValueX", 1.5f);
    record.setFloat("Item=0ValueY", 2);
    record.setFloat("Item=1ValueX", 3);
    record.setFloat("Item=1ValueY", -4);
    SxPropertySet parent;
    auto xml = record.createXml();
    parent.setValue("pointList0", xml.get());

    PointList list(640, 480);
    list.loadFromPropertySet(parent, "pointList0");
    expectPoints(list, {{1.5f, 2}, {3, -4}}, 0);
    EXPECT_EQ(list.refWidth, 640.0f); // the older form carries no size
    EXPECT_EQ(list.refHeight, 480.0f);
}

TEST(PointList, StoredCountIsCheckedAgainstTheDataBeforeLoading)
{
    SxPropertySet parent;
    // Blobs whose count the bytes cannot hold: a huge count, a negative one, one point short.
    parent.setValue("huge", blobText(littleEndianBytes({1, 2, 3, 4}, 0x7fffffff)));
    parent.setValue("negative", blobText(littleEndianBytes({1, 2}, -3)));
    // Two points need 16 bytes after the count, but three floats supply only 12. The whole list is
    // refused rather than loaded in part.
    parent.setValue("short", blobText(littleEndianBytes({1, 2, 3}, 2)));
    parent.setValue("tiny", blobText({1, 0}));
    parent.setValue("notBase64", "no dot here");

    SxPropertySet record;
    // A million points are claimed but only item 0 is present, so the count has to be checked
    // against the nested record too.
    record.setInt("Count", 1000000);
    record.setFloat("Item=0ValueX", 1);
    record.setFloat("Item=0ValueY", 2);
    auto xml = record.createXml();
    parent.setValue("nestedHuge", xml.get());

    for (const char* key : {"huge", "negative", "short", "tiny", "notBase64", "nestedHuge"})
    {
        SCOPED_TRACE(key);
        PointList list = makeList({{9, 9}}, 1, 1);
        list.loadFromPropertySet(parent, key);
        EXPECT_TRUE(list.empty());
        // A refused blob drops the old points but keeps the reference size the list had.
        EXPECT_EQ(list.refWidth, 1.0f);
    }

    // Forged byte counts before the dot: the framework's decoder would ask for 2^64 or 2 GB.
    parent.setValue("minusOne", "-1.");
    parent.setValue("twoGigabytes", "2000000000.A");
    parent.setValue("pastInt", "99999999999999999999.AAAAAAAAAAAAAAAA");
    for (const char* key : {"minusOne", "twoGigabytes", "pastInt"})
    {
        SCOPED_TRACE(key);
        // The probe is created before the load so that it covers the decoding. The limit of 65536
        // bytes is far above what these short texts need and far below the sizes they claim.
        LargestAllocationProbe probe;
        PointList list = makeList({{9, 9}}, 1, 1);
        list.loadFromPropertySet(parent, key);
        EXPECT_TRUE(list.empty());
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 16);
        }
    }

    // An exact count still loads.
    parent.setValue("exact", blobText(littleEndianBytes({1, 2, 3, 4}, 2)));
    PointList list;
    list.loadFromPropertySet(parent, "exact");
    expectPoints(list, {{1, 2}, {3, 4}}, 0);
}

TEST(PointList, RescaleAndRescaleTo)
{
    PointList list = makeList({{10, 10}, {50, 100}}, 100, 100);
    // The arguments are the new width and height, then the old ones, then the mode. Here x doubles
    // and y stays, so (10, 10) becomes (20, 10), and the new size is stored for the next call.
    list.rescale(200, 100, 100, 100, 1);
    expectPoints(list, {{20, 10}, {100, 100}});
    EXPECT_EQ(list.refWidth, 200.0f);
    EXPECT_EQ(list.refHeight, 100.0f);

    list.rescaleTo(400, 50, 1); // from the stored 200 x 100
    expectPoints(list, {{40, 5}, {200, 50}});
    EXPECT_EQ(list.refWidth, 400.0f);
    EXPECT_EQ(list.refHeight, 50.0f);

    // 400 x 50 and 800 x 100 have the same proportions, so fitting leaves no margin to centre and
    // (40, 5) becomes (80, 10).
    list.rescaleTo(800, 100, 4); // fit centred: factor 2, no offset
    expectPoints(list, {{80, 10}, {400, 100}});
}

TEST(PointList, RescaleToWithoutAReferenceSizeKeepsThePoints)
{
    for (auto size : {std::pair<float, float>{0, 0}, {0, 480}, {640, 0}})
    {
        PointList list = makeList({{10, 20}, {30, 40}}, size.first, size.second);
        list.rescaleTo(800, 600, 1);
        expectPoints(list, {{10, 20}, {30, 40}}, 0);
        // The new size is taken over even though no scale could be computed, so a later rescaleTo
        // has a size to start from.
        EXPECT_EQ(list.refWidth, 800.0f);
        EXPECT_EQ(list.refHeight, 600.0f);
    }
}

TEST(PointList, SmoothWalksForward)
{
    PointList list = makeList({{0, 0}, {10, 10}, {20, 0}});
    // At full strength an interior point moves onto the midpoint of its neighbours: (10, 10)
    // between (0, 0) and (20, 0) becomes (10, 0). The end points stay.
    list.smooth(1.0f);
    expectPoints(list, {{0, 0}, {10, 0}, {20, 0}});

    // Each step sees the smoothed previous point: p1 = (0+20)/2 = 10 -> 5 at half; p2 uses it.
    PointList walk = makeList({{0, 0}, {0, 20}, {0, 0}, {0, 0}});
    // The second y goes halfway from 20 to its neighbours' mean 0, giving 10. The third goes
    // halfway from 0 to (10 + 0) / 2 = 5, giving 2.5; with the old 20 it would have been 5.
    walk.smooth(0.5f);
    expectPoints(walk, {{0, 0}, {0, 10}, {0, 2.5f}, {0, 0}});

    // Without an interior point there is nothing to smooth, so lists of up to two points come back
    // unchanged.
    for (auto points : {std::initializer_list<SxPoint>{}, {{1, 1}}, {{1, 1}, {5, 9}}})
    {
        PointList few = makeList(points);
        few.smooth(1.0f);
        EXPECT_EQ(few.size(), points.size());
        if (points.size() == 2)
            expectPoints(few, {{1, 1}, {5, 9}}, 0);
    }
}

TEST(PointList, ThinSubdivideTranslate)
{
    PointList list = makeList({{0, 0}, {1, 0}, {6, 0}, {7, 0}});
    // (1, 0) is closer than 5 to the kept (0, 0) and goes. (7, 0) is only 1 from (6, 0) but stays
    // because it is the last point.
    list.thin(5);
    expectPoints(list, {{0, 0}, {6, 0}, {7, 0}});

    PointList path = makeList({{0, 0}, {4, 0}, {4, 8}}, 30, 40);
    // Each segment yields four evenly spaced points ending on its far end, in steps of 1 and then
    // 2. The start (0, 0) is left out, whereas a count of 1 returns the path with its start. The
    // source list is not changed.
    const PointList split = path.subdivide(4);
    expectPoints(split, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 2}, {4, 4}, {4, 6}, {4, 8}});
    EXPECT_EQ(split.refWidth, 30.0f);
    expectPoints(path.subdivide(1), {{0, 0}, {4, 0}, {4, 8}});

    path.translate({1, -1});
    expectPoints(path, {{1, -1}, {5, -1}, {5, 7}});
}

TEST(PointList, SmoothCurveSamplesTwentyPerInteriorPoint)
{
    PointList list = makeList({{0, 0}, {10, 0}, {20, 10}, {30, 10}}, 5, 5);
    const SxPointVector original = list.points;
    list.smoothCurve();
    // The first point is kept once and each of the two interior points starts a run of 20 samples,
    // 41 in all. The points are replaced in place, hence the copy taken before.
    ASSERT_EQ(list.size(), 1u + 2u * 20u);
    EXPECT_EQ(list[0].x, 0.0f);
    // Each run starts on its interior point (t = 0) and heads for the next one.
    EXPECT_NEAR(list[1].x, original[1].x, 1e-4f);
    EXPECT_NEAR(list[1].y, original[1].y, 1e-4f);
    EXPECT_NEAR(list[21].x, original[2].x, 1e-4f);
    EXPECT_NEAR(list[21].y, original[2].y, 1e-4f);
    EXPECT_GT(list[11].x, 10.0f);
    EXPECT_LT(list[11].x, 20.0f);
    EXPECT_EQ(list.refWidth, 5.0f);

    PointList two = makeList({{3, 4}, {5, 6}});
    two.smoothCurve();
    // Two points have no interior one, so only the first is left.
    expectPoints(two, {{3, 4}});
}

TEST(PointList, SimplifyStrokeDropsBackTurnsAndClosePoints)
{
    // In each row the returned number is one less than the count of points left, which is the
    // number of remaining segments.
    struct Case
    {
        const char* name;
        std::initializer_list<SxPoint> in;
        std::initializer_list<SxPoint> out;
        int result;
    } cases[] = {
        {"back-turn", {{0, 0}, {10, 0}, {0, 0}}, {{0, 0}, {0, 0}}, 1},
        {"closer than 4", {{0, 0}, {2, 0}, {10, 0}}, {{0, 0}, {10, 0}}, 1},
        {"straight and spaced", {{0, 0}, {5, 0}, {10, 0}}, {{0, 0}, {5, 0}, {10, 0}}, 2},
        // The right angle at (10, 0) goes and its neighbours are eased: (10, 10) becomes the
        // midpoint of (0, 0) and (10, 20).
        {"right angle", {{0, 0}, {10, 0}, {10, 10}, {10, 20}}, {{0, 0}, {5, 10}, {10, 20}}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PointList list = makeList(c.in);
        EXPECT_EQ(list.simplifyStroke(), c.result);
        expectPoints(list, c.out);
    }
}

TEST(PointList, ResamplePointsAtSpacing)
{
    PointList list = makeList({{0, 0}, {10, 0}});
    // A length of 10 at spacing 2.5 gives four steps and five points, both ends included.
    const SxPointVector out = resamplePoints(list, 2.5f);
    const float xs[] = {0, 2.5f, 5, 7.5f, 10};
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(out[i].x, xs[i], 1e-5f);
        EXPECT_EQ(out[i].y, 0.0f);
    }

    // The given list is thinned in place first.
    PointList thinned = makeList({{0, 0}, {0.5f, 0}, {4, 0}});
    resamplePoints(thinned, 2);
    EXPECT_EQ(thinned.size(), 2u);

    // A spacing of 0 would never end; it gives the points as they are.
    PointList zero = makeList({{0, 0}, {10, 0}});
    EXPECT_EQ(resamplePoints(zero, 0).size(), 2u);

    // Far-apart or infinite points (a damaged stroke) would ask for billions of steps: the result
    // is held to the point budget and still ends on the last point.
    const float inf = std::numeric_limits<float>::infinity();
    // At spacing 1 the first case alone would need three billion steps. The list ends on a finite
    // point, so the check on the last result works even after an infinite one.
    for (const SxPoint far : {SxPoint(3.0e9f, 0), SxPoint(1.0e30f, -1.0e30f), SxPoint(inf, 0)})
    {
        PointList list = makeList({{0, 0}, far, {5, 5}});
        const SxPointVector out = resamplePoints(list, 1.0f);
        EXPECT_LE(out.size(), maxPointListPoints + 3);
        EXPECT_EQ(out.back().x, 5.0f);
    }
}

TEST(PointList, ProjectionsOverlap)
{
    const PointList square = makeList({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(square.projectionsOverlap(makeList({{5, 5}, {15, 5}, {15, 15}, {5, 15}})));
    // One axis on which the shapes lie apart is enough for false: here x runs 0 to 10 against 20
    // to 30 although y matches, and in the next case y ends at 10 and starts again at 11.
    EXPECT_FALSE(square.projectionsOverlap(makeList({{20, 0}, {30, 0}, {30, 10}, {20, 10}})));
    EXPECT_FALSE(square.projectionsOverlap(makeList({{0, 11}, {10, 11}, {10, 20}})));
    // The two-point line lies wholly inside the square, so overlap does not need crossing edges.
    EXPECT_TRUE(square.projectionsOverlap(makeList({{2, 2}, {8, 8}})));
}
} // namespace
