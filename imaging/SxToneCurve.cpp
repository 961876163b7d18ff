/*
 * Samples a smooth curve through control points into a 256-entry table. buildToneCurveTable clamps
 * and extends the points, then calls evalToneCurve for each entry; that solves the spline afresh,
 * finds the segment holding x and has evalSegment compute the value. Nothing is cached between
 * calls, and it is the caller's own point list that gets extended.
 */
#include "imaging/SxToneCurve.h"

#include <algorithm>

namespace
{
// The ends are flat: a single point (0.5, 0.3) becomes (0, 0.3), (0.5, 0.3), (1, 0.3). A list that
// already reaches both ends is left alone, so repeated calls add nothing.
void extendEnds(std::vector<SxPoint>& points)
{
    if (points.empty())
        return;
    if (points.front().x != 0.0f)
        points.insert(points.begin(), SxPoint(0.0f, points.front().y));
    if (points.back().x != 1.0f)
        points.push_back(SxPoint(1.0f, points.back().y));
}

// Second derivatives of the natural cubic spline: a tridiagonal system solved without pivoting.
std::vector<float> splineSecondDerivatives(const std::vector<SxPoint>& pts)
{
    const size_t n = pts.size();
    if (n < 2)
        return {};
    std::vector<float> sub(n, 0.0f), diag(n, 1.0f), super(n, 0.0f), rhs(n, 0.0f);
    // The first and last rows keep diagonal 1 and right side 0, which forces a zero second
    // derivative at both ends. Neighbouring x must differ, or the slopes divide by zero.
    for (size_t j = 1; j + 1 < n; ++j)
    {
        sub[j] = (pts[j].x - pts[j - 1].x) / 6.0f;
        diag[j] = (pts[j + 1].x - pts[j - 1].x) / 3.0f;
        super[j] = (pts[j + 1].x - pts[j].x) / 6.0f;
        rhs[j] = (pts[j + 1].y - pts[j].y) / (pts[j + 1].x - pts[j].x) -
                 (pts[j].y - pts[j - 1].y) / (pts[j].x - pts[j - 1].x);
    }
    for (size_t i = 1; i < n; ++i)
    {
        const float factor = sub[i] / diag[i - 1];
        diag[i] -= factor * super[i - 1];
        rhs[i] -= factor * rhs[i - 1];
    }
    for (size_t i = n - 1; i-- > 0;)
    {
        const float factor = super[i] / diag[i + 1];
        rhs[i] -= factor * rhs[i + 1];
    }
    std::vector<float> y2(n);
    for (size_t i = 0; i < n; ++i)
        y2[i] = rhs[i] / diag[i];
    return y2;
}

float clampUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The spline on segment i, evaluated at the first step of 1/255 from x_i that reaches x.
float evalSegment(const std::vector<SxPoint>& pts, const std::vector<float>& y2, size_t i, float x)
{
    const float step = 1.0f / 255.0f;
    const float x0 = pts[i].x;
    const float x1 = pts[i + 1].x;
    float t = x0;
    while (t < x)
        t += step;
    // Rounding x up to the step grid can pass the segment's end, where the cubic would
    // extrapolate.
    if (t > x1)
        return clampUnit(pts[i + 1].y);
    const float h = x1 - x0;
    const float u = (t - x0) / h;
    const float v = 1.0f - u;
    const float value =
        ((u * u * u - u) * y2[i + 1] + (v * v * v - v) * y2[i]) * h * h / 6.0f + pts[i + 1].y * u + pts[i].y * v;
    return clampUnit(value);
}
} // namespace

float evalToneCurve(float x, std::vector<SxPoint>& points)
{
    if (points.empty())
        return 0.0f;
    extendEnds(points);
    const std::vector<float> y2 = splineSecondDerivatives(points);
    if (points.size() == 1)
        return points.front().y;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].x <= x && x <= points[i + 1].x)
            return evalSegment(points, y2, i, x);
    return points.back().y;
}

float evalToneCurve4(float x, SxPoint p0, SxPoint p1, SxPoint p2, SxPoint p3)
{
    std::vector<SxPoint> points{p0, p1, p2, p3};
    extendEnds(points);
    const std::vector<float> y2 = splineSecondDerivatives(points);
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].x <= x && x < points[i + 1].x)
            return evalSegment(points, y2, i, x);
    return p3.y;
}

void buildToneCurveTable(std::vector<int>& table, std::vector<SxPoint>& points)
{
    for (SxPoint& p : points)
        p.x = std::clamp(p.x, 0.0f, 1.0f);
    extendEnds(points);
    for (int i = 0; i < 256; ++i)
    {
        const float x = static_cast<float>(i) / 255.0f;
        // Truncated, not rounded: 0.5 becomes 127. Entry i lands at index i only if the table came
        // in empty.
        table.push_back(static_cast<int>(evalToneCurve(x, points) * 255.0f));
    }
}
