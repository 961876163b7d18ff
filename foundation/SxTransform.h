#pragma once
// Where a placed item lies on the canvas: a rectangle turned about its centre.
#include "foundation/SxPoint.h"
#include "foundation/SxQuadMapping.h"
#include "foundation/SxRect.h"

#include <cstdint>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** A rectangle of width x height canvas pixels centred at (centreX, centreY), turned by
    orientation radians. Its own axes are u = (cos, -sin) along the width and v = (sin, cos)
    along the height. Corners: c0 = (-w/2, -h/2), c1 = (-w/2, +h/2), c2 = (+w/2, -h/2),
    c3 = (+w/2, +h/2) in (u, v) from the centre, so at orientation 0 top-left, bottom-left,
    top-right, bottom-right. The item's unit square has (0, 0) at c0, (1, 0) at c2, (0, 1) at c1.

    Corners and mapping are derived: call updateCorners after changing centre, size or
    orientation (rescale and dragHandle leave that to the caller); every operation that reads
    corners or the mapping expects them current. A zero width or height has no usable mapping.

    Handles, as the placement tools number them: 0-3 the corners c0-c3, 4 the midpoint of c0 and
    c2 (top edge at orientation 0), 5 of c1 and c3 (bottom), 6 of c0 and c1 (left), 7 of c2 and
    c3 (right).

    A value type without locking: use it from one thread at a time.
*/
class SxTransform
{
public:
    float centreX = 0.0f;
    float centreY = 0.0f;
    double orientation = 0.0; ///< radians
    float width = 100.0f;
    float height = 100.0f;
    SxPoint c0, c1, c2, c3; ///< derived by updateCorners
    SxQuadMapping mapping;  ///< derived by updateCorners

    /** Centre (0, 0), orientation 0, 100 x 100; corners and mapping 0 until updateCorners. */
    SxTransform() noexcept = default;

    /** Stores the values without computing the corners. */
    SxTransform(float cx, float cy, double orientationRadians, float w, float h) noexcept
        : centreX(cx), centreY(cy), orientation(orientationRadians), width(w), height(h)
    {
    }

    SxTransform(const SxTransform&) = default;
    SxTransform& operator=(const SxTransform&) = default;
    virtual ~SxTransform() = default;

    /** Recomputes corners and mapping from centre, size and orientation. */
    virtual void updateCorners() noexcept;

    /** Carries centre and size from a canvas of oldW x oldH to one of newW x newH by the fit mode
        (SxFitMode); fit-centred scales the size by the smaller factor and centres the position.
        Other modes change nothing. Corners are not recomputed. */
    virtual void rescale(float newW, float newH, float oldW, float oldH, int mode) noexcept;

    //==============================================================================================
    // Geometry. All of these expect current corners.

    /** Maps a canvas point to the item's unit square, in place. */
    void canvasToUnit(float& x, float& y) const noexcept { mapping.canvasToUnit(x, y); }

    /** Maps a unit-square point onto the quad (bilinear in the corners), in place. */
    void unitToCanvas(float& u, float& v) const noexcept { SxQuadMapping::unitToCanvas(c0, c1, c2, c3, u, v); }

    /** 1 inside the quad (0 <= u < 1, 0 <= v < 1), 0 outside; with soft set, coverage falls
        linearly to 0 over one canvas pixel outside the near edges, measured along each axis.
        Exactly on the far edges (u = 1 or v = 1) it is 0. */
    float coverageAt(float x, float y, bool soft) const noexcept;

    /** True when the soft coverage at the point is not 0. */
    bool containsPoint(const SxPoint& point) const noexcept;

    /** Integer bounds of the corners: truncated minima (starting at 50000) and maxima (starting
        at 0) less one for right and bottom. */
    SxRect getBoundingBox() const noexcept;

    /** Position of handle 0 to 7 (see the class description). */
    SxPoint getHandlePosition(int handle) const noexcept;

