/*
 * Recolours pictures pixel by pixel: tints led by a pixel's grey level, hue shifts, tone curves, a
 * glow and a soft-light mix, plus a few level changes on masks. The image functions work out
 * tables and unpacked colours once, then run a small per-pixel step over bands of rows, so the
 * bands share nothing but values they read. Larger effects chain the smaller ones, and there the
 * order matters, since each step works on the bytes the last one left. Images without data are
 * left alone. The random mask easing is the exception to the bands: it runs pixel after pixel in
 * one thread.
 */
#include "imaging/SxTint.h"

#include "foundation/SxParallel.h"

#include "imaging/SxBlendTables.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxHslPixel.h"
#include "imaging/SystemRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// The fields of SxPixel are listed alpha first, then red, green and blue.
constexpr SxPixel opaqueBlack{255, 0, 0, 0};
constexpr SxPixel opaqueWhite{255, 255, 255, 255};

inline int integerGrey(const SxPixel& p) noexcept
{
    // The bytes are widened to int before adding, so 765 fits; the division cuts, so 255, 255, 254
    // gives 254.
    return (p.r + p.g + p.b) / 3;
}

inline float smoothstep(float t) noexcept
{
    // Expects t in 0 to 1 and does not clamp it, so callers test the range first. 0 and 1 map to
    // themselves, 0.25 gives 0.15625 and 0.5 gives 0.5.
    return t * t * (3.0f - 2.0f * t);
}

inline uint8_t clampByte(int v) noexcept
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

/** Runs f(pixel) on every pixel of the image, rows split over the cores. */
template <typename F> void forEachTintedPixel(SxImageRgbaBytes& image, F&& f)
{
    if (image.data == nullptr)
        return;
    // f runs in several bands at once, so it may write only the pixel it is handed and must not
    // change captured values.
    runInBands(image.height, sxMinRowsPerBand(image.width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       auto* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       for (int x = 0; x < image.width; ++x)
                           f(row[x]);
                   }
               });
}

/** Writes f(source pixel) into each destination pixel over the w x h corner both share, rows
    split over the cores. */
template <typename F>
void mapPixelsInto(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, int w, int h, F&& f)
{
    runInBands(h, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const auto* s = reinterpret_cast<const SxPixel*>(source.getLinePointer(y));
                       auto* d = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
                       for (int x = 0; x < w; ++x)
                       {
                           // Working on a copy means the source is never written through s, and
                           // source and destination may be the same image, since each result
                           // depends on its own pixel alone.
                           SxPixel p = s[x];
                           f(p);
                           d[x] = p;
                       }
                   }
               });
}

/** The base colour of the luminance tint for one pixel. */
inline SxPixel luminanceTintBase(const SxPixel& p, const SxPixel& tint) noexcept
{
    // Black stays black, mid grey becomes the tint and white stays white. A grey of 51 gives v =
    // 0.2 and a weight of 0.4 from black to the tint; a grey of 204 gives v = 0.8 and the same 0.4
    // from white.
    const float v = static_cast<float>(p.r + p.g + p.b) / 765.0f;
    if (v <= 0.5f)
        return mixPixelTowards(opaqueBlack, tint, 2.0f * v);
    const float t = static_cast<float>(1.0 - 2.0 * (static_cast<double>(v) - 0.5));
    return mixPixelTowards(opaqueWhite, tint, t);
}

inline void tintOne(SxPixel& p, const SxPixel& tint, float amount) noexcept
{
    SxPixel base = luminanceTintBase(p, tint);
    // The pixel's alpha goes into the base before the mix and is written back after it, so neither
    // the tint's alpha nor rounding in the mix can change it.
    const uint8_t alpha = p.a;
    base.a = alpha;
    p = mixPixelTowards(p, base, amount);
    p.a = alpha;
}

