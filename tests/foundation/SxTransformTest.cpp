/*
 * Checks the geometry of a rotatable rectangle on a canvas whose y axis points down. Centre, size
 * and orientation are the inputs, and the corners c0 to c3 are derived from them by updateCorners,
 * so a change to the inputs leaves the corners stale until that call. The tests go from corners
 * and point mapping to boxes, handles and dragging, then to intersections, and end with rescaling
 * and carrying an item from one frame into another. Expected values are mostly tables worked out
 * by hand.
 */
#include "foundation/SxTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Construction alone does not derive the corners, so tests that need them start from this helper.
SxTransform makeTransform(float cx, float cy, double orientation, float w, float h)
{
    SxTransform t(cx, cy, orientation, w, h);
    t.updateCorners();
    return t;
}

// A tolerance of 0 demands exact coordinates, which suits unrotated cases with whole or half
// values; rotated ones need the slack for sine and cosine rounding.
void expectPoint(const SxPoint& p, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

TEST(SxTransform, DefaultCornersMappingAndCoverage)
{
    SxTransform t;
    EXPECT_EQ(t.c0.x, 0.0f); // derived values wait for updateCorners
    t.updateCorners();
    expectPoint(t.c0, -50, -50, 0);
    expectPoint(t.c1, -50, 50, 0);
    expectPoint(t.c2, 50, -50, 0);
    expectPoint(t.c3, 50, 50, 0);

    float u = 0, v = 0;
    t.canvasToUnit(u, v);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    // canvasToUnit overwrites its arguments, so both are set again before the second call. Here u
    // = (50 + 50) / 100 = 1, which is the far edge.
    u = 50;
    v = 0;
    t.canvasToUnit(u, v);
    EXPECT_FLOAT_EQ(u, 1.0f);

    // The quad is half open: -50 is inside and 50 is outside. With soft set, coverage falls off
    // over one pixel beyond the near edges, so half a pixel out gives 0.5, and half a pixel out on
    // both axes gives 0.5 * 0.5 = 0.25.
    struct Case
    {
        float x, y;
        bool soft;
        float coverage;
    } cases[] = {
        {50, 0, false, 0.0f},          {49.9f, 0, false, 1.0f},  {0, 50, false, 0.0f}, {-50, -50, false, 1.0f},
        {-50.5f, 0, true, 0.5f},       {-51, 0, true, 0.0f},     {50, 0, true, 0.0f},  {0, 0, true, 1.0f},
        {-50.5f, -50.5f, true, 0.25f}, {-50.5f, 0, false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(t.coverageAt(c.x, c.y, c.soft), c.coverage, 1e-5f) << c.x << ", " << c.y << " soft " << c.soft;

    // These answers agree with soft coverage being above zero: 0.5 at -50.5, and 0 at both -51 and
    // 50.
    EXPECT_TRUE(t.containsPoint({-50.5f, 0}));
    EXPECT_FALSE(t.containsPoint({-51, 0}));
    EXPECT_FALSE(t.containsPoint({50, 0}));
}

TEST(SxTransform, RotatedTransformAxesAndRoundTrip)
{
    const double angle = M_PI / 6.0;
    const SxTransform t = makeTransform(200, 100, angle, 80, 40);
    // At 30 degrees c is about 0.866 and s is 0.5, so c2 lies about (69.3, -40) from c0: a
    // positive angle lifts the right end of the width axis.
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    // u = (c, -s) along the width, v = (s, c) along the height.
    expectPoint(t.c2, t.c0.x + 80 * c, t.c0.y - 80 * s);
    expectPoint(t.c1, t.c0.x + 40 * s, t.c0.y + 40 * c);
    // c0 and c3 are diagonal opposites, so their midpoint is the centre at any angle.
    expectPoint(t.c0.midpointWith(t.c3), 200, 100);

    const float samples[][2] = {{0, 0}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.9f, 0.1f}};
    for (const auto& sample : samples)
    {
        float x = sample[0], y = sample[1];
        t.unitToCanvas(x, y);
        t.canvasToUnit(x, y);
        EXPECT_NEAR(x, sample[0], 1e-5f);
        EXPECT_NEAR(y, sample[1], 1e-5f);
    }
}

TEST(SxTransform, IntegerBoundingBox)
{
    // The box counts whole pixels and includes its maxima, which are one less than the far edge:
    // 50 becomes 49. For centre 10.7 and size 5 the edges 8.2 and 13.2 truncate to 8 and 13,
    // giving 8 to 12. A maximum that no corner raises stays at 0 and comes out as -1; a minimum
    // that no corner lowers stays at 50000, as the NaN case shows for x.
    struct Case
    {
        const char* name;
        SxTransform t;
        SxRect box;
    } cases[] = {
        {"default", makeTransform(0, 0, 0, 100, 100), {-50, -50, 49, 49}},
        {"fractions truncate", makeTransform(10.7f, 10.7f, 0, 5, 5), {8, 8, 12, 12}},
        {"wholly negative: maxima start at 0", makeTransform(-200, -200, 0, 10, 10), {-205, -205, -1, -1}},
        {"turned a quarter", makeTransform(100, 100, M_PI / 2, 40, 20), {90, 80, 109, 119}},
        // Loaded from damaged data: corners past int's range are held to +-1e9.
        {"scale 1e38", makeTransform(0, 0, 0, 1e38f, 1e38f), {-1e9f, -1e9f, 1e9f - 1.0f, 1e9f - 1.0f}},
        {"not numbers: nothing is taken", makeTransform(std::nanf(""), 0, 0, 10, 10), {50000, -5, -1, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.t.getBoundingBox(), c.box);
    }
}

TEST(SxTransform, HandlePositions)
{
    const SxTransform t = makeTransform(0, 0, 0, 100, 60);
    // Handles 0 to 3 are the corners c0 to c3; 4 to 7 are the midpoints of the top, bottom, left
    // and right edges. The drag table below relies on this numbering.
    const float expected[8][2] = {{-50, -30}, {-50, 30}, {50, -30}, {50, 30}, {0, -30}, {0, 30}, {-50, 0}, {50, 0}};
    for (int h = 0; h < 8; ++h)
        expectPoint(t.getHandlePosition(h), expected[h][0], expected[h][1], 0);
}

// One drag: the starting quad, the handle and the pointer position, the two modifiers and the
// minimum size, followed by the expected size and centre. The rows are filled by position, so the
// field order matters.
struct DragCase
{
    const char* name;
    SxTransform start;
    int handle;
    float x, y;
    bool keepAspect, keepCentre;
    float minW, minH;
    float width, height, centreX, centreY;
};

TEST(SxTransform, DragHandleTable)
{
    const SxTransform square = makeTransform(0, 0, 0, 100, 100);
    const SxTransform wide = makeTransform(0, 0, 0, 200, 100);
    // Turned a quarter, the width axis points up the canvas, so the right edge's handle sits at
    // (0, -50) and a pointer at (0, -80) makes the width 130.
    const SxTransform turned = makeTransform(0, 0, M_PI / 2, 100, 100);
    // A corner's new size is measured from the opposite corner: 100 - (-50) = 150. Keeping the
    // centre uses that same size, so the corner ends at 75 rather than under the pointer. Keeping
    // the aspect takes the larger scale: for the wide quad, 600 / 200 = 3 beats 50 / 100, giving
    // 600 x 300. On edge handles keepAspect instead mirrors the drag about the centre, so a
    // pointer at 80 gives 2 * 80 = 160.
    const DragCase cases[] = {
        {"corner 3 out, opposite corner stays", square, 3, 100, 100, false, false, 10, 10, 150, 150, 25, 25},
        {"corner 3 out about the centre", square, 3, 100, 100, false, true, 10, 10, 150, 150, 0, 0},
        {"corner 0 out", square, 0, -100, -100, false, false, 10, 10, 150, 150, -25, -25},
        {"corner 1 in", square, 1, -20, 30, false, false, 10, 10, 70, 80, 15, -10},
        {"corner 2 with keep-centre", square, 2, 70, -80, false, true, 10, 10, 120, 130, 0, 0},
        {"corner 3 keeping the aspect, height follows", wide, 3, 500, 0, true, false, 10, 10, 600, 300, 200, 100},
        {"corner 3 keeping the aspect, width follows", wide, 3, 150, 150, true, false, 10, 10, 400, 200, 100, 50},
        {"corner 3 aspect and centre", wide, 3, 500, 0, true, true, 10, 10, 600, 300, 0, 0},
        {"corner 3 past the opposite corner stops at the minimum", square, 3, -200, -200, false, false, 20, 30, 20, 30,
         -40, -35},
        {"right edge", square, 7, 80, 0, false, false, 10, 10, 130, 100, 15, 0},
        {"right edge mirrored about the centre", square, 7, 80, 0, true, false, 10, 10, 160, 100, 0, 0},
        {"right edge ignores keep-centre", square, 7, 80, 0, false, true, 10, 10, 130, 100, 15, 0},
        {"top edge", square, 4, 0, -80, false, false, 10, 10, 100, 130, 0, -15},
        {"left edge mirrored", square, 6, -70, 5, true, false, 10, 10, 140, 100, 0, 0},
        {"bottom edge pushed past the top stops at the minimum", square, 5, 0, -200, false, false, 10, 40, 100, 40, 0,
         -30},
        {"right edge of a turned item follows its own axis", turned, 7, 0, -80, false, false, 10, 10, 130, 100, 0, -15},
        {"not a handle", square, 8, 500, 500, true, true, 10, 10, 100, 100, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxTransform t = c.start;
        // Copied before the drag, to tell later whether a corner moved.
        const SxPoint before[4] = {t.c0, t.c1, t.c2, t.c3};
        t.dragHandle(c.handle, c.x, c.y, c.keepAspect, c.keepCentre, c.minW, c.minH);
        EXPECT_NEAR(t.width, c.width, 1e-3f);
        EXPECT_NEAR(t.height, c.height, 1e-3f);
        EXPECT_NEAR(t.centreX, c.centreX, 1e-3f);
        EXPECT_NEAR(t.centreY, c.centreY, 1e-3f);
        // The corners wait for the caller's updateCorners.
        EXPECT_EQ(t.c3.x, before[3].x);

        // Only a corner drag that lets the centre move has a fixed opposite corner. Its index is 3
        // minus the handle, pairing c0 with c3 and c1 with c2.
        if (c.handle < 4 && !c.keepCentre)
        {
            t.updateCorners();
            const SxPoint opposite = (c.handle == 0) ? t.c3 : (c.handle == 1) ? t.c2 : (c.handle == 2) ? t.c1 : t.c0;
            const SxPoint original = before[3 - c.handle];
            expectPoint(opposite, original.x, original.y, 1e-3f);
        }
    }
}

TEST(SxTransform, RectangleIntersection)
{
    const SxTransform square = makeTransform(0, 0, 0, 100, 100);
    // The tips lie about 70.7 from the centre, and a point is inside while |x| + |y| stays below
    // that. (50, 50) sums to 100, so a test of bounding boxes alone would wrongly report a hit
    // there.
    const SxTransform diamond = makeTransform(0, 0, M_PI / 4, 100, 100);
    struct Case
    {
        const char* name;
        const SxTransform& t;
        SxRect rect;
        bool hits;
    } cases[] = {
        {"a corner of the quad lies in the rectangle", square, {40, 40, 60, 60}, true},
        {"the rectangle lies wholly inside the quad", square, {-10, -10, 10, 10}, true},
        {"a band across the middle crosses two edges", square, {-100, -5, 100, 5}, true},
        {"apart", square, {60, 60, 80, 80}, false},
        {"the unset rectangle", square, SxRect(), false},
        {"in the diamond's bounding box but outside the diamond", diamond, {50, 50, 60, 60}, false},
        {"over the diamond's tip", diamond, {65, -5, 80, 5}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.t.intersectsRect(c.rect), c.hits);
    }
}

TEST(SxTransform, OverlapBoundsOfTwoQuads)
{
    const SxTransform square = makeTransform(0, 0, 0, 100, 100);
    const float tip = float(100 - 50 * std::sqrt(2.0)); // the diamond's left tip, x = 29.29
    // The diamond's edges run at 45 degrees, so the triangle's half-height equals its depth: 50 -
    // 29.29 = 20.71.
    const float half = 50.0f - tip;                     // half-height of the triangle at x = 50
    struct Case
    {
        const char* name;
        SxTransform other;
        SxRect bounds;
    } cases[] = {
        {"shifted copy", makeTransform(50, 50, 0, 100, 100), {0, 0, 50, 50}},
        {"contained", makeTransform(10, 0, 0, 20, 30), {0, -15, 20, 15}},
        {"diamond over the right edge", makeTransform(100, 0, M_PI / 4, 100, 100), {tip, -half, 50, half}},
        {"apart", makeTransform(300, 0, 0, 100, 100), {}},
        {"touching along an edge", makeTransform(100, 0, 0, 100, 100), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Computed both ways round, since the bounds must not depend on which quad is asked.
        // Unlike the pixel box, these are the real edges, with no one subtracted.
        const SxRect a = square.overlapBounds(c.other);
        const SxRect b = c.other.overlapBounds(square);
        for (const SxRect& r : {a, b})
        {
            EXPECT_NEAR(r.left, c.bounds.left, 1e-3f);
            EXPECT_NEAR(r.top, c.bounds.top, 1e-3f);
            EXPECT_NEAR(r.right, c.bounds.right, 1e-3f);
            EXPECT_NEAR(r.bottom, c.bounds.bottom, 1e-3f);
        }
        // Quads that merely share an edge have empty bounds and therefore do not count as
        // overlapping.
        EXPECT_EQ(square.overlaps(c.other), !c.bounds.isEmpty());
    }
}

TEST(SxTransform, RescaleByFitMode)
{
    // The old frame is 100 x 100, so the factors for 200 x 50 are 2 and 0.5. Stretch applies them
    // per axis; fill uses 2 and fit uses 0.5 for both position and size. Modes 0 and 7 change
    // nothing.
    struct Case
    {
        int mode;
        float newW, newH;
        float cx, cy, w, h;
    } cases[] = {
        {1, 200, 50, 100, 25, 200, 50},   // stretch
        {2, 200, 50, 100, 100, 200, 200}, // fill: the larger factor
        {3, 200, 50, 25, 25, 50, 50},     // fit: the smaller factor
        {4, 200, 100, 100, 50, 100, 100}, // fit centred: the size by the smaller factor, no offset
        {0, 200, 50, 50, 50, 100, 100},   // none
        {7, 200, 50, 50, 50, 100, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SxTransform t(50, 50, 0.3, 100, 100);
        t.rescale(c.newW, c.newH, 100, 100, c.mode);
        EXPECT_FLOAT_EQ(t.centreX, c.cx);
        EXPECT_FLOAT_EQ(t.centreY, c.cy);
        EXPECT_FLOAT_EQ(t.width, c.w);
        EXPECT_FLOAT_EQ(t.height, c.h);
        // Compared exactly: even the unequal factors of stretch must leave the angle alone.
        EXPECT_EQ(t.orientation, 0.3);
    }
}

TEST(SxTransform, RemapThroughCarriesAnItemBetweenFrames)
{
    const SxTransform from = makeTransform(50, 50, 0, 100, 100);
    // Twice the size of the source frame and turned a quarter, so an item should double in size
    // and gain that same angle.
    const SxTransform to = makeTransform(300, 300, M_PI / 2, 200, 200);

    struct Case
    {
        const char* name;
        float w, h;
    } cases[] = {{"wider than high", 20, 10}, {"higher than wide", 10, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxTransform item = makeTransform(25, 25, 0, c.w, c.h);
        // The destination frame comes first and the source frame second; swapping them would map
        // the item the other way.
        item.remapThrough(to, from);
        EXPECT_NEAR(item.width, 2 * c.w, 1e-2f);
        EXPECT_NEAR(item.height, 2 * c.h, 1e-2f);
        // Angles that differ by full turns are the same direction, so the difference is reduced to
        // the nearest multiple of 2 pi.
        EXPECT_NEAR(std::remainder(item.orientation - M_PI / 2, 2 * M_PI), 0.0, 1e-4);
        // The item's centre (25, 25) is a quarter of the way along both axes of the source frame.
        // The same fractions in the destination give (250, 350).
        float x = 0.25f, y = 0.25f;
        to.unitToCanvas(x, y);
        EXPECT_NEAR(item.centreX, x, 1e-3f);
        EXPECT_NEAR(item.centreY, y, 1e-3f);
        // The corners are current: c0 is where the item's own c0 went.
        float u = 25 - c.w / 2, v = 25 - c.h / 2;
        // For the 20 x 10 item, c0 is (15, 20), or (0.15, 0.2) in the source frame, which lands at
        // (240, 370).
        from.canvasToUnit(u, v);
        to.unitToCanvas(u, v);
        expectPoint(item.c0, u, v, 1e-2f);
    }
}
} // namespace
