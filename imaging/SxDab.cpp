/*
 * Creates brush dabs, stamps them into masks, float grids and colour images, and multiplies tiled
 * textures into alpha or mask values. A stamp first places the dab as a span of target pixels,
 * narrows that span to the images involved, and then walks it, handing each pixel's coverage to a
 * small function that does the blending. The texture functions instead resize the texture, work
 * out every result in a 256 x 256 table and apply it to rows in bands. Stroke replay builds on the
 * mask stamps and keeps its last dab per thread, the only state that outlives a call.
 */
#include "imaging/SxDab.h"

#include "foundation/SxParallel.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxDabPlacement.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
inline int coverage(int d, int l) noexcept
{
    // Computes d * l / 255, rounded, without a division: 255 and 255 give 255, 128 and 128 give
    // 64. Small factors can still give 0, as 1 and 100 do.
    const int p = d * l;
    return (p + ((p + 128) >> 8) + 128) >> 8;
}

/** Calls apply(x, y, c) for every covered target pixel whose dab and limiter values are not 0. The
    limiter is read at the target's own position and must contain the span (callers limit it). */
template <typename Apply>
void forEachCovered(const SxDabSpan& s, const SxImageAlphaByte& dab, const SxImageAlphaByte* limiter, Apply&& apply)
{
    for (int y = s.y0; y <= s.y1; ++y)
    {
        // Shifted by the span's left edge so that it can be indexed by target column: with left at
        // 10, d[12] is dab column 2.
        const uint8_t* d = dab.getLinePointer(y - s.top) - s.left;
        if (limiter == nullptr)
        {
            for (int x = s.x0; x <= s.x1; ++x)
                if (d[x] != 0)
                    apply(x, y, static_cast<int>(d[x]));
        }
        else
        {
            const uint8_t* l = limiter->getLinePointer(y);
            for (int x = s.x0; x <= s.x1; ++x)
                if (d[x] != 0 && l[x] != 0)
                    apply(x, y, coverage(d[x], l[x]));
        }
    }
}

/** As forEachCovered for the colour stamps, whose limiter may have another resolution. */
template <typename Apply>
void forEachCoveredScaledLimiter(SxDabSpan s, const SxImageAlphaByte& dab, const SxImageAlphaByte* limiter,
                                 int targetWidth, Apply&& apply)
{
    if (limiter == nullptr)
    {
        forEachCovered(s, dab, nullptr, apply);
        return;
    }
    // A limiter without pixels lets nothing through, whereas a null limiter means no limit at all.
    if (limiter->data == nullptr)
        return;
    // The width ratio serves both axes, so the limiter is taken to have the target's proportions.
    // A limiter 500 wide for a target 1000 wide reads pixel (300, 200) at (150, 100).
    const float ratio = static_cast<float>(limiter->width) / static_cast<float>(targetWidth);
    if (ratio == 1.0f)
    {
        // Equal widths do not imply equal heights, so the span is still cut to the limiter before
        // its rows are read directly. The span is a copy, so the caller's stays as it was.
        s.limitTo(limiter->width, limiter->height);
        if (!s.isEmpty())
            forEachCovered(s, dab, limiter, apply);
        return;
    }
    for (int y = s.y0; y <= s.y1; ++y)
    {
        const uint8_t* d = dab.getLinePointer(y - s.top) - s.left;
        const float ly = static_cast<float>(y) * ratio;
        for (int x = s.x0; x <= s.x1; ++x)
        {
            if (d[x] == 0)
                continue;
            const int l = limiter->sample(static_cast<float>(x) * ratio, ly, SxInterpolationMethod::bilinear);
            if (l != 0)
                apply(x, y, coverage(d[x], l));
        }
    }
}

