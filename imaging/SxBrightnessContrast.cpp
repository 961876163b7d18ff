/*
 * Changes brightness and contrast of byte images through 256-entry tables, and of single floats by
 * formula. The whole-image calls limit the contrast, build their tables once and share them
 * read-only between bands of rows. The single-pixel calls keep tables per thread and rebuild them
 * when the settings change. Brightness comes before contrast throughout, and swapping the two
 * would change the result.
 */
#include "imaging/SxBrightnessContrast.h"

#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ToneTables
{
    uint8_t bright[256];
    uint8_t high[256]; // used for values from 128 up
    uint8_t low[256];  // used for values below 128

    // Fills both halves of the S curve. With c = 0.5 the exponent is 2: value 64 gives about 32.1
    // and is stored as 32, value 192 gives about 223.9 and is stored as 223. The caller must keep
    // c below 1, where the exponent would divide by zero.
    void buildContrast(float c)
    {
        const double p = c < 0.0f ? static_cast<double>(c) + 1.0 : 1.0 / (1.0 - static_cast<double>(c));
        for (int i = 0; i < 256; ++i)
        {
            high[i] = sxTruncToByte((1.0 - std::pow((1.0 - i / 255.0) * 2.0, p) * 0.5) * 255.0);
            const float q = static_cast<float>(i) / 255.0f;
            low[i] = sxTruncToByte(std::pow(static_cast<double>(q) * 2.0, p) * 0.5 * 255.0);
        }
    }

    // Below 0 a value is scaled by b + 1, from 0 up it moves by the fraction b of its distance to
    // 255. With b = 0.5, 100 becomes 177; with b = -0.5 it becomes 50. The cast does not clamp, so
    // b must lie in -1..1.
    void buildBrightness(float b)
    {
        for (int i = 0; i < 256; ++i)
        {
            const float v = b < 0.0f ? (b + 1.0f) * static_cast<float>(i)
                                     : (1.0f - static_cast<float>(i) / 255.0f) * b * 255.0f + static_cast<float>(i);
            bright[i] = static_cast<uint8_t>(static_cast<int>(v));
        }
    }

    void buildLevelsBrightness(float b)
    {
        // Dividing by 2.55 and multiplying by 255 makes b = 1 an offset of about 100 levels.
        const float offset = b / 2.55f * 255.0f;
        for (int i = 0; i < 256; ++i)
            bright[i] = sxTruncToByte(static_cast<double>(static_cast<float>(i) + offset));
    }

    // Picks the half of the curve by the incoming value; the entries of the other table at that
    // index are not meant for use.
    uint8_t contrasted(uint8_t v) const { return v >= 128 ? high[v] : low[v]; }
};

float limitContrast(float c)
{
    // At 1 the exponent 1 / (1 - c) would divide by zero, and at -1 the exponent 0 would flatten
    // each half to one value. The replacements give exponents of about 100 and 0.01.
    if (c >= 1.0f)
        return 0.99f;
    if (c <= -1.0f)
        return -0.99f;
    return c;
}

// The tables of the whole-image calls; contrast is already limited. levelsBrightness picks the
// brightness rule of the levels variant.
ToneTables tablesFor(float brightness, float contrast, bool levelsBrightness)
{
    ToneTables tables;
    if (levelsBrightness)
        tables.buildLevelsBrightness(brightness);
    else
        tables.buildBrightness(brightness);
    tables.buildContrast(contrast);
    return tables;
}

// The per-thread cache of the single-pixel calls.
struct CachedTables
{
    // Starting values outside -1..1, so the first call with ordinary settings builds the tables.
    float brightness = -5.0f;
    float contrast = -5.0f;
    ToneTables tables;

    const ToneTables& get(float b, float c)
    {
        // A change in either setting rebuilds both tables, so a loop over pixels should hold its
        // settings steady. The returned reference shows new contents after the next rebuild on the
        // same thread.
        if (b != brightness || c != contrast)
        {
            tables.buildBrightness(b);
            tables.buildContrast(c);
            brightness = b;
            contrast = c;
        }
        return tables;
    }
};

void applyRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness, float contrast,
               const SxRect* rect, const ToneTables& tables)
{
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    if (w <= 0 || h <= 0)
        return;
    SxRect r = rect != nullptr ? *rect : SxRect();
    // Clips to the source first; right and bottom are then also held to the destination, so a
    // source 100 wide and a destination 80 wide end at column 79. The edges are inclusive.
    r.clipTo(0.0f, 0.0f, static_cast<float>(source.width - 1), static_cast<float>(source.height - 1));
    const int left = static_cast<int>(r.left);
    const int top = static_cast<int>(r.top);
    const int right = std::min(static_cast<int>(r.right), w - 1);
    const int bottom = std::min(static_cast<int>(r.bottom), h - 1);
    if (right < left || bottom < top)
        return;
    // A zero setting skips its table, so that step leaves the bytes exactly as they are.
    const bool useBrightness = brightness != 0.0f;
    const bool useContrast = contrast != 0.0f;
    runInBands(bottom - top + 1, 64,
               [&](int b0, int b1)
               {
                   for (int y = top + b0; y < top + b1; ++y)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = left; x <= right; ++x)
                       {
                           // Alpha, byte 0, is copied unchanged. Each output depends only on the
                           // same byte of the source, which is why source and destination may be
                           // one image.
                           const size_t i = static_cast<size_t>(x) * 4;
                           out[i] = in[i];
                           for (int c = 1; c < 4; ++c)
                           {
                               uint8_t v = in[i + c];
                               if (useBrightness)
                                   v = tables.bright[v];
                               if (useContrast)
                                   v = tables.contrasted(v);
                               out[i + c] = v;
                           }
                       }
                   }
               });
}
} // namespace

void brightnessContrastAlpha(SxImageAlphaByte& destination, const SxImageAlphaByte& source, float brightness,
                             float contrast)
{
    const float c = limitContrast(contrast);
    const ToneTables tables = tablesFor(brightness, c, false);
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    runInBands(h, 128,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           uint8_t v = in[x];
                           // Tests the brightness as given but the contrast after limiting, the
                           // same value the table was built from.
                           if (brightness != 0.0f)
                               v = tables.bright[v];
                           if (c != 0.0f)
                               v = tables.contrasted(v);
                           out[x] = v;
                       }
                   }
               });
}

float brightnessContrastValue(float value, float brightness, float contrast)
{
    const float r = brightness < 0.0f ? (brightness + 1.0f) * value : brightness * (1.0f - value) + value;
    if (contrast == 0.0f)
        return r;
    // Folds the upper half onto the lower, so that one power curve serves both, and mirrors it
    // back at the end. With contrast 0.5, 0.25 gives 0.125 and 0.75 gives 0.875.
    const float x = r <= 0.5f ? r : 1.0f - r;
    float e;
    if (contrast < 0.0f)
        e = static_cast<float>(std::pow(2.0f * x, contrast + 1.0f)) * 0.5f;
    else
    {
        // Contrast 1 would divide by zero, so it gets a fixed steep exponent. The max below keeps
        // a negative base out of pow when brightness has pushed the value outside 0..1.
        const float exponent = contrast == 1.0f ? 127.0f : 1.0f / (1.0f - contrast);
        e = static_cast<float>(std::pow(std::max(0.0f, x) * 2.0f, exponent)) * 0.5f;
    }
    return r <= 0.5f ? e : 1.0f - e;
}

void brightnessContrastPixel(SxPixel& pixel, float brightness, float contrast)
{
    thread_local CachedTables cache;
    const ToneTables& t = cache.get(brightness, contrast);
    pixel.r = t.contrasted(t.bright[pixel.r]);
    pixel.g = t.contrasted(t.bright[pixel.g]);
    pixel.b = t.contrasted(t.bright[pixel.b]);
}

void brightnessContrastGrey(uint8_t& value, float brightness, float contrast)
{
    // A cache apart from the pixel call's, so alternating the two with different settings does not
    // force rebuilds.
    thread_local CachedTables cache;
    const ToneTables& t = cache.get(brightness, contrast);
    value = t.contrasted(t.bright[value]);
}

void brightnessContrastRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness,
                            float contrast, const SxRect* rect)
{
    const float c = limitContrast(contrast);
    applyRgba(destination, source, brightness, c, rect, tablesFor(brightness, c, false));
}

void brightnessContrastRgbaLevels(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness,
                                  float contrast, const SxRect* rect)
{
    const float c = limitContrast(contrast);
    applyRgba(destination, source, brightness, c, rect, tablesFor(brightness, c, true));
}
