/*
 * Cuts a picture out through a mask and gives it a visible rim. renderBevelEdge narrows the mask
 * by the source's alpha, then derives two working masks from it; the painting, the edge output,
 * the relief heights and the returned mask are all built from those two. The relief lights the
 * destination in place, so it has to follow the painting. The caller's mask is input and result at
 * once, so a repeated call starts from the previous coverage.
 */
#include "imaging/SxBevelEdge.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxPixel.h"
#include "imaging/SxBevelCallback.h"
#include "imaging/SxBevelProfiles.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxShading.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
/** A radius in whole pixels, truncated; 0 for anything not above 0, and never beyond any
    picture (the bevels allocate nothing by radius, but the conversion must stay defined). */
int wholeRadius(float r) noexcept
{
    return r > 0.0f ? int(std::min(r, 1.0e7f)) : 0;
}

/** Roughness of a torn profile: the product with w / 20 is taken in double and rounded to float
    before the division by 20. */
float tearRoughness(float base, float scale, float w) noexcept
{
    // In the relief style with size 1, scale 1 and roughness 0.5, base is 3 and w is 30: 3 x 1.5 =
    // 4.5, then / 20 x 25 = 5.625. The noise coordinate then advances by one every 5.625 x 12 =
    // 67.5 pixels.
    return float(double(base * scale) * double(w / 20.0f)) / 20.0f * 25.0f;
}

/** dst = the inward bevel of src over the radius along a tear: the profile's noise made with seed
    200 and then given the seed. */
template <typename Tear>
void tear(const SxImageAlphaByte& src, SxImageAlphaByte& dst, float radius, int seed, float roughness)
{
    Tear profile(roughness);
    // The bevel calls the profile from several threads, so the seed must be settled first. An
    // inward bevel inverts the mask before and after, so a profile answer of 1 removes paper; the
    // ramp is highest beside the outline, so the tear eats in from there.
    profile.noise.setSeed(seed);
    bevelHeightProfile(src, dst, wholeRadius(radius), false, &profile);
}

/** The mask times the source's alpha, rounded; 0 where the source has no pixel. */
void multiplyBySourceAlpha(SxImageAlphaByte& mask, const SxImageRgbaBytes& source)
{
    const int W = std::min(mask.width, source.width), H = std::min(mask.height, source.height);
    forEachRowInBands(0, mask.height - 1, mask.width,
                      [&](int y)
                      {
                          uint8_t* m = mask.getLinePointer(y);
                          if (y >= H)
                          {
                              std::fill(m, m + mask.width, uint8_t(0));
                              return;
                          }
                          const uint8_t* s = source.getLinePointer(y);
                          for (int x = 0; x < W; ++x)
                              m[x] = uint8_t(round255(int(m[x]) * int(s[size_t(x) * 4])));
                          std::fill(m + W, m + mask.width, uint8_t(0));
                      });
}

void paintCutOut(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte& edge,
                 const SxImageAlphaByte& inner, uint32_t edgeColour, bool plain)
{
    const int W = std::min({destination.width, source.width, edge.width});
    const int H = std::min({destination.height, source.height, edge.height});
    if (W <= 0 || H <= 0)
        return;
    // Clearing the low byte makes room for the band's coverage as alpha: 0x336699ff with coverage
    // 128 blends as 0x33669980.
    const uint32_t colour = edgeColour & 0xffffff00u;
    forEachRowInBands(0, H - 1, W,
                      [&](int y)
                      {
                          auto* out = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
                          const auto* in = reinterpret_cast<const SxPixel*>(source.getLinePointer(y));
                          const uint8_t* a = edge.getLinePointer(y);
                          const uint8_t* b = inner.getLinePointer(y);
                          for (int x = 0; x < W; ++x)
                          {
                              SxPixel picture = in[x];
                              picture.a = uint8_t(int(float(b[x]) / 255.0f * float(picture.a)));
                              if (plain)
                              {
                                  // Where the mask has nothing the destination stays.
                                  if (b[x] != 0)
                                      out[x] = picture;
                                  continue;
                              }
                              if (a[x] != 0)
                                  out[x].blendOver(colour | a[x]);
                              if (b[x] != 0)
                                  out[x].blendOver(picture.toPacked());
                          }
                      });
}

