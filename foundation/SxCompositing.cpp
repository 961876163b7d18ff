// Blending of single pixels and the compositing, mixing and drawing operations of colour images.
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixelArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace SxPixelArithmetic;

namespace
{
/** Inclusive pixel bounds of an operation. */
struct Area
{
    // The bounds are inclusive, so x1 and y1 start at -1 to make a default area empty rather than
    // one pixel.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool isEmpty() const noexcept { return x1 < x0 || y1 < y0; }
};

/** A rectangle taken as given (null: the whole w x h), its truncated bounds kept inside w x h so
    that a rectangle beyond an image never reaches memory outside it. */
Area givenArea(const SxRect* rect, int w, int h) noexcept
{
    Area a;
    if (rect == nullptr)
    {
        a.x1 = w - 1;
        a.y1 = h - 1;
        return a;
    }
    // Clamping happens as float because converting an out-of-range float to int is undefined. NaN
    // comes out as -1: every comparison with it is false, so std::max keeps its first argument.
    const auto bound = [](float v, int limit) { return int(std::max(-1.0f, std::min(v, float(limit)))); };
    a.x0 = std::max(bound(rect->left, w), 0);
    a.y0 = std::max(bound(rect->top, h), 0);
    // The right and bottom edges belong to the area: left 2.7 and right 5.2 cover columns 2 to 5.
    // A rectangle wholly to the right of the image gets x0 = w and x1 = w - 1, which isEmpty
    // reports.
    a.x1 = std::min(bound(rect->right, w), w - 1);
    a.y1 = std::min(bound(rect->bottom, h), h - 1);
    return a;
}

/** A rectangle clipped with SxRect::clipTo to (0, 0, clipW - 1, clipH - 1) first, so that null, unset or
    all zeros mean the whole clip area; then kept inside w x h like givenArea. */
Area clippedArea(const SxRect* rect, int clipW, int clipH, int w, int h) noexcept
{
    // The clipping changes a copy, as the caller's rectangle is const. The clip size may exceed w
    // x h, so givenArea still has to cut the result to the memory that exists.
    SxRect r = rect != nullptr ? *rect : SxRect();
    r.clipTo(0.0f, 0.0f, float(clipW - 1), float(clipH - 1));
    return givenArea(&r, w, h);
}

inline uint8_t* pixelAt(const SxImageRgbaBytes& image, int x, int y) noexcept
{
    // A pixel is four bytes: alpha first, then red, green and blue. Neither this nor maskAt checks
    // bounds, so x and y must come from an Area already cut to the image.
    return image.getLinePointer(y) + size_t(x) * 4;
}

inline const uint8_t* maskAt(const SxImageAlphaByte& mask, int x, int y) noexcept
{
    return mask.getLinePointer(y) + x;
}

/** Runs fn(y, x0, x1) for every row of the area, rows split across the processors. */
template <typename Fn> void forEachRow(const Area& area, Fn&& fn)
{
    if (area.isEmpty())
        return;
    // Bands are numbered from 0 and end is exclusive, so area.y0 is added back below. Rows may run
    // on several threads at once: fn must write only to its own row and treat everything it shares
    // with other rows as read-only.
    const int rows = area.y1 - area.y0 + 1;
    sxParallelBands(rows, sxMinRowsPerBand(area.x1 - area.x0 + 1),
                    [&](int first, int end)
                    {
                        for (int y = area.y0 + first; y < area.y0 + end; ++y)
                            fn(y, area.x0, area.x1);
                    });
}

void setPixelIfInside(SxImageRgbaBytes& image, int x, int y, uint32_t colour) noexcept
{
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
        image.setPixel(colour, x, y);
}

} // namespace

//==================================================================================================
// One pixel

void SxPixel::blendOver(uint32_t packedColour) noexcept
{
    const SxPixel c = fromPacked(packedColour);
    // Passing &a as a pixel relies on the four channel bytes lying next to each other in SxPixel,
    // alpha first, the same layout as in image memory.
    blendWithAlpha(&a, &c.a, c.a);
}

