#pragma once
// Brightness and power-curve contrast. Brightness b in -1..1: below 0 scales values toward 0,
// above 0 lifts them toward 255. Contrast c: the exponent c + 1 below 0 (flatter) and
// 1 / (1 - c) from 0 up (steeper), applied to each half of the range around 128 as an S curve.
// Destination first, source second; the two may be the same image.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"

#include <cstdint>

/** Every mask value through the brightness table (when b is not 0) and the contrast curve (when
    c is not 0; c limited to -0.99..0.99). Works over the common size of the two masks. */
void brightnessContrastAlpha(SxImageAlphaByte& destination, const SxImageAlphaByte& source, float brightness,
                             float contrast);

/** A value 0..1 through the brightness curve and the contrast S curve (contrast 0 leaves it;
    exactly 1 uses the exponent 127; not limited otherwise). */
float brightnessContrastValue(float value, float brightness, float contrast);

/** One pixel's R, G, B through both tables (always applied); alpha untouched. The tables of the
    last (brightness, contrast) pair are kept per thread, so calls from several threads never see
    each other's half-built tables. Contrast is not limited. */
void brightnessContrastPixel(SxPixel& pixel, float brightness, float contrast);

/** The same for one byte, with its own per-thread tables. */
void brightnessContrastGrey(uint8_t& value, float brightness, float contrast);

/** R, G, B of the source through the tables into the destination, inside the rectangle (clipped
    to both images; null or empty for the whole source). Alpha is kept. Contrast limited to
    -0.99..0.99. */
void brightnessContrastRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness,
                            float contrast, const SxRect* rect = nullptr);

/** As brightnessContrastRgba, with brightness as an additive offset of 100 * brightness levels
    (clamped to 0..255): positive brightens, negative darkens. */
void brightnessContrastRgbaLevels(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness,
                                  float contrast, const SxRect* rect = nullptr);
