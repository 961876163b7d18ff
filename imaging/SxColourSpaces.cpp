/*
 * Converts single colours between RGB, video, cylindrical and CIE spaces, and whole images between
 * colour bytes and L*a*b*. The conversions from sRGB to a CIE space go to XYZ first, and those
 * back end in xyzToSrgb. The image functions hand a row lambda to forOverlapRows, which runs it
 * over bands of rows; colour bytes enter through byteLab and Lab values return through labToRgb.
 * The threads share the table of linearLevels, which is read-only once built.
 */
#include "imaging/SxColourSpaces.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "strokes/SpriteSheet.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
/** A 3 x 3 matrix product in double from float inputs, stored as floats. */
void product(float& o1, float& o2, float& o3, const double m[9], float i1, float i2, float i3)
{
    // The inputs arrive by value, so an output may be the same variable as an input.
    const double a = i1, b = i2, c = i3;
    o1 = float(m[0] * a + m[1] * b + m[2] * c);
    o2 = float(m[3] * a + m[4] * b + m[5] * c);
    o3 = float(m[6] * a + m[7] * b + m[8] * c);
}

/** The inverse of xyzToLab's cube-root curve. */
double labCurveInverse(double t)
{
    // The straight part near black meets the cube at t = 6/29, where both give about 0.008856; the
    // three constants belong together, and changing one opens a step in the curve.
    return t >= 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

/** The hue sextant table shared by HSV and HSL: brightest channel top, darkest bottom. */
void fromHueSextant(float& r, float& g, float& b, float h, float chroma, float bottom)
{
    // Wraps the hue into one turn and counts it in sextants: 450 degrees becomes 90, then 1.5.
    const float hue = (h - std::floor(h / 360.0f) * 360.0f) / 60.0f;
    const float top = bottom + chroma;
    // The middle channel rises and falls over each pair of sextants, since the inner term is hue
    // modulo 2. At hue 1.5 it is halfway: with chroma 1 and bottom 0, x = 0.5 and case 1 gives
    // (0.5, 1, 0).
    const float x = chroma * (1.0f - std::fabs(hue - 2.0f * std::floor(hue / 2.0f) - 1.0f)) + bottom;
    switch (int(hue))
    {
    case 0:
        r = top, g = x, b = bottom;
        break;
    case 1:
        r = x, g = top, b = bottom;
        break;
    case 2:
        r = bottom, g = top, b = x;
        break;
    case 3:
        r = bottom, g = x, b = top;
        break;
    case 4:
        r = x, g = bottom, b = top;
        break;
    case 5:
        r = top, g = bottom, b = x;
        break;
    default:
        r = g = b = 0.0f;
        break;
    }
}

/** Hue in degrees of the channel that is the maximum, d = max - min > 0. */
float hueOf(float r, float g, float b, float max, float d)
{
    float h;
    // The exact comparison works because max is a copy of one of the channels. On a tie red is
    // tested first: yellow (1, 1, 0) gives (1 - 0) / 1 = 1, so 60 degrees. Adding 6 where g < b
    // keeps the hue from going negative: (1, 0, 0.5) gives 5.5, so 330 degrees.
    if (r == max)
        h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (g == max)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    return h * 60.0f;
}

uint8_t unitToByte(float v)
{
    // Truncates instead of rounding: 0.5 gives 127.5 and so 127. Values outside 0..1 are clamped
    // here, which the float conversions leave to their caller.
    return sxTruncToByte(v * 255.0f);
}
} // namespace

void rgbToYuv(float& y, float& u, float& v, float r, float g, float b)
{
    const double R = r, G = g, B = b;
    // The Y weights add up to 1 and those of U and of V to 0, so a grey keeps its value in Y and
    // has U = V = 0 up to rounding.
    y = float(0.299 * R + 0.587 * G + 0.114 * B);
    u = float(0.436 * B - (0.147 * R + 0.289 * G));
    v = float(0.615 * R - 0.515 * G - 0.1 * B);
}

