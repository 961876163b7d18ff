#pragma once
// The abstract pastel ("Pastel Abstract"): pastel strokes over a relief-lit copy of the photo.
#include "layers/PastelEffect.h"

/** A pastel variant with every parameter, key, panel and default of PastelEffect; only the render
    differs: the strokes lie over the colour-enhanced photo itself, lit as a relief of a second set
    of paper textures, and their paper offset and texture strengths change from render to render.
    Not registered as a prototype: only createInstance makes one. */
class PastelAbstract : public PastelEffect
{
public:
    PastelAbstract();
    ~PastelAbstract() override;

    juce::String getClassName() const override { return "PastelAbstract"; }
    Layer* createInstance() const override { return new PastelAbstract(); }
    juce::String getTypeName() const override { return "Pastel Abstract"; }
    /** StudioBaseEffect::render (masks), then the lit background and the strokes over it under
        gpuRenderLock. */
    void render(RenderContext* context) override;
};