/** Heights of the torn edge: the inward bevel of the edge band over w, blurred by scale * 3, as
    0..1, positive values times heightScale. */
void buildReliefHeights(SxFloatGrid& heights, const SxImageAlphaByte& edge, float w, float scale, float heightScale)
{
    // Zeroed first, so a height field larger than the mask stays flat outside it, and wholly flat
    // when the ramp cannot be allocated.
    std::fill(heights.data, heights.data + heights.valueCount(), 0.0f);
    SxImageAlphaByte ramp(edge.width, edge.height);
    if (ramp.data == nullptr)
        return;
    // Without a profile the ramp stays smooth and rises inward from the outline. With w = 30, a
    // pixel 15 away from the nearest outside pixel gets 255 - int((1 - 14.5 / 30) x 255) = 255 -
    // 131 = 124 before the blur.
    bevelHeightProfile(edge, ramp, wholeRadius(w), false, nullptr);
    boxBlurAlpha(ramp, ramp, scale * 3.0f);
    heights.setFromAlpha(ramp);
    for (size_t i = 0; i < heights.valueCount(); ++i)
        if (heights.data[i] > 0.0f)
            heights.data[i] *= heightScale;
}
} // namespace

void lightBevelEdgeRelief(SxImageRgbaBytes& destination, const SxImageAlphaByte* mask, const SxFloatGrid& heights,
                          const SxImageAlphaByte* texture, float scale, bool materialFlag, SxShading& shading,
                          float materialValue)
{
    SxMaterial material;
    material.environmentMix = 0.0f;
    material.bumpStrength = materialValue * 0.1f;
    material.bumpScale = 0.35f;
    material.tileBump = true;
    material.bumpImage = texture != nullptr && texture->data != nullptr ? texture : nullptr;
    material.prepare(&heights, materialFlag);
    material.gridScale = scale;

    shading.updateLightVectors(destination, material, true);
    // Must follow updateLightVectors, which leaves its own normalZ; that one stays when a depth of
    // 0 makes this quotient infinite. Scale 2 and depth 0.5 give 0.2. The change remains in the
    // caller's shading.
    const float normalZ = 0.2f / scale / shading.depth;
    if (std::isfinite(normalZ))
        shading.normalZ = normalZ;
    shading.illuminate(destination, destination, mask, heights, material, 1.0f, nullptr);
}