void yuvToRgb(float& r, float& g, float& b, float y, float u, float v)
{
    // The inverse of the rounded weights in rgbToYuv. The tiny terms are part of that inverse;
    // with zeros in their place the two functions would no longer undo each other as closely.
    static const double m[9] = {1.0, -3.945707070708279e-05, 1.139827967171717,
                                1.0, -0.39461016414141414,   -0.5805003156565657,
                                1.0, 2.0319996843434343,     -0.0004813762626262513};
    product(r, g, b, m, y, u, v);
}

void rgbToYcbcr(float& y, float& cb, float& cr, float r, float g, float b)
{
    const double R = r, G = g, B = b;
    // The Y weights add up to 219, which spans 16 to 235. The chroma weights cancel for greys,
    // which leaves the offset of 128.
    y = float(16.0 + 65.481 * R + 128.553 * G + 24.966 * B);
    cb = float(128.0 + 112.0 * B - (37.797 * R + 74.203 * G));
    cr = float(128.0 + 112.0 * R - 93.786 * G - 18.214 * B);
}

void ycbcrToRgb(float& r, float& g, float& b, float y, float cb, float cr)
{
    // Takes the offsets off first; the factor is 1 / 219. Y 125.5 with both chromas at 128 gives
    // (125.5 - 16) / 219 = 0.5 in each channel.
    const double Y = (double(y) - 16.0) * 0.004566210045662101, Cb = double(cb) - 128.0, Cr = double(cr) - 128.0;
    r = float(Y + 1.1808799897946416e-09 * Cb + 0.006258928969943936 * Cr);
    g = float(Y - 0.0015363236860449021 * Cb - 0.003188110949655707 * Cr);
    b = float(Y + 0.007910716233554741 * Cb + 1.1977497040190077e-08 * Cr);
}

void rgbToYpbpr(float& y, float& pb, float& pr, float r, float g, float b)
{
    const double R = r, G = g, B = b;
    // Pure blue gives Pb = 0.5 and pure red Pr = 0.5, so both differences run from about -0.5 to
    // 0.5 around grey.
    y = float(0.299 * R + 0.587 * G + 0.114 * B);
    pb = float(0.5 * B - (0.1687367 * R + 0.331264 * G));
    pr = float(0.5 * R - 0.418688 * G - 0.081312 * B);
}

void ypbprToRgb(float& r, float& g, float& b, float y, float pb, float pr)
{
    static const double m[9] = {0.9999999999991468, -1.2188941887145875e-06, 1.401999588656144,
                                0.9999997591050251, -0.34413567816504304,    -0.7141364933164679,
                                1.0000012404000462, 1.772000066072304,       2.1453384174593273e-06};
    product(r, g, b, m, y, pb, pr);
}

void rgbToYcbcrFull(float& y, float& cb, float& cr, float r, float g, float b)
{
    rgbToYpbpr(y, cb, cr, r, g, b);
    // Only the centre moves: the signed differences of rgbToYpbpr shift into 0..1, and
    // ycbcrFullToRgb takes the same 0.5 off again.
    cb += 0.5f;
    cr += 0.5f;
}

void ycbcrFullToRgb(float& r, float& g, float& b, float y, float cb, float cr)
{
    ypbprToRgb(r, g, b, y, cb - 0.5f, cr - 0.5f);
}

void rgbToYdbdr(float& y, float& db, float& dr, float r, float g, float b)
{
    const double R = r, G = g, B = b;
    y = float(0.299 * R + 0.587 * G + 0.114 * B);
    db = float(1.333 * B - (0.45 * R + 0.883 * G));
    // Dr runs against red: pure red gives -1.333. The red row of the matrix in ydbdrToRgb
    // therefore has a negative Dr weight, and the two signs must change together.
    dr = float(1.116 * G - 1.333 * R + 0.217 * B);
}

void ydbdrToRgb(float& r, float& g, float& b, float y, float db, float dr)
{
    static const double m[9] = {1.0, 9.2303716147657e-05,  -0.5259126306618653,
                                1.0, -0.12913289889050927, 0.26789932820759876,
                                1.0, 0.6646790599789548,   -7.9202543533108e-05};
    product(r, g, b, m, y, db, dr);
}

void rgbToYiq(float& y, float& i, float& q, float r, float g, float b)
{
    static const double m[9] = {0.299, 0.587, 0.114, 0.595716, -0.274453, -0.321263, 0.211456, -0.522591, 0.311135};
    product(y, i, q, m, r, g, b);
}

