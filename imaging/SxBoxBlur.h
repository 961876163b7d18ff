#pragma once
// Box blurs: the workhorse smoothing of the CPU image code.
//
// All take the source first and the destination second; the two may be the same image (the blur
// then reads a private copy). Only the common part of the two sizes is worked; destination pixels
// outside it keep their values. Every output is the truncated mean of the window's pixels that lie
// inside that area, so edges are not darkened and a constant image stays constant. The cost per
// pixel does not depend on the radius, and large images are split over the cores with the same
// result as one thread. Nothing is reported; call from any thread, one call per image at a time.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

/** Box blur of A, R, G and B with the half-width int(r + 0.5) (a window of 2h + 1 pixels each way).
    r < 1 copies the source into the destination (SxImageRgbaBytes::copyFrom). */
void boxBlurRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r);

/** Like boxBlurRgba, but colour is averaged by alpha weight: alpha is the plain box mean, red,
    green and blue the alpha-weighted mean, so transparent pixels give no colour to their
    neighbours. A window with no alpha at all gives colour 0. */
void boxBlurRgbaAlphaWeighted(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r);

/** Box blur of a mask with the half-width int(r + 0.5); r < 1 copies. With a clip rectangle
    (inclusive edges, clipped to the image) only the pixels inside it are written; pixels outside
    still feed their windows. */
void boxBlurAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float r, const SxRect* clip = nullptr);

/** Blur at a fractional radius: r <= 0 copies; 0 < r < 3 blends the blurs at floor(r) and ceil(r)
    by the fraction (for r < 1 the floor blur is the source itself); r >= 3 runs two passes at
    r / 2, which comes close to a smoother kernel. */
void boxBlurRgbaFractional(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r);
void boxBlurAlphaFractional(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float r);

/** The floor/ceil blend at any radius, on top of the fractional blurs: r <= 0 copies; a whole r is
    the fractional blur at r; otherwise the fractional blur at floor(r) mixed toward the one at
    ceil(r) by the fraction. */
void boxBlurRgbaBlended(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r);
void boxBlurAlphaBlended(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float r);
