/*
 * Measures how two segments, or a point and a segment, lie to each other. The crossing test works
 * in whole numbers: end points are truncated, each segment's ends are checked against the other's
 * line, and the meeting point is solved and rounded. distanceTo asks that test first and falls
 * back on float point distances, while SxRect::intersectsSegment runs it on the four sides.
 */
#include "foundation/SxSegment.h"

#include "foundation/SxRect.h"
#include "foundation/SxTransform.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Truncates toward zero, saturating at the int range so that far-off points stay defined.
int64_t truncateSaturating(float v) noexcept
{
    // NaN and out-of-range values are caught before the cast, since converting them to int32_t is
    // undefined behaviour.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int64_t(int32_t(v));
}

int signOf(__int128 v) noexcept
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Integer quotient rounded to the nearest integer (the offset makes truncation round).
int64_t roundedQuotient(__int128 n, __int128 denom) noexcept
{
    // Half the divisor is added away from zero, so halves round outward: 7 / 2 becomes (7 + 1) / 2
    // = 4 and -7 / 2 becomes -4. The divisor must not be 0.
    const __int128 offset = (denom < 0 ? -denom : denom) / 2;
    return int64_t((n < 0 ? n - offset : n + offset) / denom);
}
} // namespace

float distancePointToSegment(const SxPoint& p, const SxPoint& a, const SxPoint& b) noexcept
{
    const float ex = b.x - a.x;
    const float ey = b.y - a.y;
    const float lengthSquared = ex * ex + ey * ey;
    // A segment of length 0 has no direction, and the division below would be by zero.
    if (lengthSquared == 0.0f)
        return float(std::sqrt(double((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y))));

    const float t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / lengthSquared;
    float qx, qy;
    if (t < 0.0f)
    {
        qx = a.x;
        qy = a.y;
    }
    else if (t > 1.0f)
    {
        qx = b.x;
        qy = b.y;
    }
    else
    {
        qx = a.x + t * ex;
        qy = a.y + t * ey;
    }
    const float dx = p.x - qx;
    const float dy = p.y - qy;
    return float(std::sqrt(double(dx * dx + dy * dy)));
}

bool SxSegment::intersects(const SxSegment& other, SxPoint& out) const noexcept
{
    // 128-bit products keep the test exact over the whole int range.
    const __int128 x1 = truncateSaturating(mPt1.x), y1 = truncateSaturating(mPt1.y);
    const __int128 x2 = truncateSaturating(mPt2.x), y2 = truncateSaturating(mPt2.y);
    const __int128 x3 = truncateSaturating(other.mPt1.x), y3 = truncateSaturating(other.mPt1.y);
    const __int128 x4 = truncateSaturating(other.mPt2.x), y4 = truncateSaturating(other.mPt2.y);

    // a1 * x + b1 * y + c1 is 0 on this segment's line and has opposite signs on its two sides.
    // Two non-zero results of equal sign put the other segment wholly on one side; a 0 is an end
    // point on the line and still counts as touching.
    const __int128 a1 = y2 - y1, b1 = x1 - x2, c1 = x2 * y1 - x1 * y2;
    const __int128 r3 = a1 * x3 + b1 * y3 + c1;
    const __int128 r4 = a1 * x4 + b1 * y4 + c1;
    if (r3 != 0 && r4 != 0 && signOf(r3) == signOf(r4))
        return false;

    const __int128 a2 = y4 - y3, b2 = x3 - x4, c2 = x4 * y3 - x3 * y4;
    const __int128 r1 = a2 * x1 + b2 * y1 + c2;
    const __int128 r2 = a2 * x2 + b2 * y2 + c2;
    if (r1 != 0 && r2 != 0 && signOf(r1) == signOf(r2))
        return false;

    const __int128 denom = a1 * b2 - a2 * b1;
    if (denom == 0)
        return false;

    // Cramer's rule on the two line equations. For (0,0)-(4,4) and (0,4)-(4,0), denom is -32 and
    // both numerators are -64, which gives (2, 2).
    out.x = float(roundedQuotient(b1 * c2 - b2 * c1, denom));
    out.y = float(roundedQuotient(a2 * c1 - a1 * c2, denom));
    return true;
}

float SxSegment::distanceTo(const SxSegment& other) const noexcept
{
    SxPoint crossing;
    if (intersects(other, crossing))
        return 0.0f;

    // Overlapping collinear segments are not reported by intersects, but still get 0 here because
    // an end point of one lies on the other.
    float d = std::min(distancePointToSegment(mPt1, other.mPt1, other.mPt2), 65535.0f);
    d = std::min(distancePointToSegment(mPt2, other.mPt1, other.mPt2), d);
    d = std::min(distancePointToSegment(other.mPt1, mPt1, mPt2), d);
    d = std::min(distancePointToSegment(other.mPt2, mPt1, mPt2), d);
    return d;
}

SxSegment SxSegment::fromTransformEdge(const SxTransform& t, int edge) noexcept
{
    switch (edge)
    {
    case 0:
        return {t.c0, t.c1};
    case 1:
        return {t.c1, t.c3};
    case 2:
        return {t.c3, t.c2};
    default:
        return {t.c2, t.c0};
    }
}

bool SxRect::intersectsSegment(const SxSegment& segment, SxPoint& out) const noexcept
{
    const SxSegment edges[4] = {
        {left, top, right, top}, {right, top, right, bottom}, {right, bottom, left, bottom}, {left, bottom, left, top}};
    // The first side hit in the order top, right, bottom, left decides out. A segment wholly
    // inside the rectangle meets no side and gives false.
    for (const auto& edge : edges)
        if (edge.intersects(segment, out))
            return true;
    return false;
}
