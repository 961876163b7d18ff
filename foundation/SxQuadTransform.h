#pragma once
// A free four-cornered transform between canvas pixels and a unit square.
#include "foundation/SxPoint.h"
#include "foundation/SxQuadMapping.h"

/** Four independent corners with the unit-square roles of SxTransform's corners: P0 = (0, 0),
    P1 = (0, 1), P2 = (1, 0), P3 = (1, 1), and two output scales applied to the unit coordinates.

    The corners are set freely; call updateMapping after changing them and before mapping.
    Plain value.
*/
class SxQuadTransform
{
public:
    SxPoint p0, p1, p2, p3;
    SxQuadMapping mapping;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    /** Scales 1; the corners are set and updateMapping called before any mapping. */
    SxQuadTransform() noexcept = default;

    /** The corners P0..P3 from eight coordinates; computes the mapping. */
    SxQuadTransform(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) noexcept;

    virtual ~SxQuadTransform() = default;
    SxQuadTransform(const SxQuadTransform&) = default;
    SxQuadTransform& operator=(const SxQuadTransform&) = default;

    /** Recomputes the mapping from the corners. */
    virtual void updateMapping() noexcept;

    /** The mean of the four corners. */
    virtual SxPoint getCentre() const noexcept;

    /** Corner i (0 to 3). */
    virtual SxPoint getCorner(int i) const noexcept;

    /** Sets corner i (0 to 3); the mapping is not updated. */
    virtual void setCorner(int i, const SxPoint& point) noexcept;

    /** Canvas (x, y) to unit coordinates times (scaleX, scaleY), in place. */
    void canvasToUnit(float& x, float& y) const noexcept;

    /** The inverse direction: (u / scaleX, v / scaleY) placed bilinearly on the corners, in place. */
    void unitToCanvas(float& u, float& v) const noexcept;

    /** P0.x <= x <= P2.x and P0.y <= y <= P3.y: an axis-aligned test that ignores P1. */
    bool boxContains(const SxPoint& point) const noexcept;
};

/** Moves point into the frame of the edge a->b, in units of the edge's length: (distance along
    the edge from a, signed distance across it). */
void toEdgeFrame(SxPoint& point, const SxPoint& a, const SxPoint& b) noexcept;