void SxPixel::blendOverWithOpacity(uint32_t packedColour, float opacity) noexcept
{
    const SxPixel c = fromPacked(packedColour);
    blendWithAlpha(&a, &c.a, truncToInt(float(c.a) * opacity));
}

void SxPixel::blendPixelOver(const SxPixel& source, int opacity) noexcept
{
    // Multiplies two 0..255 values and divides by 255 with rounding, without a division by 255.
    // For alpha 200 and opacity 128: 25600 + 128 = 25728, plus 25728 / 256 = 100 gives 25828, and
    // the shift leaves 100. With 255 and 255 the result is exactly 255, so full opacity loses
    // nothing.
    int alpha = source.a * opacity + 128;
    alpha = (alpha + alpha / 256) >> 8;
    blendWithAlpha(&a, &source.a, alpha);
}

void SxPixel::mixTowards(uint32_t packedColour, float t) noexcept
{
    const SxPixel c = fromPacked(packedColour);
    // The pixel is both the first input and the output, so the mix happens in place.
    mixPixel(&a, &a, &c.a, t);
}

//==================================================================================================
// Compositing one image over another

void SxImageRgbaBytes::compositeOver(const SxImageRgbaBytes& source, const SxRect* rect) noexcept
{
    // Both images are aligned at their top left corner. The area is cut to the smaller width and
    // height, so one x and y is valid in both, and pixels of this image beyond the source keep
    // their value.
    const Area area = givenArea(rect, std::min(width, source.width), std::min(height, source.height));
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   const uint8_t* s = pixelAt(source, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, s += 4)
                       blendWithAlpha(d, s, s[0]);
               });
}

void SxImageRgbaBytes::compositeOverWithOpacity(const SxImageRgbaBytes& source, float opacity,
                                                const SxRect* rect) noexcept
{
    // The opacity becomes an integer once, before the rows start; 0.5 gives 127. Each source alpha
    // is then scaled with the same rounded division as in blendPixelOver, so an alpha of 255
    // becomes 127.
    const int op = truncToInt(opacity * 255.0f);
    const Area area = givenArea(rect, std::min(width, source.width), std::min(height, source.height));
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   const uint8_t* s = pixelAt(source, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, s += 4)
                   {
                       int a = s[0] * op + 128;
                       a = (a + a / 256) >> 8;
                       blendWithAlpha(d, s, a);
                   }
               });
}

namespace
{
/** The three masked composites differ only in the effective alpha g of each source pixel. */
template <typename EffectiveAlpha>
void compositeMasked(SxImageRgbaBytes& dst, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                     const Area& area, EffectiveAlpha&& effectiveAlpha)
{
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(dst, x0, y);
                   const uint8_t* s = pixelAt(source, x0, y);
                   const uint8_t* m = maskAt(mask, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, s += 4, ++m)
                   {
                       // effectiveAlpha receives the mask value first and the source alpha second.
                       // Where the result is 0, the destination pixel stays exactly as it was, its
                       // colour bytes included.
                       const int g = effectiveAlpha(*m, s[0]);
                       if (g > 0)
                           maskedOver(d, s, g);
                   }
               });
}

int commonWidth(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxImageAlphaByte& m) noexcept
{
    return std::min({a.width, b.width, m.width});
}

int commonHeight(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxImageAlphaByte& m) noexcept
{
    return std::min({a.height, b.height, m.height});
}
} // namespace

