#pragma once
// Blurs that trade speed for shape: stack (triangular), run-length Gaussian of masks, raised cosine
// and box means of float and 16-bit grids, and the directional (motion) blur.
//
// Source first, destination second; the two may be the same object. Images or grids of different
// sizes are worked over their overlap; destination values outside it keep theirs. Large images are
// split over the cores with the same result as one thread. Nothing is reported.
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

#include <cstdint>
#include <utility>
#include <vector>

/** Stack blur of A, R, G and B with radius R = int(r): weights R + 1 - |offset| over offsets
    -R..R, edge pixels repeated, rows first and then columns, each pass truncated. R < 1 copies.
    Radii past 2^26 act as 2^26. */
void stackBlurRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r);

/** An integer Gaussian kernel whose centre tap is 255 and which falls to about 1/255 at its ends:
    taps[halfLength + i] for i in -halfLength..halfLength. */
struct SxGaussianKernel255
{
    std::vector<int> taps;
    int halfLength = 0;
    const int* centre() const noexcept { return taps.data() + halfLength; }
};

/** The kernel of sigma: s2 = 2 sigma^2, length int(ceil(sqrt(-ln(1/255) s2)) * 2) made odd, taps
    int(exp(-i^2 / s2) * 255). Lengths are limited to 2^21 + 1 taps. */
SxGaussianKernel255 buildGaussianKernel255(double sigma);

/** For every position of a line of length values read with the given step: how many positions
    its run of equal values still has (itself included) and the run's value. */
void encodeRuns(const uint8_t* line, int step, int length, std::vector<std::pair<int, uint8_t>>& runs);

/** Gaussian blur of a mask in place, falling to 1/255 at |radius * 1.35| + 1 pixels; columns first,
    then rows; values past the ends repeat the end values. The cost per pixel follows the number of
    runs of equal values under the kernel, so flat masks are almost free. radius <= 0 does nothing. */
void gaussianBlurAlphaRuns(SxImageAlphaByte& mask, double radius);

/** Mean weighted by a raised cosine of half-width n = int(r + 0.5) (n = 0 copies), normalised by
    the weights inside the grid. Only the rectangle's values are written (clipped; null: all). */
void cosineBlurFloatGrid(const SxFloatGrid& source, SxFloatGrid& destination, float r, const SxRect* rect = nullptr);

/** Box mean with half-width int(r + 0.5), at least 1, over the window clipped to the grid. Only
    the rectangle's values are written (clipped; null: all). */
void boxBlurFloatGrid(const SxFloatGrid& source, SxFloatGrid& destination, float r, const SxRect* rect = nullptr);

/** Box mean truncated to 16 bits with half-width int(r + 0.5); r < 1 copies. Only the rectangle's
    values are written (clipped to the grids; null: all). */
void boxBlurUShortGrid(const SxUShortGrid& source, SxUShortGrid& destination, float r, const SxRect* rect = nullptr);

/** Average along a line of int(length) pixels at the angle (radians) from each pixel, and back the
    other way too when bothDirections; alpha is the plain mean, colour weighted by alpha. A walk
    that leaves the image stops there. Where the mean alpha is 0 the destination keeps its colour
    bytes; length < 1 leaves the destination as it was. */
void motionBlurRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float length, float angle,
                    bool bothDirections);
