// Bezier paths: segments, the three flattenings, transforms, smoothing, cutting, thinning and
// persistence.
#include "imaging/SxBezierCurve.h"

#include "foundation/SxPropertySet.h"
#include "tests/support/PropertySetPairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The order in a point is anchor, incoming handle, outgoing handle. With both handles on the
// anchor a segment is still a straight line, but equal parameter steps no longer give equal
// distances.
SxBezierPoint onAnchor(float x, float y)
{
    return {{x, y}, {x, y}, {x, y}};
}

/** An open path through the anchors with straight handles: each on the chord a third of the way. */
SxBezierCurve straightPath(std::initializer_list<SxPoint> anchors)
{
    SxBezierCurve curve;
    for (const SxPoint& a : anchors)
        curve.points.push_back(onAnchor(a.x, a.y));
    // Writing i + 1 < size keeps an empty list from wrapping the unsigned count. The first
    // incoming and the last outgoing handle are not set and stay on their anchors.
    for (size_t i = 0; i + 1 < curve.points.size(); ++i)
    {
        const SxPoint a = curve.points[i].mAnchor, b = curve.points[i + 1].mAnchor;
        // Control points at one and two thirds of the chord make the cubic linear in its
        // parameter. From (0, 0) to (40, 20) the halfway parameter gives exactly (20, 10), so
        // tests can predict every sample.
        curve.points[i].mHandle2 = {a.x + (b.x - a.x) / 3.0f, a.y + (b.y - a.y) / 3.0f};
        curve.points[i + 1].mHandle1 = {a.x + (b.x - a.x) * 2.0f / 3.0f, a.y + (b.y - a.y) * 2.0f / 3.0f};
    }
    return curve;
}

/** Anchors count apart by step along x, handles on the anchors. */
SxBezierCurve anchorsAlongX(int count, float step)
{
    SxBezierCurve curve;
    for (int i = 0; i < count; ++i)
        curve.points.push_back(onAnchor(float(i) * step, 0.0f));
    return curve;
}

SxBezierCurve triangle(bool closed)
{
    SxBezierCurve curve = straightPath({{0, 0}, {30, 0}, {10, 40}});
    // The closing segment uses the two outer handles, which still lie on their anchors. It is
    // straight, but its samples are unevenly spaced, so tests check its ends and not its middle.
    curve.closed = closed;
    return curve;
}

void expectNear(const SxPoint& actual, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}
} // namespace

TEST(BezierCurve, NewCurvesAreOpenPositiveAndEmpty)
{
    const SxBezierCurve curve;
    EXPECT_TRUE(curve.points.empty());
    EXPECT_FALSE(curve.closed);
    // True is the default of a new curve. Loading a stored set without this key gives false
    // instead, as the persistence tests show.
    EXPECT_TRUE(curve.positivePath);
    EXPECT_EQ(curve.getSegmentCount(), 0);
}