void SxImageRgbaBytes::compositeThroughMaskWithOpacity(const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                                                       float opacity, const SxRect* rect) noexcept
{
    // Here an all-zero rectangle means the whole source, through clippedArea. The two functions
    // below use givenArea, where the same rectangle covers just the pixel (0, 0), so swapping the
    // helpers changes what callers get.
    const Area area = clippedArea(rect, source.width, source.height, commonWidth(*this, source, mask),
                                  commonHeight(*this, source, mask));
    // The product is truncated once, at the end: mask 128, opacity 0.5 and source alpha 255 give
    // 64.
    compositeMasked(*this, source, mask, area,
                    [opacity](int m, int sa) { return truncToInt(float(m) * opacity * float(sa) / 255.0f); });
}

void SxImageRgbaBytes::compositeThroughMask(const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                                            const SxRect* rect) noexcept
{
    const Area area = givenArea(rect, commonWidth(*this, source, mask), commonHeight(*this, source, mask));
    // Integer division truncates: mask 128 and source alpha 200 give 25600 / 255 = 100.
    compositeMasked(*this, source, mask, area, [](int m, int sa) { return m * sa / 255; });
}

void SxImageRgbaBytes::compositeThroughInverseMask(const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                                                   const SxRect* rect) noexcept
{
    const Area area = givenArea(rect, commonWidth(*this, source, mask), commonHeight(*this, source, mask));
    // The same mask value 128 leaves 127 for the inverse, so a source alpha of 200 gives 25400 /
    // 255 = 99. Because both variants truncate, a mask and its inverse can add up to slightly less
    // than the source alpha.
    compositeMasked(*this, source, mask, area, [](int m, int sa) { return (255 - m) * sa / 255; });
}

//==================================================================================================
// A colour through a mask

namespace
{
/** For each mask value m, the colour's alpha scaled by m / 255 (float, truncated): the alpha the
    colour is blended with. inverse uses 255 - m. */
struct MaskedAlphaTable
{
    // One entry for each value a mask byte can have, so a mask byte indexes the table without a
    // range check.
    int alpha[256];

    MaskedAlphaTable(int colourAlpha, bool inverse) noexcept
    {
        // Colour alpha 128 at mask value 128 gives 128 / 255 * 128 = 64.25, stored as 64. The
        // inverse takes 127 instead and stores 63.
        for (int m = 0; m < 256; ++m)
            alpha[m] = int(float(colourAlpha) / 255.0f * float(inverse ? 255 - m : m));
    }
};

/** blendOver of the colour with its alpha replaced by a (so at 255 the colour becomes opaque). */
inline void blendColour(uint8_t* d, const SxPixel& c, int a) noexcept
{
    if (a <= 0)
        return;
    // At full alpha the colour simply replaces the pixel, so the blend is skipped.
    if (a >= 255)
    {
        d[0] = 255;
        d[1] = c.r;
        d[2] = c.g;
        d[3] = c.b;
        return;
    }
    sourceOver(d, c.r, c.g, c.b, a);
}

/** The three colour fills differ only in the area and where a mask value lands: mask value (x, y)
    of the area blends the colour into pixel (x + offsetX, y + offsetY). */
void fillColourThroughMaskArea(SxImageRgbaBytes& dst, uint32_t packedColour, const SxImageAlphaByte& mask, bool inverse,
                               const Area& area, int offsetX, int offsetY)
{
    const SxPixel c = SxPixel::fromPacked(packedColour);
    // The table is filled before the rows start and only read afterwards, so the bands can share
    // it without a lock.
    const MaskedAlphaTable table(c.a, inverse);
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   // Only the destination is shifted; the mask is read at the area's own
                   // coordinates. The caller must have cut the area so that the shifted position
                   // lies inside dst, as nothing is checked here.
                   uint8_t* d = pixelAt(dst, x0 + offsetX, y + offsetY);
                   const uint8_t* m = maskAt(mask, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, ++m)
                       blendColour(d, c, table.alpha[*m]);
               });
}
} // namespace

void SxImageRgbaBytes::fillColourThroughMask(uint32_t packedColour, const SxImageAlphaByte& mask,
                                             const SxRect* rect) noexcept
{
    const Area area = givenArea(rect, std::min(width, mask.width), std::min(height, mask.height));
    fillColourThroughMaskArea(*this, packedColour, mask, false, area, 0, 0);
}