/** The hue byte moved by trunc(offset + hue), low 8 bits (wraps both ways). */
inline uint8_t shiftedHue(uint8_t hue, float offset) noexcept
{
    // A hue of 250 with offset 10 gives 260 and wraps to 4; a hue of 10 with offset -20 gives -10
    // and wraps to 246. A NaN offset fails the range test and leaves the hue alone.
    const float h = offset + static_cast<float>(hue);
    // Beyond 2^62 the low bits carry no meaning anyway; keep the conversion defined.
    if (!(std::fabs(h) < 4.0e18f))
        return hue;
    return static_cast<uint8_t>(static_cast<long long>(h) & 0xff);
}

inline void shiftOne(SxPixel& p, float offset) noexcept
{
    // Between the two conversions the r field holds the hue, not red, so they must stay a pair
    // around the shift.
    rgbToHslInt(p);
    p.r = shiftedHue(p.r, offset);
    hslToRgbInt(p);
}

/** Table of the brightness curve followed by the contrast curve of brightnessContrastImage. */
void buildBrightnessContrastTable(uint8_t table[256], float b, float c)
{
    // Keeps 1 - c and c + 1 at 0.01 or more, so the exponent below stays between 0.01 and 100 and
    // nothing divides by zero.
    c = std::clamp(c, -0.99f, 0.99f);
    for (int i = 0; i < 256; ++i)
    {
        // Negative b scales towards black: 200 with b = -0.25 gives 150. Positive b covers that
        // share of the way to white: 100 with b = 0.5 gives 177.5, cut to 177.
        int ch = i;
        if (b < 0.0f)
            ch = static_cast<int>(static_cast<float>(ch) * (b + 1.0f));
        else if (b > 0.0f)
            ch = static_cast<int>((1.0f - static_cast<float>(ch) / 255.0f) * b * 255.0f + static_cast<float>(ch));
        // The contrast step needs a level in 0 to 255: outside it g would be negative, and a
        // negative base with a fractional exponent gives NaN.
        ch = std::clamp(ch, 0, 255);
        // Skipped at 0 so that the round trip through fractions cannot cut a level by one.
        if (c != 0.0f)
        {
            const float h = static_cast<float>(ch) / 255.0f;
            // Distance to the nearer end, so one power curve serves both halves and is mirrored
            // about the middle. With c = 0.5 the exponent is 2: level 51 has g = 0.2 and l = 0.08,
            // giving 20, and level 204 gives (1 - 0.08) * 255, cut to 234.
            const float g = std::min(h, 1.0f - h);
            // Positive contrast gives an exponent above 1, which pushes levels to the ends;
            // negative contrast gives one below 1, which pulls them to the middle.
            const double exponent = c < 0.0f ? static_cast<double>(c) + 1.0 : 1.0 / (1.0 - static_cast<double>(c));
            const double l = 0.5 * std::pow(2.0 * static_cast<double>(g), exponent);
            ch = h > 0.5f ? static_cast<int>((1.0 - l) * 255.0) : static_cast<int>(l * 255.0);
        }
        table[i] = clampByte(ch);
    }
}
} // namespace

//==================================================================================================
// Single pixels

void tintPixelByLuminance(SxPixel& pixel, uint32_t packedTint, float amount) noexcept
{
    tintOne(pixel, SxPixel::fromPacked(packedTint), amount);
}

namespace
{
/** Steps 1 to 3 of the table-driven tint: the base colour and its level. */
inline SxPixel fastTintBase(const SxPixel& p, uint32_t packedTint, int& level) noexcept
{
    const SxBlendTables& t = blendTables();
    // The sum runs from 0 to 765 and indexes the ramps directly. The split after 382 matches the v
    // <= 0.5 test of luminanceTintBase, as 382 / 765 is just under one half and 383 / 765 just
    // over.
    const int i = p.r + p.g + p.b;
    SxPixel base;
    if (i > 382)
    {
        base = opaqueWhite;
        level = static_cast<int>(t.rampHigh[i]);
    }
    else
    {
        base = opaqueBlack;
        level = static_cast<int>(t.rampLow[i]);
    }
    mixPixelTowardsByLevel(base, packedTint, level);
    return base;
}
} // namespace

