/*
 * Supplies the crayon's brush atlas and paper grain by changing the caller's factors in place and
 * leaving the image lookup to loadCharcoalAtlas and sharedCanvasPaper.
 */
#include "layers/CrayonEffect.h"

CrayonEffect::CrayonEffect() = default;
CrayonEffect::~CrayonEffect() = default;

SxImageRgbaBytes* CrayonEffect::loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                               juce::String& atlasDescription, RenderContext* context,
                                               float& atlasScale)
{
    density *= 0.85f;
    sizeFactor = 1.0f;
    pressureFactor = 1.0f;
    // The three factors above are already changed when an unsupported style returns null here.
    if (brushStyle < 0 || brushStyle > 2)
        return nullptr;
    return loadCharcoalAtlas("charcoal_brushes", "Charcoal_brushes_atlas", context, atlasDescription, atlasScale);
}

SxImageAlphaByte* CrayonEffect::getPaperGrain(float& grainScale, float& grainStrength)
{
    grainScale = 0.25f;
    grainStrength *= 2.0f;
    return sharedCanvasPaper("SketchPaper_t");
}
