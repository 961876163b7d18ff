#pragma once
// Sharpening at a fractional blur radius. Destination first, source second; the two may be the
// same image. Pure functions; any thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

/** out = clamp(trunc(s + (s - b) * amount)) on R, G and B, alpha from the source, where b is the
    box blur at the radius: the blur at int(radius + 0.5) mixed toward the blur at
    d = max(ceil(radius), 1) by 1 - (d - radius). The third image has no effect (may be null).
    Works over the common size of the two images. */
void sharpenRgbaFractional(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                           const SxImageRgbaBytes* unused, float amount, float radius);

/** The same on mask values. */
void sharpenAlphaFractional(SxImageAlphaByte& destination, const SxImageAlphaByte& source, float amount, float radius);