    /** Moves handle 0-7 to the canvas point (x, y); other handles change nothing.

        Corner: the opposite corner stays; the new size is measured from it along the item's
        axes, at least (minW, minH); keepAspect keeps width / height (the derived dimension may
        then fall below its minimum); keepCentre keeps the centre instead of the opposite corner.
        Edge: the size across that edge follows the point, at least the minimum; with keepAspect
        set the change is mirrored about the unchanged centre (size 2 * new - old), otherwise the
        opposite edge stays. keepCentre is not used for edges.
        Centre and size change; corners are not recomputed. */
    void dragHandle(int handle, float x, float y, bool keepAspect, bool keepCentre, float minW, float minH) noexcept;

    /** True when the quad and the rectangle touch: a corner of the quad lies in rect, rect lies
        wholly in the quad, or their edges cross at 1 to 4 points whose bounds are not empty. */
    bool intersectsRect(const SxRect& rect) const noexcept;

    /** True when either quad holds all corners of the other or their overlap is not empty. */
    bool overlaps(SxTransform other) const noexcept;

    /** Bounds of the intersection of the two quads; the unset rectangle when they do not overlap
        (touching along an edge or a corner is no overlap). */
    SxRect overlapBounds(SxTransform other) const noexcept;

    /** Re-fits this transform: its corners are taken from the frame of `from` into the frame of
        `to` (to.unitToCanvas(from.canvasToUnit(corner))), and centre, size and orientation are
        measured from the carried corners. Ends with updateCorners. Both must have current
        corners. */
    void remapThrough(SxTransform to, SxTransform from) noexcept;

    //==============================================================================================
    // Drawing through the transform: the source's full extent fills the quad. Each starts with
    // updateCorners and works on the bounding box grown by 2, clipped to the target and to clip
    // (null for none). Only pixels whose unit position lies in [0, 1) are drawn unless said.
    // Mask values accumulate as t + (255 - t) * s / 255. Rows are shared among the cores.

    /** Lays the source mask into the target (nearest or bilinear sampling); with soft set the
        value is scaled by the soft coverage, and by opacity when it is not 1. */
    void drawAlphaImage(SxImageAlphaByte& target, const SxImageAlphaByte& source, const SxRect* clip, bool soft,
                        bool bilinear, float opacity);

    /** Composites the source image over the target (SxPixel::blendOver), its alpha scaled by the
        soft coverage and the opacity. */
    void drawImage(SxImageRgbaBytes& target, const SxImageRgbaBytes& source, const SxRect* clip, bool soft,
                   bool bilinear, float opacity);

    /** Composites the source as placed by `through` (nearest sampling), only where it also lies
        inside this transform's quad. */
    void drawImageThrough(SxImageRgbaBytes& target, const SxImageRgbaBytes& source, SxTransform through,
                          const SxRect* clip, bool soft);

    /** Accumulates the quad's own coverage (255 inside) into the target, the soft fringe included. */
    void drawCoverage(SxImageAlphaByte& target, const SxRect* clip, bool soft);

    /** Composites the packed colour over the target with its alpha scaled by the sampled source
        mask (and by the soft coverage and opacity). */
    void drawAlphaImageAsColour(SxImageRgbaBytes& target, const SxImageAlphaByte& source, uint32_t colour,
                                const SxRect* clip, bool soft, bool bilinear, float opacity);

    /** Sets (not accumulates) a band of 0.08 * amount * max(width, height) pixels along the inside
        of the quad's edges to 255, with a one-pixel soft inner edge; the rest of the area becomes
        0. An amount of 0.05 or less clears the area. */
    void drawFrameMask(SxImageAlphaByte& target, float amount, const SxRect* clip);

private:
    struct Area
    {
        int x0, y0, x1, y1; // inclusive
        bool isEmpty() const noexcept { return x1 < x0 || y1 < y0; }
    };
    Area drawingArea(int targetW, int targetH, const SxRect* clip);
};
