/*
 * Answers geometric questions in a unit frame where the ellipse is the circle of radius 1, then
 * carries the result to or from the canvas. Outline points, corners and handles go out through
 * unitToCanvas, while distance, hit test and feather ramp bring a canvas point in through
 * canvasToUnit. Both read the cached sines and cosines, so a stale cache skews all of them alike.
 */
#include "foundation/SxEllipse.h"

#include <algorithm>
#include <cmath>

SxEllipse::SxEllipse(float cx, float cy, float rx, float ry, double rotationRadians, double featherFraction) noexcept
    : centreX(cx), centreY(cy), radiusX(rx), radiusY(ry), rotation(rotationRadians), feather(featherFraction)
{
    updateTrigCache();
}

void SxEllipse::updateTrigCache() noexcept
{
    cosRotation = std::cos(rotation);
    sinRotation = std::sin(rotation);
    cosNegRotation = std::cos(-rotation);
    sinNegRotation = std::sin(-rotation);
    invRadiusX = 1.0 / double(radiusX);
    invRadiusY = 1.0 / double(radiusY);
}

void SxEllipse::unitToCanvas(SxPoint& point) const noexcept
{
    // Scaling comes before turning, the reverse of canvasToUnit, so the two undo each other. With
    // radii 2 and 1, centre 0 and a quarter turn, unit (1, 0) becomes (2, 0) and then (0, 2).
    double x = double(point.x) * radiusX;
    double y = double(point.y) * radiusY;
    if (rotation != 0.0)
    {
        const double rx = x * cosNegRotation + y * sinNegRotation;
        const double ry = y * cosNegRotation - x * sinNegRotation;
        x = rx;
        y = ry;
    }
    point.x = float(x + centreX);
    point.y = float(y + centreY);
}

void SxEllipse::canvasToUnit(SxPoint& point) const noexcept
{
    double x = double(point.x - centreX);
    double y = double(point.y - centreY);
    if (rotation != 0.0)
    {
        const double rx = x * cosRotation + y * sinRotation;
        const double ry = y * cosRotation - x * sinRotation;
        x = rx;
        y = ry;
    }
    point.x = float(x * invRadiusX);
    point.y = float(y * invRadiusY);
}

double SxEllipse::normalisedDistance(const SxPoint& point) const noexcept
{
    SxPoint p = point;
    canvasToUnit(p);
    return std::sqrt(double(p.x) * p.x + double(p.y) * p.y);
}

float SxEllipse::radiusAtAngle(double t) const noexcept
{
    const double a = std::cos(t) * radiusX;
    const double b = std::sin(t) * radiusY;
    return float(std::sqrt(a * a + b * b));
}

SxPoint SxEllipse::pointAtAngle(double t) const noexcept
{
    SxPoint p(float(std::cos(t)), float(std::sin(t)));
    unitToCanvas(p);
    return p;
}

SxPoint SxEllipse::getCorner(int i) const noexcept
{
    // Corners run row by row, not round the box, which is why getHandlePosition joins 1 and 3 for
    // the right side.
    SxPoint p((i % 2 == 1) ? 1.0f : -1.0f, i < 2 ? -1.0f : 1.0f);
    unitToCanvas(p);
    return p;
}

SxPoint SxEllipse::getHandlePosition(int i) const noexcept
{
    switch (i)
    {
    case 0:
        return getCorner(0).midpointWith(getCorner(1));
    case 1:
        return getCorner(1).midpointWith(getCorner(3));
    case 2:
        return getCorner(2).midpointWith(getCorner(3));
    case 3:
        return getCorner(0).midpointWith(getCorner(2));
    default:
        return {};
    }
}

SxRect SxEllipse::getBoundingBox() const noexcept
{
    int minX = 50000, minY = 50000, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i)
    {
        const SxPoint p = getCorner(i);
        if (p.x < float(minX))
            minX = int(p.x);
        if (p.x > float(maxX))
            maxX = int(p.x);
        if (p.y < float(minY))
            minY = int(p.y);
        if (p.y > float(maxY))
            maxY = int(p.y);
    }
    // The far sides are pulled in by one because renderMask counts them as inclusive: corners from
    // 5 to 15 give 5 to 14.
    return {float(minX), float(minY), float(maxX - 1), float(maxY - 1)};
}

bool SxEllipse::containsPoint(float x, float y) const noexcept
{
    const double d = normalisedDistance({x, y});
    // For a feather below 1 this comes down to d < 1: feather 0.5 with d 0.75 leaves 0.5, while d
    // 1 leaves 0.
    return 1.0 - std::min(1.0, std::max((d - feather) / (1.0 - feather), 0.0)) > 0.0;
}

float SxEllipse::featherRamp(float x, float y) const noexcept
{
    const double d = normalisedDistance({x, y});
    const float f = float(feather);
    const double v = std::min(1.0, std::max((d - f) / (1.0 - double(f)), 0.0));
    // The cubic is flat at both ends, so the ramp joins the solid areas smoothly; feather 0.5 and
    // d 0.625 give v 0.25 and about 0.156.
    return float(v * v * (3.0 - 2.0 * v));
}
