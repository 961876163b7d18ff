#pragma once
// The mapping between canvas pixels and the unit square of a four-cornered shape.
#include "foundation/SxPoint.h"

/** Maps canvas points into the unit square of a quad given by four corners, where corner 0 is
    (0, 0), corner 2 is (1, 0), corner 1 is (0, 1) and corner 3 is (1, 1).

    For rectangles (the placement transforms) the mapping is the exact inverse of the bilinear
    unitToCanvas; for free quadrilaterals it is an approximation. A quad whose top edge has zero
    length, or whose corners are collinear, gives values that are not finite. Plain value.
*/
struct SxQuadMapping
{
    float k1 = 0.0f;
    float k2 = 0.0f;
    float k3 = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float k4 = 0.0f;
    float ux = 0.0f;
    float uy = 0.0f;
    float k5 = 0.0f;

    /** Recomputes the mapping from the corners. */
    void compute(const SxPoint& c0, const SxPoint& c1, const SxPoint& c2, const SxPoint& c3) noexcept;

    /** Maps the canvas point (x, y) in place to unit coordinates (u, v). */
    void canvasToUnit(float& x, float& y) const noexcept;

    /** Bilinear placement of the unit point (u, v) on the quad, in place. */
    static void unitToCanvas(const SxPoint& c0, const SxPoint& c1, const SxPoint& c2, const SxPoint& c3, float& u,
                             float& v) noexcept;
};
