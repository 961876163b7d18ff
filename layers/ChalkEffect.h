#pragma once
// The chalk medium ("Chalk") and the base of the chalk family: its parameters, their keys and
// panel, and the render that turns the photo into chalk strokes on the GPU.
#include "layers/ChalkFillStrokes.h"
#include "layers/StudioBaseEffect.h"

class SpriteSheet;
class SxLabelSegmentController;

/** A chalk drawing of the photo: textured strokes from the "Charcoal" brush atlas, coloured from
    the photo, laid along its structure, broken by the paper grain, with an optional soft background
    fill and a smudged copy for the smudge brushes.

    Subclasses change the look through the virtual operations (atlas, paper grain, stroke factors,
    colour shift) without touching the generators. render runs on the render thread and holds
    gpuRenderLock over all its GPU work. */
class ChalkEffect : public StudioBaseEffect, public SxColorPickerCallback
{
public:
    ChalkEffect();
    ~ChalkEffect() override;

    //==============================================================================================
    // Parameters; the controls write them through raw pointers.

    int effectStyleType = 0; ///< 0 the many-coloured chalk look, 1 single-colour strokes in charcoalColor
    int drawType = 0;        ///< 0 Fill, 1 Detail, any other the Shade generator
    float brushSize = 0.25f;
    float brushThickness = 0.75f;
    int brushStyle = 0;
    float variation = 0.125f;
    float seed = 0.0f;
    float strokeColorShift = 0.0f;
    float bristleStrength = 0.35f;
    float backgroundStrength = 0.0f;
    float spill = 0.35f;
    float outlineSize = 0.25f;
    int shadeStyle = 0;
    float shadeDirection = 5.497787f; ///< radians, 7 pi / 4
    int reservedStyleValue = 0;       ///< kept for the conte family
    uint32_t charcoalColor = sxPackColour(255, 34, 34, 34);

    // Panel controls; owned by the panel, valid until clearControls.
    juce::Component::SafePointer<SxLabelSlider> outlineSizeSlider;
    juce::Component::SafePointer<SxLabelSegmentController> drawTypeSegmentController;
    juce::Component::SafePointer<juce::Component> extraControl;
    juce::Component::SafePointer<juce::Component> shadeStyleControl;
    juce::Component::SafePointer<juce::Component> shadeDirectionControl;
    juce::Component::SafePointer<juce::Component> mediaColorPicker;

    //==============================================================================================
    // Layer and StudioBaseEffect overrides.

    juce::String getClassName() const override { return "ChalkEffect"; }
    Layer* createInstance() const override { return new ChalkEffect(); }
    void clearControls() override;
    void resetToDefaults() override;
    void randomizeDefaults() override;
    juce::String getTypeName() const override { return "Chalk"; }
    void buildControlPanel() override;
    void updateControls() override;
    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void listBoundFloats(std::vector<BoundFloatSetting>& settings) override;
    void listBoundInts(std::vector<BoundIntSetting>& settings) override;
    /** StudioBaseEffect::render (masks), then generateStrokes under gpuRenderLock. */
    void render(RenderContext* context) override;
    bool hasSmudgeTools() override { return true; }
    /** The "Charcoal" atlas ("Charcoal_Small" at a quarter for small brushes): the plain strokes for
        draw types 0 and 1, the diagonal ones for 2; null for other types or a missing entry. */
    SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                     juce::String& atlasDescription, RenderContext* context,
                                     float& atlasScale) override;

    /** The stroke colour picker reports a colour: handled as a control change. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

    //==============================================================================================
    // The chalk family's own operations.

    /** Queues the outline size slider (draw type 1) and the shade controls (draw type 2). */
    virtual void updateDrawTypeControls();
    /** Stroke density: brushThickness * 1.1 + 0.8 for draw type 2, else brushThickness * 0.9 + 0.4. */
    virtual float strokeThicknessFactor();
    virtual float strokePressure(float pressure) { return pressure; }
    virtual float strokeWidthFactor() { return 1.0f; }
    /** shiftChalkStrokeColour with this layer's style and shift. */
    virtual void shiftStrokeColour(SxPixel& pixel);
    /** The "Charcoal_Uneven_t" paper (bundle "Canvas"), shared and only read; scale 0.25, strength 0.8. */
    virtual SxImageAlphaByte* getPaperGrain(float& grainScale, float& grainStrength);
    virtual void applyBackgroundFill(RenderContext* context, SxImageRgbaBytes* colourImage,
                                     SxImageRgbaBytes* backgroundImage);
    virtual void applyStyleTint(RenderContext* context, SxImageRgbaBytes* colourImage);
    /** Replaces smudgedImage by the softened copy of effectImage. */
    virtual void makeSmudgedImage(RenderContext* context, SxImageAlphaByte* grain, float grainScale);
    /** Runs the generator of the draw type: 0 Fill, 1 Detail, any other Shade. Called by render
        under gpuRenderLock. */
    virtual void generateStrokes(RenderContext* context);
    /** Draw type 0: strokes over the whole picture along its structure. */
    virtual void generateFillStrokes(RenderContext* context);
    /** Draw type 1: strokes only where the photo has local detail, as opaque as that detail; a
        small-brush render draws the photo through the detail mask instead of strokes. */
    virtual void generateDetailStrokes(RenderContext* context);
    /** Any other draw type: hatching along shadeDirection, cross-hatched for shadeStyle 0. */
    virtual void generateShadeStrokes(RenderContext* context);

    /** Draws the stroke list onto the target with SpriteRendererCharcoal (paper grain at
        grainScale with the paper offset, spill against the reference photo) and reports whether the
        GPU drew it. Tests replace it to see the strokes. Runs under gpuRenderLock. */
    virtual juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float grainScale,
                                           float offsetX, float offsetY, const SxImageRgbaBytes& reference,
                                           SpriteList& sprites, SxImageRgbaBytes& target);

    /** The first GPU failure of the last render, or ok. A render whose strokes could not be drawn
        leaves a transparent drawing rather than a wrong one. */
    juce::Result lastRenderResult = juce::Result::ok();

    /** How long the last render's steps took, in milliseconds (for the benchmark). */
    struct StepTimes
    {
        double directionField = 0.0;
        double spriteGeneration = 0.0;
        double spriteDrawing = 0.0;
        double cpuSteps = 0.0;
        int spriteCount = 0;
    };
    StepTimes lastStepTimes;