TEST(BezierCurve, SegmentsTakeTheirControlPointsFromBothEnds)
{
    SxBezierCurve curve;
    curve.points = {{{0, 0}, {-1, -1}, {1, 2}}, {{10, 0}, {8, 3}, {12, -3}}, {{10, 10}, {11, 7}, {9, 13}}};
    SxBezierSegment segment;

    // Segment 1 runs from point 1 to point 2. It leaves along point 1's outgoing handle (12, -3)
    // and arrives along point 2's incoming handle (11, 7).
    curve.getSegment(segment, 1);
    expectNear(segment.p0, 10, 0);
    expectNear(segment.p1, 12, -3);
    expectNear(segment.p2, 11, 7);
    expectNear(segment.p3, 10, 10);
    EXPECT_EQ(curve.getSegmentCount(), 2);

    // Closing adds one segment from the last point back to the first. It is the one place where
    // the first point's incoming and the last point's outgoing handle are used.
    curve.closed = true;
    EXPECT_EQ(curve.getSegmentCount(), 3);
    curve.getSegment(segment, 2);
    expectNear(segment.p0, 10, 10);
    expectNear(segment.p1, 9, 13);
    expectNear(segment.p2, -1, -1);
    expectNear(segment.p3, 0, 0);
    // The polynomial runs from P0 to P3 and leaves P0 towards P1.
    EXPECT_DOUBLE_EQ(segment.xAt(0.0), 10.0);
    EXPECT_NEAR(segment.xAt(1.0), 0.0, 1e-9);
    EXPECT_NEAR(segment.yAt(1.0), 0.0, 1e-9);
    // The linear coefficient is the curve's direction at its start, three times the step from P0
    // to P1: here -3 in x and 9 in y.
    EXPECT_DOUBLE_EQ(segment.cx, 3.0 * (9.0 - 10.0));
    EXPECT_DOUBLE_EQ(segment.cy, 3.0 * (13.0 - 10.0));

    SxBezierCurve single;
    single.points = {{{5, 6}, {1, 1}, {7, 9}}};
    // A lone point counts as one segment, so code that loops over segments still emits its
    // position.
    EXPECT_EQ(single.getSegmentCount(), 1);
    // An index past the end must not read past the list. The segment leaves along the outgoing
    // handle (7, 9) and ends on the anchor, and the incoming handle (1, 1) is not used.
    single.getSegment(segment, 4);
    expectNear(segment.p0, 5, 6);
    expectNear(segment.p1, 7, 9);
    expectNear(segment.p2, 5, 6);
    expectNear(segment.p3, 5, 6);
}

TEST(BezierCurve, FlattenSamplesEverySegmentFromStartToEnd)
{
    struct Case
    {
        const char* what;
        SxBezierCurve curve;
        float samples;
        size_t expectedPoints;
    };
    // Each segment gives its samples plus one, so a closed triangle with 4 samples has 3 * 5 = 15
    // points. With 2.5 samples the parameter stops at 0, 0.4 and 0.8, giving 3 * 3 = 9, and one
    // extra point closes the outline.
    const Case cases[] = {
        {"two points, 4 samples", straightPath({{0, 0}, {40, 20}}), 4.0f, 5},
        {"inner anchor comes twice", straightPath({{0, 0}, {40, 0}, {40, 40}}), 2.0f, 6},
        {"0 samples are 1", straightPath({{0, 0}, {40, 0}, {40, 40}}), 0.0f, 4},
        {"negative samples are 1", straightPath({{0, 0}, {40, 0}}), -3.0f, 2},
        {"one point is one segment", straightPath({{7, 8}}), 3.0f, 4},
        {"closed, last sample on the first point", triangle(true), 4.0f, 15},
        {"closed, last sample short of the first point", triangle(true), 2.5f, 10},
        {"no points", SxBezierCurve(), 4.0f, 0},
    };
    for (const Case& c : cases)
    {
        // The point already in the list shows that flattening appends and does not clear. That is
        // why the count below is one higher and the path starts at index 1.
        SxPointVector points{{-1, -1}};
        c.curve.flatten(points, c.samples);
        ASSERT_EQ(points.size(), c.expectedPoints + 1) << c.what;
        if (c.expectedPoints == 0)
            continue;
        expectNear(points[1], c.curve.points.front().mAnchor.x, c.curve.points.front().mAnchor.y);
        if (c.curve.closed)
            expectNear(points.back(), points[1].x, points[1].y);
    }

    // Straight handles space the samples evenly along the chord.
    SxPointVector even;
    straightPath({{0, 0}, {40, 20}}).flatten(even, 4.0f);
    // One quarter of (40, 20) is (10, 5) per sample. This holds because of the handles at thirds.
    for (int i = 0; i < 5; ++i)
        expectNear(even[size_t(i)], 10.0f * float(i), 5.0f * float(i));
}

