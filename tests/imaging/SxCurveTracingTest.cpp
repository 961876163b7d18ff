// Tracing masks into Bezier outlines: which values count, the shapes of the curves, holes, and
// redrawing a mask from its smoothed outlines.
#include "imaging/SxCurveTracing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
SxImageAlphaByte maskWithSquares(int w, int h, std::initializer_list<std::tuple<int, int, int, uint8_t>> squares)
{
    SxImageAlphaByte mask(w, h);
    for (const auto& [left, top, size, value] : squares)
        mask.fillRect(float(left), float(top), float(left + size - 1), float(top + size - 1), value);
    return mask;
}

/** A 20 px square with a 10 px hole, at (10, 10). */
SxImageAlphaByte ring(int w, int h)
{
    SxImageAlphaByte mask = maskWithSquares(w, h, {{10, 10, 20, 255}});
    mask.fillRect(15, 15, 24, 24, 0);
    return mask;
}

size_t pathCount(const SxImageAlphaByte& mask, int lower, int upper)
{
    SxBezierCurveList curves;
    traceMaskToCurves(curves, mask, 0, 2, lower, upper);
    return curves.size();
}

bool onRectangleOutline(const SxPoint& p, float left, float top, float right, float bottom)
{
    const float tolerance = 0.01f;
    const bool withinX = p.x > left - tolerance && p.x < right + tolerance;
    const bool withinY = p.y > top - tolerance && p.y < bottom + tolerance;
    const bool onVertical = std::fabs(p.x - left) < tolerance || std::fabs(p.x - right) < tolerance;
    const bool onHorizontal = std::fabs(p.y - top) < tolerance || std::fabs(p.y - bottom) < tolerance;
    return withinX && withinY && (onVertical || onHorizontal);
}

bool onSquareOutline(const SxPoint& p, float left, float top, float size)
{
    return onRectangleOutline(p, left, top, left + size, top + size);
}
} // namespace

TEST(CurveTracing, ForegroundFollowsThresholdOrBand)
{
    struct Case
    {
        const char* what;
        uint8_t value;
        int lower, upper;
        size_t paths;
    };
    const Case cases[] = {
        {"75 is background", 75, -1, -1, 0},  {"76 is foreground", 76, -1, -1, 1}, {"band below", 99, 100, 200, 0},
        {"band low end", 100, 100, 200, 1},   {"band high end", 200, 100, 200, 1}, {"band above", 201, 100, 200, 0},
        {"0 to 255 takes all", 0, 0, 255, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathCount(maskWithSquares(40, 40, {{10, 10, 12, c.value}}), c.lower, c.upper), c.paths) << c.what;

    // Values in the band and out of it side by side: only the band's squares are traced.
    const SxImageAlphaByte mixed = maskWithSquares(
        80, 30, {{2, 2, 10, 99}, {16, 2, 10, 100}, {30, 2, 10, 150}, {44, 2, 10, 200}, {58, 2, 10, 201}});
    EXPECT_EQ(pathCount(mixed, 100, 200), 3u);
}

TEST(CurveTracing, EmptyMasksTraceNothing)
{
    const SxImageAlphaByte blank(50, 40), none;
    for (const SxImageAlphaByte* mask : {&blank, &none})
    {
        SxBezierCurveList curves;
        traceMaskToCurves(curves, *mask, 0, 2, -1, -1);
        std::vector<SxBezierCurve> list;
        traceMaskToCurveList(list, *mask, 2, -1, -1);
        EXPECT_TRUE(curves.empty());
        EXPECT_TRUE(list.empty());
    }
    SxImageAlphaByte output(50, 40);
    output.fill(7);
    retraceMask(blank, output, 2, -1, -1, 0.5f);
    EXPECT_EQ(*std::min_element(output.data, output.data + 2000), 7);
    EXPECT_EQ(*std::max_element(output.data, output.data + 2000), 7);
}

TEST(CurveTracing, SquareGivesOnePositiveOutline)
{
    const SxImageAlphaByte mask = maskWithSquares(40, 40, {{10, 10, 20, 255}});

    SxBezierCurveList curves;
    curves.push_back(std::make_unique<SxBezierCurve>()); // appended to, never cleared
    traceMaskToCurves(curves, mask, 0, 2, -1, -1);
    ASSERT_EQ(curves.size(), 2u);
    const SxBezierCurve& open = *curves[1];
    EXPECT_FALSE(open.closed);
    EXPECT_TRUE(open.positivePath);
    ASSERT_GE(open.points.size(), 5u);
    // It starts where the path starts, goes round and ends there again.
    const SxBezierPoint& first = open.points.front();
    EXPECT_FLOAT_EQ(first.mHandle1.x, first.mAnchor.x);
    EXPECT_FLOAT_EQ(first.mHandle2.y, first.mAnchor.y);
    EXPECT_FLOAT_EQ(open.points.back().mAnchor.x, first.mAnchor.x);
    EXPECT_FLOAT_EQ(open.points.back().mAnchor.y, first.mAnchor.y);
    // A square's outline is all corners: every point sits on the square's edge.
    for (const SxBezierPoint& p : open.points)
        EXPECT_TRUE(onSquareOutline(p.mAnchor, 10, 10, 20)) << p.mAnchor.x << ", " << p.mAnchor.y;

    std::vector<SxBezierCurve> list;
    traceMaskToCurveList(list, mask, 2, -1, -1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].closed);
    EXPECT_TRUE(list[0].positivePath);
    // One point per segment: the open form has its start plus two points per corner.
    EXPECT_EQ(open.points.size(), 1 + 2 * list[0].points.size());
    for (const SxBezierPoint& p : list[0].points)
        EXPECT_TRUE(onSquareOutline(p.mAnchor, 10, 10, 20));
    // Flattened, the closed outline stays on the square.
    SxPointVector outline;
    list[0].flatten(outline, 8.0f);
    float left = 1e9f, right = -1e9f;
    for (const SxPoint& p : outline)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    EXPECT_NEAR(left, 10.0f, 0.5f);
    EXPECT_NEAR(right, 30.0f, 0.5f);
}