void tintPixelByLuminanceFast(SxPixel& pixel, uint32_t packedTint) noexcept
{
    int level = 0;
    SxPixel base = fastTintBase(pixel, packedTint, level);
    // The base came from an opaque constant; giving it the tint's alpha makes that alpha the
    // strength of the blend below.
    base.a = SxPixel::fromPacked(packedTint).a;
    blendPixelOver(pixel, base);
    // The result is forced opaque, whatever alpha the pixel had before.
    pixel.a = 255;
}

void tintPixelByLuminanceFastWithAmount(SxPixel& pixel, uint32_t packedTint, float amount) noexcept
{
    int level = 0;
    SxPixel base = fastTintBase(pixel, packedTint, level);
    // The amount scales the tint's alpha, so alpha 200 with amount 0.5 blends at 100. The pixel's
    // alpha is not forced to 255 afterwards, unlike in tintPixelByLuminanceFast.
    base.a = sxTruncToByte(static_cast<float>(SxPixel::fromPacked(packedTint).a) * amount);
    blendPixelOver(pixel, base);
}

void shiftHue(SxPixel& pixel, float amount) noexcept
{
    // The amount counts in hundreds of hue-byte steps: 0.5 moves the hue by 50 of its 256 values.
    shiftOne(pixel, amount * 100.0f);
}

float pixelLuminance(uint32_t packedColour) noexcept
{
    // Built on the integer grey, so the result is one of the 256 multiples of 1/255.
    return std::fabs(static_cast<float>(integerGrey(SxPixel::fromPacked(packedColour))) / 255.0f);
}

float luminanceBandWeight(uint32_t packedColour, float lo, float hi) noexcept
{
    // Gives 0 at both edges and 1 in the middle. With lo = 0.2 and hi = 0.6, h is 0.2: a luminance
    // of 0.3 gives 0.5, 0.4 gives 1 and 0.5 gives 0.5 again.
    const float d = pixelLuminance(packedColour);
    if (d >= hi || d <= lo)
        return 0.0f;
    // Past the test above, d lies strictly between lo and hi, so h is positive and the divisions
    // are defined. An empty or reversed band has already returned 0.
    const float h = (hi - lo) / 2.0f;
    if (d - lo > h)
        return 1.0f - smoothstep((d - lo - h) / h);
    return smoothstep((d - lo) / h);
}

float luminanceHighWeight(uint32_t packedColour, float hi, float width) noexcept
{
    // Rises from 0 at hi - width to 1 at hi: with hi = 0.8 and width = 0.2, a luminance of 0.7
    // gives 0.5. A width of 0 or less returns before the division and acts as a hard step at hi.
    const float d = pixelLuminance(packedColour);
    if (d >= hi)
        return 1.0f;
    if (d <= hi - width)
        return 0.0f;
    return 1.0f - smoothstep((hi - d) / width);
}

//==================================================================================================
// Colour images

void tintByLuminance(SxImageRgbaBytes& image, uint32_t packedTint, float amount, const SxRect* rect)
{
    if (image.data == nullptr)
        return;
    // An empty rectangle is passed on as null, the same as when none is given.
    const SxPixelSpan span =
        intersectWithImage(rect != nullptr && !rect->isEmpty() ? rect : nullptr, image.width, image.height);
    if (span.isEmpty())
        return;
    const SxPixel tint = SxPixel::fromPacked(packedTint);
    // Both ends of the span are included, hence the + 1 here and the <= in the column loop: rows
    // 10 to 19 are ten rows. Bands count from 0, so span.top is added back.
    runInBands(span.bottom - span.top + 1, sxMinRowsPerBand(span.right - span.left + 1),
               [&](int r0, int r1)
               {
                   for (int y = span.top + r0; y < span.top + r1; ++y)
                   {
                       auto* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       for (int x = span.left; x <= span.right; ++x)
                           tintOne(row[x], tint, amount);
                   }
               });
}

