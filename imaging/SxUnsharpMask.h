#pragma once
// Unsharp masks: out = clamp(trunc(s + (s - blur) * amount)) on every byte, alpha included (the
// four bytes of a colour pixel are four independent channels). Destination first, source second;
// the two may be the same image, and the result is the same either way. A destination smaller than
// the source receives the overlap. Large images are split over the cores with the same result as
// one thread. No state; any thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

/** Over a separable Gaussian blur: below sigma 10 the sampled kernel of makeGaussianKernel; from
    10 up three box passes of width int(sqrt(2 pi) * 3 sigma / 4 + 0.5) per direction, whose cost
    does not grow with sigma. */
void unsharpMaskRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma, double amount);

/** Over boxBlurRgba at the radius sigma * 1.75. */
void unsharpMaskRgbaBox(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma, double amount);

/** Over boxBlurAlpha at the radius sigma * 1.75. */
void unsharpMaskAlpha(SxImageAlphaByte& destination, const SxImageAlphaByte& source, double sigma, double amount);
