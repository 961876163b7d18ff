#pragma once
// Selection masks from a colour choice (RGB distance, hue, L*a*b* distance, hue and darkness), and
// swatches that paint a list of colours.
//
// Colours are packed (alpha in bits 0-7, red 8-15, green 16-23, blue 24-31). Hues are whole degrees
// of integer HSV (SxIntColourModels.h), compared on the circle. A mask of another size than the
// image is worked over the overlap. Rows run on all cores with the same result as one thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageRgbaFloat.h"

#include <cstdint>
#include <vector>

/** Every mask value becomes 255 - value, then value where max(|dR|, |dG|, |dB|) < tolerance (so
    tolerance 0 selects nothing). */
void selectByColourDistance(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, uint32_t packedColour, int tolerance,
                            uint8_t value);

/** The mask becomes value where the pixel's saturation is above 50 and its hue lies within less
    than tolerance of hue on the circle; other values are kept. */
void selectByHue(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, int hue, int tolerance, uint8_t value);

/** The mask becomes 255 where the pixel's L*a*b* (argbPixelToLab) lies nearer than distance to
    that of any colour of the list; other values are kept. */
void selectByLabDistance(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, const std::vector<uint32_t>& colours,
                         float distance);

/** As selectByLabDistance on an image already in L*a*b*: L, a*, b* are the second, third and fourth
    floats of each pixel. */
void selectByLabDistanceFromLab(const SxImageRgbaFloat& lab, SxImageAlphaByte& mask,
                                const std::vector<uint32_t>& colours, float distance);

/** Every mask value becomes 255 - value, then value where the pixel's hue lies within less than
    hueTolerance of a list colour's hue and its grey ((R + G + B) / 3) / 255 is below
    luminanceLimit. */
void selectByHueAndDarkness(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, const std::vector<uint32_t>& colours,
                            int hueTolerance, float luminanceLimit, uint8_t value);

/** Paints square swatches of side s = trunc(width / 20) down columns of 11, from the top-left:
    colour i fills (x, s * r) to (x + s, s * (r + 1)) inclusive, the 12th starting the second
    column. */
void layoutSwatchColumns(SxImageRgbaBytes& image, const std::vector<uint32_t>& colours);

/** Fills the image with opaque black and a near-square grid of the colours: q = trunc(sqrt(n)),
    c = n / q columns and q rows (one more when q * c < n), cells of width / c by height / rows,
    colour i + k * c in column i, row k. An empty list changes nothing. */
void drawColourSwatchGrid(SxImageRgbaBytes& image, const std::vector<uint32_t>& colours);
