#pragma once
// Hue, lightness and saturation adjustment over six hue ranges of the 255-step HSL circle
// (red, yellow, green, cyan, blue, magenta), driven by lookup tables.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"

/** The caller's 22 settings and the three tables built from them. Index 0 of each setting is the
    master value, indices 1 to 6 belong to hue ranges 0 to 5. */
struct HueSaturationSettings
{
    double hue[7] = {};        ///< degrees
    double lightness[7] = {};  ///< percent
    double saturation[7] = {}; ///< percent
    double overlap = 0.0; ///< percent; the blend band each side of a range boundary is overlap / 100 * 21 hue steps

    int hueTransfer[6][256] = {}; ///< by range, then input value
    int lightnessTransfer[6][256] = {};
    int saturationTransfer[6][256] = {};
};

/** Sets the 22 settings to 0; the tables are left as they are. */
void clearHueSaturationSettings(HueSaturationSettings& settings);

/** Fills the three tables from the settings. */
void computeHueSaturationTransfers(HueSaturationSettings& settings);

/** Builds the tables, then maps every source pixel into the destination (at least the source's
    size; may be the source). Alpha is copied. Large images are split over the cores. */
void applyHueSaturation(HueSaturationSettings& settings, const SxImageRgbaBytes& source, SxImageRgbaBytes& destination);

/** Maps one pixel in place with tables already built; alpha is untouched. */
void applyHueSaturationToPixel(const HueSaturationSettings& settings, SxPixel& pixel);

/** Scales every pixel's HSL saturation by 1 + amount (-1 or less gives grey, 1 or more doubles it,
    limited to 255); every pixel passes through the integer HSL conversion even at amount 0. */
void adjustSaturation(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float amount);

/** adjustSaturation for one pixel in place. The tables for the last amount are kept per thread,
    so calls from several threads do not disturb each other. */
void adjustPixelSaturation(SxPixel& pixel, float amount);
