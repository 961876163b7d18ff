#pragma once
// The charcoal medium ("Charcoal"): the chalk medium in its single-colour look.
#include "layers/ChalkEffect.h"

/** Chalk strokes in one colour: effectStyleType starts at 1, so the photo is tinted toward
    charcoalColor and the panel shows the stroke colour. Everything else is ChalkEffect's. */
class CharcoalEffect : public ChalkEffect
{
public:
    CharcoalEffect();
    ~CharcoalEffect() override;

    juce::String getClassName() const override { return "CharcoalEffect"; }
    Layer* createInstance() const override { return new CharcoalEffect(); }
    /** The parent's defaults in the single-colour look: a reset keeps the medium what its name says. */
    void resetToDefaults() override;
    juce::String getTypeName() const override { return "Charcoal"; }
};
