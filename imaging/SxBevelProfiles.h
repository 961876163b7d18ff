#pragma once
// Bevel height profiles: the edge of a shape in an 8-bit mask (values of 128 and more are inside)
// turned into a height ramp, 255 on the shape's border falling off over a radius, outward into the
// background or inward into the shape, optionally bent by an SxBevelCallback.
//
// The ramp is a cone measured from each border pixel's near edge: at horizontal distance k from a
// straight border the value is int((1 - (k - 0.5) / radius) * 255). The image's own outer edge is
// not a border.
//
// Source and destination have the same size (a destination of another size is left unchanged)
// and may be the same mask; the caller's source is never changed otherwise. Working memory stays
// within a few image-sized buffers whatever the radius. Pure functions; any thread, one call per
// mask at a time; the rows are split over the cores with the same result, so a callback is called
// from several threads at once (the profiles of SxBevelCallback.h only read their state).
#include "foundation/SxImageAlphaByte.h"

class SxBevelCallback;

/** Border flags of one row: output[x] = 255 where current[x] >= 128 and at least one of its
    8-neighbours in the three rows (columns outside the row left out) is below 128, else 0. */
void markMaskBoundaryRow(uint8_t* output, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                         int width);

/** Outward: 255 over the shape and a ramp from 255 on its border down to 0 at the radius outside
    it. Inward: 0 over the background and a ramp rising from the border into the shape (the
    outward profile of the inverted mask, inverted). Each value v becomes
    int(clamp(profile(v / 255, x, y, 1), 0, 1) * 255) when a callback is given. A radius of 0 or
    less copies the source. */
void bevelHeightProfile(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius, bool outward,
                        const SxBevelCallback* callback);

/** The ramp confined to one side of the border. Outward: the ramp outside the shape and 0 over it,
    int((255 - S) / 255 * P) with P the outward profile. Inward: 255 over the background and
    255 - int(S / 255 * P) inside the shape, with P the outward profile of the inverted mask. A
    radius of 0 or less copies the source. */
void bevelBandProfile(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius, bool outward,
                      const SxBevelCallback* callback);

/** A cheaper profile: the box blur of the source at the radius (boxBlurAlphaFractional); then
    with a callback every value strictly between 0 and 255 becomes
    int(profile(v / 255, x, y, 1) * 255) (clamped to 0..255), without one every value above 0
    becomes 255. A radius of 0 or less copies the source. */
void bevelHeightProfileBlurred(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius,
                               const SxBevelCallback* callback);
