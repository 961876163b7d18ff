#pragma once
// The crayon medium ("Crayon"): wider, softer, denser chalk-family strokes on sketch paper.
#include "layers/ChalkEffect.h"

/** A crayon drawing: ChalkEffect's parameters, keys, panel, defaults, generators and render, with
    its own stroke factors, atlas density and a doubled sketch-paper grain. */
class CrayonEffect : public ChalkEffect
{
public:
    CrayonEffect();
    ~CrayonEffect() override;

    juce::String getClassName() const override { return "CrayonEffect"; }
    Layer* createInstance() const override { return new CrayonEffect(); }
    juce::String getTypeName() const override { return "Crayon"; }
    /** The plain "Charcoal" strokes for brush styles 0 to 2 (none for others); density 0.85 times
        the caller's, size and pressure 1. */
    SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                     juce::String& atlasDescription, RenderContext* context,
                                     float& atlasScale) override;
    /** brushThickness * 0.4 + 0.8 for every draw type. */
    float strokeThicknessFactor() override { return brushThickness * 0.4f + 0.8f; }
    /** A firm hand: pressure * 0.2 + 0.8. */
    float strokePressure(float pressure) override { return pressure * 0.2f + 0.8f; }
    float strokeWidthFactor() override { return 1.65f; }
    /** "SketchPaper_t" (bundle "Canvas"), shared and only read, at scale 0.25, twice the caller's strength. */
    SxImageAlphaByte* getPaperGrain(float& grainScale, float& grainStrength) override;
};
