#pragma once
// Masks from the edges of other masks: a detail mask from the difference of two blurs, and torn
// paper edges that eat noise-shaped runs into the borders of a mask's white regions.
#include "foundation/SxImageAlphaByte.h"

/** Each destination value becomes max(small - large, 0) of two run-length Gaussian blurs of the
    source (gaussianBlurAlphaRuns) at radii clamp(trunc(radius), 1, 20) and clamp(trunc(radius + 2),
    1, 20), stretched so the largest becomes 255 (v = trunc(v * (255 / largest))); an all-zero
    result stays unscaled. A flat mask gives zeros. Source and destination may be the same mask;
    another size is worked over the overlap. */
void detailMaskFromBlurs(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius);

/** Clears noise-driven runs of the destination inward from the borders of the source's regions of
    255, in four passes (left, right, upper, lower edges). At each border pixel (px, py) met the depth
    becomes m = SxValueNoise(seed)::getValue(px / scale, py / scale) * strength, and about m / 2
    pixels from the border inward become 0; regions thinner than the depth are eroded along their
    whole length by the column passes. The source is only read (positions outside it read as not
    255) and the destination only receives zeros. Strength 0, a source without 255, a scale below 1
    or a non-finite strength leave the destination unchanged. Source and destination may be the same
    mask. */
void tearMaskEdges(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int scale, int seed, double strength);
