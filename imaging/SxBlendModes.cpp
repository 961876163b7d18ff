// Layer blend modes, their pixel operators and two composite filters.
#include "imaging/SxBlendModes.h"

#include "imaging/SxBlendSupport.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxGreyGamma.h"
#include "imaging/SxHslPixel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace sxblend;

namespace
{
SxPixel hslMix(SxPixel hueFrom, SxPixel lightnessFrom, SxPixel saturationFrom, int alpha) noexcept
{
    rgbToHslInt(hueFrom);
    rgbToHslInt(lightnessFrom);
    rgbToHslInt(saturationFrom);
    SxPixel c{uint8_t(alpha), hueFrom.r, lightnessFrom.g, saturationFrom.b};
    hslToRgbInt(c);
    return c;
}

inline int screenChannel(int a, int b) noexcept
{
    return int(255.0f - float((255 - b) * (255 - a)) / 255.0f);
}

inline int burnChannel(int a, int b) noexcept
{
    if (b == 0)
        return 0;
    const double q = double((1.0f - float(a) / 255.0f) / (float(b) / 255.0f));
    return sxTruncToByte(255.0 * std::max(0.0, 1.0 - q));
}

inline int dodgeChannel(int a, int b) noexcept
{
    return std::min(255, a * 256 / (256 - b));
}

SxPixel overlayStretched(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, int x, int y) noexcept
{
    if (b.width == a.width && b.height == a.height)
        return pixelAt(b, x, y);
    const int bx = int(float(x) * (float(b.width) / float(a.width)));
    const int by = int(float(y) * (float(b.height) / float(a.height)));
    return pixelAt(b, bx, by);
}

} // namespace

//==================================================================================================
// Pixel operators

void colourDodgePixel(SxPixel& p, uint32_t k) noexcept
{
    const SxPixel c = SxPixel::fromPacked(k);
    p = perChannel(p, c, p.a, [](int v, int w) { return int(std::min(255u, unsigned(v) * 256u / unsigned(256 - w))); });
}

void colourDodgePixelByAlpha(SxPixel& p, uint32_t k) noexcept
{
    const uint8_t alpha = SxPixel::fromPacked(k).a;
    colourDodgePixel(p, sxPackColour(alpha, alpha, alpha, alpha));
}

void colourDodgeOnto(SxPixel& p, uint32_t a, uint32_t b) noexcept
{
    const SxPixel pa = SxPixel::fromPacked(a), pb = SxPixel::fromPacked(b);
    const SxPixel q = perChannel(pa, pb, pa.a, dodgeChannel);
    p = lerp(p, q, float(pb.a) / 255.0f);
}

void burnOnto(SxPixel& p, uint32_t a, uint32_t b) noexcept
{
    const SxPixel pa = SxPixel::fromPacked(a), pb = SxPixel::fromPacked(b);
    const SxPixel q = perChannel(
        pa, pb, pa.a,
        [](int x, int y)
        { return int(sxTruncToByte(float(x) - (1.0f - float(y) / 255.0f) * ((1.0f - float(x) / 255.0f) * 255.0f))); });
    p = lerp(p, q, float(pb.a) / 255.0f);
}

void overlayPixelOver(SxPixel& p, uint32_t a, uint32_t b) noexcept
{
    const SxPixel pa = SxPixel::fromPacked(a), pb = SxPixel::fromPacked(b);
    const SxPixel c = perChannel(pb, pa, int(float(pa.a) * float(pb.a) / 255.0f), overlayChannel);
    p = over(p, c);
}

void overlayPixelByAlpha(SxPixel& p, uint32_t a, uint32_t b) noexcept
{
    const SxPixel pa = SxPixel::fromPacked(a), pb = SxPixel::fromPacked(b);
    const SxPixel grey{pa.a, pa.a, pa.a, pa.a};
    p = over(p, perChannel(pb, grey, pb.a, overlayChannel));
}

//==================================================================================================
// Colour-image blends

void colourBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel)
                { return lerp(pb, hslMix(pa, pb, pa, pb.a), float(pa.a) / 255.0f); });
}

void colourBlendOverRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                { return lerp(old, hslMix(pa, pb, pa, pa.a), float(pb.a) / 255.0f); });
}

void hueBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                { return lerp(old, hslMix(pa, pb, pb, pa.a), float(pb.a) / 255.0f); });
}

void screenBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                { return lerp(old, perChannel(pa, pb, pb.a, screenChannel), float(pb.a) / 255.0f); });
}

void screenColourRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, uint32_t k)
{
    const SxPixel pk = SxPixel::fromPacked(k);
    forEachPixel(d, wholeSpan(a.width, a.height),
                 [&](int x, int y, SxPixel old)
                 { return lerp(old, perChannel(pixelAt(a, x, y), pk, pk.a, screenChannel), float(pk.a) / 255.0f); });
}

void overlayOpacityRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float opacity)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                { return over(old, perChannel(pb, pa, sxTruncToByte(float(pb.a) * opacity), overlayChannel)); });
}

void softLightBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxRect* rect)
{
    blendPixels(d, spanOf(rect, a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel)
                {
                    const SxPixel c = perChannel(
                        pa, pb, pa.a,
                        [](int av, int bv)
                        {
                            return std::min(255, round255(round255(av * bv) * (255 - av)) +
                                                     round255(av * (255 - round255((255 - av) * (255 - bv)))));
                        });
                    return lerp(pa, c, float(pb.a) / 255.0f);
                });
}

void lightenScaledRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f)
{
    blendPixels(d, wholeSpan(d.width, d.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                {
                    const SxPixel c = perChannel(
                        pa, pb, old.a, [f](int av, int bv) { return std::max(av, int(sxTruncToByte(float(bv) * f))); });
                    return lerp(old, c, float(pb.a) / 255.0f);
                });
}

void darkenBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    forEachPixel(d, wholeSpan(a.width, a.height),
                 [&](int x, int y, SxPixel old) {
                     return perChannel(pixelAt(a, x, y), pixelAt(b, x, y), old.a,
                                       [](int av, int bv) { return std::min(av, bv); });
                 });
}

void normalBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                {
                    const float aa = float(pa.a), ba = float(pb.a);
                    const float o = (255.0f - aa) * ba / 255.0f + aa;
                    if (!(o > 0.0f))
                        return old; // both transparent: mixed in with weight 0
                    const float wb = ba / o, wa = aa / o;
                    const SxPixel c =
                        perChannel(pa, pb, int(o),
                                   [&](int av, int bv) { return int(sxTruncToByte(float(bv) * wb + float(av) * wa)); });
                    return lerp(old, c, float(c.a) / 255.0f);
                });
}

void colourDodgeBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                { return lerp(old, perChannel(pa, pb, pa.a, dodgeChannel), float(pb.a) / 255.0f); });
}

void colourBurnBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                { return lerp(old, perChannel(pa, pb, pa.a, burnChannel), float(pb.a) / 255.0f * f); });
}

void colourBurnByMaskRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageAlphaByte& mask, float opacity,
                          const SxRect* rect)
{
    forEachPixel(d, spanOf(rect, a.width, a.height),
                 [&](int x, int y, SxPixel old)
                 {
                     const SxPixel pa = pixelAt(a, x, y);
                     const int m = valueAt(mask, x, y);
                     const SxPixel grey{0, uint8_t(m), uint8_t(m), uint8_t(m)};
                     return lerp(old, perChannel(pa, grey, pa.a, burnChannel), opacity);
                 });
}

void linearBurnBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                {
                    return lerp(old,
                                perChannel(pa, pb, pa.a, [](int av, int bv) { return std::max(0, av + bv - 255); }),
                                float(pb.a) / 255.0f);
                });
}

void multiplyBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxRect* rect)
{
    blendPixels(d, spanOf(rect, a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old) {
                    return lerp(old, perChannel(pa, pb, pa.a, [](int av, int bv) { return (bv * av) >> 8; }),
                                float(pb.a) / 255.0f);
                });
}

void multiplyColourMaskedRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageAlphaByte& mask, uint32_t k)
{
    const SxPixel pk = SxPixel::fromPacked(k);
    forEachPixel(d, wholeSpan(a.width, a.height),
                 [&](int x, int y, SxPixel old)
                 {
                     const SxPixel c = perChannel(pixelAt(a, x, y), pk, pixelAt(a, x, y).a,
                                                  [](int av, int kv) { return round255(av * kv); });
                     return lerp(old, c, float(round255(int(pk.a) * valueAt(mask, x, y))) / 255.0f);
                 });
}

void dodgeBurnMixBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    forEachPixel(
        d, wholeSpan(a.width, a.height),
        [&](int x, int y, SxPixel old)
        {
            const SxPixel pa = pixelAt(a, x, y), pb = pixelAt(b, x, y);
            SxPixel dodge, burn;
            colourDodgeOnto(dodge, pa.toPacked(), pb.toPacked());
            burnOnto(burn, pa.toPacked(), pb.toPacked());
            auto mix = [](int y2, int y1, int bv)
            { return int(sxTruncToByte((1.0f - float(bv) / 255.0f) * float(y2) + float(y1) * float(bv) / 255.0f)); };
            const SxPixel c{pa.a, uint8_t(mix(burn.r, dodge.r, pb.r)), uint8_t(mix(burn.g, dodge.g, pb.g)),
                            uint8_t(mix(burn.b, dodge.b, pb.b))};
            SxPixel out = lerp(old, c, float(pb.a) / 255.0f);
            out.a = old.a;
            return out;
        });
}

void softDodgeBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(b.width, b.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel)
                {
                    return perChannel(pa, pb, pb.a,
                                      [](int xv, int yv)
                                      {
                                          if (xv + yv < 256)
                                              return xv == 255 ? 255 : clampInt(yv * 128 / (255 - xv));
                                          return clampInt(255 + (xv - 255) * 128 / yv);
                                      });
                });
}

void overlayBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxRect* rect)
{
    overlayBlendRgbaOpacity(d, a, b, 1.0f, rect);
}

void overlayBlendRgbaOpacity(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float opacity,
                             const SxRect* rect)
{
    // Stretched reads of B would race with the writes when B is the destination: read a copy.
    const bool stretchedInPlace = &d == &b && (b.width != a.width || b.height != a.height);
    const SxOwned<SxImageRgbaBytes> copy(stretchedInPlace ? b.clone() : nullptr);
    const SxImageRgbaBytes& source = copy != nullptr ? *copy : b;
    forEachPixel(d, spanOf(rect, a.width, a.height),
                 [&](int x, int y, SxPixel old)
                 {
                     const SxPixel pa = pixelAt(a, x, y), pb = overlayStretched(a, source, x, y);
                     const int alpha = int(uint8_t(int(float(pb.a) * float(pa.a) / 255.0f)));
                     const int scaled = opacity == 1.0f ? alpha : sxTruncToByte(float(alpha) * opacity);
                     return over(old, perChannel(pa, pb, scaled, overlayChannel));
                 });
}

void overlayBlendRgbaMasked(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                            const SxImageAlphaByte& mask, const SxRect* rect)
{
    forEachPixel(d, spanOf(rect, a.width, a.height),
                 [&](int x, int y, SxPixel old)
                 {
                     const SxPixel pa = pixelAt(a, x, y), pb = pixelAt(b, x, y);
                     const int alpha = round255(round255(int(pa.a) * int(pb.a)) * valueAt(mask, x, y));
                     return over(old, perChannel(pa, pb, alpha, overlayChannel));
                 });
}

void overlayColourMasked(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageAlphaByte& mask, uint32_t k,
                         const SxRect* rect)
{
    const SxPixel pk = SxPixel::fromPacked(k);
    forEachPixel(d, spanOf(rect, a.width, a.height),
                 [&](int x, int y, SxPixel old)
                 {
                     const SxPixel pa = pixelAt(a, x, y);
                     const int alpha = int(float(pa.a) * float(round255(valueAt(mask, x, y) * int(pk.a))) / 255.0f);
                     return over(old, perChannel(pa, pk, alpha, overlayChannel));
                 });
}

void hardLightGreyDistanceRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f,
                               int greyLevel)
{
    blendPixels(d, wholeSpan(d.width, d.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel old)
                {
                    const int grey = (int(pb.r) + int(pb.g) + int(pb.b)) / 3;
                    const float distance = float(std::abs(grey - greyLevel)) / 255.0f;
                    const int alpha = sxTruncToByte(distance * float(int(pb.a) * int(pa.a)) * f / 255.0f);
                    return over(old, perChannel(pa, pb, alpha, hardChannel));
                });
}

void reflectBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    blendPixels(d, wholeSpan(b.width, b.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel) {
                    return perChannel(pa, pb, pb.a,
                                      [](int av, int bv) { return av == 255 ? 255 : clampInt(bv * bv / (255 - av)); });
                });
}

void darkenMixRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f)
{
    blendPixels(d, wholeSpan(d.width, d.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel)
                {
                    const SxPixel c = perChannel(pa, pb, pa.a, [](int av, int bv) { return std::min(av, bv); });
                    return lerp(c, pa, 1.0f - f);
                });
}

//==================================================================================================
// 8-bit blends

void screenAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    forEachValue(d, wholeSpan(a.width, a.height),
                 [&](int x, int y, int) { return screenChannel(valueAt(a, x, y), valueAt(b, x, y)); });
}

void overlayAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    forEachValue(d, wholeSpan(a.width, a.height),
                 [&](int x, int y, int) { return overlayChannel(valueAt(b, x, y), valueAt(a, x, y)); });
}

void lightenScaledAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b, float f)
{
    forEachValue(d, wholeSpan(d.width, d.height),
                 [&](int x, int y, int old)
                 {
                     const int bv = valueAt(b, x, y);
                     const int m = std::max(valueAt(a, x, y), int(sxTruncToByte(float(bv) * f)));
                     const int w = int(float(bv) / 255.0f * 256.0f);
                     return (w * m + (256 - w) * old + 127) >> 8;
                 });
}

void multiplyAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    forEachValue(d, wholeSpan(a.width, a.height),
                 [&](int x, int y, int) { return (valueAt(b, x, y) * valueAt(a, x, y)) >> 8; });
}

void hardLightAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b, const SxRect* rect)
{
    forEachValue(d, spanOf(rect, a.width, a.height),
                 [&](int x, int y, int) { return hardChannel(valueAt(a, x, y), valueAt(b, x, y)); });
}

//==================================================================================================
// Composite filters

void dodgeBurnSketchRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f)
{
    blendPixels(d, wholeSpan(a.width, a.height), a, b,
                [&](SxPixel pa, SxPixel pb, SxPixel)
                {
                    const int g = int(float(int(pb.r) + int(pb.g) + int(pb.b)) / 3.0f);
                    const uint32_t grey = sxPackColour(pb.a, uint8_t(g), uint8_t(g), uint8_t(g));
                    SxPixel dodge, burn;
                    colourDodgeOnto(dodge, pa.toPacked(), grey);
                    burnOnto(burn, pa.toPacked(), grey);
                    const float gf = float(g) / 255.0f;
                    auto mix = [gf](int y2, int y1)
                    { return uint8_t(sxTruncToByte(float(y2) * (1.0f - gf) + float(y1) * gf)); };
                    SxPixel p{pa.a, mix(burn.r, dodge.r), mix(burn.g, dodge.g), mix(burn.b, dodge.b)};
                    p = lerp(p, pa, 0.5f);
                    auto finish = [g](int c)
                    {
                        const int v = hardChannel(c, g);
                        return uint8_t(int(255.0f - float((255 - v) * (255 - g)) / 255.0f));
                    };
                    p = {p.a, finish(p.r), finish(p.g), finish(p.b)};
                    return lerp(p, pa, 1.0f - f);
                });
}

void blurredNegativeSoftLight(SxImageRgbaBytes& d, const SxImageRgbaBytes& s)
{
    greyscaleMix(d, s, 0.33f, 0.34f, 0.33f, 1.0f);
    d.invertColours();
    boxBlurRgba(d, d, float(std::max(d.width, d.height) * 10 / 1024));
    softLightBlendRgba(d, s, d);
}
