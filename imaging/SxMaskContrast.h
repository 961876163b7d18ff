#pragma once
// Local-contrast masks and adaptive thresholds: an image compared with its own blur.
// Destinations have the source's size (only the common part is written). Source and destination
// may be the same image. Pure functions; any thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

/** The local-contrast mask of the chalk effect: each value divided by its blurred neighbourhood
    (boxBlurAlphaFractional at the radius), so pixels at least as bright as their surroundings
    become 255 and darker ones fall in proportion; then levels with black 120, white 255 and the
    gamma setting gamma * 0.5 - 0.1. Zeros stay zero. */
void maskContrastByBlur(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius, float gamma);

/** maskContrastByBlur(source, destination, radius, gamma); the two middle values are ignored. */
void maskContrastByBlurVariant(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius,
                               float ignoredA, float ignoredB, float gamma);

/** 0 where the source is darker than its blur at the radius by more than
    (1 - clamp(tolerance, 0, 1)) * 12.75, else 255. */
void adaptiveThresholdAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius,
                            float tolerance);

/** The same on luminance 0.218 R + 0.718 G + 0.064 B: red, green and blue become 0 or 255, alpha
    is copied from the source. */
void adaptiveThresholdRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius,
                           float tolerance);