void tintByDarkness(SxImageRgbaBytes& image, uint32_t packedTint, float amount)
{
    const SxPixel tint = SxPixel::fromPacked(packedTint);
    forEachTintedPixel(image,
                       [&](SxPixel& p)
                       {
                           // Darkness is the tint's weight against white: grey 51 gives 0.8 and so
                           // mostly tint, grey 255 gives 0 and plain white.
                           const float d = 1.0f - static_cast<float>(integerGrey(p)) * (1.0f / 255.0f);
                           SxPixel colour = mixPixelTowards(opaqueWhite, tint, d);
                           // Both sides of the next mix then carry the same alpha, so amount works
                           // on the colours.
                           colour.a = p.a;
                           p = mixPixelTowards(p, colour, amount);
                       });
}

void duotoneByLuminance(SxImageRgbaBytes& image, uint32_t packedDark, uint32_t packedLight)
{
    const SxPixel dark = SxPixel::fromPacked(packedDark);
    const SxPixel light = SxPixel::fromPacked(packedLight);
    forEachTintedPixel(image,
                       [&](SxPixel& p)
                       {
                           // The two weights add up to 1. Grey 51 gives x = 0.2, so a dark channel
                           // of 10 and a light one of 203 give 8 + 40.6, cut to 48. Alpha is not
                           // touched.
                           const float x = static_cast<float>(integerGrey(p)) * (1.0f / 255.0f);
                           const float k = 1.0f - x;
                           p.r = static_cast<uint8_t>(
                               static_cast<int>(static_cast<float>(dark.r) * k + static_cast<float>(light.r) * x));
                           p.g = static_cast<uint8_t>(
                               static_cast<int>(static_cast<float>(dark.g) * k + static_cast<float>(light.g) * x));
                           p.b = static_cast<uint8_t>(
                               static_cast<int>(static_cast<float>(dark.b) * k + static_cast<float>(light.b) * x));
                       });
}

