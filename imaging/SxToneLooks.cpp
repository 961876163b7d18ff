// Tone looks, luminance band masks and the overlay blends they use.
#include "imaging/SxToneLooks.h"

#include "imaging/SxBlendModes.h"
#include "imaging/SxBlendSupport.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxGreyGamma.h"
#include "imaging/SxHslPixel.h"
#include "imaging/SxLevels.h"
#include "imaging/SxUnsharpMask.h"

#include <algorithm>
#include <cmath>

using namespace sxblend;

namespace
{
// Overlay with v as the base: v picks the branch and 0.0078125 is 1/128. A g of 128 is close to
// neutral (v = 64 stays 64, v = 200 stays 200); a larger g lightens and a smaller one darkens.
// Black and white bases do not move.
inline int overlayGrey(int v, int g) noexcept
{
    if (v < 128)
        return int(float(v * g) * 0.0078125f);
    return int(255.0f - float((255 - v) * (255 - g)) * 0.0078125f);
}

// Full effect below 0.45, none from 0.6 up, and a straight fall between them: r = 134 is about
// 0.525 and gives about 0.5.
inline float shadowRamp(int r) noexcept
{
    const float v = float(r) / 255.0f;
    if (v >= 0.6f)
        return 0.0f;
    if (v >= 0.45f)
        return 1.0f - (v - 0.45f) / 0.15f;
    return 1.0f;
}

// Works on its own copy of p, so callers can keep the untouched original and mix back toward it
// several times. A t of 0 gives p, 1 gives q; alpha is mixed as well.
inline SxPixel mixToward(SxPixel p, SxPixel q, float t) noexcept
{
    p.mixTowards(q.toPacked(), t);
    return p;
}

/** In HSL form: L overlaid with g, S scaled by b. */
inline void overlayLightness(SxPixel& hsl, int g, float b) noexcept
{
    // In HSL form the g field carries the lightness and b the saturation, so the pixel must have
    // been through rgbToHslInt first and needs hslToRgbInt before it is mixed or stored.
    hsl.g = uint8_t(std::clamp(overlayGrey(hsl.g, g), 0, 255));
    hsl.b = sxTruncToByte(float(hsl.b) * b);
}

inline SxPixel overlayGreyPixel(SxPixel p, int g) noexcept
{
    SxPixel out = p;
    overlayPixelByAlpha(out, sxPackColour(uint8_t(g), 0, 0, 0), p.toPacked());
    return out;
}

// Blur radii are given for an image whose longer side is 1024 and multiplied by this, so a look
// keeps its proportions at other sizes: 2048 x 1536 gives 2, and a radius of 142 becomes 284.
float unitOf(const SxImageRgbaBytes& image) noexcept
{
    return float(std::max(image.width, image.height)) / 1024.0f;
}

SxImageAlphaByte lightnessMap(const SxImageRgbaBytes& source)
{
    SxImageAlphaByte map(source.width, source.height);
    // Each band writes only its own rows of the map, so the bands need no locking.
    runInBands(source.height, sxMinRowsPerBand(source.width),
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       const uint8_t* row = source.getLinePointer(y);
                       uint8_t* out = map.getLinePointer(y);
                       for (int x = 0; x < source.width; ++x)
                           out[x] = uint8_t(pixelLightness(SxPixel::fromPacked(sxLoadPacked(row + size_t(x) * 4))));
                   }
               });
    return map;
}

void invertInPlace(SxImageAlphaByte& mask)
{
    mask.invert();
}

/** Writes step(p, x, y) of every source pixel into a work image of the source's size, then hands the
    destination the overlap (so the destination may be the source). */
template <typename Step> void applyPerPixel(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, Step step)
{
    // The step is called from several bands at once, so it must only read what it captures.
    // Nothing reaches the destination until every source pixel has been read.
    SxImageRgbaBytes work(source.width, source.height);
    runInBands(source.height, sxMinRowsPerBand(source.width),
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = work.getLinePointer(y);
                       for (int x = 0; x < source.width; ++x)
                       {
                           const SxPixel p = SxPixel::fromPacked(sxLoadPacked(in + size_t(x) * 4));
                           sxStorePacked(out + size_t(x) * 4, step(p, x, y).toPacked());
                       }
                   }
               });
    destination.copyFrom(work);
}

