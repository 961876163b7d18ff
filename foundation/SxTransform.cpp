/*
 * Keeps a rotated rectangle as centre, size and angle in radians, and derives from them the
 * corners c0 to c3 and the mapping. updateCorners does that derivation. rescale and dragHandle
 * change the centre and size without calling it, so the corners stay as they were until it runs;
 * remapThrough calls it itself. The hit, bounds and overlap tests work on the derived state, and
 * overlaps combines a containment check with polygon clipping.
 */
#include "foundation/SxTransform.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxSegment.h"

#include <cmath>
#include <vector>

void SxTransform::updateCorners() noexcept
{
    const double s = std::sin(orientation);
    const double c = std::cos(orientation);
    const double w = width;
    const double h = height;
    // The half-extent products are rounded to float before they are combined.
    const float hs = float(h * s * -0.5);
    const float hc = float(h * c * -0.5);
    const float wc = float(w * c * 0.5);
    const float ws = float(w * s * -0.5);

    // At angle 0 the order is top left, bottom left, top right, bottom right: centre (100, 50)
    // with size 40 x 20 gives (80, 40), (80, 60), (120, 40), (120, 60). Going round the outline
    // therefore means c0, c1, c3, c2.
    c0 = {centreX + hs - wc, centreY + hc - ws};
    c1 = {centreX - hs - wc, centreY - hc - ws};
    c2 = {centreX + hs + wc, centreY + hc + ws};
    c3 = {centreX - hs + wc, centreY - hc + ws};
    mapping.compute(c0, c1, c2, c3);
}

void SxTransform::rescale(float newW, float newH, float oldW, float oldH, int mode) noexcept
{
    // The centre moves like a point; the size like a point too, except that fit-centred adds no
    // offset to a size.
    SxPoint centre(centreX, centreY);
    SxPoint size(width, height);
    centre.rescale(newW, newH, oldW, oldH, mode);
    size.rescale(newW, newH, oldW, oldH, mode == SxFitFitCentred ? int(SxFitFit) : mode);
    centreX = centre.x;
    centreY = centre.y;
    width = size.x;
    height = size.y;
}

float SxTransform::coverageAt(float x, float y, bool soft) const noexcept
{
    float u = x, v = y;
    canvasToUnit(u, v);
    // The far edges are excluded, so of two items that share an edge only one covers a point on
    // it.
    const float inside = (u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f) ? 1.0f : 0.0f;
    if (!soft)
        return inside;

    // Returns how far t lies outside 0..1, turned into canvas length by the extent and capped at
    // 1. With width 40, u = -0.0125 is half a unit outside, so du is 0.5 and the coverage halves;
    // one full unit out it reaches 0.
    auto fringe = [](float t, float extent)
    {
        if (t < 0.0f)
            return std::min(-t * extent, 1.0f);
        if (t > 1.0f)
            return std::min((t - 1.0f) * extent, 1.0f);
        return 0.0f;
    };
    const double du = fringe(u, width);
    const double dv = fringe(v, height);
    const double cov = (1.0 - du) * (1.0 - dv);
    return cov < 1.0 ? float(cov) : inside;
}

bool SxTransform::containsPoint(const SxPoint& point) const noexcept
{
    // Soft coverage makes the test slightly generous: a point less than one unit beyond an edge
    // still counts.
    return coverageAt(point.x, point.y, true) != 0.0f;
}

namespace
{
// Integer bounds of corners as the placement and ellipse code share them.
SxRect integerBounds(const SxPoint* corners, int count) noexcept
{
    // The starting values also act as limits: left and top never exceed 50000, and the maxima
    // never fall below 0, so corners all left of 0 give a right of -1.
    int minX = 50000, minY = 50000, maxX = 0, maxY = 0;
    for (int i = 0; i < count; ++i)
    {
        const float x = corners[i].x;
        const float y = corners[i].y;
        if (x < float(minX))
            minX = truncToInt(x);
        if (x > float(maxX))
            maxX = truncToInt(x);
        if (y < float(minY))
            minY = truncToInt(y);
        if (y > float(maxY))
            maxY = truncToInt(y);
    }
    // Right and bottom are inclusive, hence the - 1: corners from x 80 to 120 give 80 to 119.
    return {float(minX), float(minY), float(maxX - 1), float(maxY - 1)};
}
} // namespace