TEST(BezierCurve, FlattenIntoPiecesCutsJustPastTheLength)
{
    const SxBezierCurve line = straightPath({{0, 0}, {100, 0}});
    PointListVector pieces;
    line.flattenIntoPieces(pieces, 25.0f, 10.0f);
    // Samples every 10 px: each piece ends at the first sample past 25 px and the next starts there;
    // the last 10 px never pass 25 and are dropped.
    ASSERT_EQ(pieces.size(), 3u);
    // A cut sample belongs to two pieces: 30 ends the first and starts the second, so neighbouring
    // pieces join without a gap.
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        ASSERT_EQ(pieces[i].size(), 4u);
        expectNear(pieces[i][0], 30.0f * float(i), 0.0f);
        expectNear(pieces[i][3], 30.0f * float(i) + 30.0f, 0.0f);
        EXPECT_EQ(pieces[i].refWidth, 0.0f);
    }

    PointListVector none;
    // One list collects both failures: a path of 100 px that cannot pass 150, and a lone point
    // that has no length.
    line.flattenIntoPieces(none, 150.0f, 10.0f);
    straightPath({{3, 3}}).flattenIntoPieces(none, 1.0f, 10.0f);
    EXPECT_TRUE(none.empty());

    // A doubled inner anchor adds no length.
    const SxBezierCurve bent = straightPath({{0, 0}, {20, 0}, {20, 20}});
    PointListVector bentPieces;
    // A spacing of 0 falls back to one sample per segment, giving (0, 0), (20, 0), (20, 0) and
    // (20, 20). The length passes 35 at the last one, so the single piece keeps the doubled anchor
    // as one of its 4 points.
    bent.flattenIntoPieces(bentPieces, 35.0f, 0.0f);
    ASSERT_EQ(bentPieces.size(), 1u);
    EXPECT_EQ(bentPieces[0].size(), 4u);
}

TEST(BezierCurve, FlattenThroughAnchorsPassesEveryAnchor)
{
    // Evenly spaced anchors on a line give a line through them: samples + 1 points per span.
    SxPointVector line;
    anchorsAlongX(4, 10.0f).flattenThroughAnchors(line, 5.0f);
    // Three spans of 5 + 1 points make 18. Span s starts at index 6 * s and ends at 6 * s + 5, so
    // inner anchors appear twice, as in flatten.
    ASSERT_EQ(line.size(), 18u);
    for (size_t span = 0; span < 3; ++span)
    {
        expectNear(line[span * 6], 10.0f * float(span), 0.0f);
        expectNear(line[span * 6 + 5], 10.0f * float(span + 1), 0.0f);
    }
    for (const SxPoint& p : line)
        EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    // Sample counts whose float steps sum short of 1 + step still end on the anchor.
    for (float samples : {12.0f, 19.0f, 23.0f})
    {
        SxPointVector points;
        anchorsAlongX(2, 10.0f).flattenThroughAnchors(points, samples);
        ASSERT_EQ(points.size(), size_t(samples) + 1);
        // The last parameter is a sum of rounded float steps, so the anchor is met within a wider
        // tolerance than elsewhere.
        expectNear(points.back(), 10.0f, 0.0f, 1e-3f);
    }

    SxPointVector lone;
    straightPath({{4, 5}}).flattenThroughAnchors(lone, 3.0f);
    // A lone anchor counts as one span, so 3 samples give four copies of it.
    ASSERT_EQ(lone.size(), 4u);
    for (const SxPoint& p : lone)
        expectNear(p, 4, 5);

    // A closed path runs one more span, back to its first anchor.
    SxPointVector closed;
    triangle(true).flattenThroughAnchors(closed, 0.0f);
    // 0 samples count as 1, which leaves the two ends of each of the three spans. Index 4 starts
    // the closing span at (10, 40).
    ASSERT_EQ(closed.size(), 6u);
    expectNear(closed[4], 10, 40);
    expectNear(closed.back(), 0, 0);

    SxPointVector empty;
    SxBezierCurve().flattenThroughAnchors(empty, 5.0f);
    EXPECT_TRUE(empty.empty());
}

