/*
 * Reshapes the points of a drawn line, mostly in place, and compares or resamples them. The points
 * and their reference size are the shared state, and here only rescale and rescaleTo change the
 * size of an existing list. Smoothing and simplifying walk forward over points they have already
 * altered, while smoothCurve and thin build a new vector and swap it in. resamplePoints starts
 * with thin, so it changes the list it is given.
 */
#include "foundation/PointList.h"

#include <cmath>

void PointList::rescale(float newW, float newH, float oldW, float oldH, int mode)
{
    for (auto& p : points)
        p.rescale(newW, newH, oldW, oldH, mode);
    refWidth = newW;
    refHeight = newH;
}

void PointList::rescaleTo(float newW, float newH, int mode)
{
    if (refWidth == 0.0f || refHeight == 0.0f)
    {
        refWidth = newW;
        refHeight = newH;
        return;
    }
    // The stored size is passed by value, so rescale can overwrite the members with the new one.
    rescale(newW, newH, refWidth, refHeight, mode);
}

void PointList::smooth(float amount)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    const double keep = 1.0 - double(amount);
    // With amount 0.5 and x values 0, 10, 0, 10 the second becomes 5. The third then uses the
    // midpoint of 5 and 10, which is 7.5, and becomes 3.75.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const SxPoint mid = points[i - 1].midpointWith(points[i + 1]);
        points[i].x = float(double(amount * mid.x) + keep * points[i].x);
        points[i].y = float(double(amount * mid.y) + keep * points[i].y);
    }
}

void PointList::translate(const SxPoint& offset)
{
    for (auto& p : points)
    {
        p.x += offset.x;
        p.y += offset.y;
    }
}

void PointList::smoothCurve()
{
    const size_t n = points.size();
    if (n == 0)
        return;
    if (n < 3)
    {
        points.resize(1);
        return;
    }

    // Built apart from points, because each sample reads four of the original neighbours.
    SxPointVector curve;
    curve.reserve((n - 2) * 20 + 1);
    curve.push_back(points[0]);
    for (size_t i = 1; i + 1 < n; ++i)
    {
        // The last span has no point after its end, so the first point of the list stands in. With
        // n = 5 that happens at i = 3, where i + 2 would be out of range.
        const SxPoint& p3 = (i + 2 == n) ? points[0] : points[i + 2];
        for (float t = 0.0f; t < 1.0f; t += 0.05f)
        {
            SxPoint sample;
            sample.interpolateSmooth(points[i - 1], points[i], points[i + 1], p3, t);
            curve.push_back(sample);
        }
    }
    points.swap(curve);
}

// Distance is measured from the last kept point, not from the previous one. With spacing 5, x
// values 0, 3, 6, 8 become 0, 6, 8: the end stays although it is only 2 away.
void PointList::thin(float spacing)
{
    const size_t n = points.size();
    if (n == 0)
        return;

    SxPointVector kept;
    kept.reserve(n);
    kept.push_back(points[0]);
    for (size_t i = 1; i < n; ++i)
        if (points[i].distanceTo(kept.back()) >= spacing || i == n - 1)
            kept.push_back(points[i]);
    points.swap(kept);
}

