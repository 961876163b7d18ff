#pragma once
// Painterly surfaces: paint-texture reliefs lit as bump maps, a two-scale paper grain, a tiled
// grain texture, an oil-paint displacement, a fibre overlay, images and colours stamped at a place,
// a rotated dab that picks up and lays down paint, and two mask preparations.
//
// The grey textures come from content bundles: prefix + n, "Gouche" + n and "Realism-" + n
// (n = 1..4, in a bundle the caller names), "GrainF_t" ("General_Quessel_Studio_Content"), "Canvas"
// ("Oil_Effect_General") and "Fibers" (the caller's bundle). An operation whose texture is missing
// leaves its image unchanged.
//
// The reliefs seed and draw from the shared random generator (SxRandom.h), so they must not run
// beside another user of it.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxSmartPtr.h"
#include "imaging/SxDabBrush.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** Lights the image with a relief of two textures of the set prefix + 1..4 from the bundle. The
    seed picks the two (F and G, G drawn again once when it repeats F) and the mix between them;
    each texture's top-left crop (min(crop, 1) of its size) is stretched over the image (bilinear
    when enlarging, area average when shrinking) and inverted. Bump depth strength * 45 + 10, light
    from azimuth -45 at elevation 55. */
void reliefFromBundleTextures(SxImageRgbaBytes& image, int seed, float strength, const juce::String& bundle,
                              const juce::String& prefix, float crop);

/** The impasto relief: the image's own inverted grey, sharpened, mixed (0.35 when soft, else 0.65)
    toward two "Gouche" textures chosen and cropped as above; depth (strength * 45 + 15) * factor,
    highlight 0.35. */
void gouacheRelief(SxImageRgbaBytes& image, int seed, float strength, float depthFactor, const juce::String& bundle,
                   bool soft, float crop);

/** The fine canvas relief: two "Realism-" textures stretched to the image (bilinear), inverted and
    mixed; depth strength * 50 * factor, highlight 0.35. */
void realismRelief(SxImageRgbaBytes& image, int seed, float strength, float factor, const juce::String& bundle);

/** The seeded choice of the reliefs: texture numbers 1..4 and the mix toward the second. */
struct SxTextureChoice
{
    int first = 1;
    int second = 1;
    float mix = 0.0f;
};

/** Seeds the shared generator and draws the two texture numbers and the mix. */
SxTextureChoice chooseReliefTextures(int seed);

/** Fills the mask with a two-scale paper grain: fine grain (size 60) minus coarse grain (size 6,
    four octaves), each through its own contrast, lifted a little. The last mask made is kept for
    the process: a mask of the same size gets a copy of it whatever the seed and zoom. Any thread:
    the kept mask is locked. */
void twoScaleGrainCached(SxImageAlphaByte& mask, int seed, float zoom);

/** Fills the mask by tiling "GrainF_t" scaled by 4500 / texture width * 0.15 * strength and shifted
    by scale texture sizes. */
void applyGrainTexture(SxImageAlphaByte& mask, int scale, float strength);

/** Destination = source, then every source pixel pushed to (int(x + c * distance * sin(2 pi c)),
    int(y + c * distance * cos(2 pi c))) with c = texture value / 255, the texture resized by
    textureScale (area average) and tiled. Rows outer, so a later pixel wins a shared target. The
    destination must be at least the source's size. */
void displaceByTexture(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageAlphaByte& texture,
                       float textureScale, float distance);

/** displaceByTexture with "Canvas" at scale strength * 0.15 + 2 and distance strength * 0.75, then a
    colour median of radius int(strength * 0.5 + 1) in place. */
void oilPaintEffect(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float strength);

/** Every value through the fibre curve: below 20 rising to 193, falling to 130 by 49, 128 from 50
    on. */
void fibreCurve(SxImageAlphaByte& mask);

/** applyFibres with the bundle's "Fibers" texture. */
void fibresOverlay(SxImageAlphaByte& mask, const juce::String& bundle, float strength);

/** The fibre curve, then the fibres (a texture stretched to the mask) modulate it: values above 128
    become min(int((v - 128) / 128 * t) + 128, 255), values below 128 become (t * v) >> 8; then,
    unless strength is 1, every value is scaled by strength (clamped). */