SxRect SxTransform::getBoundingBox() const noexcept
{
    const SxPoint corners[4] = {c0, c1, c2, c3};
    return integerBounds(corners, 4);
}

SxPoint SxTransform::getHandlePosition(int handle) const noexcept
{
    // Handles 0 to 3 are the corners and 4 to 7 the middles of the top, bottom, left and right
    // edges at angle 0. dragHandle relies on this numbering: corners h and 3 - h are opposite, and
    // so are edges h and h ^ 1.
    switch (handle)
    {
    case 0:
        return c0;
    case 1:
        return c1;
    case 2:
        return c2;
    case 3:
        return c3;
    case 4:
        return c0.midpointWith(c2);
    case 5:
        return c1.midpointWith(c3);
    case 6:
        return c0.midpointWith(c1);
    case 7:
        return c2.midpointWith(c3);
    default:
        return {};
    }
}

void SxTransform::dragHandle(int handle, float x, float y, bool keepAspect, bool keepCentre, float minW,
                             float minH) noexcept
{
    if (handle < 0 || handle > 7)
        return;

    const float s = float(std::sin(orientation));
    const float c = float(std::cos(orientation));
    // Unit vectors along the item's width and height; projecting on them turns a canvas offset
    // into sizes in the item's own frame. The opposite handle is read from the stored corners, so
    // these must match the current centre, size and angle.
    const SxPoint u(c, -s);
    const SxPoint v(s, c);
    auto dot = [](const SxPoint& a, const SxPoint& b) { return a.x * b.x + a.y * b.y; };

    const float oldW = width;
    const float oldH = height;

    if (handle < 4)
    {
        const float aspect = oldW / oldH;
        const SxPoint opposite = getHandlePosition(3 - handle);
        const SxPoint d(x - opposite.x, y - opposite.y);
        const float signU = (handle == 0 || handle == 1) ? -1.0f : 1.0f;
        const float signV = (handle == 0 || handle == 2) ? -1.0f : 1.0f;
        // The size is the pointer's distance from the opposite corner along each axis. The minimum
        // stops it from turning negative when the pointer passes that corner, provided minW and
        // minH are not negative.
        float newW = std::max(signU * dot(d, u), minW);
        float newH = std::max(signV * dot(d, v), minH);
        if (keepAspect)
        {
            // The side that asks for the larger item wins and the other follows. For a 40 x 20
            // item dragged to 50 x 30, the aspect is 2 and 50 is not above 60, so the width
            // becomes 60.
            if (std::abs(newW) > std::abs(newH * aspect))
                newH = (newH < 0.0f ? -1.0f : 1.0f) * std::abs(newW / aspect);
            else
                newW = (newW < 0.0f ? -1.0f : 1.0f) * std::abs(newH * aspect);
        }
        width = newW;
        height = newH;
        if (!keepCentre)
        {
            // Moving the centre by half the growth holds the opposite corner still: growing from
            // 40 to 60 moves it 10 along the width. With keepCentre the item grows evenly to both
            // sides instead.
            const float alongU = signU * (newW - oldW) * 0.5f;
            const float alongV = signV * (newH - oldH) * 0.5f;
            centreX += alongU * u.x + alongV * v.x;
            centreY += alongU * u.y + alongV * v.y;
        }
        return;
    }

    // Edge handles: measured from the midpoint of the opposite edge along the item's own axis.
    const bool acrossHeight = handle == 4 || handle == 5;
    const float sign = (handle == 4 || handle == 6) ? -1.0f : 1.0f;
    const int oppositeHandle = handle ^ 1; // 4 <-> 5, 6 <-> 7
    const SxPoint mid = getHandlePosition(oppositeHandle);
    const SxPoint d(x - mid.x, y - mid.y);
    const SxPoint& axis = acrossHeight ? v : u;
    const float oldSize = acrossHeight ? oldH : oldW;
    const float newSize = std::max(sign * dot(d, axis), acrossHeight ? minH : minW);

    float size = newSize;
    if (keepAspect)
    {
        // The centre and the other dimension stay put here, so both edges move equally and the
        // dragged one still meets the pointer. Width 40 around x = 100 with the right edge pulled
        // to 130 gives newSize 50 and size 60, from 70 to 130.
        size = 2.0f * newSize - oldSize;
    }
    else
    {
        const float shift = sign * (newSize - oldSize) * 0.5f;
        centreX += shift * axis.x;
        centreY += shift * axis.y;
    }
    if (acrossHeight)
        height = size;
    else
        width = size;
}

