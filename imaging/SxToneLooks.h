#pragma once
// Photographic tone looks, luminance band masks and the blends they are built from.
//
// The looks reshape a picture's lightness from a lightness map and blurred copies of it: highlights
// are lifted by an overlay of the inverted lightness, shadows deepened by an overlay of a blurred
// inverted lightness, each limited to its tonal range by a ramp. Blur radii are multiples of
// unit = max(width, height) / 1024, so a look scales with the picture.
//
// Overlay of a value v with a grey g, here: v < 128 gives trunc(v g / 128), else trunc(255 - (255 -
// v)(255 - g) / 128). Shadow ramp of a grey r: 1 below 0.45 * 255, 0 from 0.6 * 255, linear between.
// "Mix p toward q by t" is SxPixel::mixTowards.
//
// The destination may be the source. The blends walk the source's size (or the rectangle, edges
// inclusive, clipped to the source); pixels outside an image read as transparent black, mask
// values outside the mask as 0, and positions outside the destination are skipped. Pure functions;
// any thread; rows run on all cores with the same result as one thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"

//==================================================================================================
// Per-pixel steps

/** Highlight step: e = (R + G + B) / 765 * h with h = max(0, (q / 255 - 0.5) * 2); twice, the
    lightness is overlaid with 255 - g and the saturation scaled by b, the result mixed toward p by
    1 - e; finally mixed toward p by 1 - a when a < 1. A large-blur grey q below 128 leaves p. */
void lightnessOverlayHighlightPixel(SxPixel& out, SxPixel p, int g, int q, float a, float b);

/** Shadow step: with d the shadow ramp of r, the lightness is overlaid with g and the saturation
    scaled by b twice (mixed toward p by 1 - d between the two when d < 1), then mixed toward p by
    1 - d / 2, and by 1 - a when a < 1. */
void lightnessOverlayShadowPixel(SxPixel& out, SxPixel p, int g, int r, float a, float b);

/** Overlay shadow step: with d the shadow ramp of r, when d > 0 the pixel overlaid with grey g
    (overlayPixelByAlpha) mixed toward p by 1 - d; then once more overlaid, mixed toward p by
    1 - d / 2, and by 1 - x when x < 1. A grey r of 0.6 * 255 or more leaves p. */
void overlayShadowPixel(SxPixel& out, SxPixel p, int g, int r, float x);

/** Contrast through a smooth mask: the pixel at brightness -0.05, contrast 0.55 mixed toward p by
    the smoothstep w = (3 - 2t) t^2 of the triangle t of q / 255 (0 at both ends, 1 at mid-grey), so
    the contrast is full where the mask is black or white and fades out toward mid-grey; then toward p
    by 1 - x when x < 1. */
void contrastBySmoothMaskPixel(SxPixel& out, SxPixel p, int q, float x);

//==================================================================================================
// Looks

/** The source with highlight and shadow steps: g = the lightness map (pixelLightness), q = its blur
    at unit * 142; shadow grey = the inverted lightness blurred at unit * 12, ramp grey = 255 minus
    that blurred again at unit * 2. a is the strength of both steps and c their saturation factor;
    b does not change this look. A destination of another size receives the overlap. */
void shadowHighlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float a, float b, float c);

/** The highlight step only, at full strength with saturation factor x. */
void highlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float x);

/** The overlay shadow step with g = the inverted lightness and r = its blur at unit * 17 inverted
    back, at strength x. */
void shadowOverlayLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float x);

/** shadowHighlightLook of a copy of the source levelled with gamma 0.4 (applyLevelsRgba). */
void levelledShadowHighlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float a, float b,
                                 float c);

/** The levelled look, then a grey dodge and burn (0.45) over its mid-to-light band (125..175, soft
    55) and a squared multiply over its dark band (0..75, soft 25). */
void bandedShadowHighlightLook(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float a, float b,
                               float c);

/** In place: the image becomes the source's grey (0.33, 0.34, 0.33) by the amount 1 - e, then the
    shadow-highlight look (b, c, 1.25) of its levelled copy, sharpened (unsharpMaskRgbaBox at
    unit * 50, amount d) where the levelled copy is brighter than 25 (soft 25). */
void greyShadowHighlightLook(SxImageRgbaBytes& image, const SxImageRgbaBytes& source, float b, float c, float d,
                             float e);

//==================================================================================================
// Band masks (v = trunc((R + G + B) / 3)), over the overlap of image and mask

/** 255 for lo <= v <= hi, falling linearly to 0 over soft values below lo and above hi; soft 0
    gives a hard band. */
void luminanceBandMask(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, int lo, int hi, int soft);

/** 255 for lo <= v < hi; elsewhere below hi + soft, 255 (1 - |v - hi| / soft) limited to 0..255 (so
    values just below lo near hi still count); 0 from hi + soft up. */
void luminanceUpperBandMask(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, int lo, int hi, int soft);

//==================================================================================================
// Blends of an overlay onto a source through a mask

/** Soft light with a boost in the dark: per channel, f = overlay / 255 and c = source, k = 1 - source
    grey / 765; c1 lifts c by ((f - 0.5) 1.75)^2 (k + 1) c above mid-grey and lowers it by (1 - 2f)
    (255 - c) below; c2 applies the same idea once more; the c2 pixel is mixed toward the c1 pixel by
    1 - x. Alpha is the overlay's. */
void softLightWithDarkBoost(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                            const SxImageRgbaBytes& overlay, float x);

/** Dodge and burn family: with o the overlay (grey for all but dodgeBurnBlend), D = colourDodgeOnto
    and B = burnOnto of (source, o) on transparent black, the blend r (source alpha) is
    (1 - o / 255) B + D o / 255 per channel; the destination pixel is mixed toward r by o alpha / 255
    (keeping its alpha), its alpha scaled by mask / 255, and composited over the source. */
void dodgeBurnBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                    const SxImageAlphaByte& mask);

/** As dodgeBurnBlend with a grey overlay, then r's lightness replaced by its green value. */
void dodgeBurnLightnessBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                             const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask);

/** The family with r = B (grey overlay). */
void greyBurnBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                   const SxImageAlphaByte& mask);

/** The family with r = D (grey overlay). */
void greyDodgeBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                    const SxImageAlphaByte& mask);

/** dodgeBurnBlend with a grey overlay and the alpha scaled by the amount x as well. */
void greyDodgeBurnBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                        const SxImageAlphaByte& mask, float x);

/** Each source channel overlaid with the overlay's grey trunc(0.15 R + 0.7 G + 0.15 B), alpha
    overlay alpha * source alpha / 255, composited over the destination pixel, then mixed toward the
    source pixel by 1 - mask / 255. */
void overlayGreyBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                      const SxImageAlphaByte& mask, const SxRect* rect = nullptr);

/** q = (source overlay) >> 8 per channel with the source's alpha; the destination mixed toward it by
    mask * overlay alpha * x / 65535. */
void multiplyBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes& overlay,
                   const SxImageAlphaByte& mask, float x, const SxRect* rect = nullptr);

/** multiplyBlend with q = (q q) >> 8. */
void multiplySquaredBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                          const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask, float x,
                          const SxRect* rect = nullptr);