void yiqToRgb(float& r, float& g, float& b, float y, float i, float q)
{
    static const double m[9] = {1.0, 0.9562957197589482,   0.6210244164652611,
                                1.0, -0.27212209931851045, -0.647380596825695,
                                1.0, -1.1069890167364902,  1.7046149983646481};
    product(r, g, b, m, y, i, q);
}

void rgbToHsv(float& h, float& s, float& v, float r, float g, float b)
{
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float d = max - min;
    v = max;
    // Grey has no hue and would divide by d = 0 in hueOf. Written as a negation, the test also
    // sends a NaN difference this way.
    if (!(d > 0.0f))
    {
        h = s = 0.0f;
        return;
    }
    h = hueOf(r, g, b, max, d);
    s = d / max;
}

void hsvToRgb(float& r, float& g, float& b, float h, float s, float v)
{
    // The brightest channel is v and the darkest v - chroma. Hue 90, s 0.5, v 0.8 gives chroma
    // 0.4, bottom 0.4 and the colour (0.6, 0.8, 0.4).
    const float chroma = s * v;
    fromHueSextant(r, g, b, h, chroma, v - chroma);
}

void rgbToHsl(float& h, float& s, float& l, float r, float g, float b)
{
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float d = max - min;
    l = (min + max) * 0.5f;
    if (!(d > 0.0f))
    {
        h = s = 0.0f;
        return;
    }
    h = hueOf(r, g, b, max, d);
    // Saturation is the spread as a share of the widest spread possible at this lightness. (0.4,
    // 0.1, 0.1) has d = 0.3 and l = 0.25, so s = 0.3 / 0.5 = 0.6.
    s = l <= 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
}

void hslToRgb(float& r, float& g, float& b, float h, float s, float l)
{
    // Undoes the share taken in rgbToHsl, then centres the spread on l: l = 0.25 and s = 0.6 give
    // chroma 0.3 and a darkest channel of 0.25 - 0.15 = 0.1.
    const float chroma = (l <= 0.5f ? 2.0f * l : 2.0f - 2.0f * l) * s;
    fromHueSextant(r, g, b, h, chroma, l - chroma * 0.5f);
}

void rgbToHsi(float& h, float& s, float& i, float r, float g, float b)
{
    i = (r + g + b) / 3.0f;
    // Black leaves early, because the saturation below divides by i.
    if (!(i > 0.0f))
    {
        h = s = 0.0f;
        return;
    }
    s = 1.0f - std::min({r, g, b}) / i;
    // The hue is the angle of the colour in the plane across the grey axis, with red at 0. atan2
    // answers in -180..180, so the negative half is moved up a turn: blue (0, 0, 1) gives -120 and
    // then 240.
    h = float(std::atan2(double(g - b) * 0.866025403784439, double(2.0f * r - g - b) * 0.5) * 57.29577951308232);
    if (h < 0.0f)
        h += 360.0f;
}

void hsiToRgb(float& r, float& g, float& b, float h, float s, float i)
{
    constexpr double toRadians = 0.017453292519943295;
    h = h - std::floor(h / 360.0f) * 360.0f;
    // In each third of the circle one channel is the lowest and equals t, one comes from lifted,
    // and the last is what remains of the sum 3 * i. The order of the lines matters, as the last
    // channel reads the other two.
    const float t = (1.0f - s) * i;
    // angle is the hue within its third, 0 to 120, so the divisor cos(60 - angle) stays at 0.5 or
    // more. Results are not clamped: hue 0, s = 1, i = 0.5 gives (1 / 0.5 + 1) * 0.5 = 1.5 for
    // red.
    auto lifted = [&](float angle)
    { return float((double(s) * std::cos(angle * toRadians) / std::cos((60.0 - angle) * toRadians) + 1.0) * i); };
    if (h < 120.0f)
    {
        b = t;
        r = lifted(h);
        g = 3.0f * i - r - b;
    }
    else if (h < 240.0f)
    {
        r = t;
        g = lifted(h - 120.0f);
        b = 3.0f * i - r - g;
    }
    else
    {
        g = t;
        b = lifted(h - 240.0f);
        r = 3.0f * i - g - b;
    }
}