TEST(CurveTracing, RingGivesOutlineAndHole)
{
    SxBezierCurveList curves;
    traceMaskToCurves(curves, ring(40, 40), 0, 2, -1, -1);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_TRUE(curves[0]->positivePath);
    EXPECT_FALSE(curves[1]->positivePath);

    // The list form marks the last path positive whatever its sign.
    std::vector<SxBezierCurve> list;
    traceMaskToCurveList(list, ring(40, 40), 2, -1, -1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].positivePath);
    EXPECT_TRUE(list[1].positivePath);
}

TEST(CurveTracing, RetraceFillsOutlinesAndClearsHolesThatAreNotLast)
{
    // The ring alone: its hole is the last path and is filled like an outline.
    SxImageAlphaByte alone(40, 40);
    retraceMask(ring(40, 40), alone, 2, -1, -1, 0.0f);
    EXPECT_EQ(alone.getLinePointer(20)[20], 255);
    EXPECT_EQ(alone.getLinePointer(12)[20], 255);
    EXPECT_EQ(alone.getLinePointer(5)[5], 0);

    // Paths come from the bottom rows up: with a square above the ring, the hole is not last and
    // is cleared again.
    SxImageAlphaByte withSquare(40, 80);
    withSquare.fillRect(10, 45, 29, 64, 255);
    withSquare.fillRect(15, 50, 24, 59, 0);
    withSquare.fillRect(10, 5, 25, 20, 255);
    SxImageAlphaByte output(40, 80);
    retraceMask(withSquare, output, 2, -1, -1, 0.0f);
    EXPECT_EQ(output.getLinePointer(55)[20], 0);
    EXPECT_EQ(output.getLinePointer(47)[20], 255);
    EXPECT_EQ(output.getLinePointer(12)[17], 255);
    EXPECT_EQ(output.getLinePointer(30)[20], 0);
}

TEST(CurveTracing, BitmapPaddingAndBandBorderStayClear)
{
    // Every pixel in the band: the band mode leaves the border out, so the outline runs one pixel
    // inside; stray bits in the border or in the padding past the width would widen it.
    SxImageAlphaByte full(70, 30);
    full.fill(150);
    SxImageAlphaByte output(70, 30);
    retraceMask(full, output, 2, 100, 200, 0.0f);
    EXPECT_EQ(output.getLinePointer(15)[0], 0);
    EXPECT_EQ(output.getLinePointer(15)[69], 0);
    EXPECT_EQ(output.getLinePointer(0)[35], 0);
    EXPECT_EQ(output.getLinePointer(15)[35], 255);

    // Outside band mode the whole mask is traced, and nothing past its right edge.
    std::vector<SxBezierCurve> list;
    traceMaskToCurveList(list, full, 2, 100, 200);
    ASSERT_EQ(list.size(), 1u);
    for (const SxBezierPoint& p : list[0].points)
        EXPECT_TRUE(onRectangleOutline(p.mAnchor, 0, 0, 70, 30)) << p.mAnchor.x << ", " << p.mAnchor.y;
}

TEST(CurveTracing, SpecksBelowTheTurdSizeAreDropped)
{
    const SxImageAlphaByte mask = maskWithSquares(60, 30, {{5, 5, 3, 255}, {20, 5, 15, 255}});
    SxBezierCurveList curves;
    traceMaskToCurves(curves, mask, 0, 20, -1, -1);
    EXPECT_EQ(curves.size(), 1u);
    curves.clear();
    traceMaskToCurves(curves, mask, 0, 2, -1, -1);
    EXPECT_EQ(curves.size(), 2u);
}