/** The dodge and burn family's shared pixel rule; blend(s, o, dodge, burn) gives r. */
template <typename Blend>
void dodgeBurnFamily(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                     const SxImageAlphaByte& mask, bool greyOverlay, float amount, Blend blend)
{
    // Each pixel reads the source, overlay and mask only at its own position, so the source may be
    // the destination; bandedShadowHighlightLook relies on this.
    forEachPixel(destination, wholeSpan(source.width, source.height),
                 [&](int x, int y, SxPixel d)
                 {
                     const SxPixel s = pixelAt(source, x, y);
                     SxPixel o = pixelAt(overlay, x, y);
                     if (greyOverlay)
                     {
                         // The grey replaces the colour before the dodge and burn are computed, so
                         // blend also receives the grey overlay. The overlay's alpha is kept
                         // because it sets the mixing weight below.
                         const uint8_t g = uint8_t((int(o.r) + int(o.g) + int(o.b)) / 3);
                         o = {o.a, g, g, g};
                     }
                     SxPixel dodge, burn;
                     colourDodgeOnto(dodge, s.toPacked(), o.toPacked());
                     burnOnto(burn, s.toPacked(), o.toPacked());
                     SxPixel r = blend(o, dodge, burn);
                     r.a = s.a;
                     // The mix below also moves alpha, so the destination's own alpha is saved
                     // first for the layer's opacity.
                     const uint8_t keptAlpha = d.a;
                     d = mixToward(d, r, float(o.a) / 255.0f);
                     // The layer's opacity is the mask times the destination's former alpha times
                     // amount: mask 128, alpha 255 and amount 0.45 give 57. The layer then goes
                     // over the source pixel, so the old destination shows only through this
                     // layer.
                     d.a = uint8_t(int(float(valueAt(mask, x, y)) / 255.0f * float(keptAlpha) * amount));
                     SxPixel out = s;
                     out.blendOver(d.toPacked());
                     return out;
                 });
}

// The overlay channel slides the result from burn at 0 to dodge at 255: with overlay 64, dodge 200
// and burn 100 it is 125. The alpha of 0 is a placeholder, since dodgeBurnFamily sets it from the
// source.
SxPixel dodgeBurnMix(SxPixel o, SxPixel dodge, SxPixel burn) noexcept
{
    auto mix = [](int ov, int dv, int bv)
    { return uint8_t(sxTruncToByte((1.0f - float(ov) / 255.0f) * float(bv) + float(dv) * float(ov) / 255.0f)); };
    return {0, mix(o.r, dodge.r, burn.r), mix(o.g, dodge.g, burn.g), mix(o.b, dodge.b, burn.b)};
}

template <typename Product>
void multiplyThroughMask(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                         const SxImageAlphaByte& mask, float x, const SxRect* rect, Product product)
{
    forEachPixel(destination, spanOf(rect, source.width, source.height),
                 [&](int px, int py, SxPixel d)
                 {
                     const SxPixel s = pixelAt(source, px, py), o = pixelAt(overlay, px, py);
                     const SxPixel q{s.a, uint8_t(product((s.r * o.r) >> 8)), uint8_t(product((s.g * o.g) >> 8)),
                                     uint8_t(product((s.b * o.b) >> 8))};
                     // A zero mask, overlay alpha or x leaves the destination pixel, not the
                     // source pixel. The divisor is 65535 while 255 * 255 is 65025, so full mask
                     // and alpha with x = 1 weigh about 0.992: 100 mixed toward 200 ends at 199.
                     return mixToward(d, q, float(valueAt(mask, px, py)) * (float(o.a) * x) / 65535.0f);
                 });
}