bool SxTransform::intersectsRect(const SxRect& rect) const noexcept
{
    if (rect.contains(c0.x, c0.y) || rect.contains(c2.x, c2.y) || rect.contains(c1.x, c1.y) ||
        rect.contains(c3.x, c3.y))
        return true;

    if (containsPoint({rect.left, rect.top}) && containsPoint({rect.left, rect.bottom}) &&
        containsPoint({rect.right, rect.top}) && containsPoint({rect.right, rect.bottom}))
        return true;

    // Edges are needed when neither shape holds a corner of the other, as with a tall item laid
    // across a wide rectangle, which gives four crossings.
    const SxSegment quadEdges[4] = {{c0, c1}, {c1, c3}, {c3, c2}, {c2, c0}};
    const SxSegment rectEdges[4] = {{rect.left, rect.bottom, rect.left, rect.top},
                                    {rect.left, rect.bottom, rect.right, rect.bottom},
                                    {rect.right, rect.bottom, rect.right, rect.top},
                                    {rect.right, rect.top, rect.left, rect.top}};
    int crossings = 0;
    SxRect bounds;
    for (const auto& q : quadEdges)
        for (const auto& r : rectEdges)
        {
            SxPoint p;
            if (q.intersects(r, p))
            {
                ++crossings;
                bounds.extendToInclude(p.x, p.y);
            }
        }
    return crossings >= 1 && crossings <= 4 && !bounds.isEmpty();
}

