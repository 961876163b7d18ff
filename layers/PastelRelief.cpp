#include "layers/PastelRelief.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxResampling.h"
#include "gpu/GfxBumpMapLighting.h"
#include "imaging/SxMaskMultiply.h"

namespace
{
constexpr float lightAzimuth = -45.0f;
constexpr float lightElevation = 55.0f;

/** The relief's texture softened for the lighting (a reference for the caller, only read), or null
    without one. Made once per process and kept in the grey cache: softening a copy of the paper
    at every render cost a paper's worth of memory and a pass over it. */
SxImageAlphaByte* loadSoftenedReliefTexture(const PastelReliefTexture& relief)
{
    if (relief.name == nullptr)
        return nullptr;
    const juce::String key = juce::String("softened relief\n") + relief.name + (relief.inverted ? "\ninverted" : "");
    return SxGrayImageCache::getInstance().findOrMake(key,
                                                      [&]() -> SxImageAlphaByte*
                                                      {
                                                          const SxOwned<SxImageAlphaByte> texture(
                                                              loadPastelReliefTexture(relief));
                                                          if (texture == nullptr)
                                                              return nullptr;
                                                          SxImageAlphaByte* softened = texture->createCopy();
                                                          softened->blendTowardWhite(pastelReliefSoftening);
                                                          return softened;
                                                      });
}
} // namespace

PastelReliefTexture pastelReliefFor(int style) noexcept
{
    switch (style)
    {
    case 0:
        return {"Canvas_2_Large_t", 0.5f, 0.5f, false, false};
    case 1:
        return {"Parchment_t", 0.25f, 0.75f, false, false};
    case 2:
        return {"Charcoal_Course_t", 0.5f, 0.75f, false, true};
    case 3:
        return {"Watercolor_Large_t", 0.2f, 1.0f, false, false};
    case 4:
        return {"Canvas_Small_t", 0.75f, 0.5f, true, false};
    default:
        return {};
    }
}

PastelReliefTexture abstractPastelReliefFor(int style) noexcept
{
    switch (style)
    {
    case 0:
        return {"Newsprint_t", 0.25f, 3.0f, false, false};
    case 1:
        return {"SketchPaper_t", 0.25f, 3.0f, false, false};
    case 2:
        return {"Charcoal_Uneven_t", 0.25f, 2.0f, false, false};
    case 3:
        return {"Watercolor_Large_t", 0.1f, 1.0f, false, false};
    case 4:
        return {"Parchment_t", 0.1f, 2.0f, false, false};
    default:
        return {};
    }
}

SxImageAlphaByte* loadPastelReliefTexture(const PastelReliefTexture& relief)
{
    if (relief.name == nullptr)
        return nullptr;
    // Decoded once per process and only read: the cached texture serves, and a style that inverts
    // it inverts a copy of its own.
    SxImageAlphaByte* texture = relief.inverted ? copyBundleAlphaImageCached("Canvas", relief.name)
                                                : loadBundleAlphaImageCached("Canvas", relief.name);
    if (texture != nullptr && texture->data == nullptr)
        sxReleaseAndClear(texture);
    if (texture != nullptr && relief.inverted)
        texture->invert();
    return texture;
}

juce::Result applyPastelRelief(SxImageRgbaBytes& image, const PastelPaperSettings& paper, float renderScale,
                               PastelReliefReport* report)
{
    const PastelReliefTexture relief = pastelReliefFor(paper.style);
    const SxOwned<SxImageAlphaByte> softened(loadSoftenedReliefTexture(relief));
    if (softened == nullptr || image.data == nullptr)
        return juce::Result::ok(); // no paper to raise: the drawing stays flat
    const float factor = (paper.grainScale * 0.25f - 0.125f + 1.0f) * relief.scaleFactor;
    const double depthTerm = relief.multiplyThrough ? double(paper.depth) * 0.25 : double(paper.depth) * 2.25;
    const double depth = (depthTerm + 0.15) * double(relief.depthFactor) * 4.0;
    if (report != nullptr)
    {
        *report = {};
        report->texture = relief.name;
        report->scale = factor * renderScale;
        report->depth = depth;
    }
    const juce::Result lit = applyBumpMapLighting(image, *softened, factor * renderScale, lightAzimuth, lightElevation,
                                                  float(depth), 1.0f, 1.0f);
    if (lit.failed() || !relief.multiplyThrough)
        return lit;

    // The charcoal paper's tooth also darkens the drawing: the deeper the paper, the darker. It is
    // laid at the lighting's scale, so the darkening follows the lit tooth at every render size.
    const SxOwned<SxImageAlphaByte> texture(loadPastelReliefTexture(relief));
    if (texture == nullptr)
        return lit;
    SxImageAlphaByte tooth(image.width, image.height);
    tileScaledAlphaTexture(tooth, *texture, factor * renderScale, 0.0f, 0.0f);
    const float whiteAmount = (1.0f - paper.depth) * 0.95f;
    tooth.blendTowardWhite(whiteAmount);
    multiplyByMask(image, image, tooth, 1.0f);
    multiplyByMask(image, image, tooth, 1.0f);
    if (report != nullptr)
    {
        report->multiplied = true;
        report->multiplyFactor = factor * renderScale;
        report->whiteAmount = whiteAmount;
    }
    return lit;
}

juce::Result applyAbstractPastelRelief(SxImageRgbaBytes& image, const PastelPaperSettings& paper, float renderScale,
                                       PastelReliefReport* report)
{
    const PastelReliefTexture relief = abstractPastelReliefFor(paper.style);
    SxOwned<SxImageAlphaByte> texture(loadPastelReliefTexture(relief));
    if (texture == nullptr || image.data == nullptr)
        return juce::Result::ok();
    const float scale = relief.scaleFactor * renderScale;
    const double depth = (double(paper.depth) * 4.25 + 1.0) * double(relief.depthFactor);
    if (report != nullptr)
    {
        *report = {};
        report->texture = relief.name;
        report->scale = scale;
        report->depth = depth;
    }
    return applyBumpMapLightingDefault(image, *texture, scale, float(depth), 1.0f, 1.0f);
}
