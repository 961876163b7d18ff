#pragma once
// Gradient-magnitude maps and watershed flattening. The gradient of a picture (how fast its
// brightness changes) shows its edges; the watershed grows regions of uniform colour outward from
// the calm spots of that gradient, lowest gradient first, so the picture becomes flat patches that
// meet along its edges.
//
// In place; pure functions on the caller's images; any thread, one call per image at a time. A
// CImg failure (memory it cannot have) leaves the image as it was.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxCImgBridge.h"

/** Every channel replaced by its gradient magnitude sqrt(gx^2 + gy^2) with CImg's rotation-
    invariant kernels: first a Deriche blur along x and y when sigma > 0, then each value raised to
    gamma when gamma is not 1, then with normalize the whole image stretched to 0..1. */
void gradientMagnitude(SxCImgFloat& image, float sigma, float gamma, bool normalize);

/** Red, green and blue all become int((m_r + m_g + m_b) * 85), the mean of the three channels'
    magnitudes (of values / 255) on the byte scale, clamped to 0..255; alpha stays. */
void gradientMagnitudeRgba(SxImageRgbaBytes& image, float sigma, float gamma, bool normalize);

/** The mask's own magnitude (of values / 255) with Sobel kernels, int(m * 255) clamped to 0..255. */
void gradientMagnitudeAlpha(SxImageAlphaByte& mask, float sigma, float gamma, bool normalize);

/** Flattens the colours into watershed regions; alpha stays. Seeds are the pixels whose gradient
    (of the grey, blurred by sigma) is below threshold (0..1) and strictly below its four neighbours
    (a pixel on the image's edge is compared with the neighbours of the nearest inner pixel; in
    pictures under 3 x 3 those positions are held inside the picture). Each seed keeps its colour
    (blurred by sigma when sigma is not 0) and spreads it over the pixels of lowest gradient first,
    all three channels alike, so a seed of pure red paints pure red. Without seeds the colours end
    black. */
void watershedSegmentRgba(SxImageRgbaBytes& image, float threshold, float sigma);

/** The same on a mask, with threshold on the 0..255 scale. */
void watershedSegmentAlpha(SxImageAlphaByte& mask, float threshold, float sigma);