namespace
{
struct PointD
{
    double x, y;
};

double signedArea(const std::vector<PointD>& poly) noexcept
{
    // Shoelace sum: the size is the area and the sign tells the direction in which the points run
    // round.
    double sum = 0.0;
    for (size_t i = 0, n = poly.size(); i < n; ++i)
    {
        const PointD& a = poly[i];
        const PointD& b = poly[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum * 0.5;
}

// Intersection of two convex polygons (Sutherland-Hodgman: the subject clipped by each edge of
// the clip polygon in turn). Both are rectangles here, so the result is exact.
std::vector<PointD> intersectConvex(std::vector<PointD> subject, const std::vector<PointD>& clip)
{
    const double clipArea = signedArea(clip);
    if (clipArea == 0.0)
        return {};
    // Taking the winding into account makes side() positive inside the clip polygon whichever way
    // its points run, for example after a negative width has mirrored the corners.
    const double orient = clipArea > 0.0 ? 1.0 : -1.0;

    for (size_t i = 0, n = clip.size(); i < n && !subject.empty(); ++i)
    {
        const PointD a = clip[i];
        const PointD b = clip[(i + 1) % n];
        auto side = [&](const PointD& p) { return orient * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };

        std::vector<PointD> output;
        output.reserve(subject.size() + 2);
        for (size_t j = 0, m = subject.size(); j < m; ++j)
        {
            const PointD p = subject[j];
            const PointD q = subject[(j + 1) % m];
            const double sp = side(p);
            const double sq = side(q);
            if (sp >= 0.0)
                output.push_back(p);
            if ((sp >= 0.0) != (sq >= 0.0))
            {
                // The two sides differ in sign here, so the divisor is never 0. With sp = 3 and sq
                // = -1, t is 0.75, the point where the edge meets the clip line.
                const double t = sp / (sp - sq);
                output.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        subject.swap(output);
    }
    return subject;
}
} // namespace

SxRect SxTransform::overlapBounds(SxTransform other) const noexcept
{
    // Outline order matters: taken as c0, c1, c2, c3 the polygon would cross itself and the
    // clipping would fail.
    const std::vector<PointD> subject = {{c0.x, c0.y}, {c1.x, c1.y}, {c3.x, c3.y}, {c2.x, c2.y}};
    const std::vector<PointD> clip = {
        {other.c0.x, other.c0.y}, {other.c1.x, other.c1.y}, {other.c3.x, other.c3.y}, {other.c2.x, other.c2.y}};
    const std::vector<PointD> overlap = intersectConvex(subject, clip);

    SxRect bounds;
    // A polygon without area (quads that only touch) is no overlap.
    if (overlap.size() < 3 || std::abs(signedArea(overlap)) <= 1e-9)
        return bounds;
    for (const auto& p : overlap)
        bounds.extendToInclude(float(p.x), float(p.y));
    return bounds;
}

bool SxTransform::overlaps(SxTransform other) const noexcept
{
    // True when all four corners of o have some soft coverage in t. As that reaches almost one
    // unit outwards, a tiny item lying just outside an edge can count as overlapping although
    // clipping would find no shared area.
    auto holdsAll = [](const SxTransform& t, const SxTransform& o)
    {
        return t.coverageAt(o.c0.x, o.c0.y, true) != 0.0f && t.coverageAt(o.c2.x, o.c2.y, true) != 0.0f &&
               t.coverageAt(o.c1.x, o.c1.y, true) != 0.0f && t.coverageAt(o.c3.x, o.c3.y, true) != 0.0f;
    };
    if (holdsAll(*this, other) || holdsAll(other, *this))
        return true;
    return !overlapBounds(other).isEmpty();
}

void SxTransform::remapThrough(SxTransform to, SxTransform from) noexcept
{
    // Keeps a point's relative place: what lies in the middle of from lands in the middle of to.
    auto carry = [&](SxPoint p)
    {
        from.canvasToUnit(p.x, p.y);
        to.unitToCanvas(p.x, p.y);
        return p;
    };
    const SxPoint n0 = carry(c0), n1 = carry(c1), n2 = carry(c2), n3 = carry(c3);

    // The carried corners need not form a rectangle, so each size is taken as the smallest
    // distance between two opposite edges. That is never negative, and it is at most 65535.
    height = SxSegment(n1, n3).distanceTo(SxSegment(n0, n2));
    width = SxSegment(n1, n0).distanceTo(SxSegment(n3, n2));
    centreX = (n0.x + n3.x) * 0.5f;
    centreY = (n0.y + n3.y) * 0.5f;

    // The angle comes from the longer half axis, where a small error in a coordinate turns it
    // less. Along the width atan2(dx, dy) is a quarter turn too large: an upright item has dx > 0
    // and dy = 0, giving pi / 2, which the subtraction brings back to 0.
    if (width > height)
    {
        const SxPoint left = n0.midpointWith(n1);
        orientation = std::atan2(double(centreX - left.x), double(centreY - left.y)) - M_PI / 2.0;
    }
    else
    {
        const SxPoint top = n0.midpointWith(n2);
        orientation = std::atan2(double(centreX - top.x), double(centreY - top.y));
    }
    // Rebuilds a true rectangle from the new fields, so the corners can differ from n0 to n3 if
    // the mapping sheared them.
    updateCorners();
}
