#pragma once
// The exact per-pixel arithmetic of blending and mixing, inline for the image loops.
// SxPixel's member functions are the public face; image operations in several files share these so
// that every path gives the same bytes. Pixels are four bytes A, R, G, B (see SxPixel).
#include <cstdint>

namespace SxPixelArithmetic
{
/** 1 / n computed in double and rounded to float, for n = a + k of the source-over rule. */
struct ReciprocalTable
{
    float values[512] = {};
};

constexpr ReciprocalTable makeReciprocalTable()
{
    ReciprocalTable t;
    for (int n = 1; n < 512; ++n)
        t.values[n] = float(1.0 / double(n));
    return t;
}

inline constexpr ReciprocalTable sourceOverReciprocals = makeReciprocalTable();

/** The source-over rule for an effective source alpha a in 1..254: the destination keeps
    k = (255 - a) * dA / 255 (rounded) of its weight; alpha becomes a + k; each colour channel is
    trunc(float(k * d + a * s) * float(1 / (a + k))), truncating like the rest of the system. */
inline void sourceOver(uint8_t* d, int sr, int sg, int sb, int a) noexcept
{
    int k = (255 - a) * d[0] + 128;
    k = (k + (k >> 8)) >> 8;
    const int n = a + k;
    const float r = sourceOverReciprocals.values[n];
    d[1] = uint8_t(int(float(k * d[1] + a * sr) * r));
    d[2] = uint8_t(int(float(k * d[2] + a * sg) * r));
    d[3] = uint8_t(int(float(k * d[3] + a * sb) * r));
    d[0] = uint8_t(n);
}

/** Blends a colour (bytes A, R, G, B) over a pixel with effective alpha a: 0 or less leaves the
    pixel, 255 or more copies all four bytes of the colour, anything between is sourceOver. */
inline void blendWithAlpha(uint8_t* d, const uint8_t* s, int a) noexcept
{
    if (a <= 0)
        return;
    if (a >= 255)
    {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = s[3];
        return;
    }
    sourceOver(d, s[1], s[2], s[3], a);
}

/** The masked rule, in double precision: h = (255 - dA) * g / 255 + dA; alpha = trunc(h); each
    channel = trunc((g * s + d * (h - g)) / h + 0.5). Rounds, unlike sourceOver. g is 1..255. */
inline void maskedOver(uint8_t* d, const uint8_t* s, int g) noexcept
{
    const double h = double((255 - d[0]) * g) / 255.0 + double(d[0]);
    const double inv = 1.0 / h;
    const double hg = h - double(g);
    for (int c = 1; c < 4; ++c)
        d[c] = uint8_t(int((double(g * s[c]) + double(d[c]) * hg) * inv + 0.5));
    d[0] = uint8_t(int(h));
}

/** trunc(d + (s - d) * t) in float, clamped to 0..255. Taken from d, so that for t in 0..1 the
    value never falls below both ends: s * t + d * (1 - t) summed two roundings and came out just
    under them (255 and 255 by float(1 / 3) gave 254.99998, truncated to 254). */
inline uint8_t mixChannel(int d, int s, float t) noexcept
{
    const float v = float(d) + float(s - d) * t;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(int(v));
}

/** All four channels of d moved toward s by t. */
inline void mixPixel(uint8_t* out, const uint8_t* d, const uint8_t* s, float t) noexcept
{
    out[0] = mixChannel(d[0], s[0], t);
    out[1] = mixChannel(d[1], s[1], t);
    out[2] = mixChannel(d[2], s[2], t);
    out[3] = mixChannel(d[3], s[3], t);
}
} // namespace SxPixelArithmetic
