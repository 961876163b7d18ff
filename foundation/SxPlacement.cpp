/*
 * Builds placements with current corners and carries them between frames.
 */
#include "foundation/SxPlacement.h"

SxPlacement::SxPlacement() noexcept : SxPlacement(0.0f, 0.0f, 1.0f, 1.0f)
{
}

SxPlacement::SxPlacement(float cx, float cy, float w, float h) noexcept : SxTransform(cx, cy, 0.0, w, h)
{
    updateCorners();
}

void SxPlacement::remapBetween(SxTransform to, SxTransform from)
{
    width *= to.width / from.width;
    height *= to.height / from.height;
    orientation += to.orientation - from.orientation;
    // The two mappings rewrite x and y in place, so the centre passes through the unit square in
    // locals.
    float x = centreX, y = centreY;
    from.canvasToUnit(x, y);
    to.unitToCanvas(x, y);
    centreX = x;
    centreY = y;
    updateCorners();
}