void applyFibres(SxImageAlphaByte& mask, const SxImageAlphaByte& fibres, float strength);

/** Composites the source, resized to width x height (area average) when it has another size, with
    its top-left at (x, y); the part outside the destination is skipped. Alpha 0 leaves a pixel,
    255 replaces it. */
void compositeImageAt(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, int width, int height, float x,
                      float y);

/** Lays the colour over the destination through the mask, resized to width x height (area
    average) when it has another size, with its top-left at (x, y): alpha int(colour alpha / 255 *
    m). The part outside the destination is skipped. */
void fillColourThroughMaskAt(SxImageRgbaBytes& destination, const SxImageAlphaByte& mask, uint32_t colour, int width,
                             int height, float x, float y);

/** The index 0..359 of the whole degrees of an angle in radians (double precision, truncated, wrapped
    once, clamped): -pi / 2 gives 270, 2 pi gives 0. */
int dabIndexForAngle(float angle) noexcept;

/** 360 dabs of a brush turned by every whole degree (SxDabBrush::getRotatedDab), owned. */
class SxRotatedDabs
{
public:
    explicit SxRotatedDabs(SxDabBrush& brush);

    const SxImageAlphaByte& operator[](int degree) const noexcept { return *dabs[static_cast<size_t>(degree)]; }

private:
    std::array<SxOwned<SxImageAlphaByte>, 360> dabs;
};

/** One dab of paint laid with stampPaintDabWithPickup. */
struct SxPaintDab
{
    SxImageRgbaBytes* destination = nullptr;
    SxImageRgbaBytes* paintLoad = nullptr; ///< one colour per dab pixel, picked up and laid down
    float x = 0.0f, y = 0.0f;              ///< dab centre
    SxDabBrush* brush = nullptr;           ///< turns the dab when no table is given
    float opacity = 1.0f;                  ///< 0..1
    float angle = 0.0f;                    ///< radians
    float pickup = 0.0f;                   ///< 0..1
    const SxRotatedDabs* rotatedDabs = nullptr;
};

/** Stamps the dab turned to the angle (the table's entry dabIndexForAngle(angle), else the brush's
    rotated dab): under every non-zero dab value b, the load pixel first takes up the destination
    pixel (compositePixel with coverage int(pickup * 255)), then is laid on the destination
    (compositePixel16 with coverage int(opacity * 255) * b). Dab pixels outside the destination or
    outside the paint load are skipped. */
void stampPaintDabWithPickup(const SxPaintDab& stamp);

/** Inverted local contrast (maskContrastByBlur at radius and gamma; the two unused values are
    ignored), brightness 0.4 and contrast 0.985, box blurred when blur > 0, multiplied by the
    limiting mask when given, into the destination. */
void contrastPaperMask(const SxImageAlphaByte& source, SxImageAlphaByte& destination, const SxImageAlphaByte* limit,
                       float radius, float unusedA, float unusedB, float blur, float gamma);

/** contrastPaperMask of the image's grey. */
void contrastPaperMaskFromImage(const SxImageRgbaBytes& image, SxImageAlphaByte& destination,
                                const SxImageAlphaByte* limit, float radius, float unusedA, float unusedB, float blur,
                                float gamma);

/** contrastPaperMask of the source's grey, written into the destination as opaque grey. */
void contrastPaperImage(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageAlphaByte* limit,
                        float radius, float unusedA, float unusedB, float blur, float unusedC, float gamma);

/** Simplifies the image in place (brought into 1500 x 1500 when limit is set, flattened onto
    mid-grey, weighted-mask filtered with the brush mask at ((1 - c) * 10 + 9) x the working scale)
    and sets out to a new painterly stroke mask of the image's size (the edge-stroke mask of the
    simplified grey with gain b * 0.45 + 0.1 and median (1 - a) * 0.9 + 0.1, scattered by
    (1 - c) * d). The caller owns out. */
void preparePaintStrokeMask(SxImageRgbaBytes& image, SxImageAlphaByte*& out, const SxImageAlphaByte& brushMask, float a,
                            float b, float c, float d, float unused, bool limit);
