#pragma once
// Cleaning a stroke mask along the picture's own stroke directions on the GPU: the mask is
// smoothed along its tensor field, cut by an adaptive threshold into crisp strokes, inverted, and
// smoothed once more along the same field so the cut edges follow the strokes.
#include "foundation/SxImageAlphaByte.h"

#include <juce_core/juce_core.h>

/** In place, with s = max(width, height) / 1024: the direction field of a copy fitted into
    999 x 999 (computeTensorAngles with no pre-blur and the tensor radius); the mask smoothed on the
    GPU along it (length 7.5 steps of s pixels, int(strength * 5 + 1) passes); an adaptive
    threshold of radius s * threshold (tolerance 0.2); inverted; smoothed again (length 3.5 steps
    of s / 2, one pass). Takes gpuRenderLock in each GPU step; any thread. A GPU failure is returned
    and leaves the mask as it was; an empty mask is left alone. */
juce::Result refineMaskAlongTensors(SxImageAlphaByte& mask, float strength, float threshold, float tensorRadius);
