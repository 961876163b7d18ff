// Points, vectors and rectangles.
#include "foundation/SxPoint.h"
#include "foundation/SxRect.h"
#include "foundation/SxVec3.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;

// The tolerance is absolute. Rotations need it because the float cosine of pi / 2 is a tiny
// non-zero number, so a coordinate expected to be 0 rarely is exactly 0.
void expectPoint(const SxPoint& p, float x, float y, float tolerance = 1e-5f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}
} // namespace

TEST(SxPoint, DistancesAndSimpleQueries)
{
    const SxPoint a(1, 2), b(4, 6);
    // The offset between the points is (3, 4), which gives 5 and, squared, 25.
    EXPECT_FLOAT_EQ(a.distanceTo(b), 5.0f);
    EXPECT_FLOAT_EQ(a.squaredDistanceTo(b), 25.0f);
    expectPoint(a.midpointWith(b), 2.5f, 4.0f);
    EXPECT_FLOAT_EQ(SxPoint(3, 4).length(), 5.0f);
    EXPECT_TRUE(SxPoint().isZero());
    // The test for zero is exact. The square of 1e-30f underflows to 0 in float, so judging by the
    // squared length would wrongly report zero.
    EXPECT_FALSE(SxPoint(0, 1e-30f).isZero());
    // Distance from the infinite line, also beyond the segment's ends.
    EXPECT_FLOAT_EQ(SxPoint(20, 3).distanceToLine(SxPoint(0, 0), SxPoint(1, 0)), 3.0f);
    // The line is x + y = 2, and the origin lies 2 / sqrt(2) = sqrt(2) away from it.
    EXPECT_FLOAT_EQ(SxPoint(0, 0).distanceToLine(SxPoint(0, 2), SxPoint(2, 0)), std::sqrt(2.0f));

    SxPoint c(-5, 50);
    // Each coordinate is limited on its own and the point is changed in place: -5 rises to 0 and
    // 50 drops to 10.
    c.clampTo(0, 0, 10, 10);
    expectPoint(c, 0, 10);
}

TEST(SxPoint, PerpendicularAndRotations)
{
    // With true the quarter turn goes the same way as a positive angle in rotate; false turns the
    // other way.
    expectPoint(SxPoint(1, 0).perpendicular(true), 0, -1);
    expectPoint(SxPoint(1, 0).perpendicular(false), 0, 1);

    // (x c + y s, y c - x s): a positive angle turns (1, 0) toward (0, -1).
    expectPoint(SxPoint(1, 0).rotate(pi / 2), 0, -1);
    expectPoint(SxPoint(0, 1).rotate(pi / 2), 1, 0);
    expectPoint(SxPoint(2, 3).rotate(0), 2, 3);
    // Only the offset from the centre is turned: (1, 0) becomes (0, -1), and adding (10, 5) back
    // gives (10, 4).
    expectPoint(SxPoint(11, 5).rotateAbout(pi / 2, 10, 5), 10, 4);
    expectPoint(SxPoint(11, 5).rotateAbout(pi, 10, 5), 9, 5);
}

