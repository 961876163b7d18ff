#pragma once
// The catalogue of layer blend modes: a first image A combined with a second image B (or a constant
// colour, or a mask) into a destination D, per pixel, plus the pixel operators they are built from
// and two composite filters.
//
// Every image operation takes D first, then A, then B or its replacement. Unless stated otherwise
// the loop runs over A's size; rectangles are inclusive (null: all of A) and clipped to A. Pixels
// outside an image read as transparent black (0 for masks) and writes outside D are skipped, so
// images of any size are safe. Each pixel is read before it is written, so D may be A or B.
//
// Notation in the comments, per colour channel: div255t(v) = v / 255 truncated; round255(v) =
// (v + 128 + ((v + 128) >> 8)) >> 8; overlay(x, y) = x >= 128 ? 255 - div255t(2(255 - x)(255 - y))
// : div255t(2xy) (x decides); hard(x, y) = x / 255 < 0.5 ? min(255, xy >> 7) : max(0, 255 -
// ((255 - x)(255 - y) >> 7)); lerp(P, C, t) = SxPixel::mixTowards; over(P, C) = SxPixel::blendOver.
// Pure functions; any thread. The image loops split rows over the cores with the same result.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"

#include <cstdint>

//==================================================================================================
// Pixel operators

/** R, G, B = min(255, p * 256 / (256 - k)) with k the same channel of the colour; alpha kept. */
void colourDodgePixel(SxPixel& p, uint32_t k) noexcept;

/** colourDodgePixel with the colour's alpha in place of every channel of it. */
void colourDodgePixelByAlpha(SxPixel& p, uint32_t k) noexcept;

/** Q = clamp(a * 256 / (256 - b)) per channel with a's alpha; p = lerp(p, Q, b alpha / 255). */
void colourDodgeOnto(SxPixel& p, uint32_t a, uint32_t b) noexcept;

/** Q = clamp(trunc(a - (1 - b / 255)(1 - a / 255) 255)) per channel with a's alpha;
    p = lerp(p, Q, b alpha / 255). */
void burnOnto(SxPixel& p, uint32_t a, uint32_t b) noexcept;

/** C = overlay(b, a) per channel with alpha trunc(a alpha * b alpha / 255); p = over(p, C). */
void overlayPixelOver(SxPixel& p, uint32_t a, uint32_t b) noexcept;

/** C = overlay(b, a alpha) per channel with b's alpha; p = over(p, C). */
void overlayPixelByAlpha(SxPixel& p, uint32_t a, uint32_t b) noexcept;

//==================================================================================================
// Colour-image blends (C is the blended colour, Dold the destination pixel before the write)

/** C = HSL(H of A, L of B, S of A) with B's alpha; D = lerp(B, C, A alpha / 255). */
void colourBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = HSL(H of A, L of B, S of A) with A's alpha; D = lerp(Dold, C, B alpha / 255). */
void colourBlendOverRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = HSL(H of A, L of B, S of B) with A's alpha; D = lerp(Dold, C, B alpha / 255). */
void hueBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = trunc(255 - (255 - B)(255 - A) / 255) with B's alpha; D = lerp(Dold, C, B alpha / 255). */
void screenBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** screenBlendRgba with the packed colour k in place of every B pixel. */
void screenColourRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, uint32_t k);

/** C = overlay(B, A) with alpha trunc(B alpha * opacity); D = over(Dold, C). */
void overlayOpacityRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float opacity);

/** C = min(255, round255(round255(AB)(255 - A)) + round255(A(255 - round255((255 - A)(255 - B)))))
    with A's alpha; D = lerp(A, C, B alpha / 255) (Dold is not read). */
void softLightBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                        const SxRect* rect = nullptr);

/** Over D's size: C = max(A, trunc(B f)) with Dold's alpha; D = lerp(Dold, C, B alpha / 255). */
void lightenScaledRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f);

/** D = min(A, B) with Dold's alpha. */
void darkenBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** With o = (255 - A alpha) B alpha / 255 + A alpha: C = clamp(trunc(B (B alpha / o) + A (A alpha /
    o))) with alpha trunc(o); D = lerp(Dold, C, o / 255). Two transparent pixels leave D. */
void normalBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = clamp(A 256 / (256 - B)) with A's alpha; D = lerp(Dold, C, B alpha / 255). */
void colourDodgeBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = 0 where B is 0, else clamp(trunc(255 max(0, 1 - (1 - A / 255) / (B / 255)))) with A's alpha;
    D = lerp(Dold, C, B alpha / 255 * f). */
void colourBurnBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f);

/** colourBurnBlendRgba with the mask value in place of B; D = lerp(Dold, C, opacity). */
void colourBurnByMaskRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageAlphaByte& mask, float opacity,
                          const SxRect* rect = nullptr);

/** C = max(0, A + B - 255) with A's alpha; D = lerp(Dold, C, B alpha / 255). */
void linearBurnBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = (B A) >> 8 (white on white gives 254) with A's alpha; D = lerp(Dold, C, B alpha / 255). */
void multiplyBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                       const SxRect* rect = nullptr);

/** C = round255(A k) with A's alpha; D = lerp(Dold, C, round255(k alpha * M) / 255). */
void multiplyColourMaskedRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageAlphaByte& mask, uint32_t k);

/** Y1 = colourDodgeOnto and Y2 = burnOnto of (A, B) on transparent black; C = trunc((1 - B / 255) Y2 +
    Y1 B / 255) with A's alpha; D = lerp(Dold, C, B alpha / 255) keeping Dold's alpha. */
void dodgeBurnMixBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** Over B's size, x = A, y = B: D = x + y < 256 ? (x = 255 ? 255 : clamp(y 128 / (255 - x))) :
    clamp(255 + (x - 255) 128 / y), with B's alpha. */
void softDodgeBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** C = overlay(A, B) with alpha trunc(B alpha * A alpha / 255); D = over(Dold, C). A B of another size
    is stretched over A (sampled at trunc(x * B width / A width), likewise for y). */
void overlayBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                      const SxRect* rect = nullptr);

/** overlayBlendRgba with the alpha scaled by the opacity (truncated). */
void overlayBlendRgbaOpacity(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float opacity,
                             const SxRect* rect = nullptr);

/** C = overlay(A, B) with alpha round255(round255(A alpha * B alpha) * M); D = over(Dold, C). */
void overlayBlendRgbaMasked(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                            const SxImageAlphaByte& mask, const SxRect* rect = nullptr);

/** C = overlay(A, k) with alpha trunc(A alpha * round255(M * k alpha) / 255); D = over(Dold, C). */
void overlayColourMasked(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageAlphaByte& mask, uint32_t k,
                         const SxRect* rect = nullptr);

/** Over D's size: C = hard(A, B) with alpha trunc(|grey(B) - greyLevel| / 255 * B alpha * A alpha * f /
    255) (limited to 255); D = over(Dold, C). */
void hardLightGreyDistanceRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f,
                               int greyLevel);

/** Over B's size: D = 255 where A is 255, else clamp(B B / (255 - A)), with B's alpha. */
void reflectBlendRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b);

/** Over D's size: C = min(A, B) with A's alpha; D = lerp(C, A, 1 - f). */
void darkenMixRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f);

//==================================================================================================
// 8-bit blends (values, no alpha)

/** D = trunc(255 - (255 - A)(255 - B) / 255). */
void screenAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b);

/** D = overlay(B, A). */
void overlayAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b);

/** Over D's size: m = max(A, trunc(B f)), w = trunc(B / 255 * 256); D = (w m + (256 - w) Dold + 127)
    >> 8. */
void lightenScaledAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b, float f);

/** D = (B A) >> 8. */
void multiplyAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b);

/** D = hard(A, B) inside the rectangle (null: all of A). */
void hardLightAlpha(SxImageAlphaByte& d, const SxImageAlphaByte& a, const SxImageAlphaByte& b,
                    const SxRect* rect = nullptr);

//==================================================================================================
// Composite filters

/** A pencil-sketch mix of A with the grey of B: dodge and burn by the grey, halfway back to A, hard
    light and screen with the grey, then D = lerp(that, A, 1 - f). */
void dodgeBurnSketchRgba(SxImageRgbaBytes& d, const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, float f);

/** D becomes the soft light of S with its own blurred grey negative (greyscaleMix, invertColours,
    boxBlurRgba at max(width, height) * 10 / 1024, softLightBlendRgba). */
void blurredNegativeSoftLight(SxImageRgbaBytes& d, const SxImageRgbaBytes& s);
