#pragma once
// The chaining step shared by the segment stroke generators: from a list of straight segments,
// chains of segments that continue one another become jittered smooth lines cut into five strokes.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxSegment.h"
#include "imaging/SxStroke.h"

#include <vector>

/** How many segments apart the chains start: about 1000 / density / 1.5, at least 1 (also for a
    density of 0 or below, or no segments). */
int segmentVisitStride(int count, int density);

/** Starts a chain at every stride-th segment: a segment joins when its start lies within 5 px of
    the chain's end and its direction atan2(dx, dy) differs by less than 0.875 (two passes over the
    list in order). A chain's anchors are jittered by up to 2.5 px from randomAtCoordinate(k, seed)
    and drawn through with 5 samples per span, cut into five strokes sharing their boundary points;
    a segment that joins nothing gives a two-point stroke when it is longer than 10 px. Strokes are
    coloured from the picture (middle point; a lone segment's end), get the diameter and the
    picture's size as reference size, and are appended. */
void chainSegmentsIntoStrokes(const SxImageRgbaBytes& picture, const std::vector<SxSegment>& segments, int density,
                              int seed, float diameter, SxStrokeList& strokes);
