#pragma once
// Integer colour models on three (or four) ints converted in place. Channel values are 0..255 and
// are not clamped on the way in. All functions are pure and may run on any thread.

/** r, g, b become hue (whole degrees 0..359), saturation and value (0..255). */
void rgbToHsvInt(int& r, int& g, int& b);
/** h (degrees), s, v become red, green, blue. A hue outside 0..360 leaves the ints as they were. */
void hsvToRgbInt(int& h, int& s, int& v);

/** The distance of two hues in degrees on the circle: min(|a - b|, |a - b - 360|, |a - b + 360|). */
int circularHueDistance(int a, int b) noexcept;

/** r, g, b become hue on the 255-step circle (42.5 per sextant, red 0, green 85, blue 170),
    saturation and lightness (0..255). */
void rgbToHslChannelsInt(int& r, int& g, int& b);
/** h (0..255 circle), s, l become red, green, blue. */
void hslToRgbChannelsInt(int& h, int& s, int& l);

/** The same HSL model with the hue in degrees (60 per sextant). */
void rgbToHslDegreesInt(int& r, int& g, int& b);
void hslDegreesToRgbInt(int& h, int& s, int& l);

/** HSL lightness (max + min) / 2, rounded half away from zero. */
int lightnessInt(int r, int g, int b);

/** On the way in k is the black pull-out in percent (clamped to 0..100); r, g, b, k become
    c, m, y, k. A pull-out of 0 gives plain 255 - channel and k = 0. */
void rgbToCmykInt(int& r, int& g, int& b, int& k);
/** c, m, y become red, green, blue; k is only read. */
void cmykToRgbInt(int& c, int& m, int& y, const int& k);