/** The span of a mask stamp, also limited to the limiter's area. */
SxDabSpan maskSpan(int width, int height, const SxImageAlphaByte* limiter, const SxImageAlphaByte& dab, float x,
                   float y)
{
    // The default span has to count as empty, because the mask stamps test only isEmpty() and not
    // the dab's data.
    if (dab.data == nullptr || (limiter != nullptr && limiter->data == nullptr))
        return {};
    SxDabSpan s = placeDab(width, height, dab.width, dab.height, x, y);
    if (limiter != nullptr)
        s.limitTo(limiter->width, limiter->height);
    return s;
}

// Lets a unique_ptr give an image back through release() instead of deleting it.
struct ReleaseImage
{
    void operator()(SxImageAlphaByte* i) const noexcept
    {
        if (i != nullptr)
            i->release();
    }
};
using AlphaRef = std::unique_ptr<SxImageAlphaByte, ReleaseImage>;

/** The texture resized by scale (bilinear, at least 1 x 1), or null when there is nothing to tile. */
AlphaRef scaledTexture(const SxImageAlphaByte& texture, float scale)
{
    if (texture.data == nullptr || texture.width <= 0 || texture.height <= 0)
        return nullptr;
    auto side = [scale](int n)
    {
        const float v = static_cast<float>(n) * scale;
        // Written as a negated test so that NaN also ends up as 1, along with sides that shrink
        // below one pixel. A side of 200 at scale 0.25 becomes 50.
        if (!(v >= 1.0f))
            return 1;
        return v >= 16384.0f ? 16384 : static_cast<int>(v);
    };
    // Owned at once, so an image that came back without pixels is released on the early return
    // too.
    AlphaRef scaled(texture.createResized(side(texture.width), side(texture.height), SxInterpolationMethod::bilinear));
    if (scaled == nullptr || scaled->data == nullptr)
        return nullptr;
    return scaled;
}

/** The replay's brush: the dab of the last diameter, one per thread. */
struct ReplayBrush
{
    float size = 0.0f;
    AlphaRef dab;
};
// Being per thread, the brush needs no lock when several threads replay strokes at the same time.
thread_local ReplayBrush replayBrush;

/** Runs apply(pixel, coverage) on each colour-image pixel the dab placed at (x, y) covers. */
template <typename Apply>
void forEachColorDabPixel(SxImageRgbaBytes& image, const SxImageAlphaByte* limiter, float x, float y,
                          const SxImageAlphaByte& dab, Apply&& apply)
{
    if (image.data == nullptr || dab.data == nullptr)
        return;
    const SxDabSpan s = placeDab(image.width, image.height, dab.width, dab.height, x, y);
    if (s.isEmpty())
        return;
    // The image's width is passed along so that a limiter of another resolution can be scaled to
    // it.
    forEachCoveredScaledLimiter(s, dab, limiter, image.width,
                                [&](int px, int py, int c)
                                { apply(reinterpret_cast<SxPixel*>(image.getLinePointer(py))[px], c); });
}
} // namespace

//==================================================================================================