template <typename Weight> void bandMask(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, Weight weight)
{
    // Only the common size is written; mask values beyond it keep what they held.
    const int w = std::min(image.width, mask.width), h = std::min(image.height, mask.height);
    runInBands(h, sxMinRowsPerBand(w),
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       const uint8_t* in = image.getLinePointer(y);
                       uint8_t* out = mask.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           const uint8_t* p = in + size_t(x) * 4;
                           // Byte 0 of a pixel is alpha, so the average starts at byte 1. It is
                           // truncated to a whole level, and the band limits are compared with
                           // that level.
                           const int v = int(float(int(p[1]) + int(p[2]) + int(p[3])) / 3.0f) & 255;
                           out[x] = sxTruncToByte(std::clamp(weight(v), 0.0f, 1.0f) * 255.0f);
                       }
                   }
               });
}
} // namespace

//==================================================================================================
// Per-pixel steps

void lightnessOverlayHighlightPixel(SxPixel& out, SxPixel p, int g, int q, float a, float b)
{
    const float qf = float(q) / 255.0f;
    // q is the blurred lightness around the pixel. Surroundings up to mid-grey give no effect, and
    // the effect rises to full at white.
    const float h = qf < 0.5f ? 0.0f : (qf - 0.5f) * 2.0f;
    // Both the pixel and its surroundings must be bright: a pixel sum of 612 (0.8) with q = 204 (h
    // = 0.6) gives e = 0.48.
    const float e = float(int(p.r) + int(p.g) + int(p.b)) / 765.0f * h;
    SxPixel o = p;
    for (int i = 0; i < 2; ++i)
    {
        rgbToHslInt(o);
        // Overlaying with the inverse of the pixel's own lightness pulls bright pixels down. Both
        // passes use the same g, taken from the map and not from the result of the first pass.
        overlayLightness(o, 255 - g, b);
        hslToRgbInt(o);
        // The mix back is done in RGB and toward the original p in both passes, which is why each
        // pass converts to HSL again.
        o = mixToward(o, p, 1.0f - e);
    }
    if (a < 1.0f)
        o = mixToward(o, p, 1.0f - a);
    out = o;
}

void lightnessOverlayShadowPixel(SxPixel& out, SxPixel p, int g, int r, float a, float b)
{
    // r is the smoothed lightness and g the blurred inverse lightness, so dark surroundings give
    // both a strong ramp and a lightening overlay. With d = 0 both mixes return to p and the pixel
    // is unchanged.
    const float d = shadowRamp(r);
    SxPixel o = p;
    rgbToHslInt(o);
    overlayLightness(o, g, b);
    // At full strength the first overlay needs no mixing, so the pixel stays in HSL form and skips
    // a lossy integer round trip.
    if (d < 1.0f)
    {
        hslToRgbInt(o);
        o = mixToward(o, p, 1.0f - d);
        rgbToHslInt(o);
    }
    overlayLightness(o, g, b);
    hslToRgbInt(o);
    // The second overlay counts for at most half, because even d = 1 mixes 0.5 of the original
    // back.
    o = mixToward(o, p, 1.0f - d * 0.5f);
    if (a < 1.0f)
        o = mixToward(o, p, 1.0f - a);
    out = o;
}

void overlayShadowPixel(SxPixel& out, SxPixel p, int g, int r, float x)
{
    const float d = shadowRamp(r);
    SxPixel o = p;
    // With d = 0 the first overlay would be mixed away entirely, so it is skipped; the second one
    // below then returns p by its weight of 1.
    if (d > 0.0f)
        o = mixToward(overlayGreyPixel(o, g), p, 1.0f - d);
    o = mixToward(overlayGreyPixel(o, g), p, 1.0f - d * 0.5f);
    if (x < 1.0f)
        o = mixToward(o, p, 1.0f - x);
    out = o;
}

void contrastBySmoothMaskPixel(SxPixel& out, SxPixel p, int q, float x)
{
    const float v = float(q) / 255.0f;
    SxPixel o = p;
    brightnessContrastPixel(o, -0.05f, 0.55f);
    // t is a triangle over the mask: 0 at black and white, 1 in the middle. Smoothed into w it is
    // the share of the original put back, so the contrast is strongest where the mask is very dark
    // or very light and vanishes at mid-grey. q = 64 gives w of about 0.5.
    const float t = v <= 0.5f ? 2.0f * v : 1.0f - (v - 0.5f) * 2.0f;
    const float w = (3.0f - 2.0f * t) * t * t;
    o = mixToward(o, p, w);
    if (x < 1.0f)
        o = mixToward(o, p, 1.0f - x);
    out = o;
}