TEST(BezierCurve, BoundsCentreSkipsTheOuterHandles)
{
    SxBezierCurve curve;
    // The first point's incoming and the last point's outgoing handle lie far out and are ignored.
    curve.points = {{{0, 0}, {-500, -500}, {10, 20}}, {{40, 0}, {30, -20}, {900, 900}}};
    // The box spans the anchors and the two inner handles: x from 0 to 40 and y from -20 to 20,
    // with its centre at (20, 0). Either outer handle would pull it far away.
    expectNear(curve.getBoundsCentre(), 20, 0);
    expectNear(SxBezierCurve().getBoundsCentre(), 0, 0);
}

TEST(BezierCurve, TransformsMoveAnchorsAndHandles)
{
    SxBezierCurve curve;
    curve.points = {{{1, 0}, {0, 1}, {2, 3}}};
    curve.translate(2.0f, -1.0f);
    expectNear(curve.points[0].mAnchor, 3, -1);
    expectNear(curve.points[0].mHandle1, 2, 0);
    expectNear(curve.points[0].mHandle2, 4, 2);

    SxBezierCurve turned;
    turned.points = {{{1, 0}, {0, 1}, {2, 3}}};
    // A quarter turn maps (x, y) to (-y, x) before scaling, so the handle (2, 3) becomes (-3, 2)
    // and then (-6, 4).
    turned.rotateAndScale(M_PI / 2.0, 0.0f, 0.0f, 2.0f);
    expectNear(turned.points[0].mAnchor, 0, 2);
    expectNear(turned.points[0].mHandle1, -2, 0);
    expectNear(turned.points[0].mHandle2, -6, 4);

    SxBezierCurve aboutCentre;
    aboutCentre.points = {onAnchor(12, 10)};
    // The turn and the scale apply to the offset from the centre: 12 is 2 right of 10, half a turn
    // makes that -2, and halving gives 10 - 1 = 9.
    aboutCentre.rotateAndScale(M_PI, 10.0f, 10.0f, 0.5f);
    expectNear(aboutCentre.points[0].mAnchor, 9, 10);
}

TEST(BezierCurve, LengthLimitCountsTheAnchorPath)
{
    const SxBezierCurve path = straightPath({{0, 0}, {30, 40}, {30, 50}});
    // The anchor path is 50 + 10 = 60 long and a limit of exactly 60 still passes, so the limit is
    // inclusive.
    EXPECT_TRUE(path.isNoLongerThan(60.0f));
    EXPECT_FALSE(path.isNoLongerThan(59.9f));
    EXPECT_TRUE(straightPath({{100, 100}}).isNoLongerThan(0.0f));
    EXPECT_TRUE(SxBezierCurve().isNoLongerThan(0.0f));
}