SxImageAlphaByte* createRoundDab(float size, float softness, float opacity, const SxImageAlphaByte* tipTexture,
                                 SxDabFalloff falloff)
{
    // Sizes past any real brush make an empty dab before anything is allocated.
    if (size > maxDabSize)
        return new SxImageAlphaByte(0, 0);
    // Adding 0.99 before truncation rounds fractions up: 10 stays 10 and 10.5 becomes 11. The
    // negated test below sends NaN and sizes of 0 or less to one pixel.
    const float widthF = size + 0.99f;
    const int w = !(widthF >= 1.0f) ? 1 : static_cast<int>(widthF);
    int h = w;
    // A tip without pixels is treated like no tip, which gives a plain round dab.
    const bool textured =
        tipTexture != nullptr && tipTexture->data != nullptr && tipTexture->width > 0 && tipTexture->height > 0;
    // The height follows the tip's proportions: a dab 40 wide with a 200 x 50 tip is 10 high. The
    // product is formed in long long so that it cannot overflow an int.
    if (textured)
        h = static_cast<int>(
            std::max<long long>(static_cast<long long>(w) * tipTexture->height / tipTexture->width, 1));

    // The caller takes over this image and has to check its data, since a failed allocation is
    // returned as an image without pixels.
    auto* dab = new SxImageAlphaByte(w, h);
    if (dab->data == nullptr)
        return dab;

    // Distances run from pixel indices: in a dab of size 10 the centre is index 5, and column 0,
    // at distance 5, stays 0.
    const float cx = static_cast<float>(w) * 0.5f;
    const float cy = static_cast<float>(h) * 0.5f;
    const float radius = size * 0.5f;
    // Size 20 with softness 0.5 gives a solid core of radius 5 and a fade 5 wide. With softness 0
    // the core reaches the full radius, so the fade branch and its division by fadeWidth are never
    // reached.
    const float inner = radius - softness * radius;
    const float fadeWidth = radius - inner;
    const bool pencilRim = falloff == SxDabFalloff::pencil && !textured;
    // Maps the first and last dab columns onto the first and last tip columns: 40 columns over a
    // tip of 79 give a step of 2. The tiny divisor only avoids a division by 0 for a single
    // column, where x is 0 anyway.
    const float colScale =
        textured ? static_cast<float>(tipTexture->width - 1) / (w > 1 ? static_cast<float>(w - 1) : 0.0001f) : 0.0f;
    const float rowScale =
        textured ? static_cast<float>(tipTexture->height - 1) / (h > 1 ? static_cast<float>(h - 1) : 0.0001f) : 0.0f;

    for (int y = 0; y < h; ++y)
    {
        uint8_t* row = dab->getLinePointer(y);
        const float dy = static_cast<float>(y) - cy;
        const uint8_t* tipRow = nullptr;
        if (textured)
            tipRow = tipTexture->getLinePointer(
                std::clamp(static_cast<int>(static_cast<float>(y) * rowScale), 0, tipTexture->height - 1));
        for (int x = 0; x < w; ++x)
        {
            const float dx = static_cast<float>(x) - cx;
            const float d = std::sqrt(dx * dx + dy * dy);
            float v = 0.0f;
            if (d < inner)
                v = opacity;
            else if (d < radius)
            {
                // t falls from 1 at the core to 0 at the radius. Halfway, the smooth curve gives
                // 0.5 and the pencil curve 0.0625, so the pencil's rim is much fainter.
                const float t = (radius - d) / fadeWidth;
                v = pencilRim ? t * t * t * t * opacity : (3.0f - 2.0f * t) * t * t * opacity;
            }
            if (textured)
            {
                const int col =
                    std::clamp(static_cast<int>(static_cast<float>(x) * colScale), 0, tipTexture->width - 1);
                // The tip value is already on the 0 to 255 scale, so it is only weighted by v: 200
                // at 0.5 gives 100.
                row[x] = sxTruncToByte(static_cast<float>(tipRow[col]) * v);
            }
            else
                row[x] = sxTruncToByte(v * 255.0f);
        }
    }
    return dab;
}

// Moves each covered mask value towards 255 in proportion to what is still missing, so overlapping
// stamps build up without overflowing.
void stampDabPaint(SxImageAlphaByte& mask, const SxImageAlphaByte* limiter, float x, float y, uint8_t opacity,
                   const SxImageAlphaByte& dab)
{
    const SxDabSpan s = maskSpan(mask.width, mask.height, limiter, dab, x, y);
    if (s.isEmpty() || mask.data == nullptr)
        return;
    // Opacity is folded into the coverage once per possible value and not once per pixel: coverage
    // 128 at opacity 200 gives 100.
    int amountOf[256];
    for (int c = 0; c < 256; ++c)
        amountOf[c] = static_cast<int>(static_cast<float>(c) / 255.0f * static_cast<float>(opacity));
    forEachCovered(s, dab, limiter,
                   [&](int px, int py, int c)
                   {
                       // A value of 100 with amount 100 gains 100 * 155 / 255 = 60 and becomes
                       // 160. The division truncates, so close to 255 a weak stamp adds nothing:
                       // 253 with amount 100 stays 253.
                       uint8_t& q = mask.getLinePointer(py)[px];
                       q = static_cast<uint8_t>(q + (amountOf[c] * (255 - q)) / 255);
                   });
}

