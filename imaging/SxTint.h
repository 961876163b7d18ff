#pragma once
// Tints, band thresholds and hue shifts of colour images, masks and single pixels.
//
// Luminance here is the plain average of R, G and B: (R + G + B) / 765 as a float, or "integer
// luminance" ((R + G + B) / 3 in integers) / 255. Colours are packed (alpha in bits 0-7, then red,
// green, blue). "Mixed toward a colour by t" means every channel, alpha included, becomes
// trunc(own + (colour - own) * t) clamped to 0..255 (SxPixel::mixTowards).
//
// Whole-image operations work in place unless they name a destination, are split over the cores
// with the same result as one thread, and report nothing. Call them from one thread per image.
// randomEaseMask alone draws from the process-wide system random generator, so it must not run
// beside another user of it.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"

#include <cstdint>

//==================================================================================================
// Single pixels

/** Tints one pixel by its luminance v = (R + G + B) / 765: a base of opaque black mixed toward the
    tint by 2v (v <= 0.5), or of opaque white mixed toward it by 1 - 2(v - 0.5); the pixel is then
    mixed toward that base (with the pixel's own alpha) by amount. Dark pixels go toward a darkened
    tint, mid-grey toward the tint, light toward a lightened tint. Alpha is unchanged. */
void tintPixelByLuminance(SxPixel& pixel, uint32_t packedTint, float amount) noexcept;

/** The table-driven tint (SxBlendTables.h): i = R + G + B chooses white at level rampHigh[i]
    (i > 382) or black at rampLow[i]; that base's R, G, B go toward the tint at the level, and the
    pixel's R, G, B toward the base at the tint's alpha byte. The pixel ends opaque. */
void tintPixelByLuminanceFast(SxPixel& pixel, uint32_t packedTint) noexcept;

/** As tintPixelByLuminanceFast with the final level trunc(tint alpha * amount); the pixel's alpha is
    left as it was. */
void tintPixelByLuminanceFastWithAmount(SxPixel& pixel, uint32_t packedTint, float amount) noexcept;

/** The hue of the pixel (integer HSL, SxHslPixel.h) moved by trunc(amount * 100) steps of 256 per
    turn, wrapping both ways; alpha is untouched. 2.56 is a whole turn. */
void shiftHue(SxPixel& pixel, float amount) noexcept;

/** Integer luminance of the colour, 0..1. */
float pixelLuminance(uint32_t packedColour) noexcept;

/** A smooth bump over the integer luminance band (lo, hi): 0 at and outside the ends, 1 at the
    middle, smoothstep on each half. */
float luminanceBandWeight(uint32_t packedColour, float lo, float hi) noexcept;

/** 1 from hi up, 0 at hi - width and below, smoothstep between (integer luminance). */
float luminanceHighWeight(uint32_t packedColour, float hi, float width) noexcept;

//==================================================================================================
// Colour images

/** tintPixelByLuminance on every pixel inside the rectangle (inclusive, edges truncated; null,
    unset or all zeros means the whole image; the part outside the image is ignored). */
void tintByLuminance(SxImageRgbaBytes& image, uint32_t packedTint, float amount, const SxRect* rect = nullptr);

/** Every pixel: opaque white mixed toward the tint by the darkness 1 - integer luminance, then the
    pixel mixed toward that colour (with the pixel's alpha) by amount. Alpha unchanged. */
void tintByDarkness(SxImageRgbaBytes& image, uint32_t packedTint, float amount);

/** Every pixel's R, G, B = trunc(dark * (1 - x) + light * x) with x its integer luminance; alpha
    unchanged. */
void duotoneByLuminance(SxImageRgbaBytes& image, uint32_t packedDark, uint32_t packedLight);

/** shiftHue on every source pixel, written to the same place of the destination (over the two
    images' common size). The source is not changed; it may be the destination. */
void shiftHueImage(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float amount);

/** Brightness b (below 0: trunc(c * (b + 1)); above 0: trunc((1 - c / 255) * b * 255 + c)) and then
    the power-curve contrast (limited to -0.99..0.99; exponent c + 1 below 0, 1 / (1 - c) above,
    mirrored about 128) on R, G and B in place; alpha unchanged. */
void brightnessContrastImage(SxImageRgbaBytes& image, float brightness, float contrast);

/** From source to destination (the destination at least the source's size; pixels beyond it are
    skipped): brightness, contrast (as brightnessContrastImage, through 256-entry tables), the hue
    shift of shiftHue, then, when trunc(tint alpha * tintAmount) (low 8 bits) is not 0,
    tintPixelByLuminanceFast with that alpha (the pixel then ends opaque). All zero copies. */
void adjustColours(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float brightness, float contrast,
                   uint32_t packedTint, float tintAmount, float hueShift);

/** Multiplies the colour into the image where the mask (of the image's size) allows: each channel
    c becomes (c * colour channel) >> 8, and the pixel is mixed back toward its old value by
    1 - ((m * colour alpha) >> 8) / 255. Mask 0 leaves the pixel. */
void tintByMask(SxImageRgbaBytes& image, const SxImageAlphaByte& mask, uint32_t packedColour);

/** Composites a blurred glow of the colour over the destination's bright parts: each pixel's glow
    alpha is trunc(trunc(alpha / 255 * colour alpha) * e), e = luminanceHighWeight at 1 - width
    with that width; the glow layer is box-blurred three times at radius * 0.5 + 1 (the second
    result laid over the first before the third) and composited with the opacity. */
void highlightGlow(SxImageRgbaBytes& destination, uint32_t packedColour, float width, float radius, float opacity);

/** Brightness strength * 0.25 and contrast strength * 0.45 (brightnessContrastRgba), then the
    image becomes softLightTintBlend of its box blur at blurRadius with the unblurred copy, mixed
    back toward the copy by 1 - blend, and tinted. */
void blurredSoftLightTint(SxImageRgbaBytes& image, uint32_t packedTint, float tintAmount, float blurRadius, float blend,
                          float strength);

/** The per-pixel step of blurredSoftLightTint, over the common size: the soft light of the
    destination (blend layer) over second (base), applied twice; second's pixel mixed toward it by
    destination alpha / 255 * 0.5, with the destination's alpha; that mixed toward second's own
    pixel by mix; then tintPixelByLuminance with the tint and amount. Writes the destination. */
void softLightTintBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& second, float mix, uint32_t packedTint,
                        float tintAmount);

//==================================================================================================
// Masks

/** Each value v becomes c when lo <= v < hi, else 255 - c. */
void thresholdBand(SxImageAlphaByte& mask, int lo, int hi, uint8_t c);

/** Each value v becomes trunc(v * (1 - x)): 1 clears, 0 leaves. Any size. */
void fadeMask(SxImageAlphaByte& mask, float x);

/** Eases every value: x = clamp(1 - v / (b - a), 0, 1), v = clamp(trunc((r - 0.5) * 3 +
    (1 - (1 - x)^2) * 255), 0, 255) with r a fresh system random value per pixel. a == b counts
    every value as x = 0 except 0 itself (x = 1). */
void randomEaseMask(SxImageAlphaByte& mask, int a, int b);