void SxImageRgbaBytes::fillColourThroughMaskAt(uint32_t packedColour, const SxImageAlphaByte& mask, int offsetX,
                                               int offsetY, const SxRect* maskRect) noexcept
{
    // Null means this image's bounds, read in mask coordinates; mask values beyond the mask would
    // blend nothing, so the area stays inside it.
    Area area = givenArea(maskRect, mask.width, mask.height);
    if (maskRect == nullptr)
    {
        // This cap applies before the offset. For a width of 100 and offsetX -20, null stops at
        // mask column 99, while an explicit rectangle on a wide enough mask can run on to column
        // 119.
        area.x1 = std::min(area.x1, width - 1);
        area.y1 = std::min(area.y1, height - 1);
    }
    // Only mask positions that land inside this image.
    area.x0 = std::max(area.x0, -offsetX);
    // This is y + offsetY >= 0 solved for y, and the lines below solve the far edges the same way.
    // With offsetY 10 and a height of 100, mask rows 0 to 89 land on image rows 10 to 99. If no
    // mask position lands inside, the bounds cross and forEachRow does nothing.
    area.y0 = std::max(area.y0, -offsetY);
    area.x1 = std::min(area.x1, width - 1 - offsetX);
    area.y1 = std::min(area.y1, height - 1 - offsetY);
    fillColourThroughMaskArea(*this, packedColour, mask, false, area, offsetX, offsetY);
}

void SxImageRgbaBytes::fillColourThroughInverseMask(uint32_t packedColour, const SxImageAlphaByte& mask) noexcept
{
    // No rectangle is taken, and pixels beyond the mask's size stay unchanged rather than counting
    // as mask value 0.
    const Area area = givenArea(nullptr, std::min(width, mask.width), std::min(height, mask.height));
    fillColourThroughMaskArea(*this, packedColour, mask, true, area, 0, 0);
}

void SxImageRgbaBytes::flattenOntoColour(uint32_t packedBackground) noexcept
{
    const SxPixel bg = SxPixel::fromPacked(packedBackground);
    forEachRow(givenArea(nullptr, width, height),
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4)
                   {
                       const int a = d[0];
                       // An opaque pixel hides the background completely, so it is left alone.
                       if (a == 255)
                           continue;
                       // A fully transparent pixel takes the background whole, alpha included, so
                       // a translucent background leaves the result translucent.
                       if (a == 0)
                       {
                           std::memcpy(d, &bg.a, 4);
                           continue;
                       }
                       // k is the background's share: its alpha scaled by what the pixel lets
                       // through, with a rounded division by 255. n is the resulting alpha; a is
                       // at least 1 here, so the divisions by n cannot divide by zero. For a = 100
                       // over an opaque background, k = 155 and n = 255; a red of 200 over 50
                       // gives (155 * 50 + 100 * 200) / 255 = 108.
                       int k = (255 - a) * bg.a + 128;
                       k = (k + (k >> 8)) >> 8;
                       const int n = a + k;
                       d[1] = uint8_t((k * bg.r + a * d[1]) / n);
                       d[2] = uint8_t((k * bg.g + a * d[2]) / n);
                       d[3] = uint8_t((k * bg.b + a * d[3]) / n);
                       d[0] = uint8_t(n);
                   }
               });
}

//==================================================================================================
// Alpha

void SxImageRgbaBytes::multiplyAlphaByMask(const SxImageAlphaByte& mask) noexcept
{
    // Only the alpha byte is scaled; the colour bytes stay as they are. Pixels outside the mask
    // keep their alpha.
    const Area area = givenArea(nullptr, std::min(width, mask.width), std::min(height, mask.height));
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   const uint8_t* m = maskAt(mask, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, ++m)
                       d[0] = uint8_t(int(float(*m) / 255.0f * float(d[0])));
               });
}

