#pragma once
// The coloured pencil medium ("Colored Pencil"): the chalk family's strokes with pencil factors on
// sketch paper, and a choice between an accurate and a rough pencil for the Detail strokes.
#include "layers/ChalkEffect.h"

/** A coloured pencil drawing: ChalkEffect's parameters, keys, generators and render, with its own
    brush atlas, stroke factors, paper grain and random start. The pencil style is ChalkEffect's
    brushStyle: 0 Accurate, 1 Rough; it only matters for the Detail draw type (1). */
class ColoredPencilEffect : public ChalkEffect
{
public:
    ColoredPencilEffect();
    ~ColoredPencilEffect() override;

    /** The panel's "Pencil Style" control; owned by the panel, valid until clearControls. */
    juce::Component::SafePointer<SxLabelSegmentController> pencilStyleSegmentController;

    juce::String getClassName() const override { return "ColoredPencilEffect"; }
    Layer* createInstance() const override { return new ColoredPencilEffect(); }
    void clearControls() override;
    /** Finer, fuller strokes than chalk's random start; the spill is left as it is. */
    void randomizeDefaults() override;
    void listBoundInts(std::vector<BoundIntSetting>& settings) override;
    juce::String getTypeName() const override { return "Colored Pencil"; }
    /** ChalkEffect's panel with the "Pencil Style" control after the outline size. */
    void buildControlPanel() override;
    /** The plain "Charcoal" strokes, or the detail strokes at 1.5 times the size for a rough
        pencil's Detail; density 1.1 (Detail 1.1 * 0.9) times the caller's, pressure 0.85. */
    SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                     juce::String& atlasDescription, RenderContext* context,
                                     float& atlasScale) override;
    /** ChalkEffect's, and the pencil style shown only for Detail. */
    void updateDrawTypeControls() override;
    /** A rough pencil's Detail: brushThickness * 1.3 + 0.8; otherwise ChalkEffect's. */
    float strokeThicknessFactor() override;
    /** 2 for a rough pencil's Detail (wider marks), else 1. */
    float strokeWidthFactor() override;
    /** "SketchPaper_t" (bundle "Canvas"), shared and only read, at scale 0.25; the strength stays the caller's. */
    SxImageAlphaByte* getPaperGrain(float& grainScale, float& grainStrength) override;

private:
    bool isRoughDetail() const { return drawType == 1 && brushStyle == 1; }
};