TEST(SxPoint, RescaleByFitMode)
{
    // Stretch scales each axis by its own factor, fill uses the larger one for both and fit the
    // smaller. Centred fit also adds half the unused width, (200 - 100) / 2 = 50, so x = 10
    // becomes 60. Modes 0 and 5 are not known values and behave like plain fit.
    struct Case
    {
        int mode;
        float x, y;
    };
    // From 100 x 100 to 200 x 100: fx = 2, fy = 1.
    const Case cases[] = {{SxFitStretch, 20, 10},    {SxFitFill, 20, 20}, {SxFitFit, 10, 10},
                          {SxFitFitCentred, 60, 10}, {0, 10, 10},         {5, 10, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SxPoint p(10, 10);
        // The new size comes first and the old size second; swapping the pairs would invert the
        // factors.
        p.rescale(200, 100, 100, 100, c.mode);
        expectPoint(p, c.x, c.y);
    }
}

TEST(SxPoint, SmoothInterpolationRunsFromTheSecondToTheThirdPoint)
{
    // The curve runs between p1 and p2 only; p0 and p3 are the neighbours that shape it. At t = 0
    // and t = 1 it must meet p1 and p2, so that successive segments join without a gap.
    const SxPoint p0(0, 0), p1(10, 0), p2(20, 10), p3(30, 10);
    SxPoint p;
    p.interpolateSmooth(p0, p1, p2, p3, 0.0f);
    expectPoint(p, 10, 0);
    p.interpolateSmooth(p0, p1, p2, p3, 1.0f);
    expectPoint(p, 20, 10);

    // On a straight, evenly spaced line the curve stays on the line.
    const SxPoint q0(0, 0), q1(1, 1), q2(2, 2), q3(3, 3);
    for (float t : {0.25f, 0.5f, 0.75f})
    {
        p.interpolateSmooth(q0, q1, q2, q3, t);
        EXPECT_NEAR(p.x, p.y, 1e-5f);
        // Strict bounds: for t inside the segment the point must have left q1 and not yet reached
        // q2.
        EXPECT_GT(p.x, 1.0f);
        EXPECT_LT(p.x, 2.0f);
    }
    EXPECT_FLOAT_EQ(squareFloat(-3.0f), 9.0f);
}

TEST(SxVec3, NormaliseGivesUnitLength)
{
    // The length is sqrt(9 + 0 + 16) = 5, giving 0.6, 0 and 0.8.
    SxVec3 v(3, 0, 4);
    v.normalise();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    // Dividing 0 by a length of 0 yields NaN, which compares unequal even to itself, so isnan is
    // used instead of an equality check.
    SxVec3 zero;
    zero.normalise();
    EXPECT_TRUE(std::isnan(zero.x)) << "the zero vector is not guarded";
}

TEST(SxRect, UnsetAndZeroAreEmpty)
{
    const SxRect unset;
    // The edges are inverted, left far above right and top far above bottom, so the first point
    // included replaces all four of them.
    EXPECT_EQ(unset.left, 50000.0f);
    EXPECT_EQ(unset.top, 50000.0f);
    EXPECT_EQ(unset.right, -50000.0f);
    EXPECT_EQ(unset.bottom, -50000.0f);
    EXPECT_EQ(SxRect::unset(), unset);

    struct Case
    {
        const char* name;
        SxRect rect;
        bool empty;
        bool containsOrigin;
    };
    // Edges are inclusive, yet the all-zero rectangle counts as empty and does not contain the
    // origin. A height of 1e-6 is already enough to make it a real rectangle.
    const Case cases[] = {{"unset", SxRect(), true, false},
                          {"all zero", SxRect(0, 0, 0, 0), true, false},
                          {"one pixel at the origin", SxRect(0, 0, 0, 1e-6f), false, true},
                          {"inclusive edges", SxRect(-1, 0, 0, 5), false, true},
                          {"elsewhere", SxRect(1, 1, 5, 5), false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.isEmpty(), c.empty);
        EXPECT_EQ(c.rect.contains(0, 0), c.containsOrigin);
    }
}

TEST(SxRect, ExtendToInclude)
{
    SxRect fromUnset;
    fromUnset.extendToInclude(5, 5);
    EXPECT_EQ(fromUnset, SxRect(5, 5, 5, 5));
    // Each edge moves only outward: left drops to -1 and bottom grows to 7, while top and right
    // stay at 5.
    fromUnset.extendToInclude(-1, 7);
    EXPECT_EQ(fromUnset, SxRect(-1, 5, 5, 7));

    // isEmpty is true for this rectangle too, but extending treats it as a real point at the
    // origin, so the origin stays inside the result. Start from the unset value when collecting
    // bounds.
    SxRect fromZero(0, 0, 0, 0);
    fromZero.extendToInclude(5, 5);
    EXPECT_EQ(fromZero, SxRect(0, 0, 5, 5)) << "only the unset value counts as nothing here";

    SxRect byRect;
    byRect.extendToIncludeRect(1, 2, 3, 4);
    EXPECT_EQ(byRect, SxRect(1, 2, 3, 4));
    // The union takes the smaller left and top and the larger right and bottom: 0, 2, 3 and 9.
    byRect.extendToIncludeRect(0, 3, 2, 9);
    EXPECT_EQ(byRect, SxRect(0, 2, 3, 9));
}

TEST(SxRect, ClipTo)
{
    struct Case
    {
        const char* name;
        SxRect in, expected;
    };
    // The limits are inclusive, the last column and row of a 100 x 50 area. Both empty forms mean
    // "everything". A rectangle wholly outside has each edge clamped separately, so it still names
    // the pixel (99, 49) rather than becoming empty.
    const Case cases[] = {
        {"unset becomes the limits", SxRect(), SxRect(0, 0, 99, 49)},
        {"all zero becomes the limits", SxRect(0, 0, 0, 0), SxRect(0, 0, 99, 49)},
        {"inside stays", SxRect(10, 10, 20, 20), SxRect(10, 10, 20, 20)},
        {"overhanging is cut", SxRect(-10, -5, 150, 30), SxRect(0, 0, 99, 30)},
        {"wholly outside collapses onto the edge", SxRect(120, 60, 130, 70), SxRect(99, 49, 99, 49)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxRect r = c.in;
        r.clipTo(0, 0, 99, 49);
        EXPECT_EQ(r, c.expected);
    }
}

TEST(SxRect, ExpandAndShrinkLeaveEmptyRectanglesAlone)
{
    SxRect r(10, 10, 20, 20);
    r.expand(2);
    EXPECT_EQ(r, SxRect(8, 8, 22, 22));
    r.shrink(3);
    EXPECT_EQ(r, SxRect(11, 11, 19, 19));
    // Moving the edges of an empty rectangle would destroy its meaning: expanding all zeros by 5
    // would give a real box from -5 to 5, and the unset value would no longer equal itself.
    for (SxRect empty : {SxRect(), SxRect(0, 0, 0, 0)})
    {
        const SxRect before = empty;
        empty.expand(5);
        empty.shrink(1);
        EXPECT_EQ(empty, before);
    }
}

TEST(SxRect, RescaleMovesBothCorners)
{
    SxRect r(10, 10, 20, 30);
    r.rescale(200, 100, 100, 100, SxFitFitCentred);
    // Both corners go through the same mapping as a point, here factor 1 and an x offset of 50, so
    // the size stays 10 x 20.
    EXPECT_EQ(r, SxRect(60, 10, 70, 30));
    SxRect s(10, 10, 20, 30);
    s.rescale(200, 100, 100, 100, SxFitStretch);
    EXPECT_EQ(s, SxRect(20, 10, 40, 30));
}

TEST(SxRect, FitAspectInside)
{
    struct Case
    {
        const char* name;
        SxRect source, target, expected;
    };
    // The scale is the smaller of the two size ratios: 200 x 100 into 100 x 100 gives 0.5, so 100
    // x 50 with (100 - 50) / 2 = 25 above. Results are relative to the target's corner, so a
    // caller has to add its origin. With truncation, 3 x 1 into 10 x 10 has height 3 and top 3. A
    // zero width has no aspect ratio and leaves the rectangle as it was.
    const Case cases[] = {
        {"wide into square", SxRect(0, 0, 200, 100), SxRect(0, 0, 100, 100), SxRect(0, 25, 100, 75)},
        {"tall into square", SxRect(0, 0, 100, 200), SxRect(0, 0, 100, 100), SxRect(25, 0, 75, 100)},
        {"target origin ignored", SxRect(5, 5, 205, 105), SxRect(50, 50, 150, 150), SxRect(0, 25, 100, 75)},
        {"sizes truncated", SxRect(0, 0, 3.9f, 1.5f), SxRect(0, 0, 10.7f, 10.2f), SxRect(0, 3, 10, 6)},
        {"zero width unchanged", SxRect(4, 0, 4, 100), SxRect(0, 0, 100, 100), SxRect(4, 0, 4, 100)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxRect r = c.source;
        r.fitAspectInside(c.target.left, c.target.top, c.target.right, c.target.bottom);
        EXPECT_EQ(r, c.expected);
    }
}

TEST(SxRect, RandomBorderPointsLieOnEverySideOfTheBox)
{
    // The system generator cannot be seeded, so check where the points fall: on the border of the
    // 10 x 5 box (sizes count both end pixels) relative to the rectangle's origin, on all four sides.
    const SxRect r(10, 20, 19, 24);
    int sides[4] = {};
    for (int i = 0; i < 2000; ++i)
    {
        // The point does not include the rectangle's origin (10, 20). The order of the tests below
        // settles the corners: (0, 0) counts as top, while (10, 0) counts as right.
        const SxPoint p = r.randomBorderPoint();
        if (p.y == 0 && p.x >= 0 && p.x < 10)
            ++sides[0];
        else if (p.x == 10 && p.y >= 0 && p.y < 5)
            ++sides[1];
        else if (p.y == 5 && p.x >= 0 && p.x < 10)
            ++sides[2];
        else if (p.x == 0 && p.y >= 0 && p.y < 5)
            ++sides[3];
        else
            ADD_FAILURE() << "off the border: " << p.x << ", " << p.y;
    }
    // If the sides are equally likely, each expects 500 hits with a standard deviation of about
    // 19, so a limit of 300 will practically not fail by chance.
    for (int count : sides)
        EXPECT_GT(count, 300);
}

TEST(SxRect, FrameworkRectangles)
{
    const SxRect r(1.5f, 2.7f, 11.9f, 7.2f);
    // The size is truncated from the difference of the edges: 7.2 - 2.7 = 4.5 gives 4, where
    // subtracting truncated edges would give 5. No end pixel is added. The float version keeps the
    // fractional position but truncates the size in the same way.
    EXPECT_EQ(r.toIntRectangle(), juce::Rectangle<int>(1, 2, 10, 4));
    EXPECT_EQ(r.toFloatRectangle(), juce::Rectangle<float>(1.5f, 2.7f, 10.0f, 4.0f));
}