TEST(BezierCurve, SmoothHandlesAimsAlongTheNeighboursChord)
{
    SxBezierCurve curve;
    curve.points = {{{0, 0}, {9, 9}, {9, 9}}, {{10, 10}, {1, 2}, {3, 4}}, {{20, 0}, {9, 9}, {9, 9}}};
    SxBezierCurve untouched = curve;
    // Strength 0 must leave the handles exactly where they are. The copy keeps its old handles and
    // serves as the start of the halfway case below.
    untouched.smoothHandles(0.0f);
    expectNear(untouched.points[1].mHandle1, 1, 2);

    curve.smoothHandles(1.0f);
    // Both neighbours are sqrt(200) = 14.14 away from (10, 10), and the handles get half of that.
    // They lie along x because the neighbours (0, 0) and (20, 0) do.
    const float half = std::sqrt(200.0f) / 2.0f;
    expectNear(curve.points[1].mHandle1, 10.0f - half, 10.0f);
    expectNear(curve.points[1].mHandle2, 10.0f + half, 10.0f);
    // The end points keep theirs.
    expectNear(curve.points[0].mHandle2, 9, 9);
    expectNear(curve.points[2].mHandle1, 9, 9);

    SxBezierCurve halfway = untouched;
    halfway.smoothHandles(0.5f);
    // The strength blends the old handle with the smoothed one: x is the mean of 1 and 2.93, and y
    // the mean of 2 and 10.
    expectNear(halfway.points[1].mHandle1, (10.0f - half + 1.0f) / 2.0f, 6.0f);

    // Neighbours on one spot give no direction: the handles stay (no NaN).
    SxBezierCurve folded;
    // The chord between the neighbours has length 0, so turning it into a unit direction would
    // divide by zero.
    folded.points = {onAnchor(5, 5), {{8, 1}, {1, 2}, {3, 4}}, onAnchor(5, 5)};
    folded.smoothHandles(1.0f);
    expectNear(folded.points[1].mHandle1, 1, 2);
    expectNear(folded.points[1].mHandle2, 3, 4);
}

TEST(BezierCurve, SmoothAnchorsSeesTheMovedPredecessor)
{
    SxBezierCurve curve = straightPath({{0, 0}, {10, 30}, {20, 0}, {30, 30}});
    const SxBezierCurve original = curve;
    curve.smoothAnchors(0.0f);
    for (size_t i = 0; i < curve.points.size(); ++i)
        expectNear(curve.points[i].mAnchor, original.points[i].mAnchor.x, original.points[i].mAnchor.y);

    // Points are moved in order within the same list. Point 1 becomes the mean of (0, 0) and (20,
    // 0), and point 2 then reads that new position; with the old (10, 30) it would land at (20,
    // 30) instead of (20, 15).
    curve.smoothAnchors(1.0f);
    expectNear(curve.points[1].mAnchor, 10, 0);
    expectNear(curve.points[2].mAnchor, 20, 15); // mean of the moved (10, 0) and (30, 30)
    expectNear(curve.points[3].mAnchor, 30, 30);
    // The handles follow the new anchors: point 1 now aims along (0, 0) -> (20, 15), 5 px back.
    expectNear(curve.points[1].mHandle1, 6, -3);
}

TEST(BezierCurve, SplitByLengthCutsAtAnchorsAndSharesThem)
{
    SxBezierCurveList pieces;
    anchorsAlongX(11, 10.0f).splitByLength(pieces, 25.0f);
    // A cut comes at the first anchor past 25, which is 30 px on, and that anchor also starts the
    // next piece. The remainder from 90 never reaches the length and is closed off with the last
    // anchor a second time.
    const std::vector<std::vector<float>> expected = {
        {0, 10, 20, 30}, {30, 40, 50, 60}, {60, 70, 80, 90}, {90, 100, 100}};
    ASSERT_EQ(pieces.size(), expected.size());
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        ASSERT_EQ(pieces[i]->points.size(), expected[i].size()) << "piece " << i;
        for (size_t p = 0; p < expected[i].size(); ++p)
            EXPECT_FLOAT_EQ(pieces[i]->points[p].mAnchor.x, expected[i][p]);
        EXPECT_FALSE(pieces[i]->closed);
        EXPECT_TRUE(pieces[i]->positivePath);
    }

    // Cut on the last anchor: nothing is left over.
    SxBezierCurveList exact;
    // The anchors end at 30, exactly where the cut falls. The piece that would start there has no
    // length and is not added, so no anchor is repeated.
    anchorsAlongX(4, 10.0f).splitByLength(exact, 25.0f);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0]->points.size(), 4u);

    SxBezierCurveList none;
    anchorsAlongX(1, 10.0f).splitByLength(none, 25.0f);
    SxBezierCurve().splitByLength(none, 25.0f);
    EXPECT_TRUE(none.empty());
}

