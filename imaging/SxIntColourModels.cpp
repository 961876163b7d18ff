/*
 * Converts colours between RGB and HSV, HSL and CMYK in whole numbers, overwriting the arguments
 * with the result. Both HSL variants share one pair of routines, which take the hue scale from a
 * HueCircle table. The arithmetic in between is mostly floating point and is rounded at the end,
 * so a round trip can be off by a level. Nothing is kept between calls.
 */
#include "imaging/SxIntColourModels.h"

#include <algorithm>
#include <cmath>

namespace
{
inline int halfAway(double x)
{
    return static_cast<int>(std::round(x));
}

inline int nearestNonNegative(double x)
{
    // The cast cuts towards zero, so adding 0.5 rounds correctly only for x >= 0.
    return static_cast<int>(x + 0.5);
}

inline int maxOf(int r, int g, int b)
{
    const int rg = r > g ? r : g;
    return rg > b ? rg : b;
}

inline int minOf(int r, int g, int b)
{
    const int rg = r > g ? g : r;
    return rg < b ? rg : b;
}

// The HSL models on the 255-step circle and in degrees differ only in these constants.
struct HueCircle
{
    float sextant;     // hue units per sixth of a turn
    float turn;        // hue units per turn
    double offset;     // hue distance between the red, green and blue channel curves
    double riseEnd;    // end of the rising segment
    double plateauEnd; // end of the plateau at m2
    double fallEnd;    // end of the falling segment
};

// Both rows keep the same proportions: offset is a third of the turn, and the segments end at a
// sixth, a half and two thirds of it.
const HueCircle kByteCircle{42.5f, 255.0f, 85.0, 42.5, 127.5, 170.0};
const HueCircle kDegreeCircle{60.0f, 360.0f, 120.0, 60.0, 180.0, 240.0};

void rgbToHsl(const HueCircle& circle, int& r, int& g, int& b)
{
    // Inputs and outputs are the same ints, so results stay in locals until the end. (200, 100,
    // 50) gives lightness 125, saturation 150 * 255 / 250 = 153 and hue 1/3 of a sextant: 14 on
    // the byte circle, 20 in degrees.
    const int mx = maxOf(r, g, b);
    const int mn = minOf(r, g, b);
    const float lightness = static_cast<float>(mx + mn) * 0.5f;
    float hue = 0.0f;
    float saturation = 0.0f;
    // Greys skip this block and keep hue and saturation 0, which also avoids dividing by d = 0.
    if (mx != mn)
    {
        const int d = mx - mn;
        if (lightness < 128.0f)
            saturation = static_cast<float>(d * 255.0 / (mx + mn));
        else
            saturation = static_cast<float>(d * 255.0 / (511 - mx - mn));

        const float fd = static_cast<float>(d);
        if (r == mx)
            hue = static_cast<float>(g - b) / fd;
        else if (g == mx)
            hue = 2.0f + static_cast<float>(b - r) / fd;
        else
            hue = 4.0f + static_cast<float>(r - g) / fd;
        hue *= circle.sextant;
        // Red as maximum with blue above green gives a negative hue, moved up by one turn.
        if (hue < 0.0f)
            hue += circle.turn;
        if (hue > circle.turn)
            hue -= circle.turn;
    }
    // Rounding can reach a full turn: (255, 0, 1) gives 255 or 360, not 0. hslToRgb turns both
    // ends into the same colour.
    r = nearestNonNegative(hue);
    g = nearestNonNegative(saturation);
    b = nearestNonNegative(lightness);
}

float hslChannel(const HueCircle& circle, double m1, double m2, double n)
{
    // One fold is enough while the hue is within 0..turn, since the caller shifts it by at most a
    // third of a turn.
    const double turn = circle.turn;
    if (n > turn)
        n -= turn;
    if (n < 0.0)
        n += turn;
    double v;
    if (n < circle.riseEnd)
        v = m1 + (m2 - m1) * n / circle.riseEnd;
    else if (n < circle.plateauEnd)
        v = m2;
    else if (n < circle.fallEnd)
        v = m1 + (m2 - m1) * (circle.fallEnd - n) / circle.riseEnd;
    else
        v = m1;
    return static_cast<float>(v);
}

void hslToRgb(const HueCircle& circle, int& h, int& s, int& l)
{
    // Without saturation the hue has no effect, and all three channels equal the lightness.
    if (s == 0)
    {
        h = l;
        s = l;
        return;
    }
    const double hue = h;
    const double sat = s;
    const double light = l;
    // m2 and m1 are the highest and lowest channel as fractions of 1. Byte-circle (14, 153, 125)
    // gives about 0.784 and 0.196, hence red 200, green 99 and blue 50.
    const double m2 = light < 128.0 ? (sat + 255.0) * light / 65025.0 : (light + sat - light * sat / 255.0) / 255.0;
    const double m1 = light / 127.5 - m2;
    const int red = nearestNonNegative(static_cast<double>(hslChannel(circle, m1, m2, hue + circle.offset)) * 255.0);
    const int green = nearestNonNegative(static_cast<double>(hslChannel(circle, m1, m2, hue)) * 255.0);
    const int blue = nearestNonNegative(static_cast<double>(hslChannel(circle, m1, m2, hue - circle.offset)) * 255.0);
    h = red;
    s = green;
    l = blue;
}
} // namespace

