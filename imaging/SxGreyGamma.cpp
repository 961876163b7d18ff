/*
 * Turns colour into weighted grey, bends channel values along a power curve, and folds bright
 * values back down. The functions that take a rectangle first reduce it to a span with inclusive
 * right and bottom edges, then hand its rows to runInBands as offsets from the top; the others
 * pass the full height. The gamma functions finish a 256-entry table before the bands start, so
 * the bands share it for reading and write only rows of their own. Pixels are handled as four
 * bytes with alpha first.
 */
#include "imaging/SxGreyGamma.h"

#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// The working rectangle: the given one clipped to the image (an unset or all-zero one meaning all
// of it), edges truncated.
SxPixelSpan clippedSpan(const SxRect* rect, int width, int height)
{
    SxPixelSpan span;
    if (width <= 0 || height <= 0)
        return span;
    SxRect r = rect != nullptr ? *rect : SxRect();
    // The limits are the last column and row, so right and bottom are inclusive: an image 10
    // pixels wide gives at most right = 9.
    r.clipTo(0.0f, 0.0f, static_cast<float>(width - 1), static_cast<float>(height - 1));
    span.left = static_cast<int>(r.left);
    span.top = static_cast<int>(r.top);
    span.right = static_cast<int>(r.right);
    span.bottom = static_cast<int>(r.bottom);
    return span;
}

// The sum is truncated, then clamped because the weights may add up to more than 1 or be negative.
// For (100, 200, 50), weights 0.25, 0.5, 0.25 give 137.5 and so 137; weights 1, 1, 1 give 350 and
// so 255.
inline uint8_t weightedGrey(const SxPixel& p, float wr, float wg, float wb)
{
    const float g = static_cast<float>(p.r) * wr + static_cast<float>(p.g) * wg + static_cast<float>(p.b) * wb;
    return static_cast<uint8_t>(std::clamp(static_cast<int>(g), 0, 255));
}

struct GammaTable
{
    // With exponent 2, 128 becomes (128 / 255)^2 * 255 = 64.25 and is stored as 64. 255 maps to
    // itself, since 1 to any finite power is 1; exponents above 1 darken the values between the
    // ends.
    GammaTable(float exponent)
    {
        for (int v = 0; v < 256; ++v)
        {
            const float q = static_cast<float>(v) / 255.0f;
            const float p = static_cast<float>(std::pow(static_cast<double>(q), static_cast<double>(exponent)));
            entries[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(p * 255.0f), 0, 255));
        }
    }
    uint8_t entries[256];
};
} // namespace

void greyscaleMix(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float wr, float wg, float wb,
                  float amount, const SxRect* rect)
{
    const SxPixelSpan span = clippedSpan(rect, destination.width, destination.height);
    if (span.isEmpty())
        return;
    const float towardSource = 1.0f - amount;
    // Both edges are inclusive, hence the + 1; b0 and b1 are half-open offsets from span.top.
    runInBands(span.bottom - span.top + 1, 64,
               [&](int b0, int b1)
               {
                   for (int y = span.top + b0; y < span.top + b1; ++y)
                   {
                       SxPixel* out = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           const SxPixel p = source.getPixel(x, y);
                           const uint8_t g = weightedGrey(p, wr, wg, wb);
                           // The source pixel was copied into p before this write, so source and
                           // destination may share their pixels. The grey keeps the source's
                           // alpha.
                           out[x] = mixPixelTowards(SxPixel{p.a, g, g, g}, p, towardSource);
                       }
                   }
               });
}

void greyscaleToAlpha(SxImageAlphaByte& destination, const SxImageRgbaBytes& source, float wr, float wg, float wb,
                      const SxRect* rect)
{
    SxPixelSpan span = clippedSpan(rect, destination.width, destination.height);
    // The rows below are read through raw line pointers, so the span must end inside the source as
    // well as inside the mask.
    span.right = std::min(span.right, source.width - 1);
    span.bottom = std::min(span.bottom, source.height - 1);
    if (span.isEmpty())
        return;
    runInBands(span.bottom - span.top + 1, 64,
               [&](int b0, int b1)
               {
                   for (int y = span.top + b0; y < span.top + b1; ++y)
                   {
                       const SxPixel* in = reinterpret_cast<const SxPixel*>(source.getLinePointer(y));
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = span.left; x <= span.right; ++x)
                           out[x] = weightedGrey(in[x], wr, wg, wb);
                   }
               });
}

void gammaRgba(SxImageRgbaBytes& image, float exponent)
{
    const GammaTable table(exponent);
    runInBands(image.height, 128,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = image.getLinePointer(y);
                       for (int x = 0; x < image.width; ++x)
                       {
                           uint8_t* p = row + static_cast<size_t>(x) * 4;
                           // Byte 0 is alpha and is skipped.
                           p[1] = table.entries[p[1]];
                           p[2] = table.entries[p[2]];
                           p[3] = table.entries[p[3]];
                       }
                   }
               });
}

void gammaAlpha(SxImageAlphaByte& image, float exponent)
{
    const GammaTable table(exponent);
    runInBands(image.height, 256,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = image.getLinePointer(y);
                       for (int x = 0; x < image.width; ++x)
                           row[x] = table.entries[row[x]];
                   }
               });
}

void solarizeRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source)
{
    runInBands(source.height, 128,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < source.width; ++x)
                       {
                           const size_t i = static_cast<size_t>(x) * 4;
                           out[i] = in[i];
                           // 200 becomes 55, 128 becomes 127 and 127 stays, so no colour byte
                           // comes out above 127.
                           for (int c = 1; c < 4; ++c)
                               out[i + c] = in[i + c] > 127 ? static_cast<uint8_t>(255 - in[i + c]) : in[i + c];
                       }
                   }
               });
}
