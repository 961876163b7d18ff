#pragma once
// Multiplying a colour image by an 8-bit mask or by another image. Destination first, source
// second; the two may be the same image. Sizes are the caller's: masks and destinations cover the
// area looped over. Pure functions; any thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

/** Over the source: R, G, B times mask / 255 (rounded), alpha from the source; unless amount is
    exactly 1 the product is mixed back toward the source by 1 - amount. */
void multiplyByMask(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                    float amount);

/** The same product with the value mask, weighted per pixel by the limiting mask (255 everywhere
    when it is null): where the limit is 0 the destination is left as it is; elsewhere the product
    is mixed back toward the source by 1 - limit / 255 * strength. */
void multiplyByMaskLimited(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                           const SxImageAlphaByte& values, const SxImageAlphaByte* limit, float strength);

/** Where the mask is not 0: R, G, B times the factor image's R, G, B / 255 (rounded), mixed back
    toward the old colour by 1 - t / 255 * strength with t = factor alpha * mask / 255. Alpha stays.
    The factor image and the mask cover the destination. */
void multiplyByImageInPlace(SxImageRgbaBytes& destination, const SxImageRgbaBytes& factor, const SxImageAlphaByte& mask,
                            float strength);