TEST(BezierCurve, DropCloseAnchorsKeepsFirstAndLast)
{
    struct Case
    {
        float minDistance;
        std::vector<float> kept;
    };
    // With a minimum of 5, the anchors at 3 and 4 are too close to 0, and 10 is kept. 11 is just 1
    // away from 10 but stays because it is the last, so the final gap may be shorter than the
    // minimum.
    const Case cases[] = {
        {0.0f, {0, 3, 4, 10, 11}},
        {5.0f, {0, 10, 11}},
        {100.0f, {0, 11}},
    };
    for (const Case& c : cases)
    {
        SxBezierCurve curve;
        for (float x : {0.0f, 3.0f, 4.0f, 10.0f, 11.0f})
            curve.points.push_back({{x, 0}, {x, 1}, {x, 2}});
        curve.dropCloseAnchors(c.minDistance);
        ASSERT_EQ(curve.points.size(), c.kept.size()) << c.minDistance;
        for (size_t i = 0; i < c.kept.size(); ++i)
        {
            EXPECT_FLOAT_EQ(curve.points[i].mAnchor.x, c.kept[i]);
            // The outgoing handles were all given y = 2, so this shows that whole points are kept
            // and not just anchors.
            EXPECT_FLOAT_EQ(curve.points[i].mHandle2.y, 2.0f);
        }
    }
    SxBezierCurve empty;
    empty.dropCloseAnchors(5.0f);
    EXPECT_TRUE(empty.points.empty());
}

TEST(BezierCurvePersistence, RoundTripKeepsSixDigits)
{
    SxBezierCurve curve;
    // Both flags are set against their defaults, so a load that skipped them would leave the new
    // curve's values and fail.
    curve.closed = true;
    curve.positivePath = false;
    curve.points = {{{1.234567f, -2.5f}, {1000.123f, 3.0f}, {0.0001234567f, 7.0f}},
                    {{123456.7f, 8.0f}, {9.0f, -10.0f}, {11.0f, 12.0f}}};
    SxPropertySet set;
    curve.saveToPropertySet(set, "curve");

    SxBezierCurve loaded;
    loaded.loadFromPropertySet(set, "curve");
    EXPECT_TRUE(loaded.closed);
    EXPECT_FALSE(loaded.positivePath);
    ASSERT_EQ(loaded.points.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const SxBezierPoint &a = curve.points[i], &b = loaded.points[i];
        for (auto [x, y] : {std::pair{a.mAnchor.x, b.mAnchor.x},
                            {a.mAnchor.y, b.mAnchor.y},
                            {a.mHandle1.x, b.mHandle1.x},
                            {a.mHandle1.y, b.mHandle1.y},
                            {a.mHandle2.x, b.mHandle2.x},
                            {a.mHandle2.y, b.mHandle2.y}})
            EXPECT_NEAR(y, x, std::fabs(x) * 5e-6f);
    }
}

TEST(BezierCurvePersistence, StoresHeaderThenSixKeysPerPoint)
{
    SxBezierCurve empty;
    SxPropertySet set;
    empty.saveToPropertySet(set, "c");
    SxPropertySet inner;
    // The curve is stored as a property set of its own, kept as XML under the given name, so its
    // keys cannot clash with those of the outer set.
    inner.restoreFromXml(*set.getXmlValue("c"));
    // The XML form adds the set's own image counts at the end.
    Pairs pairs = pairsOf(inner);
    // Taking the smaller size means resize can just cut here. A set with fewer than three pairs
    // would otherwise be filled up with empty ones.
    pairs.resize(std::min<size_t>(pairs.size(), 3));
    EXPECT_EQ(pairs, (Pairs{{"Closed", "0"}, {"PositivePath", "1"}, {"PointCount", "0"}}));

    SxBezierCurve one;
    one.points = {{{1, 2}, {3, 4}, {5, 6}}};
    // Saving under the same name replaces the first curve, as the point count of 1 below confirms.
    one.saveToPropertySet(set, "c");
    inner.restoreFromXml(*set.getXmlValue("c"));
    pairs = pairsOf(inner);
    ASSERT_GE(pairs.size(), 9u);
    pairs.resize(9);
    // The pairs are compared in order, so this fixes the stored layout as well as the names. The
    // number at the end of a key is the point's index, counted from 0.
    EXPECT_EQ(pairs, (Pairs{{"Closed", "0"},
                            {"PositivePath", "1"},
                            {"PointCount", "1"},
                            {"mAnchor.x0", "1"},
                            {"mAnchor.y0", "2"},
                            {"mHandle1.x0", "3"},
                            {"mHandle1.y0", "4"},
                            {"mHandle2.x0", "5"},
                            {"mHandle2.y0", "6"}}));
}

