/*
 * Adapts the chalk medium to strokes that the user brushes into view. All looks share one
 * background atlas, while effectStyleType decides which paper breaks up the strokes and whether
 * the colour image is tinted.
 */
#include "layers/ChalkSmudgeEffect.h"

ChalkSmudgeEffect::ChalkSmudgeEffect()
{
    initialFill = false; // painted in by the user: the drawing starts hidden
}

ChalkSmudgeEffect::~ChalkSmudgeEffect() = default;

void ChalkSmudgeEffect::resetToDefaults()
{
    // Only the random stroke parameters are asked for here; effectStyleType is not assigned in
    // this method.
    ChalkEffect::randomizeDefaults();
}

void ChalkSmudgeEffect::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    ChalkEffect::listBoundInts(settings);
    // Chalk, Charcoal, Colored Pencil, Pencil.
    listBoundInt(settings, {"effectStyleType", &effectStyleType, 0, 3});
}

SxImageRgbaBytes* ChalkSmudgeEffect::loadBrushAtlas(float& density, float& sizeFactor, float&,
                                                    juce::String& atlasDescription, RenderContext* context,
                                                    float& atlasScale)
{
    SxImageRgbaBytes* atlas = loadCharcoalAtlas("charcoal_background_brushes", "Charcoal_background_brushes_atlas",
                                                context, atlasDescription, atlasScale);
    // Without a description the caller's density and size stay as they came in. With one, a
    // density of 1.5 becomes 3.0 and a size of 1.0 becomes 2.25.
    if (atlasDescription.isNotEmpty())
    {
        density *= 2.0f;
        sizeFactor *= 2.25f;
    }
    return atlas;
}

SxImageAlphaByte* ChalkSmudgeEffect::getPaperGrain(float& grainScale, float& grainStrength)
{
    if (effectStyleType == 0 || effectStyleType == 1)
        return ChalkEffect::getPaperGrain(grainScale, grainStrength);
    grainScale = 0.25f;
    return sharedCanvasPaper("SketchPaper_t");
}

void ChalkSmudgeEffect::applyStyleTint(RenderContext* context, SxImageRgbaBytes* colourImage)
{
    if (isSingleColourStyle(effectStyleType))
        tintTowardStrokeColour(context, colourImage);
}
