#pragma once
// 2-D points and the fit modes by which positions follow a change of canvas size.
#include <vector>

/** How a position made for an old canvas (oldW, oldH) is carried to a new one (newW, newH),
    with fx = newW / oldW and fy = newH / oldH. */
enum SxFitMode : int
{
    SxFitNone = 0,      ///< unchanged (so is any value not listed here)
    SxFitStretch = 1,   ///< (x * fx, y * fy)
    SxFitFill = 2,      ///< both axes by max(fx, fy)
    SxFitFit = 3,       ///< both axes by min(fx, fy)
    SxFitFitCentred = 4 ///< as SxFitFit, centred in the new canvas
};

/** A point in canvas pixel coordinates: x along a row, y down the rows (row 0 is the top).
    A plain value; angles are radians. */
struct SxPoint
{
    float x = 0.0f;
    float y = 0.0f;

    SxPoint() noexcept = default;
    SxPoint(float px, float py) noexcept : x(px), y(py) {}

    /** True when both coordinates are 0. */
    bool isZero() const noexcept;

    /** Clamps x into [minX, maxX] and y into [minY, maxY] (min(max(min, v), max)). */
    void clampTo(float minX, float minY, float maxX, float maxY) noexcept;

    float distanceTo(const SxPoint& p) const noexcept;
    float squaredDistanceTo(const SxPoint& p) const noexcept;

    /** The point halfway between this one and p. */
    [[nodiscard]] SxPoint midpointWith(const SxPoint& p) const noexcept;

    /** Distance from the infinite line through a and b. */
    float distanceToLine(const SxPoint& a, const SxPoint& b) const noexcept;

    /** Distance from the origin. */
    float length() const noexcept;

    /** This vector turned by a quarter: (y, -x) when clockwiseInImage is set, else (-y, x). */
    [[nodiscard]] SxPoint perpendicular(bool clockwiseInImage) const noexcept;

    /** This point rotated about the origin: (x c + y s, y c - x s), c = cos angle, s = sin angle. */
    [[nodiscard]] SxPoint rotate(float angle) const noexcept;

    /** The same rotation about the pivot (px, py). */
    [[nodiscard]] SxPoint rotateAbout(float angle, float px, float py) const noexcept;

    /** Moves this point in place from a canvas of oldW x oldH to one of newW x newH by the mode
        (an SxFitMode value; any other value leaves the point as it is). */
    void rescale(float newW, float newH, float oldW, float oldH, int mode) noexcept;

    /** Sets this point to the smooth four-point interpolation that runs from p1 (t = 0) to
        p2 (t = 1), shaped by the neighbours p0 and p3. */
    void interpolateSmooth(const SxPoint& p0, const SxPoint& p1, const SxPoint& p2, const SxPoint& p3,
                           float t) noexcept;
};

/** An ordered, growable sequence of points. */
using SxPointVector = std::vector<SxPoint>;

/** v * v. */
inline float squareFloat(float v) noexcept
{
    return v * v;
}
