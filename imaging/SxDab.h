#pragma once
// Brush dabs pressed into masks, float planes and colour images, stroke replay, and alpha broken
// up by a tiled texture.
//
// A dab is an 8-bit tip image (0 no coverage, 255 full). The brush that owns it lives above this
// folder (canvas/SxBrush.h); callers pass the dab the brush returns for the scale they want
// (getScaledDab(1.0f) for the mask, float and erase stamps).
//
// Placement, the same for every stamp: the dab's top-left corner goes to
// (int(x - dabWidth * 0.5), int(y - dabHeight * 0.5)), truncated toward zero (so -3.5 gives -3),
// all in single precision. Every target pixel that the dab covers and that lies inside the target
// is stamped; the rest of the dab is clipped away. Coverage of a pixel is c = d * l / 255 rounded
// ((d*l + ((d*l + 128) >> 8) + 128) >> 8), d the dab value and l the limiter value (255 without a
// limiter); where d or l is 0 nothing changes.
//
// Limiters: an optional mask that caps the coverage pixel by pixel. The mask, float and erase
// stamps read it at the target pixel's own position; pixels outside the limiter count as 0. The
// colour and image stamps read it directly when its width equals the target's, else bilinearly at
// (column * ratio, row * ratio), ratio = limiter width / target width.
//
// Stamps write only their target, allocate nothing and report nothing; one thread per target.
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"
#include "imaging/SxStroke.h"

#include <cstdint>

/** The widest dab made (a 16 MB mask): brushes are at most a few hundred pixels across, so a
    larger diameter comes from damaged data and would take gigabytes and minutes. */
constexpr float maxDabSize = 4096.0f;

/** How a round dab fades between its solid core and its radius. */
enum class SxDabFalloff
{
    smoothstep, ///< (3 - 2t) t^2
    pencil      ///< t^4, a graphite tip's thin rim; smoothstep still when a tip texture shapes the dab
};

/** A new round dab (the caller holds its reference): max(int(size + 0.99), 1) pixels wide and as
    high, or, with a tip texture, max(width * tipHeight / tipWidth, 1) high. With centre
    (width / 2, height / 2), R = size / 2, inner = R - softness * R and d a pixel's distance from
    the centre: v = opacity inside inner, a smoothstep (3 - 2t) t^2 * opacity with
    t = (R - d) / (R - inner) up to R (t^4 for the pencil fall-off without a tip texture), 0 beyond. The value is int(v
   * 255), or int(texture * v) with the tip texture sampled at the proportional position. An impossible size, or one
   above maxDabSize, gives an empty (0 x 0) dab. */
SxImageAlphaByte* createRoundDab(float size, float softness, float opacity, const SxImageAlphaByte* tipTexture,
                                 SxDabFalloff falloff = SxDabFalloff::smoothstep);

/** Raises the mask under the dab: v = int(c / 255 * opacity), q += v * (255 - q) / 255 (integer
    division). Never lowers a value and never passes 255. */
void stampDabPaint(SxImageAlphaByte& mask, const SxImageAlphaByte* limiter, float x, float y, uint8_t opacity,
                   const SxImageAlphaByte& dab);

/** Lowers the mask under the dab: q = int(q - c * strength), clamped to 0..255 (a negative strength
    raises it). */
void stampDabErase(SxImageAlphaByte& mask, const SxImageAlphaByte* limiter, float x, float y,
                   const SxImageAlphaByte& dab, float strength);

/** Moves the grid's values toward 1: p += c / 255 * opacity * (1 - p); not clamped. */
void stampDabFloat(SxFloatGrid& grid, const SxImageAlphaByte* limiter, float x, float y, float opacity,
                   const SxImageAlphaByte& dab);

/** Composites the colour over the image through the dab: SxPixel::blendPixelOver(colour, c). */
void stampColorDab(SxImageRgbaBytes& image, const SxImageAlphaByte* limiter, float x, float y, SxPixel colour,
                   const SxImageAlphaByte& dab);

/** Lowers the image's alpha under the dab by c (down to 0); colour kept. */
void eraseColorDab(SxImageRgbaBytes& image, const SxImageAlphaByte* limiter, float x, float y,
                   const SxImageAlphaByte& dab);

/** Composites the source's pixels over the destination's at the same places through the dab
    (SxPixel::blendPixelOver(source pixel, c)), only inside the clip rectangle (inclusive, edges
    truncated, limited to the image; null, unset or all zeros: the whole image) and inside the
    source. */
void stampImageDab(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte* limiter,
                   float x, float y, const SxImageAlphaByte& dab, const SxRect* clip);

/** Stamps every point of every stroke in order with a round dab of size float(int(mDiameter)),
    softness 0.5 and opacity 1: strokeStyle 1 erases with strength mOpacity, any other style paints
    with the opacity byte int(mOpacity * 255) (mOpacity <= 1) or int(mOpacity) (above 1, already
    on the 0..255 scale), low 8 bits. Colour and softness are not used, and nothing is filled in
    between the points. The last dab is kept per thread for the next stroke of the same
    diameter. */
void replayStrokesIntoMask(SxImageAlphaByte& mask, const SxStrokeList& strokes);

/** Destination = source pixels (transparent black where the destination reaches past the source)
    with alpha scaled by the texture, resized bilinearly by scale (at least 1 x 1) and tiled from
    (0, 0): with t = int(255 - threshold * 255), texture values below t give alpha 0 and values from
    t to 255 ramp linearly up to the source alpha (threshold 1 keeps int(v / 255 * alpha),
    threshold 0 clears every alpha). The destination may be the source. An empty texture changes
    nothing. */
void applyTiledTextureToAlpha(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination,
                              const SxImageAlphaByte& texture, float scale, float threshold);

/** Modulates the mask by the texture, resized by scale and tiled: g = clamp(int((level + 0.25) * v))
    when modeSet, else g = int(B(B(v / 255, -0.15, 0), 0, 0.45) * 255) with B = brightnessContrastValue;
    each value m becomes int(g / 255 * m * amount + (1 - amount) * m), clamped. An empty texture
    changes nothing. */
void applyTiledTextureToMask(SxImageAlphaByte& mask, const SxImageAlphaByte& texture, float scale, float level,
                             bool modeSet, float amount);
