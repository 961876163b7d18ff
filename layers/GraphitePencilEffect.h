#pragma once
// The graphite pencil medium ("Pencil"): the coloured pencil medium in its single-colour look.
#include "layers/ColoredPencilEffect.h"

/** Pencil strokes in one colour: effectStyleType starts at 1, so the photo is tinted toward
    charcoalColor; brushes, paper and the pencil style are ColoredPencilEffect's. */
class GraphitePencilEffect : public ColoredPencilEffect
{
public:
    GraphitePencilEffect();
    ~GraphitePencilEffect() override;

    juce::String getClassName() const override { return "GraphitePencilEffect"; }
    Layer* createInstance() const override { return new GraphitePencilEffect(); }
    /** The parent's defaults in the single-colour look: a reset keeps the medium what its name says. */
    void resetToDefaults() override;
    juce::String getTypeName() const override { return "Pencil"; }
};
