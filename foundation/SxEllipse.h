#pragma once
// A rotated ellipse with a feathered edge: the shape of the ellipse selection tool.
#include "foundation/SxPoint.h"
#include "foundation/SxRect.h"

#include <cstdint>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** An ellipse centred at (centreX, centreY) with radii radiusX and radiusY, turned by rotation
    radians, whose soft edge starts at the fraction feather (0 to below 1) of the normalised
    radius and reaches full strength on the outline.

    The mapping operations use a cache of the rotation's trigonometry and the reciprocal radii:
    call updateTrigCache after changing rotation or radii. The rendering and outline operations
    refresh it themselves. Plain value, one thread at a time.
*/
struct SxEllipse
{
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radiusX = 1.0f;
    float radiusY = 1.0f;
    double rotation = 0.0; ///< radians
    double feather = 0.0;
    bool selected = false; ///< the ellipse tool's selection

    double cosRotation = 1.0;
    double sinRotation = 0.0;
    double cosNegRotation = 1.0;
    double sinNegRotation = 0.0;
    double invRadiusX = 1.0;
    double invRadiusY = 1.0;

    SxEllipse() noexcept = default;
    SxEllipse(float cx, float cy, float rx, float ry, double rotationRadians, double featherFraction) noexcept;

    /** Refreshes the trigonometry cache from rotation and radii. */
    void updateTrigCache() noexcept;

    /** Unit frame (the outline at distance 1) to canvas, in place. */
    void unitToCanvas(SxPoint& point) const noexcept;

    /** Canvas to the unit frame, in place. */
    void canvasToUnit(SxPoint& point) const noexcept;

    /** The distance of the point from the centre in the unit frame: 1 on the outline. */
    double normalisedDistance(const SxPoint& point) const noexcept;

    /** sqrt((cos t * radiusX)^2 + (sin t * radiusY)^2). */
    float radiusAtAngle(double t) const noexcept;

    /** The outline point at angle t of the unit frame. */
    SxPoint pointAtAngle(double t) const noexcept;

    /** Corner i of the rotated bounding box: unit (-1, -1), (1, -1), (-1, 1), (1, 1) for 0 to 3. */
    SxPoint getCorner(int i) const noexcept;

    /** Midpoint of a side of the rotated bounding box: 0 top (before rotation), 1 right,
        2 bottom, 3 left; (0, 0) for any other index. */
    SxPoint getHandlePosition(int i) const noexcept;

    /** Integer bounds of the four box corners (as SxTransform::getBoundingBox). */
    SxRect getBoundingBox() const noexcept;

    /** True when the point lies strictly inside the outline. */
    bool containsPoint(float x, float y) const noexcept;

    /** Writes (not blends) the feathered shape into the mask, dithered by +-1.5 levels from the
        system random generator: 0 inside rising to 255 on and beyond the outline, or the reverse
        with insideOpaque. With boxOnly only the clipped bounding box is written. */
    void renderMask(SxImageAlphaByte& mask, bool insideOpaque, bool boxOnly);

    /** Composites the packed colour over every pixel with its alpha scaled by the feather ramp
        (outside strength, or inside strength with insideOpaque). */
    void paintOver(SxImageRgbaBytes& image, uint32_t colour, bool insideOpaque);

    /** Draws the outline as one-pixel lines of 255 (0 with erase). */
    void drawOutlineMask(SxImageAlphaByte& mask, bool erase);

    /** Draws the outline in opaque white (packed 0 with erase). */
    void drawOutline(SxImageRgbaBytes& image, bool erase);

    /** Draws the centre cross (crossSize > 0), the centre disc (drawCentre) and a disc of radius on
        each of the four side handles, in opaque white (packed 0 with erase). */
    void drawHandles(SxImageRgbaBytes& image, bool erase, float radius, float crossSize, bool drawCentre);

    /** The feather ramp at a canvas point: 0 well inside, rising smoothly from d = feather to 1
        on and beyond the outline. */
    float featherRamp(float x, float y) const noexcept;
};
