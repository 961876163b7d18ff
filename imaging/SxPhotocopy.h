#pragma once
// The photocopy filter: a high-contrast black-and-white drawing from two recursive Gaussian blurs of
// the lightness, one following the sharpness and one the mask radius. Pixels whose first blur is
// darker than 0.75 of the second darken toward black, the others lighten toward white, on ramps
// taken from the image's own statistics: a quarter of the darkened pixels end fully black and the
// white share of the lightened ones fully white.
//
// Images of different sizes are worked over their overlap; source and destination may be the same.
// Large images run on all cores with the same result as one thread. Nothing is reported.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <cstdint>

/** Deriche's fourth-order recursive approximation of a Gaussian: numerators (forward, backward),
    denominators and the boundary corrections, five taps each. */
struct SxDericheCoefficients
{
    double np[5] = {}, nm[5] = {}, dp[5] = {}, dm[5] = {}, bdp[5] = {}, bdm[5] = {};
};

/** The coefficient set of sigma. */
void computeDericheCoefficients(SxDericheCoefficients& set, double sigma);

/** One line of count values, read and written with the given step, through the recursive Gaussian:
    int(clamp(forward + backward, 0, 255)). The whole line is read before it is written, so input
    and output may be the same; scratch holds 2 * count doubles. */
void dericheGaussianLine(const SxDericheCoefficients& set, const uint8_t* input, uint8_t* output, int count, int step,
                         double* scratch);

/** The ramp of the pixels whose ratio D1 / D2 lies below 0.75 (under) or in 0.75..2 (not under):
    the distance from 0.75 at which the counted share first exceeds share. With no counted pixel or a
    share of 0: 1 under, else 0; when no bin qualifies: 0 under, else 1. */
double computePhotocopyRamp(const uint8_t* d1, const uint8_t* d2, int count, double share, bool under);

/** Colour to grey colour: red = green = blue = the result, alpha kept. */
void photocopyFilterRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float maskRadius,
                         float sharpness, float whiteShare);

/** Colour to mask. The last value is not used. */
void photocopyFilterMasked(const SxImageRgbaBytes& source, SxImageAlphaByte& destination, float maskRadius,
                           float sharpness, float whiteShare, float unused = 0.0f);

/** Mask to mask. The last value is not used. */
void photocopyFilterAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float maskRadius,
                          float sharpness, float whiteShare, float unused = 0.0f);

/** photocopyFilterAlpha with sharpness 1 and white share 0.25. */
void photocopyFilterAlphaPreset(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float maskRadius);
