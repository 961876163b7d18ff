#pragma once
// Weighted greys, gamma curves and solarisation. Destination first, source second where both are
// taken; the two may be the same image. Pure functions; any thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

/** Inside the rectangle (clipped to the destination; null or empty for all of it): the grey
    g = clamp(trunc(R wr + G wg + B wb)) of the source pixel (0 outside the source), as (A, g, g, g),
    mixed toward the source pixel by 1 - amount. The weights are not checked for a sum of 1. */
void greyscaleMix(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float wr, float wg, float wb,
                  float amount, const SxRect* rect = nullptr);

/** The same weighted grey of the source written into a mask, inside the rectangle (clipped to the
    mask; null or empty for all of it). Parts of the rectangle outside the source are left alone. */
void greyscaleToAlpha(SxImageAlphaByte& destination, const SxImageRgbaBytes& source, float wr, float wg, float wb,
                      const SxRect* rect = nullptr);

/** In place: R, G, B become clamp(trunc(pow(v / 255, exponent) * 255)); alpha is kept. */
void gammaRgba(SxImageRgbaBytes& image, float exponent);

/** In place: the same curve on every mask value. */
void gammaAlpha(SxImageAlphaByte& image, float exponent);

/** R, G, B above 127 become 255 minus themselves; alpha is kept. The destination covers the source. */
void solarizeRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source);
