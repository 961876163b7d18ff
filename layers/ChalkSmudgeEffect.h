#pragma once
// The "Fill Brush" medium: chalk-family strokes that the user paints into the picture with the
// restore brush, in one of four looks (chalk, charcoal, coloured pencil, pencil).
#include "layers/ChalkEffect.h"

class SxColorPicker;

/** Large, dense background strokes whose restore/erase mask starts empty, so nothing shows until
    the user brushes it in. effectStyleType chooses the look: 0 Chalk, 1 Charcoal, 2 Colored Pencil,
    3 Pencil; 1 and 3 tint toward charcoalColor, 2 and 3 draw on sketch paper. The style control is
    ChalkEffect's extraControl. */
class ChalkSmudgeEffect : public ChalkEffect
{
public:
    ChalkSmudgeEffect();
    ~ChalkSmudgeEffect() override;

    /** The panel's stroke colour ("charcoalColorPicker"); owned by the panel, valid until clearControls. */
    juce::Component::SafePointer<SxColorPicker> charcoalColorPicker;

    juce::String getClassName() const override { return "ChalkSmudgeEffect"; }
    Layer* createInstance() const override { return new ChalkSmudgeEffect(); }
    void clearControls() override;
    /** A reset draws new random stroke parameters (ChalkEffect::randomizeDefaults). */
    void resetToDefaults() override;
    void listBoundInts(std::vector<BoundIntSetting>& settings) override;
    juce::String getTypeName() const override { return "Fill Brush"; }
    void buildControlPanel() override;
    /** Shows the colour for the single-colour looks, names the style and the edge finish. */
    void updateControls() override;
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;
    /** "charcoal_background_brushes" for every look, twice as dense and 2.25 times as large. */
    SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                     juce::String& atlasDescription, RenderContext* context,
                                     float& atlasScale) override;
    /** brushThickness * 0.7 + 0.7 for every draw type. */
    float strokeThicknessFactor() override { return brushThickness * 0.7f + 0.7f; }
    /** Chalk and charcoal: ChalkEffect's paper; the pencil looks: "SketchPaper_t" at scale 0.25
        with the caller's strength. */
    SxImageAlphaByte* getPaperGrain(float& grainScale, float& grainStrength) override;
    /** ChalkEffect's single-colour tint, for the charcoal and pencil looks. */
    void applyStyleTint(RenderContext* context, SxImageRgbaBytes* colourImage) override;

    static bool isSingleColourStyle(int style) { return style == 1 || style == 3; }
};
