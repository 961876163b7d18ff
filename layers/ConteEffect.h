#pragma once
// The conte crayon medium ("Conte"): one crayon colour laid only where the photo has a chosen
// tonal band, as directed strokes or as a shading pattern along one direction.
#include "layers/ChalkEffect.h"
#include "layers/ConteStrokes.h"

class SxColorPicker;

/** A conte drawing of the photo: strokes from the "Charcoal" atlases, all in one colour (a palette
    of five crayons or a custom colour), each as opaque as the chosen tonal band (shadows,
    mid-tones or highlights, with a soft edge) is present under it. Fill lays them along the photo's
    structure; crosshatch, hatch, scribble and scumble along the shade direction.

    It reuses the chalk family's parameters with their keys: drawType is the texture size (0 Large,
    1 Small: paper grain and pressure only), shadeStyle the pattern, shadeDirection the pad's
    angle. render runs on the render thread and holds gpuRenderLock over all its GPU work. */
class ConteEffect : public ChalkEffect
{
public:
    ConteEffect();
    ~ConteEffect() override;

    //==============================================================================================
    // Parameters; the controls write them through raw pointers.

    int currentSegmentColor = 0; ///< palette entry 0-4, 5 the custom colour
    uint32_t color = sxPackColour(255, 255, 255, 255);
    int shadeArea = conteHighlights;     ///< ConteShadeArea
    float blendArea = 0.25f;             ///< 0..1: how soft the edge of the tonal band is
    float shadeDirectionDistance = 0.0f; ///< the direction pad's distance; neither saved nor drawn

    // Panel controls; owned by the panel, valid until clearControls.
    juce::Component::SafePointer<SxLabelSegmentController> colorSegment;
    juce::Component::SafePointer<SxColorPicker> conteColorPicker;
    juce::Component::SafePointer<SxLabelSegmentController> shadeAreaSegmentController;

    //==============================================================================================
    // Layer and chalk overrides.

    juce::String getClassName() const override { return "ConteEffect"; }
    Layer* createInstance() const override { return new ConteEffect(); }
    void clearControls() override;
    /** Palette entry 0 in the highlights, then the chalk defaults; the colour and blend stay. */
    void resetToDefaults() override;
    /** A random palette entry of the first four, its colour and band, a blend of 0.4 to 0.65, then
        the chalk random starts. */
    void randomizeDefaults() override;
    juce::String getTypeName() const override { return "Conte"; }
    void buildControlPanel() override;
    void updateControls() override;
    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void listBoundFloats(std::vector<BoundFloatSetting>& settings) override;
    void listBoundInts(std::vector<BoundIntSetting>& settings) override;
    /** The pattern generator for the four patterns, else the fill generator (called by render
        under gpuRenderLock). The texture size only changes paper and pressure. */
    void generateStrokes(RenderContext* context) override;
    /** The "Charcoal" atlases ("Charcoal_Small" at a quarter for small brushes) by shade style:
        plain strokes for Fill, diagonal ones for the hatchings, scumble loops (twice the size) for
        Scribble and zigzags (1.5 times) for Scumble; the Small texture presses at 0.85. */
    SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                     juce::String& atlasDescription, RenderContext* context,
                                     float& atlasScale) override;
    /** Shows the shade direction row only for the four patterns. */
    void updateDrawTypeControls() override;
    /** Stroke density by shade style. */
    float strokeThicknessFactor() override;
    /** "SketchPaper_t" for the Small texture, "Charcoal_Uneven_t" for Large (bundle "Canvas");
        scale 0.25, strength 0.85. */
    SxImageAlphaByte* getPaperGrain(float& grainScale, float& grainStrength) override;
    /** Strokes along the photo's structure, in the tonal band. */
    void generateFillStrokes(RenderContext* context) override;
    /** The shading pattern of the shade style along shadeDirection, in the tonal band. */
    void generateShadeStrokes(RenderContext* context) override;
    /** The charcoal renderer without spill: a conte stroke keeps its strength across the photo's
        edges (the tonal mask already limits it). */
    juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float grainScale, float offsetX,
                                   float offsetY, const SxImageRgbaBytes& reference, SpriteList& sprites,
                                   SxImageRgbaBytes& target) override;

    /** The colours row: a palette entry brings its colour and tonal band; the custom entry keeps
        both. Every change then goes on as a chalk control change. */
    void applyControl(juce::Component* control) override;
    /** A picked colour makes the custom entry current. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

    /** The colour every stroke is drawn in: the palette entry's, or the stored colour for the
        custom entry. */
    uint32_t getStrokeColour() const noexcept;

private:
    /** The paper, atlas and stroke numbers both generators start from. */
    struct Brushes
    {
        SxImageAlphaByte* grain = nullptr; ///< owned
        float grainScale = 0.5f;
        float grainStrength = 0.9f;
        SpriteSheet* sheet = nullptr; ///< owned
        float density = 1.0f;
        float pressure = 0.0f;
        float strokeSize = 0.0f;
        ~Brushes();
    };
    void loadBrushes(RenderContext* context, Brushes& brushes);
};
