#pragma once
// Private to imaging/: the per-pixel arithmetic and loops shared by the blend modes and tone looks.
// Reads outside an image give transparent black (0 for masks); the loops skip positions outside
// the destination and split rows over the cores.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixel.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>

namespace sxblend
{
inline int clampInt(int v) noexcept
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline int div255t(int v) noexcept
{
    return v / 255;
}

inline int overlayChannel(int x, int y) noexcept
{
    return clampInt(x >= 128 ? 255 - div255t(2 * (255 - x) * (255 - y)) : div255t(2 * x * y));
}

inline int hardChannel(int x, int y) noexcept
{
    return float(x) / 255.0f < 0.5f ? std::min(255, (x * y) >> 7) : std::max(0, 255 - (((255 - x) * (255 - y)) >> 7));
}

inline SxPixel pixelAt(const SxImageRgbaBytes& image, int x, int y) noexcept
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || image.data == nullptr)
        return {};
    return SxPixel::fromPacked(sxLoadPacked(image.getLinePointer(y) + size_t(x) * 4));
}

inline int valueAt(const SxImageAlphaByte& mask, int x, int y) noexcept
{
    if (x < 0 || y < 0 || x >= mask.width || y >= mask.height || mask.data == nullptr)
        return 0;
    return mask.getLinePointer(y)[x];
}

inline SxPixel lerp(SxPixel p, SxPixel c, float t) noexcept
{
    p.mixTowards(c.toPacked(), t);
    return p;
}

inline SxPixel over(SxPixel p, SxPixel c) noexcept
{
    p.blendOver(c.toPacked());
    return p;
}

/** The pixel of f applied to each colour channel pair, with the given alpha. */
template <typename F> inline SxPixel perChannel(SxPixel x, SxPixel y, int alpha, F f) noexcept
{
    return {uint8_t(alpha), uint8_t(f(int(x.r), int(y.r))), uint8_t(f(int(x.g), int(y.g))),
            uint8_t(f(int(x.b), int(y.b)))};
}

inline SxPixelSpan wholeSpan(int width, int height) noexcept
{
    return {0, 0, width - 1, height - 1};
}

/** Calls row(y, left, right) for every row of the span clipped to a width x height destination,
    rows split over the cores. */
template <typename Row> void forEachSpanRow(int width, int height, SxPixelSpan span, Row row)
{
    span.right = std::min(span.right, width - 1);
    span.bottom = std::min(span.bottom, height - 1);
    span.left = std::max(span.left, 0);
    span.top = std::max(span.top, 0);
    if (span.isEmpty())
        return;
    runInBands(span.bottom - span.top + 1, sxMinRowsPerBand(span.right - span.left + 1),
               [&](int begin, int end)
               {
                   for (int y = span.top + begin; y < span.top + end; ++y)
                       row(y, span.left, span.right);
               });
}

/** Calls out = pixel(x, y, old) for every position of the span inside the destination (old is the
    destination's pixel there), rows split over the cores. */
template <typename Pixel> void forEachPixel(SxImageRgbaBytes& d, SxPixelSpan span, Pixel pixel)
{
    if (d.data == nullptr)
        return;
    forEachSpanRow(d.width, d.height, span,
                   [&](int y, int left, int right)
                   {
                       uint8_t* row = d.getLinePointer(y);
                       for (int x = left; x <= right; ++x)
                       {
                           uint8_t* p = row + size_t(x) * 4;
                           sxStorePacked(p, pixel(x, y, SxPixel::fromPacked(sxLoadPacked(p))).toPacked());
                       }
                   });
}

/** forEachPixel with the pixels of a and b at the position (transparent black outside them). */
template <typename Blend>
void blendPixels(SxImageRgbaBytes& d, SxPixelSpan span, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                 Blend blend)
{
    forEachPixel(d, span, [&](int x, int y, SxPixel old) { return blend(pixelAt(a, x, y), pixelAt(b, x, y), old); });
}

/** The mask form of forEachPixel: out = value(x, y, old). */
template <typename Value> void forEachValue(SxImageAlphaByte& d, SxPixelSpan span, Value value)
{
    if (d.data == nullptr)
        return;
    forEachSpanRow(d.width, d.height, span,
                   [&](int y, int left, int right)
                   {
                       uint8_t* row = d.getLinePointer(y);
                       for (int x = left; x <= right; ++x)
                           row[x] = uint8_t(value(x, y, int(row[x])));
                   });
}

/** A's span: the rectangle clipped to A, or all of A. */
inline SxPixelSpan spanOf(const SxRect* rect, int width, int height) noexcept
{
    return intersectWithImage(rect, width, height);
}

} // namespace sxblend