void shiftHueImage(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float amount)
{
    // Only the corner both images share is written; the rest of a larger destination keeps its
    // pixels.
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    if (w <= 0 || h <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    const float offset = amount * 100.0f;
    mapPixelsInto(source, destination, w, h, [&](SxPixel& p) { shiftOne(p, offset); });
}

void brightnessContrastImage(SxImageRgbaBytes& image, float brightness, float contrast)
{
    // Both curves are folded into one table, so the power function runs at most 256 times rather
    // than for each pixel.
    uint8_t table[256];
    buildBrightnessContrastTable(table, brightness, contrast);
    forEachTintedPixel(image,
                       [&](SxPixel& p)
                       {
                           p.r = table[p.r];
                           p.g = table[p.g];
                           p.b = table[p.b];
                       });
}

void adjustColours(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness, float contrast,
                   uint32_t packedTint, float tintAmount, float hueShift)
{
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    if (w <= 0 || h <= 0 || source.data == nullptr || destination.data == nullptr)
        return;

    // Here b is the clamped contrast, not the brightness; the limits keep the exponent below
    // finite.
    const float b = std::clamp(contrast, -0.99f, 0.99f);
    uint8_t bright[256], low[256], high[256];
    const double exponent = b < 0.0f ? static_cast<double>(b) + 1.0 : 1.0 / (1.0 - static_cast<double>(b));
    for (int i = 0; i < 256; ++i)
    {
        // Both tables are filled for all 256 levels, but low is read only up to 127 and high only
        // from 128, the halves where each curve is meant to apply.
        const double f = static_cast<double>(static_cast<float>(i) / 255.0f);
        low[i] = sxTruncToByte(std::pow(2.0 * f, exponent) * 0.5 * 255.0);
        high[i] = sxTruncToByte((1.0 - std::pow(2.0 * (1.0 - f), exponent) * 0.5) * 255.0);
        if (brightness < 0.0f)
            bright[i] = sxTruncToByte((brightness + 1.0f) * static_cast<float>(i));
        else
            bright[i] =
                sxTruncToByte((1.0f - static_cast<float>(i) / 255.0f) * brightness * 255.0f + static_cast<float>(i));
    }

    const SxPixel tint = SxPixel::fromPacked(packedTint);
    // The tint's alpha times the amount, kept to its low 8 bits: 200 * 0.5 gives 100, while 200 *
    // 1.5 = 300 gives 44. A NaN or huge product gives 0, which means no tint.
    const double level = static_cast<double>(tint.a) * static_cast<double>(tintAmount);
    const int m = std::fabs(level) < 4.0e18 ? static_cast<int>(static_cast<long long>(level) & 0xff) : 0;
    // The low byte of a packed colour is its alpha, so this swaps in the new strength and keeps
    // the colour.
    const uint32_t levelTint = (packedTint & ~uint32_t(0xff)) | uint32_t(m);
    // The fast tint reads these ramps for each pixel, so they are built before the bands start.
    if (m != 0)
        buildLuminanceRamps();
    const float hueOffset = hueShift * 100.0f;

    mapPixelsInto(source, destination, w, h,
                  [&](SxPixel& p)
                  {
                      // The order is fixed: brightness, contrast, hue, tint. Each later step reads
                      // the bytes left by the one before, and a step with a zero setting is
                      // skipped so it cannot add rounding.
                      if (brightness != 0.0f)
                      {
                          p.r = bright[p.r];
                          p.g = bright[p.g];
                          p.b = bright[p.b];
                      }
                      if (b != 0.0f)
                      {
                          // The half is chosen per channel from the brightened value: 127 uses low
                          // and 128 uses high.
                          p.r = p.r >= 128 ? high[p.r] : low[p.r];
                          p.g = p.g >= 128 ? high[p.g] : low[p.g];
                          p.b = p.b >= 128 ? high[p.b] : low[p.b];
                      }
                      if (hueShift != 0.0f)
                          shiftOne(p, hueOffset);
                      // This makes the pixel opaque, while without a tint the source's alpha is
                      // carried over.
                      if (m != 0)
                          tintPixelByLuminanceFast(p, levelTint);
                  });
}

void tintByMask(SxImageRgbaBytes& image, const SxImageAlphaByte& mask, uint32_t packedColour)
{
    const int w = std::min(image.width, mask.width);
    const int h = std::min(image.height, mask.height);
    if (w <= 0 || h <= 0 || image.data == nullptr || mask.data == nullptr)
        return;
    const SxPixel c = SxPixel::fromPacked(packedColour);
    runInBands(h, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       auto* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       const uint8_t* m = mask.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           const SxPixel old = row[x];
                           SxPixel p = old;
                           // Multiplies by the colour and shifts by 8 instead of dividing by 255,
                           // so 255 times 255 gives 254 and even white darkens slightly.
                           p.r = static_cast<uint8_t>((p.r * c.r) >> 8);
                           p.g = static_cast<uint8_t>((p.g * c.g) >> 8);
                           p.b = static_cast<uint8_t>((p.b * c.b) >> 8);
                           // Mask 255 with alpha 255 gives 254, the highest level. At level 0 the
                           // weight below is 1, all the way back to the old pixel.
                           const int level = ((m[x] * c.a) >> 8) & 0xff;
                           row[x] = mixPixelTowards(p, old, 1.0f - static_cast<float>(level) / 255.0f);
                       }
                   }
               });
}

