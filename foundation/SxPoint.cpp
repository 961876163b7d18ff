/*
 * Does the plane geometry for canvas points: distances, turns, carrying a point to a resized
 * canvas and smooth curves through four points. Methods that return a point leave this one
 * untouched, while clampTo, rescale and interpolateSmooth write to it.
 */
#include "foundation/SxPoint.h"

#include <algorithm>
#include <cmath>

bool SxPoint::isZero() const noexcept
{
    return x == 0.0f && y == 0.0f;
}

void SxPoint::clampTo(float minX, float minY, float maxX, float maxY) noexcept
{
    // The upper bound is applied last, so it wins if a minimum exceeds its maximum.
    x = std::min(std::max(minX, x), maxX);
    y = std::min(std::max(minY, y), maxY);
}

float SxPoint::distanceTo(const SxPoint& p) const noexcept
{
    return std::sqrt(squaredDistanceTo(p));
}

float SxPoint::squaredDistanceTo(const SxPoint& p) const noexcept
{
    const float dx = p.x - x, dy = p.y - y;
    return dx * dx + dy * dy;
}

SxPoint SxPoint::midpointWith(const SxPoint& p) const noexcept
{
    return {(p.x + x) * 0.5f, (p.y + y) * 0.5f};
}

float SxPoint::distanceToLine(const SxPoint& a, const SxPoint& b) const noexcept
{
    // The cross product is twice the area of the triangle a, b and this point; divided by the base
    // length it gives the height. The points a and b must differ, as their distance is the
    // divisor.
    const float cross = (x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x);
    return std::fabs(cross) / a.distanceTo(b);
}

float SxPoint::length() const noexcept
{
    return std::sqrt(x * x + y * y);
}

SxPoint SxPoint::perpendicular(bool clockwiseInImage) const noexcept
{
    return clockwiseInImage ? SxPoint(y, -x) : SxPoint(-y, x);
}

SxPoint SxPoint::rotate(float angle) const noexcept
{
    // A quarter turn takes (1, 0) to about (0, -1), which is up the rows.
    const float c = float(std::cos(double(angle)));
    const float s = float(std::sin(double(angle)));
    return {x * c + y * s, y * c - x * s};
}

SxPoint SxPoint::rotateAbout(float angle, float px, float py) const noexcept
{
    const float c = float(std::cos(double(angle)));
    const float s = float(std::sin(double(angle)));
    const float rx = x - px, ry = y - py;
    return {px + rx * c + ry * s, py + ry * c - rx * s};
}

void SxPoint::rescale(float newW, float newH, float oldW, float oldH, int mode) noexcept
{
    // Both old sizes must be non-zero. From 100 x 100 to 200 x 300, fx is 2 and fy is 3, so
    // SxFitFill scales by 3 and SxFitFit by 2.
    const float fx = newW / oldW;
    const float fy = newH / oldH;
    switch (mode)
    {
    case SxFitStretch:
        x *= fx;
        y *= fy;
        break;
    case SxFitFill:
    case SxFitFit:
    {
        const float f = mode == SxFitFill ? std::max(fx, fy) : std::min(fx, fy);
        x = float(double(x) * double(f));
        y = float(double(y) * double(f));
        break;
    }
    case SxFitFitCentred:
    {
        const double f = std::min(fx, fy);
        // Half the space left over on each axis: with the sizes above, 0 across and (300 - 200) /
        // 2 = 50 down.
        const float offsetX = float((double(newW) - double(oldW) * f) / 2.0);
        const float offsetY = float((double(newH) - double(oldH) * f) / 2.0);
        x = offsetX + float(double(x) * f);
        y = offsetY + float(double(y) * f);
        break;
    }
    default:
        break;
    }
}

void SxPoint::interpolateSmooth(const SxPoint& p0, const SxPoint& p1, const SxPoint& p2, const SxPoint& p3,
                                float t) noexcept
{
    // At t = 0, f and g are 0 and h is 1, so the blend reduces to c1; at t = 1, f and g are 1 and
    // it reduces to c2.
    const float u = 1.0f - t;
    const float f = 1.0f - u * u * u;
    const float g = t * t * (3.0f - 2.0f * t);
    const float h = 1.0f - t * t * t;
    const float l = (t + 1.0f) * 0.5f;
    const auto blend = [&](float c0, float c1, float c2, float c3)
    {
        const float a = (c2 - (c1 + c3) * 0.5f) * f + ((c3 - c1) * (t * 0.5f) + c1);
        const float b = (c1 - (c0 + c2) * 0.5f) * h + ((c2 - c0) * l + c0);
        return a * g + b * (1.0f - g);
    };
    const float nx = blend(p0.x, p1.x, p2.x, p3.x);
    const float ny = blend(p0.y, p1.y, p2.y, p3.y);
    x = nx;
    y = ny;
}