// Subtracts a fixed amount per stamp, unlike painting, whose step shrinks: 200 with coverage 100
// and strength 0.5 becomes 150.
void stampDabErase(SxImageAlphaByte& mask, const SxImageAlphaByte* limiter, float x, float y,
                   const SxImageAlphaByte& dab, float strength)
{
    const SxDabSpan s = maskSpan(mask.width, mask.height, limiter, dab, x, y);
    if (s.isEmpty() || mask.data == nullptr)
        return;
    forEachCovered(s, dab, limiter,
                   [&](int px, int py, int c)
                   {
                       uint8_t& q = mask.getLinePointer(py)[px];
                       q = sxTruncToByte(static_cast<float>(q) - static_cast<float>(c) * strength);
                   });
}

// The mask stamp's build-up on a 0 to 1 scale, without rounding to bytes.
void stampDabFloat(SxFloatGrid& grid, const SxImageAlphaByte* limiter, float x, float y, float opacity,
                   const SxImageAlphaByte& dab)
{
    if (grid.data == nullptr)
        return;
    const SxDabSpan s = maskSpan(grid.width, grid.height, limiter, dab, x, y);
    if (s.isEmpty())
        return;
    forEachCovered(s, dab, limiter,
                   [&](int px, int py, int c)
                   {
                       // Full coverage at opacity 0.5 takes 0.5 to 0.75. With p and opacity within
                       // 0 to 1 the result cannot pass 1.
                       float& p = grid.getLinePointer(py)[px];
                       p = p + (static_cast<float>(c) / 255.0f) * opacity * (1.0f - p);
                   });
}

// Blends one colour over the image, with the coverage of dab and limiter as the blend amount.
void stampColorDab(SxImageRgbaBytes& image, const SxImageAlphaByte* limiter, float x, float y, SxPixel colour,
                   const SxImageAlphaByte& dab)
{
    forEachColorDabPixel(image, limiter, x, y, dab, [&](SxPixel& p, int c) { p.blendPixelOver(colour, c); });
}

void eraseColorDab(SxImageRgbaBytes& image, const SxImageAlphaByte* limiter, float x, float y,
                   const SxImageAlphaByte& dab)
{
    // Only alpha goes down and the colour bytes stay. The difference is held at 0 before it is
    // narrowed, since a negative one would wrap to a high alpha.
    forEachColorDabPixel(image, limiter, x, y, dab,
                         [](SxPixel& p, int c) { p.a = static_cast<uint8_t>(std::max(p.a - c, 0)); });
}

// Paints from a second image through the dab, reading the source at the same coordinates it writes
// in the destination.
void stampImageDab(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte* limiter,
                   float x, float y, const SxImageAlphaByte& dab, const SxRect* clip)
{
    if (destination.data == nullptr || source.data == nullptr || dab.data == nullptr)
        return;
    SxDabSpan s = placeDab(destination.width, destination.height, dab.width, dab.height, x, y);
    // The source is read without a further check, so the span must also lie inside it when it is
    // smaller than the destination.
    s.limitTo(source.width, source.height);
    // An empty clip counts as no clip and does not block the stamp.
    if (clip != nullptr && !clip->isEmpty())
    {
        const SxPixelSpan c = intersectWithImage(clip, destination.width, destination.height);
        // Both spans include their last column and row, so the ends can be compared directly.
        s.x0 = std::max(s.x0, c.left);
        s.x1 = std::min(s.x1, c.right);
        s.y0 = std::max(s.y0, c.top);
        s.y1 = std::min(s.y1, c.bottom);
    }
    if (s.isEmpty())
        return;
    forEachCoveredScaledLimiter(
        s, dab, limiter, destination.width,
        [&](int px, int py, int c)
        {
            const SxPixel& src = reinterpret_cast<const SxPixel*>(source.getLinePointer(py))[px];
            reinterpret_cast<SxPixel*>(destination.getLinePointer(py))[px].blendPixelOver(src, c);
        });
}