void xyzToSrgb(float& r, float& g, float& b, float x, float y, float z)
{
    static const double m[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.204, 1.057};
    float c[3];
    product(c[0], c[1], c[2], m, x, y, z);
    // Taken before the loop, because the loop overwrites the channels and all three must move by
    // the same amount: (-0.1, 0.2, 0.5) becomes (0, 0.3, 0.6).
    const float lowest = std::min({c[0], c[1], c[2]});
    for (float& v : c)
    {
        if (lowest < 0.0f)
            v -= lowest;
        // The sRGB curve, straight near black and a power above it; the exponent is 1 / 2.4 in
        // float precision. Channels above 1 pass through and stay above 1.
        v = v <= 0.0031306684425005883f ? 12.92f * v
                                        : float(1.055 * std::pow(double(v), double(0.4166666567325592f)) - 0.055);
    }
    r = c[0];
    g = c[1];
    b = c[2];
}

void labToXyz(float& x, float& y, float& z, float l, float a, float bStar)
{
    // Rebuilds the three cube-root values from L*, a* and b*, then scales by the white point: L =
    // 100 with a = b = 0 makes all three 1 and returns white itself.
    const double fy = (double(l) + 16.0) / 116.0;
    const double fx = double(a) / 500.0 + fy;
    const double fz = fy - double(bStar) / 200.0;
    x = float(0.950456 * labCurveInverse(fx));
    y = float(labCurveInverse(fy));
    z = float(1.088754 * labCurveInverse(fz));
}

void xyzToLuv(float& l, float& u, float& v, float x, float y, float z)
{
    const double q = double(x) + 15.0 * double(y) + 3.0 * double(z);
    // Black has q = 0 and no chromaticity; the ratios are then set to 0 in place of a division by
    // zero. The constants subtracted below are the u' and v' of the white point, so neutral
    // colours get u = v = 0.
    const double uPrime = q > 0.0 ? 4.0 * double(x) / q : 0.0;
    const double vPrime = q > 0.0 ? 9.0 * double(y) / q : 0.0;
    float a, bStar;
    xyzToLab(x, y, z, l, a, bStar); // L* alone: 116 f(Y) - 16
    u = float(13.0 * double(l) * (uPrime - 0.19783940212891712));
    v = float(13.0 * double(l) * (vPrime - 0.46834220078579497));
}

void luvToXyz(float& x, float& y, float& z, float l, float u, float v)
{
    const double Y = labCurveInverse((double(l) + 16.0) / 116.0);
    // Skips the division at l = 0. The value is then of no weight, since Y comes out as 0 there
    // and x and z are both multiples of Y.
    const double uPrime = (l == 0.0f ? double(u) : double(u) / double(l)) / 13.0 + 0.19783940212891712;
    const double vPrime = (l == 0.0f ? double(v) : double(v) / double(l)) / 13.0 + 0.46834220078579497;
    y = float(Y);
    if (vPrime == 0.0)
    {
        x = z = 0.0f; // no chromaticity to rebuild from
        return;
    }
    x = float(9.0 * uPrime / (4.0 * vPrime) * Y);
    z = float(((3.0 - 0.75 * uPrime) / vPrime - 5.0) * Y);
}

void xyzToLch(float& l, float& c, float& h, float x, float y, float z)
{
    float a, bStar;
    xyzToLab(x, y, z, l, a, bStar);
    c = float(std::sqrt(double(a) * a + double(bStar) * bStar));
    // The angle of (a, b) as a hue, moved from -180..180 into 0..360: a = 0, b = -50 gives -90 and
    // then 270. A colour with a = b = 0 gets hue 0.
    double hue = std::atan2(double(bStar), double(a)) * 180.0 / 3.141592653589793;
    if (hue < 0.0)
        hue += 360.0;
    h = float(hue);
}

void lchToXyz(float& x, float& y, float& z, float l, float c, float h)
{
    // Sine and cosine repeat each turn, so the hue needs no wrapping here.
    const double radians = double(h) * 0.017453292519943295;
    labToXyz(x, y, z, l, float(double(c) * std::cos(radians)), float(double(c) * std::sin(radians)));
}