protected:
    /** Keeps the first failure of a render in lastRenderResult and logs every one. */
    void noteFailure(const juce::Result& result);

    // The content the family's brush and paper hooks share.

    /** The atlas image `atlasName` of bundle "Charcoal" (of "Charcoal_Small", with atlasScale 0.25,
        for small-brush renders) and its description `descriptionName`, always from the full-size
        bundle, whose rectangles the sheet scales. Null when the description is missing. */
    static SxImageRgbaBytes* loadCharcoalAtlas(const char* atlasName, const char* descriptionName,
                                               RenderContext* context, juce::String& atlasDescription,
                                               float& atlasScale);
    /** The paper `name` of bundle "Canvas" (a reference for the caller, shared and only read), or
        null when it is missing. */
    static SxImageAlphaByte* sharedCanvasPaper(const char* name);
    /** The panel's "Pressure" slider on bristleStrength; not yet added to a page. */
    SxLabelSlider* makePressureSlider();
    /** The single-colour tint of the colour image toward charcoalColor, whatever the style. */
    void tintTowardStrokeColour(RenderContext* context, SxImageRgbaBytes* colourImage);

    /** The colour saveColourKeys wrote under "<prefix>.red", ".green", ".blue" and ".alpha".
        Loading keeps each int's low byte; a missing key reads 0. */
    static uint32_t loadColourKeys(const SxPropertySet& set, const juce::String& prefix);
    /** The size the colours are sampled at in full-resolution renders: the owner's thumbnail
        size limit, 1350 x 1350 without an owner. */
    SxRect getSamplingLimit() const;

    // The steps the three generators share; each keeps its time in lastStepTimes.
    /** The photo with its saturation raised by the colour shift and the colour enhance. */
    SxImageRgbaBytes* makeColourImage(RenderContext* context);
    /** The direction field of a copy of the image, and its size over the base image's; an empty
        image (strokes lie unturned) when the GPU fails. */
    SxImageRgbaBytes* makeDirectionImage(const SxImageRgbaBytes& image, const SxImageRgbaBytes& base, float& dirScaleX,
                                         float& dirScaleY);
    /** The style tint, then the background fill made from the colour image (null without one). */
    SxImageRgbaBytes* applyTintAndBackground(RenderContext* context, SxImageRgbaBytes* colour);
    /** From the colour image (taken over): the artistic overlay, style tint and background fill,
        the photo's alpha, the sampling image and a blank drawing of the output's size. */
    void prepareStrokeImages(RenderContext* context, SxImageRgbaBytes* colour, SxImageRgbaBytes*& background,
                             SxImageRgbaBytes*& sampling, float& sampleScale, SxImageRgbaBytes*& drawing);
    /** The paper grain (never null) at the preset scale and strength, and the draw type's atlas
        loaded into the sheet with its density, size and pressure factors. */
    SxImageAlphaByte* loadStrokeBrushes(RenderContext* context, float& grainScale, float& grainStrength,
                                        SpriteSheet& sheet, float& density, float& sizeFactor, float& pressureFactor);
    /** Draws the shuffled strokes onto the drawing, reseeds the shared generator with seed + 1000
        and frees the strokes. */
    void drawStrokeBatch(ChalkSpriteBatch& batch, SpriteSheet& sheet, const SxImageAlphaByte& grain, float canvasScale,
                         const SxImageRgbaBytes& sampling, SxImageRgbaBytes& drawing);
    /** Lays the drawing over the background into the drawing and frees the background. */
    void compositeBackground(SxImageRgbaBytes*& background, SxImageRgbaBytes& drawing);
    /** The drawing becomes effectImage. */
    void installDrawing(SxImageRgbaBytes* drawing);
    /** The smudged copy of effectImage, skipped where nothing can show it. */
    void finishSmudgedImage(RenderContext* context, SxImageAlphaByte* grain, float grainScale);
    /** shiftStrokeColour when there is a shift; empty otherwise (no random value drawn). */
    ChalkColourShift makeColourShift();
};