// Stamps one dab at each point of each stroke, in list order. Order counts, because erasing
// strokes take away from what earlier ones painted.
void replayStrokesIntoMask(SxImageAlphaByte& mask, const SxStrokeList& strokes)
{
    for (const SxStroke& stroke : strokes)
    {
        if (replayBrush.dab == nullptr || replayBrush.size != stroke.mDiameter)
        {
            // The brush keeps the whole-pixel size, so a fractional diameter rebuilds it each time.
            const float d = stroke.mDiameter;
            // The negated test catches NaN and infinity as well as huge values, so the cast to int
            // stays in range. A diameter of 7.6 builds a dab of size 7.
            const float size = !(std::fabs(d) < 1.0e9f) ? 1.0e9f : static_cast<float>(static_cast<int>(d));
            replayBrush.size = size;
            // Built at full opacity, since the stroke's own opacity is applied when stamping and
            // one dab can serve strokes that differ only in that.
            replayBrush.dab.reset(createRoundDab(size, 0.5f, 1.0f, nullptr));
        }
        const SxImageAlphaByte& dab = *replayBrush.dab;
        // Style 1 erases with the opacity as its strength, and any other style paints.
        if (stroke.strokeStyle == 1)
        {
            for (const SxPoint& p : stroke.mLine.points)
                stampDabErase(mask, nullptr, p.x, p.y, dab, stroke.mOpacity);
        }
        else
        {
            // Opacity may come as a fraction or on the byte scale: 0.5 becomes 127 after
            // truncation, 1 becomes 255, and 200 is used as it is.
            const float o = stroke.mOpacity <= 1.0f ? stroke.mOpacity * 255.0f : stroke.mOpacity;
            const uint8_t opacity = std::fabs(o) < 1.0e9f ? static_cast<uint8_t>(static_cast<int>(o) & 0xff) : 0;
            for (const SxPoint& p : stroke.mLine.points)
                stampDabPaint(mask, nullptr, p.x, p.y, opacity, dab);
        }
    }
}

// Writes the source's pixels into the destination with alpha scaled by the tiled texture. With no
// usable texture the destination is left untouched.
void applyTiledTextureToAlpha(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination,
                              const SxImageAlphaByte& texture, float scale, float threshold)
{
    if (destination.data == nullptr)
        return;
    const AlphaRef tile = scaledTexture(texture, scale);
    if (tile == nullptr)
        return;

    // alphaOf[v * 256 + a]: the new alpha for texture value v over source alpha a.
    std::vector<uint8_t> alphaOf(256 * 256);
    // Turns the threshold into the texture value at which alpha starts to show: 0.5 gives 127, and
    // 1 gives 0, so the whole texture range counts.
    const float tf = 255.0f - threshold * 255.0f;
    // Limits the value before the cast, because converting NaN or an out-of-range float to int is
    // undefined.
    const int t = !(tf > -1.0e9f) ? -1000000000 : (tf >= 1.0e9f ? 1000000000 : static_cast<int>(tf));
    for (int v = 0; v < 256; ++v)
    {
        int f = 0;
        if (v >= t)
        {
            // Stretches t to 255 onto 0 to 255: with t = 127, a texture value of 191 gives 127,
            // and source alpha 200 then becomes 99. With t = 255 this is 0 / 0, and the NaN test
            // below turns it into 0.
            const double r = static_cast<double>(static_cast<float>(v - t) / (255.0f - static_cast<float>(t))) * 255.0;
            f = std::isnan(r) ? 0 : (r <= 0.0 ? 0 : (r >= 255.0 ? 255 : static_cast<int>(r)));
        }
        for (int a = 0; a < 256; ++a)
            alphaOf[static_cast<size_t>(v) * 256 + static_cast<size_t>(a)] =
                static_cast<uint8_t>(static_cast<int>(static_cast<float>(f) / 255.0f * static_cast<float>(a)));
    }

    const int tw = tile->width, th = tile->height;
    const int w = destination.width;
    // The part of each row the source covers. A source without pixels counts as 0 x 0, so the
    // whole destination becomes transparent.
    const int inW = std::min(w, source.data != nullptr ? source.width : 0);
    const int inH = source.data != nullptr ? source.height : 0;
    // The table and the tile are only read and each band writes its own rows, so bands do not
    // disturb one another.
    runInBands(destination.height, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       auto* d = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
                       if (y >= inH)
                       {
                           std::fill(d, d + w, SxPixel{});
                           continue;
                       }
                       const auto* s = reinterpret_cast<const SxPixel*>(source.getLinePointer(y));
                       // Repeats the tile downwards by modulo; across, the counter tx wraps at the
                       // tile's width and saves a division per pixel.
                       const uint8_t* texRow = tile->getLinePointer(y % th);
                       int tx = 0;
                       for (int x = 0; x < inW; ++x)
                       {
                           // The pixel is copied before the destination is written, so source and
                           // destination may be the same image.
                           SxPixel p = s[x];
                           p.a = alphaOf[static_cast<size_t>(texRow[tx]) * 256 + p.a];
                           d[x] = p;
                           if (++tx == tw)
                               tx = 0;
                       }
                       std::fill(d + inW, d + w, SxPixel{});
                   }
               });
}

