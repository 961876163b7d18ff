/*
 * Keeps four corners together with the mapping derived from them, and adds a scale on the unit
 * side. Mapping from the canvas uses the stored mapping, while the way back reads the corners
 * directly, so the two agree only after updateMapping has followed a corner change. toEdgeFrame
 * stands apart and needs no transform.
 */
#include "foundation/SxQuadTransform.h"

#include <cmath>

SxQuadTransform::SxQuadTransform(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                                 float y3) noexcept
    : p0(x0, y0), p1(x1, y1), p2(x2, y2), p3(x3, y3)
{
    // A virtual call inside a constructor runs this class's version, not an override.
    updateMapping();
}

void SxQuadTransform::updateMapping() noexcept
{
    mapping.compute(p0, p1, p2, p3);
}

SxPoint SxQuadTransform::getCentre() const noexcept
{
    return {(((p0.x + p1.x) + p2.x) + p3.x) * 0.25f, (((p0.y + p1.y) + p2.y) + p3.y) * 0.25f};
}

SxPoint SxQuadTransform::getCorner(int i) const noexcept
{
    switch (i)
    {
    case 0:
        return p0;
    case 1:
        return p1;
    case 2:
        return p2;
    // Every index other than 0, 1 and 2 means p3.
    default:
        return p3;
    }
}

void SxQuadTransform::setCorner(int i, const SxPoint& point) noexcept
{
    switch (i)
    {
    case 0:
        p0 = point;
        break;
    case 1:
        p1 = point;
        break;
    case 2:
        p2 = point;
        break;
    default:
        p3 = point;
        break;
    }
}

void SxQuadTransform::canvasToUnit(float& x, float& y) const noexcept
{
    mapping.canvasToUnit(x, y);
    x *= scaleX;
    y *= scaleY;
}

void SxQuadTransform::unitToCanvas(float& u, float& v) const noexcept
{
    // The scale comes off first, mirroring canvasToUnit: with scaleX 2, u = 0.5 is placed at 0.25
    // of the edge.
    u /= scaleX;
    v /= scaleY;
    SxQuadMapping::unitToCanvas(p0, p1, p2, p3, u, v);
}

bool SxQuadTransform::boxContains(const SxPoint& point) const noexcept
{
    return p0.x <= point.x && point.x <= p2.x && p0.y <= point.y && point.y <= p3.y;
}

void toEdgeFrame(SxPoint& point, const SxPoint& a, const SxPoint& b) noexcept
{
    const float ex = b.x - a.x;
    const float ey = b.y - a.y;
    const float length = float(std::sqrt(double(ex * ex + ey * ey)));
    const float nx = ex / length;
    const float ny = ey / length;
    const float dx = point.x - a.x;
    const float dy = point.y - a.y;
    // The second division turns pixels into edge lengths: for a = (0,0), b = (4,0), the point
    // (2,1) becomes (0.5, 0.25).
    point.x = (dx * nx + dy * ny) / length;
    point.y = (nx * dy - ny * dx) / length;
}
