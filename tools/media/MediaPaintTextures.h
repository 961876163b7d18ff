#pragma once
// Reliefs of paint for the paint-texture overlays: thick brush strokes (impasto) and canvas
// showing through a thin coat. Heights in [0, 1] (1 = the paint's top), tiling over size pixels.
#include "MediaImage.h"

#include <cstdint>

namespace media
{
/** Overlapping loaded brush strokes: a plateau of paint with raised rims where it was pushed aside,
    bristle grooves along each stroke, a thick start, a tapering dry-brush end and a lip where the
    brush left the canvas. Directions follow a slow field, so strokes lie in patches as a painter's
    do. strokeScale scales lengths and widths. */
Plane makeImpastoHeight(int size, uint32_t seed, float strokeScale);

/** A primed canvas weave with threadPeriod pixels between threads (size / threadPeriod should be
    whole) under a thin coat whose faint brush marks soften it. */
Plane makeFineCanvasHeight(int size, uint32_t seed, float threadPeriod);
} // namespace media