// Multiplies the tiled texture into the mask in place, mixed with the old value by amount. With no
// usable texture the mask stays as it is.
void applyTiledTextureToMask(SxImageAlphaByte& mask, const SxImageAlphaByte& texture, float scale, float level,
                             bool modeSet, float amount)
{
    if (mask.data == nullptr)
        return;
    const AlphaRef tile = scaledTexture(texture, scale);
    if (tile == nullptr)
        return;

    // valueOf[v * 256 + m]: the new mask value for texture value v over mask value m.
    std::vector<uint8_t> valueOf(256 * 256);
    for (int v = 0; v < 256; ++v)
    {
        const float fv = static_cast<float>(v);
        int g;
        // In this mode level sets the texture's gain: 0.75 leaves its values as they are, and 0.5
        // turns 200 into 150.
        if (modeSet)
            g = sxTruncToByte((level + 0.25f) * fv);
        else
        {
            // Here level is not read; the texture gets a fixed darkening followed by a fixed
            // contrast step, in that order.
            const float b = brightnessContrastValue(brightnessContrastValue(fv / 255.0f, -0.15f, 0.0f), 0.0f, 0.45f);
            g = sxTruncToByte(b * 255.0f);
        }
        for (int m = 0; m < 256; ++m)
        {
            const float fm = static_cast<float>(m);
            // An amount of 0 keeps the mask value and 1 multiplies it fully. With g = 51, m = 200
            // and amount 0.5 the result is 20 + 100 = 120.
            valueOf[static_cast<size_t>(v) * 256 + static_cast<size_t>(m)] =
                sxTruncToByte(static_cast<float>(g) / 255.0f * fm * amount + (1.0f - amount) * fm);
        }
    }

    const int tw = tile->width, th = tile->height;
    runInBands(mask.height, sxMinRowsPerBand(mask.width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = mask.getLinePointer(y);
                       const uint8_t* texRow = tile->getLinePointer(y % th);
                       int tx = 0;
                       for (int x = 0; x < mask.width; ++x)
                       {
                           // The old mask value is the table index and is read before it is
                           // overwritten, so no second buffer is needed. Running this twice
                           // applies the texture twice.
                           row[x] = valueOf[static_cast<size_t>(texRow[tx]) * 256 + row[x]];
                           if (++tx == tw)
                               tx = 0;
                       }
                   }
               });
}