void SxImageRgbaBytes::multiplyAlphaByAlphaOf(const SxImageRgbaBytes& other, const SxRect* rect) noexcept
{
    // The rectangle is clipped against this image first, so all zeros mean the whole image, and
    // then cut to what the other image covers.
    const Area area = clippedArea(rect, width, height, std::min(width, other.width), std::min(height, other.height));
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   const uint8_t* o = pixelAt(other, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, o += 4)
                       d[0] = uint8_t(int(float(o[0]) / 255.0f * float(d[0])));
               });
}

void SxImageRgbaBytes::fadeAlpha(float amount, const SxRect* rect) noexcept
{
    // amount belongs in 0..1, where the product stays inside a byte. An amount of 0.25 keeps 0.75,
    // turning alpha 200 into 150.
    const float keep = 1.0f - amount;
    forEachRow(givenArea(rect, width, height),
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4)
                       d[0] = uint8_t(truncToInt(float(d[0]) * keep));
               });
}

void SxImageRgbaBytes::raiseAlpha(float t) noexcept
{
    // Moves alpha toward 255 by the fraction t of the remaining distance: alpha 55 at t = 0.5
    // becomes 55 + 200 * 0.5 = 155, and t = 1 makes the pixel opaque.
    forEachRow(givenArea(nullptr, width, height),
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4)
                       d[0] = uint8_t(truncToInt(float(d[0]) + float(255 - d[0]) * t));
               });
}

//==================================================================================================
// Mixing

void SxImageRgbaBytes::mixWith(const SxImageRgbaBytes& other, float t) noexcept
{
    // Only the overlap of both images is mixed. d is input and output at once, so the former
    // pixels are lost.
    const Area area = givenArea(nullptr, std::min(width, other.width), std::min(height, other.height));
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   const uint8_t* o = pixelAt(other, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, o += 4)
                       mixPixel(d, d, o, t);
               });
}

void SxImageRgbaBytes::mixWithThroughMask(const SxImageRgbaBytes& other, const SxImageAlphaByte& mask, float t) noexcept
{
    // The mask scales t for each pixel: mask value 51 is 0.2, so with t = 0.5 the pixel is mixed
    // at 0.1.
    const Area area = givenArea(nullptr, commonWidth(*this, other, mask), commonHeight(*this, other, mask));
    forEachRow(area,
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   const uint8_t* o = pixelAt(other, x0, y);
                   const uint8_t* m = maskAt(mask, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4, o += 4, ++m)
                       mixPixel(d, d, o, float(*m) / 255.0f * t);
               });
}

void SxImageRgbaBytes::mixTowardsColour(uint32_t packedColour, float t) noexcept
{
    const SxPixel c = SxPixel::fromPacked(packedColour);
    forEachRow(givenArea(nullptr, width, height),
               [&](int y, int x0, int x1)
               {
                   uint8_t* d = pixelAt(*this, x0, y);
                   for (int x = x0; x <= x1; ++x, d += 4)
                       mixPixel(d, d, &c.a, t);
               });
}

//==================================================================================================
// Lines and circles

