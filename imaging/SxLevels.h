#pragma once
// Levels: values remapped through a 256-entry table built from a black point, a white point, a
// gamma setting and a mix factor. Pure functions on the caller's images; any thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

#include <vector>

/** The remapping table: entry i is the output for input i. Values from the white point up map to
    255, values up to the black point to 0, the ones between spread over 0..255 through the gamma
    curve (exponent (gamma - 0.49) * 15 + 1 above gamma 0.5, gamma + 0.5 otherwise: 0.5 is
    neutral, lower brightens, higher darkens). mix 1 is the plain levels result, 0 the identity. */
struct LevelsTable
{
    LevelsTable(int black, int white, float gamma, float mix);
    unsigned char entries[256];
};

/** In place: every non-zero mask value inside the rectangle (inclusive, clipped to the mask; null
    for the whole mask) becomes its table entry. Zero stays zero, so transparent areas stay
    transparent whatever the table says. */
void applyLevelsAlpha(SxImageAlphaByte& image, int black, int white, float gamma, float mix,
                      const SxRect* rect = nullptr);

/** In place: red, green and blue of every pixel with non-zero alpha inside the rectangle (clipped
    to the image; null for all of it) become their table entries; alpha never changes. */
void applyLevelsRgba(SxImageRgbaBytes& image, int black, int white, float gamma, float mix,
                     const SxRect* rect = nullptr);

/** Counts of the 100 x 100 nearest-neighbour samples of the image by grey level (R + G + B) / 3:
    256 entries. Transparent samples are left out; the counts are not rescaled for them. */
std::vector<int> buildLuminanceHistogram(const SxImageRgbaBytes& image);

/** applyLevelsRgba with black and white points taken from the histogram (the outermost levels
    holding more than 10, respectively at least 10, samples) and gamma (white - black) / 510. */
void autoLevels(SxImageRgbaBytes& image, float mix, const SxRect* rect = nullptr);
