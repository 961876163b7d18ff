#pragma once
// Colour mapping: gradient maps from colour stops, random mid-tone casts, posterisation, soft-light
// blends, a four-stop blend driven by a mask, and the set-up and row conversion of a bump-map relief.
//
// Colours are packed (alpha in bits 0-7, red 8-15, green 16-23, blue 24-31). The blends use 8-bit
// arithmetic: mul(x, y) = x * y / 255 rounded, screen(b, s) = 255 - mul(255 - b, 255 - s), soft
// light SL(b, s) = mul(screen(b, s), b) + mul(mul(b, s), 255 - b). Images of different sizes are
// worked over their overlap. Whole-image operations split their rows over the cores with the same
// result as one thread; the random casts reseed the shared generator (SxRandom.h) and so must not
// run beside another user of it.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"

#include <cstdint>
#include <vector>

/** Every pixel becomes, alpha included, the entry trunc(v * L / 255) (clamped) of a ramp of
    L = 4c + 1 colours, v = 0.32 R + 0.39 G + 0.29 B and c = 255 / n for n stops: c steps from each
    of the first five stops toward the next, then the fifth stop itself. Fewer than five stops
    change nothing. */
void gradientMapFiveStops(const std::vector<uint32_t>& stops, SxImageRgbaBytes& image);

/** As gradientMapFiveStops over a ramp of L = 4c colours (c = 255 / (n - 1), no final stop), indexed
    by the grey (R + G + B) / 3 sharpened by unsharpMaskAlpha (radius max(W, H) / 1024 * 80,
    amount 1): index min(trunc(g * L / 255), L - 1). Fewer than five stops change nothing. */
void gradientMapSharpenedGrey(SxImageRgbaBytes& image, const std::vector<uint32_t>& stops);

/** Fills the three lists with 256 entries: curve(i) = clamp(trunc(o * w(i) + i)), w a raised-cosine
    bump that is 0 at 0 and 255 and 1 in the middle, o = (r * 0.7 - 0.35) * strength * 128 with r =
    randomAtCoordinate(channel 0, 1 or 2, seed). One seed, one cast; strength 0 is the identity. */
void buildRandomToneCurves(int seed, float redStrength, float greenStrength, float blueStrength,
                           std::vector<uint8_t>& red, std::vector<uint8_t>& green, std::vector<uint8_t>& blue);

/** The seed's curves applied to the pixel's R, G and B; alpha unchanged. */
void randomTonePixel(SxPixel& pixel, int seed, float redStrength, float greenStrength, float blueStrength);

/** The seed's curves applied to every source pixel, written to the destination (alpha from the
    source). The two may be one image. */
void randomToneImage(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, int seed, float redStrength,
                     float greenStrength, float blueStrength);

/** With d = trunc(255 / (levels - 1)) and c = 256 / levels, each of R, G and B becomes
    min(d * (v / c), 255): 4 levels give 0, 85, 170, 255. Fewer than 2 levels change nothing; more
    than 256 act as 256 (the identity). */
void posteriseRgb(SxImageRgbaBytes& image, int levels);

/** posteriseRgb for mask values. */
void posteriseMask(SxImageAlphaByte& mask, int levels);

/** Over the base's size: R, G and B become SL(SL(SL(b, s), s), s) of the base channel b and the
    blend channel s (0 outside the blend); alpha is the blend's. The destination may be either
    input. */
void softLightBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);

/** As softLightBlend with, per pixel, the blend colour opaque mid-grey with the colour laid over it
    at alpha (mask * colour alpha) >> 8 (SxPixel::blendOver; mask 0 outside the mask); alpha is the
    base's. Where the mask is 0 the base stays within a step of itself. */
void softLightColourThroughMask(SxImageRgbaBytes& destination, const SxImageRgbaBytes& base,
                                const SxImageAlphaByte& mask, uint32_t packedColour);

/** A four-stop blend into a: with x = mask / 255, x < 0.25 lays d over a at opacity 4x, below 0.5
    c over d at 4(x - 0.25), above b over c at 2(x - 0.5) (SxPixel::blendOverWithOpacity). So the
    mask runs a -> d -> c -> b. */
void blendFourByMask(SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxImageRgbaBytes& c,
                     const SxImageRgbaBytes& d, const SxImageAlphaByte& mask);

/** The light of a bump-map relief. */
struct SxBumpMapParameters
{
    int lx = 0, ly = 0;        ///< light direction in the image plane, * 255
    int nz2 = 0;               ///< nz^2, nz = trunc(1530 / max(depth, 1))
    int nzlz = 0;              ///< nz * lz
    int lz = 0;                ///< sin(elevation) * 255
    double compensation = 0.0; ///< sin(elevation)
    int lookup[256] = {};      ///< height of each grey value (the identity)
};

/** Fills the parameters from the light's azimuth and elevation (degrees) and the depth (below 1
    acts as 1). */
void bumpMapSetup(SxBumpMapParameters& parameters, float azimuth, float elevation, float depth);

/** Converts width pixels of a row to heights through the table: grey (with optional alpha) when
    bytesPerPixel < 3, else red, green, blue (with optional alpha) taken to the luma
    trunc(0.2126 R + 0.7152 G + 0.0722 B + 0.5); alpha scales the value before the lookup. The
    output may be the row itself (each height is written behind the pixels read). */
void bumpRowToHeights(const uint8_t* row, uint8_t* out, int width, int bytesPerPixel, bool hasAlpha,
                      const uint8_t table[256]);