void SxImageRgbaBytes::drawLine(float fx0, float fy0, float fx1, float fy1, uint32_t packedColour) noexcept
{
    // truncToInt holds the ends to -1e9..1e9 and turns NaN into 0, which the integer arithmetic
    // below relies on.
    const int x0 = truncToInt(fx0), y0 = truncToInt(fy0), x1 = truncToInt(fx1), y1 = truncToInt(fy1);
    // A line of no length is a single pixel. Handling it here also guarantees that the longer of
    // dx and dy, the divisor below, is not 0.
    if (x0 == x1 && y0 == y1)
    {
        setPixelIfInside(*this, x0, y0, packedColour);
        return;
    }
    // The loops run over the part of the line's bounding box inside the image, so an end far
    // outside costs no extra steps.
    const int left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), width - 1);
    const int top = std::max(std::min(y0, y1), 0), bottom = std::min(std::max(y0, y1), height - 1);
    // The ends can lie 2e9 apart, so the products below reach 4e18, which needs 64 bits.
    const long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
    // Stepping along the longer axis gives one pixel per step and leaves no gaps in steep lines.
    // An exact diagonal takes the else branch.
    if (std::llabs(dx) < std::llabs(dy))
    {
        for (int y = top; y <= bottom; ++y)
        {
            // Each position is computed from the first end, so rounding errors do not add up. From
            // (0, 0) to (2, 4), row 3 gives 0 + 3 * 2 / 4 = 1. Drawn from the other end it gives 2
            // + (-1 * -2) / -4 = 2, so the order of the ends can change which pixels are set.
            const long long x = x0 + ((y - y0) * dx) / dy;
            if (x >= left && x <= right)
                setPixel(packedColour, int(x), y);
        }
    }
    else
    {
        for (int x = left; x <= right; ++x)
        {
            const long long y = y0 + ((x - x0) * dy) / dx;
            if (y >= top && y <= bottom)
                setPixel(packedColour, x, int(y));
        }
    }
}

namespace
{
/** The midpoint circle walk: calls step(x, y) for x from 0 while x <= y, y starting at trunc(r). */
template <typename Step> void walkCircle(float radius, Step&& step)
{
    // Walks one eighth of the circle, from the axis to the diagonal; the callers mirror each step.
    // Radius 3 starts with decision -2 and steps through (0, 3), (1, 3) and (2, 2). A radius of -1
    // or less makes y negative, so step is not called at all.
    int x = 0;
    int y = truncToInt(radius);
    int decision = truncToInt(1.0f - radius);
    while (x <= y)
    {
        step(x, y);
        // A decision of 0 or more means y must move inward together with x. Both updates use x and
        // y as they were for this step, so they have to come before the increments.
        if (decision >= 0)
        {
            decision += 2 * (x - y) + 5;
            --y;
        }
        else
            decision += 2 * x + 3;
        ++x;
    }
}
} // namespace

void SxImageRgbaBytes::fillCircle(float cx, float cy, float radius, uint32_t packedColour) noexcept
{
    drawLine(cx, cy - radius, cx, cy + radius, packedColour);
    drawLine(cx - radius, cy, cx + radius, cy, packedColour);
    // Each step fills four horizontal spans, at y and at x above and below the centre, which
    // together cover the disc. Rows can be drawn more than once: radius 3 visits y = 3 twice.
    walkCircle(radius,
               [&](int x, int y)
               {
                   const float fx = float(x), fy = float(y);
                   drawLine(cx - fx, cy + fy, cx + fx, cy + fy, packedColour);
                   drawLine(cx - fx, cy - fy, cx + fx, cy - fy, packedColour);
                   drawLine(cx - fy, cy + fx, cx + fy, cy + fx, packedColour);
                   drawLine(cx - fy, cy - fx, cx + fy, cy - fx, packedColour);
               });
}

void SxImageRgbaBytes::drawCircle(float cx, float cy, float radius, uint32_t packedColour) noexcept
{
    walkCircle(radius,
               [&](int x, int y)
               {
                   const float fx = float(x), fy = float(y);
                   // The eight mirror images of one step. Some coincide when x is 0 or equals y,
                   // and any of them may fall outside the image, so each is tested by itself.
                   const float points[8][2] = {{cx + fx, cy + fy}, {cx - fx, cy + fy}, {cx + fx, cy - fy},
                                               {cx - fx, cy - fy}, {cx + fy, cy + fx}, {cx - fy, cy + fx},
                                               {cx + fy, cy - fx}, {cx - fy, cy - fx}};
                   for (const auto& p : points)
                       setPixelIfInside(*this, truncToInt(p[0]), truncToInt(p[1]), packedColour);
               });
}