void xyzToCat02Lms(float& l, float& m, float& s, float x, float y, float z)
{
    // Each row adds up to 1, so X = Y = Z = 1 maps to (1, 1, 1). The D65 white does not: its l is
    // about 0.949.
    static const double matrix[9] = {0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.003, 0.0136, 0.9834};
    product(l, m, s, matrix, x, y, z);
}

void cat02LmsToXyz(float& x, float& y, float& z, float l, float m, float s)
{
    // The inverse of the matrix in xyzToCat02Lms; a change to one needs the other recomputed.
    static const double matrix[9] = {1.096123820835514,  -0.278869000218287, 0.182745179382773,
                                     0.454369041975359,  0.473533154307412,  0.072097803717229,
                                     -0.009627608738429, -0.005698031216113, 1.015325639954543};
    product(x, y, z, matrix, l, m, s);
}

void rgbToLab(float& l, float& a, float& bStar, float r, float g, float b)
{
    float x, y, z;
    // srgbToXyz and xyzToLab take their inputs first and outputs last, the reverse of the
    // functions here. All are floats, so swapped groups of arguments are easy to miss.
    srgbToXyz(r, g, b, x, y, z);
    xyzToLab(x, y, z, l, a, bStar);
}

// Channels can come out above 1 for colours outside sRGB, as xyzToSrgb only lifts negative ones;
// the image functions clamp when they store bytes.
void labToRgb(float& r, float& g, float& b, float l, float a, float bStar)
{
    float x, y, z;
    labToXyz(x, y, z, l, a, bStar);
    xyzToSrgb(r, g, b, x, y, z);
}

void rgbToLuv(float& l, float& u, float& v, float r, float g, float b)
{
    float x, y, z;
    srgbToXyz(r, g, b, x, y, z);
    xyzToLuv(l, u, v, x, y, z);
}

// Black survives the round trip: l = 0 makes Y = 0, and with it x and z.
void luvToRgb(float& r, float& g, float& b, float l, float u, float v)
{
    float x, y, z;
    luvToXyz(x, y, z, l, u, v);
    xyzToSrgb(r, g, b, x, y, z);
}

void rgbToLch(float& l, float& c, float& h, float r, float g, float b)
{
    float x, y, z;
    srgbToXyz(r, g, b, x, y, z);
    xyzToLch(l, c, h, x, y, z);
}

// A hue outside 0..360 is accepted, because lchToXyz uses it only through sine and cosine.
void lchToRgb(float& r, float& g, float& b, float l, float c, float h)
{
    float x, y, z;
    lchToXyz(x, y, z, l, c, h);
    xyzToSrgb(r, g, b, x, y, z);
}

void rgbToCat02Lms(float& l, float& m, float& s, float r, float g, float b)
{
    // The sRGB curve is undone on the way to XYZ, so the cone values are of linear light.
    float x, y, z;
    srgbToXyz(r, g, b, x, y, z);
    xyzToCat02Lms(l, m, s, x, y, z);
}

void cat02LmsToRgb(float& r, float& g, float& b, float l, float m, float s)
{
    float x, y, z;
    cat02LmsToXyz(x, y, z, l, m, s);
    xyzToSrgb(r, g, b, x, y, z);
}

namespace
{
/** Linear light of every byte: the sRGB curve once per level instead of once per channel. */
const std::array<double, 256>& linearLevels()
{
    // A static local is initialised once even when several bands arrive together, and later calls
    // only read it.
    static const std::array<double, 256> table = []
    {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = srgbToLinear(float(i) / 255.0f);
        return t;
    }();
    return table;
}

void byteLab(const uint8_t* p, float& l, float& a, float& bStar)
{
    // The byte p[0] is alpha and takes no part; red, green and blue index the table directly, so
    // no range check is needed.
    const std::array<double, 256>& linear = linearLevels();
    float x, y, z;
    linearRgbToXyz(linear[p[1]], linear[p[2]], linear[p[3]], x, y, z);
    xyzToLab(x, y, z, l, a, bStar);
}

/** Rows of the overlap of two images on all cores. */
template <typename Row> void forOverlapRows(int w1, int h1, int w2, int h2, Row row)
{
    // Rows of different bands run at the same time, so row may write only to its own line y and
    // must not change shared data. Lines and columns beyond the overlap are left as they were.
    const int W = std::min(w1, w2), H = std::min(h1, h2);
    if (W <= 0 || H <= 0)
        return;
    // Allows bands of an eighth of the usual minimum height; the integer division can reach 0,
    // hence the floor of one row.
    runInBands(H, std::max(1, sxMinRowsPerBand(W) / 8),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                       row(y, W);
               });
}
} // namespace