void highlightGlow(SxImageRgbaBytes& destination, uint32_t packedColour, float width, float radius, float opacity)
{
    if (destination.data == nullptr)
        return;
    const SxPixel colour = SxPixel::fromPacked(packedColour);
    // The glow fades in from 1 - 2 * width to 1 - width: a width of 0.2 gives nothing up to 0.6
    // and full weight from 0.8.
    const float hi = 1.0f - width;

    // The image is freed through release(), so the deleter calls it on each way out of the
    // function.
    std::unique_ptr<SxImageRgbaBytes, void (*)(SxImageRgbaBytes*)> layer(
        new SxImageRgbaBytes(destination.width, destination.height), [](SxImageRgbaBytes* i) { i->release(); });
    if (layer->data == nullptr)
        return;
    runInBands(destination.height, sxMinRowsPerBand(destination.width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const auto* d = reinterpret_cast<const SxPixel*>(destination.getLinePointer(y));
                       auto* l = reinterpret_cast<SxPixel*>(layer->getLinePointer(y));
                       for (int x = 0; x < destination.width; ++x)
                       {
                           const float e = luminanceHighWeight(d[x].toPacked(), hi, width);
                           // Colour is the same all over the layer; only alpha varies. An opaque
                           // pixel with a glow alpha of 200 and a weight of 0.5 gets 100, and
                           // transparent pixels get no glow.
                           const int a =
                               static_cast<int>(static_cast<float>(d[x].a) / 255.0f * static_cast<float>(colour.a));
                           SxPixel g = colour;
                           g.a = sxTruncToByte(static_cast<float>(a) * e);
                           l[x] = g;
                       }
                   }
               });

    // The added 1 keeps the blur at 1 or more for any radius from 0 up: radius 8 gives 5.
    const float r = radius * 0.5f + 1.0f;
    std::unique_ptr<SxImageRgbaBytes, void (*)(SxImageRgbaBytes*)> s(layer->clone(),
                                                                     [](SxImageRgbaBytes* i) { i->release(); });
    if (s->data == nullptr)
        return;
    // The two buffers take turns: a blur reads s and fills layer, and s is updated from layer
    // before the next one, so these calls cannot be reordered.
    boxBlurRgba(*s, *layer, r);
    s->copyFrom(*layer);
    boxBlurRgba(*s, *layer, r);
    // Joins the glow blurred once with the glow blurred twice, before a last blur smooths the sum.
    s->compositeOver(*layer);
    boxBlurRgba(*s, *layer, r);
    destination.compositeOverWithOpacity(*layer, opacity);
}

void softLightTintBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& second, float mix, uint32_t packedTint,
                        float tintAmount)
{
    const int w = std::min(destination.width, second.width);
    const int h = std::min(destination.height, second.height);
    if (w <= 0 || h <= 0 || destination.data == nullptr || second.data == nullptr)
        return;
    const SxPixel tint = SxPixel::fromPacked(packedTint);

    // Applies the curve twice: first the blend channel acts on the base, then the result acts on
    // itself, which adds contrast. Blend 204 on base 100 gives 0.3 * 100 + 100 = 130, and the
    // second pass lifts that to 131.
    auto softLight = [](uint8_t blendChannel, uint8_t baseChannel)
    {
        const float hh = static_cast<float>(blendChannel) / 255.0f;
        const float l = static_cast<float>(baseChannel);
        const float o = hh > 0.5f
                            ? static_cast<float>(sxTruncToByte((hh - 0.5f) * l + l))
                            : static_cast<float>(sxTruncToByte(l - (1.0f - l / 255.0f) * 255.0f * (1.0f - 2.0f * hh)));
        const float t = o / 255.0f;
        return t > 0.5f ? sxTruncToByte((t - 0.5f) * o + o)
                        : sxTruncToByte(o - (1.0f - 2.0f * t) * (1.0f - t) * 255.0f);
    };

    runInBands(
        h, sxMinRowsPerBand(w),
        [&](int y0, int y1)
        {
            for (int y = y0; y < y1; ++y)
            {
                auto* d = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
                const auto* bRow = reinterpret_cast<const SxPixel*>(second.getLinePointer(y));
                for (int x = 0; x < w; ++x)
                {
                    // Both pixels are copied before d[x] is written. The destination is the
                    // blending colour and the second image is the base it acts on.
                    const SxPixel dp = d[x];
                    const SxPixel bp = bRow[x];
                    const SxPixel light{dp.a, softLight(dp.r, bp.r), softLight(dp.g, bp.g), softLight(dp.b, bp.b)};
                    // The soft light counts for at most half, and for less where the destination
                    // is transparent.
                    SxPixel out = mixPixelTowards(bp, light, static_cast<float>(dp.a) / 255.0f * 0.5f);
                    out.a = dp.a;
                    // mix leads back to the second image's pixel, alpha included; the tint follows
                    // and leaves alpha as it finds it.
                    out = mixPixelTowards(out, bp, mix);
                    tintOne(out, tint, tintAmount);
                    d[x] = out;
                }
            }
        });
}