//==================================================================================================
// Looks

void shadowHighlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float a, float, float c)
{
    const float unit = unitOf(source);
    const SxImageAlphaByte lightness = lightnessMap(source);
    SxImageAlphaByte large(source.width, source.height);
    // The wide blur tells the highlight step how bright the whole neighbourhood is, while the
    // unblurred map supplies the pixel's own lightness.
    boxBlurAlphaBlended(lightness, large, unit * 142.0f);
    SxImageAlphaByte inverted(lightness), blur1(source.width, source.height), blur2(source.width, source.height);
    invertInPlace(inverted);
    boxBlurAlphaBlended(inverted, blur1, unit * 12.0f);
    // Built on blur1, so it must follow it. Inverting it afterwards turns it back into a
    // lightness, the form shadowRamp expects; blur1 itself stays inverted, as the overlay that
    // lifts the shadows.
    boxBlurAlphaBlended(blur1, blur2, unit * 2.0f);
    invertInPlace(blur2);
    applyPerPixel(destination, source,
                  [&](SxPixel p, int x, int y)
                  {
                      const size_t i = size_t(y) * size_t(source.width) + size_t(x);
                      // The maps are indexed as one byte per pixel with no row padding. The shadow
                      // step works on the highlight step's result, but both use maps of the
                      // untouched source. Passing p as input and output works because the input is
                      // taken by value.
                      lightnessOverlayHighlightPixel(p, p, lightness.data[i], large.data[i], a, c);
                      lightnessOverlayShadowPixel(p, p, blur1.data[i], blur2.data[i], a, c);
                      return p;
                  });
}

void highlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float x)
{
    const SxImageAlphaByte lightness = lightnessMap(source);
    SxImageAlphaByte large(source.width, source.height);
    boxBlurAlphaBlended(lightness, large, unitOf(source) * 142.0f);
    applyPerPixel(destination, source,
                  [&](SxPixel p, int px, int py)
                  {
                      const size_t i = size_t(py) * size_t(source.width) + size_t(px);
                      // Strength is fixed at 1 here; x is the factor applied to the saturation in
                      // each pass.
                      lightnessOverlayHighlightPixel(p, p, lightness.data[i], large.data[i], 1.0f, x);
                      return p;
                  });
}

void shadowOverlayLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float x)
{
    SxImageAlphaByte inverted = lightnessMap(source);
    invertInPlace(inverted);
    SxImageAlphaByte ramp(source.width, source.height);
    boxBlurAlphaFractional(inverted, ramp, unitOf(source) * 17.0f);
    // Only the blurred copy is turned back into a lightness. The sharp inverse map stays as the
    // overlay grey, so each pixel is lifted by its own darkness while the blurred ramp decides
    // where.
    invertInPlace(ramp);
    applyPerPixel(destination, source,
                  [&](SxPixel p, int px, int py)
                  {
                      const size_t i = size_t(py) * size_t(source.width) + size_t(px);
                      overlayShadowPixel(p, p, inverted.data[i], ramp.data[i], x);
                      return p;
                  });
}

namespace
{
// The levels work in place, so they are applied to a copy and the caller's source stays as it was.
SxImageRgbaBytes levelledCopy(const SxImageRgbaBytes& source)
{
    SxImageRgbaBytes copy(source);
    applyLevelsRgba(copy, 0, 255, 0.4f, 1.0f);
    return copy;
}
} // namespace

void levelledShadowHighlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float a, float b,
                                 float c)
{
    shadowHighlightLook(destination, levelledCopy(source), a, b, c);
}

void bandedShadowHighlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float a, float b, float c)
{
    levelledShadowHighlightLook(destination, source, a, b, c);
    // The two blends below overwrite the destination, so both masks and both overlays are taken
    // from this snapshot. Otherwise the second mask would depend on the first blend.
    const SxImageRgbaBytes looked(destination);
    SxImageAlphaByte mask(looked.width, looked.height);
    // Midtones: full weight from 125 to 175, fading to 0 at 70 and 230.
    luminanceBandMask(looked, mask, 125, 175, 55);
    greyDodgeBurnBlend(destination, destination, looked, mask, 0.45f);
    // Reuses the mask for the darks, full up to 75 and fading to 0 at 100. The sizes match, so
    // every value of the first band is overwritten.
    luminanceBandMask(looked, mask, 0, 75, 25);
    multiplySquaredBlend(destination, destination, looked, mask, 1.0f);
}

void greyShadowHighlightLook(SxImageRgbaBytes& image, const SxImageRgbaBytes& source, float b, float c, float d,
                             float e)
{
    greyscaleMix(image, source, 0.33f, 0.34f, 0.33f, 1.0f - e);
    // Taken before the look overwrites the image; it is both the look's input and, further down,
    // the basis of the sharpening mask.
    const SxImageRgbaBytes levelled = levelledCopy(image);
    shadowHighlightLook(image, levelled, b, c, 1.25f);
    SxImageRgbaBytes sharpened(image);
    unsharpMaskRgbaBox(sharpened, image, double(unitOf(image) * 50.0f), double(d));
    SxImageAlphaByte mask(levelled.width, levelled.height);
    // Keeps the sharpening out of the deepest blacks: level 0 gets none, level 15 a weight of 0.6,
    // and levels from 25 up all of it.
    luminanceBandMask(levelled, mask, 25, 255, 25);
    image.compositeThroughMask(sharpened, mask);
}

//==================================================================================================
// Band masks

void luminanceBandMask(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, int lo, int hi, int soft)
{
    // A soft of 0 gives hard edges with no division by zero, because both slope ranges are then
    // empty. With lo = 125 and soft = 55, v = 98 gives 1 - 27 / 55, about 0.51, stored as 129.
    const float s = float(soft);
    bandMask(image, mask,
             [=](int v)
             {
                 if (lo <= v && v <= hi)
                     return 1.0f;
                 if (lo - soft < v && v < lo)
                     return 1.0f - float(lo - v) / s;
                 if (hi < v && v < hi + soft)
                     return 1.0f - float(v - hi) / s;
                 return 0.0f;
             });
}

void luminanceUpperBandMask(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, int lo, int hi, int soft)
{
    const float s = float(soft);
    bandMask(image, mask,
             [=](int v)
             {
                 if (lo <= v && v < hi)
                     return 1.0f;
                 // Below lo the distance is still measured from hi, so the mask drops straight to
                 // 0 there unless soft exceeds hi - lo: with lo 100, hi 150 and soft 60, v = 99
                 // weighs 0.15.
                 if (v < hi + soft)
                     return std::clamp(1.0f - float(std::abs(v - hi)) / s, 0.0f, 1.0f);
                 return 0.0f;
             });
}

//==================================================================================================
// Blends

void softLightWithDarkBoost(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                            const SxImageRgbaBytes& overlay, float x)
{
    forEachPixel(destination, wholeSpan(source.width, source.height),
                 [&](int px, int py, SxPixel)
                 {
                     const SxPixel o = pixelAt(overlay, px, py), s = pixelAt(source, px, py);
                     // The darkness of the whole source pixel, shared by its three channels; it
                     // strengthens the lightening branch for dark pixels and plays no part in the
                     // darkening one.
                     const float k = 1.0f - float(int(s.r) + int(s.g) + int(s.b)) / 765.0f;
                     uint8_t first[3], second[3];
                     const uint8_t oc[3] = {o.r, o.g, o.b}, sc[3] = {s.r, s.g, s.b};
                     for (int ch = 0; ch < 3; ++ch)
                     {
                         const float f = float(oc[ch]) / 255.0f, c = float(sc[ch]);
                         const float lift = (f - 0.5f) * 1.75f;
                         // For a grey source of 100 under a white overlay, k is about 0.61 and
                         // lift 0.875, so the result is 223.
                         const uint8_t c1 = f > 0.5f ? sxTruncToByte(lift * lift * (k + 1.0f) * c + c)
                                                     : sxTruncToByte(c - (1.0f - 2.0f * f) * (255.0f - c));
                         const float c1f = float(c1);
                         first[ch] = c1;
                         // The second pass starts from the first pass's truncated byte. Its
                         // lightening is plainer, at most 1.5 times, while its darkening repeats
                         // the first formula.
                         second[ch] = f > 0.5f
                                          ? sxTruncToByte((f - 0.5f) * c1f + c1f)
                                          : sxTruncToByte(c1f - (1.0f - c1f / 255.0f) * 255.0f * (1.0f - 2.0f * f));
                     }
                     const SxPixel p1{o.a, first[0], first[1], first[2]}, p2{o.a, second[0], second[1], second[2]};
                     // x = 0 gives the first pass alone and x = 1 the second. The old destination
                     // pixel plays no part, and alpha comes from the overlay.
                     return mixToward(p2, p1, 1.0f - x);
                 });
}

void dodgeBurnBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                    const SxImageAlphaByte& mask)
{
    dodgeBurnFamily(destination, source, overlay, mask, false, 1.0f, dodgeBurnMix);
}

void dodgeBurnLightnessBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                             const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask)
{
    dodgeBurnFamily(destination, source, overlay, mask, true, 1.0f,
                    [](SxPixel o, SxPixel dodge, SxPixel burn)
                    {
                        const SxPixel mix = dodgeBurnMix(o, dodge, burn);
                        SxPixel hsl = mix;
                        rgbToHslInt(hsl);
                        hsl.g = mix.g;
                        hslToRgbInt(hsl);
                        return hsl;
                    });
}

void greyBurnBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                   const SxImageAlphaByte& mask)
{
    // The overlay's brightness acts only through the burn, but its alpha still sets how far the
    // destination moves toward it.
    dodgeBurnFamily(destination, source, overlay, mask, true, 1.0f,
                    [](SxPixel, SxPixel, SxPixel burn) { return burn; });
}

void greyDodgeBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                    const SxImageAlphaByte& mask)
{
    dodgeBurnFamily(destination, source, overlay, mask, true, 1.0f,
                    [](SxPixel, SxPixel dodge, SxPixel) { return dodge; });
}

void greyDodgeBurnBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                        const SxImageAlphaByte& mask, float x)
{
    dodgeBurnFamily(destination, source, overlay, mask, true, x, dodgeBurnMix);
}

void overlayGreyBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                      const SxImageAlphaByte& mask, const SxRect* rect)
{
    forEachPixel(destination, spanOf(rect, source.width, source.height),
                 [&](int x, int y, SxPixel d)
                 {
                     const SxPixel s = pixelAt(source, x, y), o = pixelAt(overlay, x, y);
                     // The weights add up to 1, so a grey overlay stays close to its level; (100,
                     // 200, 50) gives 162.
                     const int g = int(0.15f * float(o.r) + 0.7f * float(o.g) + 0.15f * float(o.b));
                     auto ov = [g](uint8_t c) { return uint8_t(std::clamp(overlayGrey(c, g), 0, 255)); };
                     const SxPixel c{uint8_t(int(o.a) * int(s.a) / 255), ov(s.r), ov(s.g), ov(s.b)};
                     d.blendOver(c.toPacked());
                     // Mask 0 gives the source pixel here, not the old destination pixel as in
                     // multiplyThroughMask.
                     return mixToward(d, s, 1.0f - float(valueAt(mask, x, y)) / 255.0f);
                 });
}

void multiplyBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                   const SxImageAlphaByte& mask, float x, const SxRect* rect)
{
    multiplyThroughMask(destination, source, overlay, mask, x, rect, [](int q) { return q; });
}

void multiplySquaredBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                          const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask, float x, const SxRect* rect)
{
    // Squaring the product deepens the darks: source and overlay of 200 multiply to 156, which
    // becomes 95.
    multiplyThroughMask(destination, source, overlay, mask, x, rect, [](int q) { return (q * q) >> 8; });
}
