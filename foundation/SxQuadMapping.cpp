/*
 * Reduces a quad's corners to an origin, a direction along the edge c0 to c2 and five factors,
 * then maps canvas points with them. compute has to run before canvasToUnit, which reads only
 * those stored values. unitToCanvas is static and works from the corners themselves.
 */
#include "foundation/SxQuadMapping.h"

#include <cmath>

void SxQuadMapping::compute(const SxPoint& c0, const SxPoint& c1, const SxPoint& c2, const SxPoint& c3) noexcept
{
    originX = c0.x;
    originY = c0.y;

    const double ex = double(c2.x) - double(c0.x);
    const double ey = double(c2.y) - double(c0.y);
    const double length = std::sqrt(ex * ex + ey * ey);
    k4 = float(1.0 / length);
    ux = float(ex / length);
    uy = float(ey / length);

    const double qx = double(c1.x) - double(c0.x), qy = double(c1.y) - double(c0.y);
    const double rx = double(c3.x) - double(c0.x), ry = double(c3.y) - double(c0.y);
    const double crossUQ = double(ux) * qy - double(uy) * qx;
    const double crossUR = double(ux) * ry - double(uy) * rx;
    const double dotQU = qx * ux + qy * uy;
    const double dotRU = rx * ux + ry * uy;

    // k1 shears c1 back to u = 0, and k2 makes c3 land on u = 1. With corners (0,0), (0,2), (4,0),
    // (2,2), c3 has a = 1 and bb = 0.5, so k2 = -0.5 and 0.5 / (1 - 0.5) = 1.
    k1 = float(-dotQU / length);
    const double s3 = crossUR / crossUQ;
    k2 = float((double(k1) * s3 + dotRU / length - 1.0) / s3);
    k3 = float(s3 - 1.0);
    k5 = float(1.0 / crossUQ);
}

void SxQuadMapping::canvasToUnit(float& x, float& y) const noexcept
{
    const float dx = x - originX;
    const float dy = y - originY;
    const float b = (dx * ux + dy * uy) * k4;
    const float a = (ux * dy - dx * uy) * k5;
    const float bb = k1 * a + b;
    if (k2 == 0.0f && k3 == 0.0f)
    {
        // Axis-aligned rectangles: both divisors are exactly 1.
        x = bb;
        y = a;
        return;
    }
    x = float(double(bb) / (double(k2) * a + 1.0));
    // Divides by the sheared bb, not by the x just written.
    y = float(double(a) / (double(k3) * bb + 1.0));
}

void SxQuadMapping::unitToCanvas(const SxPoint& c0, const SxPoint& c1, const SxPoint& c2, const SxPoint& c3, float& u,
                                 float& v) noexcept
{
    // Moves along both side edges by v, then between them by u.
    const float gx = c0.x + (c1.x - c0.x) * v;
    const float gy = c0.y + (c1.y - c0.y) * v;
    const float hx = c2.x + (c3.x - c2.x) * v;
    const float hy = c2.y + (c3.y - c2.y) * v;
    const float px = gx + (hx - gx) * u;
    const float py = gy + (hy - gy) * u;
    u = px;
    v = py;
}
