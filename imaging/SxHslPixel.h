#pragma once
// The integer HSL model held in a pixel's own bytes: after rgbToHslInt the red byte holds the hue
// (255 units per turn: red 0, green 85, blue 170), the green byte the lightness and the blue byte
// the saturation. Alpha is never touched. Pure functions; any thread.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"

/** R, G, B replaced by H, L, S (each truncated). */
void rgbToHslInt(SxPixel& pixel);

/** H, L, S replaced by R, G, B (each truncated, so a saturated 255 comes back as 254). */
void hslToRgbInt(SxPixel& pixel);

/** One channel of the HSL-to-RGB conversion at hue h (wrapped once into 0..255), as 0..255. */
int hueToChannel(double m1, double m2, double h);

/** (max(R, G, B) + min(R, G, B)) / 2 in integers. */
int pixelLightness(SxPixel pixel);

/** In place: every pixel's hue moves by int(shift * 100) units, wrapping within the hue byte
    (modulo 256). */
void shiftHueImage(SxImageRgbaBytes& image, float shift);
