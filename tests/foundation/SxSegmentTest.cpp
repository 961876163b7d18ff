/*
 * Checks plane geometry on small shapes whose answers can be worked out by hand: where segments
 * cross, how far apart they lie, and how points map between a free quad and the unit square. Most
 * checks run through tables of named cases and trace the name on failure. Crossing calls return a
 * bool and write the point through an argument, which the tests preset to (-1, -1). Two objects
 * hold derived state: a transform has its corners updated before its edges are taken, and a quad
 * needs updateMapping after a corner moves.
 */
#include "foundation/SxSegment.h"
#include "foundation/SxQuadTransform.h"
#include "foundation/SxTransform.h"

#include <gtest/gtest.h>

namespace
{
// One row of the crossing table. The expected point is compared only when the segments cross, so
// the other rows leave it empty.
struct CrossingCase
{
    const char* name;
    SxSegment a, b;
    bool crosses;
    SxPoint at;
};

TEST(SxSegment, CrossingTestOnTruncatedIntegerCoordinates)
{
    // Coordinates are x1, y1, x2, y2. In the rounding case the lines meet at (1.5, 0.5), which is
    // reported as (2, 1).
    const CrossingCase cases[] = {
        {"diagonals cross in the middle", {0, 0, 10, 10}, {0, 10, 10, 0}, true, {5, 5}},
        {"collinear overlap is no crossing", {0, 0, 10, 0}, {5, 0, 15, 0}, false, {}},
        {"parallel", {0, 0, 10, 0}, {0, 5, 10, 5}, false, {}},
        {"touching at an end counts", {0, 0, 10, 0}, {10, 0, 10, 5}, true, {10, 0}},
        {"passes beyond the end", {0, 0, 10, 0}, {11, -5, 11, 5}, false, {}},
        {"crossing rounded to the nearest integer, halves away from zero", {0, 0, 3, 1}, {0, 1, 3, 0}, true, {2, 1}},
        // 0.9 and -0.9 are both 0: the first segment becomes the line x = 0, the second ends on it.
        {"fractions truncate toward zero", {0.9f, 0, 0.9f, 10}, {-5, 5, 0.5f, 5}, true, {0, 5}},
        {"negative fractions truncate toward zero", {-0.9f, -5, -0.9f, 5}, {-5, 0, -0.5f, 0}, true, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxPoint out(-1, -1);
        EXPECT_EQ(c.a.intersects(c.b, out), c.crosses);
        if (c.crosses)
        {
            EXPECT_EQ(out.x, c.at.x);
            EXPECT_EQ(out.y, c.at.y);
        }
        else
        {
            EXPECT_EQ(out.x, -1.0f); // untouched when there is no crossing
        }
    }
}

TEST(SxSegment, DistanceBetweenSegments)
{
    // The end-to-end case is a 3-4-5 triangle from (10, 0) to (13, 4). In the last case the true
    // gap is 99999, so the result is the cap.
    struct Case
    {
        const char* name;
        SxSegment a, b;
        float distance;
    } cases[] = {
        {"parallel five apart", {0, 0, 10, 0}, {0, 5, 10, 5}, 5.0f},
        {"crossing", {0, 0, 10, 10}, {0, 10, 10, 0}, 0.0f},
        {"end point over the other's interior", {0, 0, 10, 0}, {5, 3, 5, 20}, 3.0f},
        {"end to end", {0, 0, 10, 0}, {13, 4, 20, 4}, 5.0f},
        {"a point segment", {2, 2, 2, 2}, {0, 0, 10, 0}, 2.0f},
        {"capped at 65535", {0, 0, 1, 0}, {100000, 0, 100001, 0}, 65535.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.a.distanceTo(c.b), c.distance);
        // Swapping the two segments must not change the distance, whichever of them holds the
        // nearest end point.
        EXPECT_FLOAT_EQ(c.b.distanceTo(c.a), c.distance);
    }
}

TEST(SxSegment, EdgesOfATransform)
{
    SxTransform t;
    // After the corners are updated, a default transform gives a square from -50 to 50 around the
    // origin.
    t.updateCorners();
    const SxSegment e0 = SxSegment::fromTransformEdge(t, 0);
    const SxSegment e1 = SxSegment::fromTransformEdge(t, 1);
    const SxSegment e2 = SxSegment::fromTransformEdge(t, 2);
    const SxSegment e3 = SxSegment::fromTransformEdge(t, 3);
    // c0 -> c1 -> c3 -> c2 -> c0 walks round the quad.
    EXPECT_EQ(e0.mPt1.x, -50.0f);
    EXPECT_EQ(e0.mPt1.y, -50.0f);
    EXPECT_EQ(e0.mPt2.y, 50.0f);
    EXPECT_EQ(e1.mPt2.x, 50.0f);
    EXPECT_EQ(e1.mPt2.y, 50.0f);
    EXPECT_EQ(e2.mPt2.x, 50.0f);
    EXPECT_EQ(e2.mPt2.y, -50.0f);
    // The last edge ends where the first began, at (-50, -50), so the four edges close the loop.
    EXPECT_EQ(e3.mPt2.x, -50.0f);
    EXPECT_EQ(e3.mPt2.y, -50.0f);
}

TEST(SxQuadTransform, MapsAnAxisAlignedRectangleWithScales)
{
    // Corners are given as top left, bottom left, top right, bottom right, here a rectangle 100
    // wide and 50 high.
    SxQuadTransform q(10, 20, 10, 70, 110, 20, 110, 70);
    float x = 10, y = 20;
    q.canvasToUnit(x, y);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    x = 110;
    y = 70;
    q.canvasToUnit(x, y);
    EXPECT_NEAR(x, 1.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);

    // The scale multiplies the unit coordinate, so the right edge moves from 1 to 2 without a call
    // to updateMapping. unitToCanvas has to undo the same scale to return to (110, 70).
    q.scaleX = 2.0f;
    x = 110;
    y = 70;
    q.canvasToUnit(x, y);
    EXPECT_NEAR(x, 2.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    float u = 2, v = 1;
    q.unitToCanvas(u, v);
    EXPECT_NEAR(u, 110.0f, 1e-4f);
    EXPECT_NEAR(v, 70.0f, 1e-4f);

    const SxPoint centre = q.getCentre();
    EXPECT_EQ(centre.x, 60.0f);
    EXPECT_EQ(centre.y, 45.0f);
    EXPECT_TRUE(q.boxContains({10, 20}));
    // The far corner counts as inside, so the box includes its right and bottom edges; one unit
    // further right is outside.
    EXPECT_TRUE(q.boxContains({110, 70}));
    EXPECT_FALSE(q.boxContains({111, 50}));
}

TEST(SxQuadTransform, FreeQuadCornersMapOntoTheUnitSquare)
{
    // A trapezoid: three corners map exactly; the far corner keeps u = 1 while v is approximate,
    // as the mapping is the exact inverse only for rectangles.
    SxQuadTransform q(0, 0, 20, 100, 200, 10, 150, 120);
    const float expected[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        SxPoint c = q.getCorner(i);
        q.canvasToUnit(c.x, c.y);
        EXPECT_NEAR(c.x, expected[i][0], 1e-5f) << "corner " << i;
        EXPECT_NEAR(c.y, expected[i][1], i == 3 ? 0.1f : 1e-5f) << "corner " << i;
    }

    // setCorner leaves the mapping until updateMapping.
    q.setCorner(2, {400, 20});
    // The old mapping still takes (200, 10) as u = 1, so a point twice as far along that edge
    // gives 2. After the update the moved corner itself is u = 1.
    SxPoint c(400, 20);
    q.canvasToUnit(c.x, c.y);
    EXPECT_NEAR(c.x, 2.0f, 1e-5f);
    q.updateMapping();
    c = {400, 20};
    q.canvasToUnit(c.x, c.y);
    EXPECT_NEAR(c.x, 1.0f, 1e-5f);
    EXPECT_NEAR(c.y, 0.0f, 1e-5f);
}

TEST(SxQuadTransform, EdgeFrameCoordinatesInEdgeLengths)
{
    SxPoint p(5, 2);
    // Turns p into a distance along the edge and one across it, both divided by the edge length: 5
    // / 10 and 2 / 10.
    toEdgeFrame(p, {0, 0}, {10, 0});
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.2f);

    SxPoint q(0, 3);
    // The edge is 4 long, and the point lies 2 along it and 1 to its left on the x axis, giving
    // 0.5 and 0.25. The positive side turns with the edge: below a rightward edge, left of a
    // downward one.
    toEdgeFrame(q, {1, 1}, {1, 5}); // an edge pointing down the rows
    EXPECT_FLOAT_EQ(q.x, 0.5f);
    EXPECT_FLOAT_EQ(q.y, 0.25f);
}
} // namespace

namespace
{
TEST(SxRectIntersectsSegment, FirstCrossedEdgeInOrderTopRightBottomLeft)
{
    const SxRect rect(0, 0, 10, 10);
    // Only crossings with the outline count, so a segment wholly inside gives false. Where two
    // edges are crossed, the fixed edge order picks the point, not the segment's direction: the
    // horizontal case starts at the left yet reports the right edge.
    struct Case
    {
        const char* name;
        SxSegment segment;
        bool crosses;
        SxPoint at;
    } cases[] = {
        {"vertical through top and bottom: top first", {5, -5, 5, 15}, true, {5, 0}},
        {"horizontal through left and right: right first", {-5, 5, 15, 5}, true, {10, 5}},
        {"only the bottom", {3, 5, 3, 20}, true, {3, 10}},
        {"wholly inside", {2, 2, 8, 8}, false, {}},
        {"outside", {20, 0, 30, 10}, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxPoint out(-1, -1);
        EXPECT_EQ(rect.intersectsSegment(c.segment, out), c.crosses);
        if (c.crosses)
        {
            EXPECT_EQ(out.x, c.at.x);
            EXPECT_EQ(out.y, c.at.y);
        }
    }
}
} // namespace