TEST(BezierCurvePersistence, DamagedOrMissingDataLoadsSafely)
{
    SxBezierCurve kept;
    kept.points = {onAnchor(4, 4)};
    kept.closed = true;
    SxPropertySet empty;
    empty.setValue("text", "not xml");
    // A missing name and text that is not XML both leave the curve as it was. The old contents are
    // given up only once a readable set has been found.
    kept.loadFromPropertySet(empty, "missing");
    kept.loadFromPropertySet(empty, "text");
    ASSERT_EQ(kept.points.size(), 1u);
    EXPECT_TRUE(kept.closed);

    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> pairs;
        size_t expectedPoints;
    };
    // A readable set replaces the curve even when it is incomplete. Absent keys read as 0, so both
    // flags come out false and points without stored coordinates land on (0, 0).
    const Case cases[] = {
        {"extra count gives points at (0, 0)", {{"PointCount", "3"}, {"mAnchor.x0", "5"}, {"mAnchor.y0", "6"}}, 3},
        {"negative count gives none", {{"PointCount", "-4"}, {"mAnchor.x0", "5"}}, 0},
        {"missing keys read 0", {}, 0},
    };
    for (const Case& c : cases)
    {
        SxPropertySet inner;
        for (const auto& [key, value] : c.pairs)
            inner.setValue(key, value);
        SxPropertySet outer;
        outer.setValue("c", inner.createXml().get());
        SxBezierCurve curve;
        // The curve starts with a point of its own, so the expected counts also show that old
        // points are removed and not added to.
        curve.points = {onAnchor(9, 9)};
        curve.loadFromPropertySet(outer, "c");
        EXPECT_FALSE(curve.closed) << c.what;
        EXPECT_FALSE(curve.positivePath) << c.what;
        ASSERT_EQ(curve.points.size(), c.expectedPoints) << c.what;
        if (c.expectedPoints > 0)
        {
            expectNear(curve.points[0].mAnchor, 5, c.expectedPoints == 3 ? 6.0f : 0.0f);
            expectNear(curve.points.back().mAnchor, 0, 0);
            expectNear(curve.points.back().mHandle2, 0, 0);
        }
    }

    // A huge count allocates no more points than the stored set has pairs.
    SxPropertySet inner;
    // Two billion points of six floats would take about 48 GB, so the stored count cannot be used
    // for an allocation as it stands.
    inner.setValue("PointCount", "2000000000");
    inner.setValue("mAnchor.x0", "5");
    SxPropertySet outer;
    outer.setValue("c", inner.createXml().get());
    SxBezierCurve curve;
    curve.loadFromPropertySet(outer, "c");
    ASSERT_GE(curve.points.size(), 1u);
    // Two pairs were stored and the XML form adds a few of its own, so the limit of 8 leaves room
    // for those without fixing their number.
    EXPECT_LE(curve.points.size(), 8u);
    // The point whose data is present still loads in spite of the bad count, with its missing y
    // read as 0.
    expectNear(curve.points[0].mAnchor, 5, 0);
}
