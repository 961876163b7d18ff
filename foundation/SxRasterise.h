#pragma once
// Integer scanline fill of polygons into masks.
#include "foundation/PointList.h"

#include <cstdint>

class SxImageAlphaByte;

/** Fills the interior of the polygon with value (set, not blended), clipped to the mask.

    The polygon is closed first: when its first and last points differ, the first point is
    appended to the caller's list. Vertices are truncated to integers; a row is filled strictly
    between each pair of edge crossings (the crossing pixels themselves are not set), and an edge
    covers the rows from its upper end up to but excluding its lower end. An empty list draws
    nothing. Coordinates beyond +-2^20 are clamped there.
*/
void fillPolygonIntoMask(PointList& polygon, SxImageAlphaByte& mask, uint8_t value);
void fillPolygonIntoMask(SxPointVector& polygon, SxImageAlphaByte& mask, uint8_t value);