PointList PointList::subdivide(int n) const
{
    if (n <= 1)
        return *this;

    // For an empty list size() - 1 would wrap to a huge number, hence the test before the reserve.
    // Fewer than two points give an empty result here.
    PointList result(refWidth, refHeight);
    if (points.size() > 1)
        result.points.reserve((points.size() - 1) * size_t(n));
    for (size_t i = 1; i < points.size(); ++i)
    {
        const SxPoint& a = points[i - 1];
        const SxPoint& b = points[i];
        for (int k = 1; k <= n; ++k)
        {
            // Splitting x 0 to 10 with n = 2 adds 5 and 10. The list's first point is not in the
            // result.
            const float f = float(k) / float(n);
            result.points.emplace_back(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
        }
    }
    return result;
}

int PointList::simplifyStroke()
{
    auto dot = [](float ax, float ay, float bx, float by) { return ax * bx + ay * by; };

    // The size is read anew each time round because erasing shrinks the list, and as an int so
    // that an empty list gives -1 and no pass.
    for (int i = 1; i < int(points.size()) - 1; ++i)
    {
        const SxPoint prev = points[size_t(i - 1)];
        const SxPoint cur = points[size_t(i)];
        const SxPoint next = points[size_t(i + 1)];
        if (dot(next.x - cur.x, next.y - cur.y, cur.x - prev.x, cur.y - prev.y) < 0.1f)
        {
            // A right angle or sharper: drop the point and ease the neighbourhood.
            points.erase(points.begin() + i);
            // Counted after the erase. The eased range stops at 1 and n - 2, so the two ends never
            // move.
            const int n = int(points.size());
            for (int j = std::max(i - 3, 1); j <= std::min(i + 3, n - 2); ++j)
                points[size_t(j)] = points[size_t(j - 1)].midpointWith(points[size_t(j + 1)]);
        }
        else if (cur.distanceTo(prev) < 4.0f)
        {
            points.erase(points.begin() + i);
        }
    }
    return int(points.size()) - 1;
}

// Stops at the first axis that shows a gap; true means none of the axes tried did. Projections
// that only touch count as overlapping.
bool PointList::projectionsOverlap(const PointList& other) const
{
    const SxPointVector* sets[2] = {&points, &other.points};
    for (const SxPointVector* axes : sets)
    {
        const size_t count = axes->size();
        for (size_t j = 0; j < count; ++j)
        {
            const SxPoint& a = (*axes)[j];
            // The remainder joins the last point back to the first, so each set is taken as a
            // closed outline.
            const SxPoint& b = (*axes)[(j + 1) % count];
            const double dx = double(b.x) - a.x;
            const double dy = double(b.y) - a.y;

            auto extremes = [&](const SxPointVector& set, double& lo, double& hi)
            {
                lo = 655350.0;
                hi = -655350.0;
                for (const auto& p : set)
                {
                    const double v = p.x * dy + p.y * dx;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            };
            double thisLo, thisHi, otherLo, otherHi;
            extremes(points, thisLo, thisHi);
            extremes(other.points, otherLo, otherHi);
            if (otherLo > thisHi || thisLo > otherHi)
                return false;
        }
    }
    return true;
}

SxPointVector resamplePoints(PointList& list, float spacing)
{
    list.thin(spacing);
    if (list.points.empty())
        return {};
    if (!(spacing > 0.0f))
        return list.points;

    // Far-apart (or loaded, damaged) points would ask for billions of steps: the whole result is
    // held to maxPointListPoints, segments past that budget getting coarser steps.
    const size_t kept = list.points.size();
    size_t budget = maxPointListPoints > kept ? maxPointListPoints - kept : 0;

    SxPointVector result;
    result.push_back(list.points[0]);
    SxPoint last = list.points[0];
    for (size_t i = 1; i < list.points.size(); ++i)
    {
        const SxPoint& q = list.points[i];
        const float dx = q.x - last.x;
        const float dy = q.y - last.y;
        // Steps stay fractional so that inserted points lie spacing apart. With spacing 10 and x
        // values 0, 25, 50, the first segment has 2.5 steps and adds 10 and 20; the next is
        // measured from 20 and adds 30 and 40.
        float steps = std::max(float(std::sqrt(double(dx) * dx + double(dy) * dy)) / spacing, 1.0f);
        // Written as a negated test so that a NaN length is caught as well.
        if (!(steps <= float(budget) + 1.0f))
            steps = float(budget) + 1.0f;
        // The loop below inserts ceil(steps) - 1 points, 2 for 2.5 steps. The cap above keeps that
        // within the budget, so the unsigned value cannot wrap.
        budget -= size_t(std::ceil(steps)) - 1;
        bool appended = false;
        SxPoint latest;
        for (int k = 1; float(k) < steps; ++k)
        {
            latest = {last.x + dx * float(k) / steps, last.y + dy * float(k) / steps};
            result.push_back(latest);
            appended = true;
        }
        if (appended)
            last = latest;
    }
    result.push_back(list.points.back());
    return result;
}