void rgbToHsvInt(int& r, int& g, int& b)
{
    const int mx = maxOf(r, g, b);
    const int mn = minOf(r, g, b);
    const float value = static_cast<float>(mx);
    float hue = 0.0f;
    float saturation = 0.0f;
    // Black has no saturation, and the test keeps value from being a zero divisor; the inner test
    // does the same for d.
    if (value != 0.0f)
    {
        saturation = static_cast<float>(mx - mn) / value;
        if (saturation != 0.0f)
        {
            const double d = static_cast<float>(mx - mn);
            double h;
            if (r == mx)
                h = static_cast<double>(static_cast<float>(g - b)) * 60.0 / d;
            else if (g == mx)
                h = static_cast<double>(static_cast<float>(b - r)) * 60.0 / d + 120.0;
            else
                h = static_cast<double>(static_cast<float>(r - g)) * 60.0 / d + 240.0;
            hue = static_cast<float>(h);
            if (hue < 0.0f)
                hue += 360.0f;
            if (hue > 360.0f)
                hue -= 360.0f;
        }
    }
    int outHue = halfAway(hue);
    // (255, 0, 1) has hue 359.76, which rounds to 360 and must become 0 to stay in 0..359.
    if (outHue == 360)
        outHue = 0;
    r = outHue;
    g = halfAway(static_cast<double>(saturation) * 255.0);
    b = mx;
}

void hsvToRgbInt(int& h, int& s, int& v)
{
    // This test comes before the hue is looked at, so a grey is converted whatever its hue.
    if (s == 0)
    {
        h = v;
        s = v;
        return;
    }
    const float sat = static_cast<float>(s) / 255.0f;
    const float val = static_cast<float>(v) / 255.0f;
    // 360 would land in sector 6, which has no case.
    const int hueDegrees = h == 360 ? 0 : h;
    const float hh = static_cast<float>(hueDegrees) / 60.0f;
    // floor sends -30 to sector -1 and so to the default; a plain cast would give 0 and treat it
    // as a red hue.
    const int sector = static_cast<int>(std::floor(hh));
    const float f = hh - static_cast<float>(sector);
    const float p = (1.0f - sat) * val;
    const float q = (1.0f - f * sat) * val;
    const float t = (1.0f - (1.0f - f) * sat) * val;

    float red, green, blue;
    switch (sector)
    {
    case 0:
        red = val, green = t, blue = p;
        break;
    case 1:
        red = q, green = val, blue = p;
        break;
    case 2:
        red = p, green = val, blue = t;
        break;
    case 3:
        red = p, green = q, blue = val;
        break;
    case 4:
        red = t, green = p, blue = val;
        break;
    case 5:
        red = val, green = p, blue = q;
        break;
    default:
        return;
    }
    h = halfAway(static_cast<double>(red) * 255.0);
    s = halfAway(static_cast<double>(green) * 255.0);
    v = halfAway(static_cast<double>(blue) * 255.0);
}

void rgbToHslChannelsInt(int& r, int& g, int& b)
{
    rgbToHsl(kByteCircle, r, g, b);
}

void hslToRgbChannelsInt(int& h, int& s, int& l)
{
    hslToRgb(kByteCircle, h, s, l);
}

void rgbToHslDegreesInt(int& r, int& g, int& b)
{
    rgbToHsl(kDegreeCircle, r, g, b);
}

void hslDegreesToRgbInt(int& h, int& s, int& l)
{
    hslToRgb(kDegreeCircle, h, s, l);
}

int lightnessInt(int r, int g, int b)
{
    return halfAway((maxOf(r, g, b) + minOf(r, g, b)) * 0.5);
}

void rgbToCmykInt(int& r, int& g, int& b, int& k)
{
    int c = 255 - r;
    int m = 255 - g;
    int y = 255 - b;
    const int pullOut = k;
    if (pullOut == 0)
    {
        r = c, g = m, b = y;
        k = 0;
        return;
    }
    // k holds the percentage until here. The black share is that part of the smallest ink: (200,
    // 100, 50) at 100 has inks 55, 155, 205 and black 55.
    const int black = std::min(std::min(c, m), std::min(y, 255)) * std::clamp(pullOut, 0, 100) / 100;
    // The remaining ink is stretched over what black leaves, giving 0, 127, 191 in the example.
    // Black is at most 255 for channels in 0..255, so the divisor stays at least 1.
    c = ((c - black) * 256) / (256 - black);
    m = ((m - black) * 256) / (256 - black);
    y = ((y - black) * 256) / (256 - black);
    r = c, g = m, b = y;
    k = black;
}

void cmykToRgbInt(int& c, int& m, int& y, const int& k)
{
    if (k != 0)
    {
        // Undoes the stretch, then adds the black back. Both directions cut fractions off, so 0,
        // 127, 191 with k = 55 returns (200, 101, 51).
        c = (((256 - k) * c) >> 8) + k;
        m = (((256 - k) * m) >> 8) + k;
        y = (((256 - k) * y) >> 8) + k;
    }
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
}

int circularHueDistance(int a, int b) noexcept
{
    // Hues 350 and 10 differ by 340, but by 20 across the zero point. Both hues should be in
    // degrees within one turn, as only one turn is added or removed.
    const int e = a - b;
    return std::min({std::abs(e), std::abs(e - 360), std::abs(e + 360)});
}