void blurredSoftLightTint(SxImageRgbaBytes& image, uint32_t packedTint, float tintAmount, float blurRadius, float blend,
                          float strength)
{
    if (image.data == nullptr)
        return;
    brightnessContrastRgba(image, image, strength * 0.25f, strength * 0.45f);
    // Cloned after the tone change, so the blurred and the sharp version both carry it.
    std::unique_ptr<SxImageRgbaBytes, void (*)(SxImageRgbaBytes*)> copy(image.clone(),
                                                                        [](SxImageRgbaBytes* i) { i->release(); });
    if (copy->data == nullptr)
        return;
    // The copy is the sharp source and image receives the blur, so the blurred picture then blends
    // onto the sharp one. With blend 0 the mix is 1 and the sharp copy is simply tinted.
    boxBlurRgba(*copy, image, blurRadius);
    softLightTintBlend(image, *copy, 1.0f - blend, packedTint, tintAmount);
}

//==================================================================================================
// Masks

void thresholdBand(SxImageAlphaByte& mask, int lo, int hi, uint8_t c)
{
    if (mask.data == nullptr)
        return;
    // The band includes lo but not hi: lo = 100, hi = 200 and c = 255 set 100 to 199 to 255 and
    // the rest to 0. When lo is not below hi, each pixel gets 255 - c.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = (lo <= v && v < hi) ? c : static_cast<uint8_t>(255 - c);
    runInBands(mask.height, sxMinRowsPerBand(mask.width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = mask.getLinePointer(y);
                       for (int x = 0; x < mask.width; ++x)
                           row[x] = table[row[x]];
                   }
               });
}

void fadeMask(SxImageAlphaByte& mask, float x)
{
    if (mask.data == nullptr)
        return;
    // An x of 0.25 keeps three quarters, so 200 becomes 150.
    const float keep = 1.0f - x;
    runInBands(mask.height, sxMinRowsPerBand(mask.width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = mask.getLinePointer(y);
                       for (int i = 0; i < mask.width; ++i)
                           row[i] = sxTruncToByte(static_cast<float>(row[i]) * keep);
                   }
               });
}

void randomEaseMask(SxImageAlphaByte& mask, int a, int b)
{
    if (mask.data == nullptr)
        return;
    // Converted before subtracting, so distant bounds cannot overflow an int.
    const float span = static_cast<float>(b) - static_cast<float>(a);
    // One value after another: the shared system generator gives each pixel the next draw.
    const size_t count = size_t(mask.width) * size_t(mask.height);
    // Walks data as one run of width * height bytes, so the rows must lie next to each other
    // without padding.
    for (size_t i = 0; i < count; ++i)
    {
        const float v = static_cast<float>(mask.data[i]);
        // With equal bounds span is 0: a positive value gives infinity, which the clamp turns into
        // x = 0, and 0 / 0 gives NaN, which is taken as 0 and gives x = 1.
        float q = v / span;
        if (std::isnan(q))
            q = 0.0f;
        const float x = std::clamp(1.0f - q, 0.0f, 1.0f);
        const float r = systemRandomFloat();
        // The mask is inverted and eased: a value of 64 with a span of 128 gives x = 0.5 and 0.75
        // * 255 = 191.25. A draw between 0 and 1 then moves that by up to 1.5 levels either way,
        // which breaks up even steps.
        const float eased = (r - 0.5f) * 3.0f + (1.0f - (1.0f - x) * (1.0f - x)) * 255.0f;
        mask.data[i] = sxTruncToByte(eased);
    }
}