void renderBevelEdge(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, SxImageAlphaByte& mask,
                     SxFloatGrid* heightMap, SxImageAlphaByte* edgeOutput, float size, float roughness,
                     uint32_t edgeColour, int seed, int style, float heightScale, float scale, bool materialFlag,
                     SxShading* shading, float materialValue)
{
    // These checks come before the mask is touched, so a refused call leaves its arguments as they
    // were.
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0 || destination.data == nullptr ||
        source.data == nullptr)
        return;
    if (!std::isfinite(size) || !std::isfinite(roughness) || !std::isfinite(heightScale) || !std::isfinite(scale) ||
        !(scale > 0.0f))
        return;

    multiplyBySourceAlpha(mask, source);
    SxImageAlphaByte edge(mask.width, mask.height);
    SxImageAlphaByte inner(mask.width, mask.height);
    // From here on a failed allocation leaves the destination alone, but the mask has already been
    // multiplied.
    if (edge.data == nullptr || inner.data == nullptr)
        return;

    float w = 0.0f;
    switch (style)
    {
    case SxBevelEdgeStyle::tornWithRelief:
    {
        // Size 0..1 gives 3..30. With size 0.5 and scale 1, w is 16.5: the mask grows by 8 pixels,
        // then the edge band is worn back by up to 16 and the picture by up to 24, so the torn
        // outline wanders on both sides of the original one.
        w = (size * 0.9f + 0.1f) * 30.0f;
        SxImageAlphaByte grown(mask.width, mask.height);
        if (grown.data == nullptr)
            return;
        const SxBevelStraight straight;
        // The straight profile raises anything above 0 to 255, faint mask pixels included, so both
        // tears start from one hard outline.
        bevelHeightProfile(mask, grown, wholeRadius(scale * w * 0.5f), true, &straight);
        const float r = tearRoughness(roughness * 3.0f + 1.5f, scale, w);
        tear<SxBevelZuzOutside>(grown, edge, scale * w, seed + 2, r);
        boxBlurAlphaFractional(edge, edge, scale * 1.25f);
        tear<SxBevelZuzInside>(grown, inner, w * 1.5f * scale, seed, r);
        boxBlurAlphaFractional(inner, inner, scale);
        break;
    }
    case SxBevelEdgeStyle::straight:
    {
        w = (size * 0.8f + 0.2f) * 10.0f + 4.0f;
        edge.copyFrom(mask);
        const SxBevelStraight straight;
        // The inward bevel works on the inverted mask, so with a radius above 0 the straight
        // profile clears mask pixels below 255 as well as those within reach of the outline.
        bevelHeightProfile(mask, inner, wholeRadius(scale * w), false, &straight);
        break;
    }
    case SxBevelEdgeStyle::tornBothSides:
        // Both tears share one radius here and differ by seed and roughness, so the inner line can
        // cross the outer one; the edge colour shows where the outer mask outlasts the inner.
        w = (size * 0.8f + 0.2f) * 6.0f + 2.0f;
        tear<SxBevelZuzOutside>(mask, edge, scale * w, seed + 2, tearRoughness(roughness * 4.0f + 4.0f, scale, w));
        boxBlurAlphaFractional(edge, edge, scale * 0.75f);
        tear<SxBevelZuzInside>(mask, inner, scale * w, seed, tearRoughness(roughness * 6.0f + 4.0f, scale, w));
        boxBlurAlphaFractional(inner, inner, scale * 0.75f);
        break;
    case SxBevelEdgeStyle::plain:
        edge.copyFrom(mask);
        inner.copyFrom(mask);
        break;
    default:
        break; // an unknown style paints nothing
    }

    paintCutOut(destination, source, edge, inner, edgeColour, style == SxBevelEdgeStyle::plain);

    if (edgeOutput != nullptr && edgeOutput->data != nullptr)
    {
        edgeOutput->copyFrom(edge);
        edgeOutput->subtract(inner);
    }

    if (style == SxBevelEdgeStyle::tornWithRelief)
    {
        std::optional<SxFloatGrid> made;
        SxFloatGrid* heights = heightMap;
        // A given field without a buffer counts as none; made keeps the substitute alive until the
        // lighting is done.
        if (heights == nullptr || heights->data == nullptr)
            heights = &made.emplace(inner.width, inner.height);
        if (heights->data != nullptr)
        {
            buildReliefHeights(*heights, edge, w, scale, heightScale);
            if (shading != nullptr)
            {
                // A bundle without the texture lights the relief without a bump.
                const SxOwned<SxImageAlphaByte> texture(
                    loadBundleAlphaImageCached("Generic_Shared_Content", "Newsprint_t"));
                const SxImageAlphaByte* lit =
                    edgeOutput != nullptr && edgeOutput->data != nullptr ? edgeOutput : nullptr;
                lightBevelEdgeRelief(destination, lit, *heights, texture.get(), scale, materialFlag, *shading,
                                     materialValue);
            }
        }
    }

    mask.copyFrom(edge);
    // Screening gives the joint coverage of two layers, 255 - (255 - A) x (255 - B) / 255: A = 100
    // and B = 200 give about 222.
    mask.screenWith(inner);
}