void rgbaImageToLabFloat(const SxImageRgbaBytes& source, SxImageRgbaFloat& destination)
{
    // The destination must already have its pixels; nothing is allocated, and a missing buffer on
    // either side makes the call do nothing.
    if (source.data == nullptr || destination.data == nullptr)
        return;
    forOverlapRows(source.width, source.height, destination.width, destination.height,
                   [&](int y, int W)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       float* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x, in += 4, out += 4)
                       {
                           out[0] = float(in[0]);
                           byteLab(in, out[1], out[2], out[3]);
                       }
                   });
}

void rgbaImageToLabBytes(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    forOverlapRows(source.width, source.height, destination.width, destination.height,
                   [&](int y, int W)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x, in += 4, out += 4)
                       {
                           // All three results are held in locals before the first write, so
                           // source and destination may be the same image.
                           float l, a, bStar;
                           byteLab(in, l, a, bStar);
                           out[0] = in[0];
                           // L of 0..100 is spread over the byte range and a and b are shifted to
                           // centre on 128. Truncation comes after the shift: L = 50 gives 127,
                           // and a = -0.4 gives 127.6 and so 127.
                           out[1] = sxTruncToByte(l * 2.55f);
                           out[2] = sxTruncToByte(a + 128.0f);
                           out[3] = sxTruncToByte(bStar + 128.0f);
                       }
                   });
}

void labFloatImageToRgba(SxImageRgbaBytes& destination, const SxImageRgbaFloat& source)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    forOverlapRows(source.width, source.height, destination.width, destination.height,
                   [&](int y, int W)
                   {
                       const float* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x, in += 4, out += 4)
                       {
                           float r, g, b;
                           labToRgb(r, g, b, in[1], in[2], in[3]);
                           // Alpha is already on the 0..255 scale, so it goes to a byte without
                           // the factor of 255 that the colour channels need.
                           out[0] = sxTruncToByte(in[0]);
                           out[1] = unitToByte(r);
                           out[2] = unitToByte(g);
                           out[3] = unitToByte(b);
                       }
                   });
}

void labBytesImageToRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    forOverlapRows(source.width, source.height, destination.width, destination.height,
                   [&](int y, int W)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x, in += 4, out += 4)
                       {
                           float r, g, b;
                           // Undoes the packing of rgbaImageToLabBytes: 127 gives L of about 49.8,
                           // and 128 gives a or b = 0. The fractions cut off when packing are not
                           // recovered, so a round trip need not return the same bytes.
                           labToRgb(r, g, b, float(in[1]) / 2.55f, float(in[2]) - 128.0f, float(in[3]) - 128.0f);
                           out[0] = in[0];
                           out[1] = unitToByte(r);
                           out[2] = unitToByte(g);
                           out[3] = unitToByte(b);
                       }
                   });
}

void labLightnessToAlpha(const SxImageRgbaFloat& source, SxImageAlphaByte& destination)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    forOverlapRows(source.width, source.height, destination.width, destination.height,
                   [&](int y, int W)
                   {
                       // The mask has one byte per pixel and the Lab image four floats, hence the
                       // separate indexing; slot 1 is L. L = 50 gives 127.5 and so 127.
                       const float* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                           out[x] = sxTruncToByte(in[size_t(x) * 4 + 1] / 100.0f * 255.0f);
                   });
}

void alphaToLabLightness(SxImageRgbaFloat& destination, const SxImageAlphaByte& source)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    forOverlapRows(source.width, source.height, destination.width, destination.height,
                   [&](int y, int W)
                   {
                       // Writes slot 1 alone, so the destination should already hold a Lab image
                       // whose colour is to be kept. A mask value of 51 gives L = 20.
                       const uint8_t* in = source.getLinePointer(y);
                       float* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                           out[size_t(x) * 4 + 1] = float(in[x]) / 255.0f * 100.0f;
                   });
}
