#pragma once
// The soft pastel medium ("Pastel"): its parameters, their keys and panel, and the render that lays
// pastel strokes over a smoothed underpainting and raises the paper layer's texture through them.
#include "layers/ChalkFillStrokes.h"
#include "layers/PastelRelief.h"
#include "layers/StudioBaseEffect.h"

#include <future>
#include <memory>

class SpriteSheet;

/** A pastel drawing of the photo: a bilateral-smoothed, colour-enhanced underpainting covered by a
    jittered grid of textured strokes from the "Charcoal" atlas, each in the photo's colour under it
    and turned along the photo's structure, then lit as a relief of the paper style that the paper
    layer publishes in the manager's shared settings ("canvasStyle", "canvasDepth", "canvasScale").

    The steps that depend on the photo only (colour source, direction field, underpainting) and the
    strokes before the paper relief are kept between preview renders and reused while what they were
    made from is unchanged, so a brush slider redraws only the strokes and a paper depth or style
    change only relights. A low-memory render keeps nothing.

    The shared random generator is seeded from the layer's seed before anything is drawn from it:
    the same settings give the same strokes, scaled, in the preview and in the full-size render.

    render runs on the render thread and holds gpuRenderLock over all its GPU work. */
class PastelEffect : public StudioBaseEffect
{
public:
    PastelEffect();
    ~PastelEffect() override;

    //==============================================================================================
    // Parameters; the controls write them through raw pointers.

    float brushSize = 0.25f;
    float brushThickness = 0.75f;
    int brushStyle = 1; ///< 0 plain, 1 denser and smaller, 2 densest, smallest and lighter; no control
    float variation = 0.125f;
    float seed = 0.0f; ///< 0..100
    float strokeColorShift = 0.0f;

    //==============================================================================================
    // Layer and StudioBaseEffect overrides.

    juce::String getClassName() const override { return "PastelEffect"; }
    Layer* createInstance() const override { return new PastelEffect(); }
    void resetToDefaults() override;
    void randomizeDefaults() override;
    juce::String getTypeName() const override { return "Pastel"; }
    void buildControlPanel() override;
    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void listBoundFloats(std::vector<BoundFloatSetting>& settings) override;
    void listBoundInts(std::vector<BoundIntSetting>& settings) override;
    /** Also drops the kept steps, unless a render is using them (it replaces them anyway). */
    void releaseCachedImages() override;
    /** StudioBaseEffect::render (masks), then the underpainting, strokes and relief under
        gpuRenderLock. */
    void render(RenderContext* context) override;
    /** The "Charcoal" atlas ("Charcoal_Small" at a quarter for small brushes) for brush styles 0 to 2,
        which also set the density, size and pressure multipliers; null for any other style or a
        missing description. */
    SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                     juce::String& atlasDescription, RenderContext* context,
                                     float& atlasScale) override;

    //==============================================================================================
    // The pastel media's own operations.

    /** Stroke density: brushThickness * 0.4 + 0.8. */
    virtual float strokeThicknessFactor();
    /** A random pressure of at least 0.15: r * (x * 0.85) + 0.15, r from the shared generator. */
    virtual float strokePressure(float x);
    virtual float strokeWidthFactor() { return 1.0f; }
    /** The "Charcoal_Uneven_t" paper of bundle "Canvas", the process's decoded one for reading only
        (null when missing); the grain scale becomes 0.25, the strength stays the caller's. Called
        off the render thread, beside the photo's steps. */
    virtual SxImageAlphaByte* getPaperGrain(float& grainScale, float& grainStrength);

    /** The paper settings the paper layer published (readCanvasSettings; absent keys read 0); without a
        manager, style 0, depth 0 and the given grain scale. */
    PastelPaperSettings readPaperSettings(float grainScale) const;

    /** Draws the stroke list onto the target with SpriteRendererCharcoal and reports whether the GPU
        drew it. background null: the strokes replace the target over transparent black. Tests
        replace it to see the strokes. Runs under gpuRenderLock. */
    virtual juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float textureScale,
                                           float offsetX, float offsetY, const SxImageRgbaBytes& photo, float spill,
                                           SpriteList& sprites, SxImageRgbaBytes& target,
                                           const SxImageRgbaBytes* background);

    /** The first GPU failure of the last render, or ok. */
    juce::Result lastRenderResult = juce::Result::ok();

    /** What the last render did and how long its steps took (milliseconds), for tests and the
        benchmark. */
    struct RenderReport
    {
        double colourSource = 0.0;   ///< saturation, artistic finish, alpha and reduction
        double directionField = 0.0; ///< the stroke-direction image on the GPU
        double underpainting = 0.0;  ///< smoothing (or the plain copy) and the resize to full size
        /** Of that, how long the render waited for it: the smoothing runs beside the direction
            field and the stroke layout. */
        double underpaintingWait = 0.0;
        /** How long the render waited, after the photo's steps, for the paper grain and the brushes
            loading beside them (decoded once per process). */
        double mediaWait = 0.0;
        double spriteGeneration = 0.0;
        double spriteDrawing = 0.0;
        double relief = 0.0;
        int spriteCount = 0;
        bool reusedPhotoSteps = false; ///< colour source, direction field and underpainting were kept
        bool reusedStrokes = false;    ///< the strokes before the relief were kept: only the relief ran
        float sampleScale = 1.0f;      ///< k: the colour source's width / the input's width
        float grainScale = 0.0f;       ///< the paper grain's scale after the paper settings
        float pressure = 0.0f;         ///< P
        float density = 0.0f;          ///< A
        float strokeSize = 0.0f;       ///< S
        float pressureFactor = 0.0f;   ///< C
        PastelPaperSettings paper;
        PastelReliefReport reliefPass; ///< which paper texture was lit, and how
    };
    RenderReport lastReport;

protected:
    /** Keeps the first failure of a render in lastRenderResult and logs every one. */
    void noteFailure(const juce::Result& result);

    /** The images every pastel render starts from (steps shared with the abstract variant). */
    struct Sources
    {
        SxImageRgbaBytes* colour = nullptr;    ///< colour source, reduced unless small brushes (owned)
        SxImageRgbaBytes* direction = nullptr; ///< stroke-direction image (owned)
        float directionScaleX = 1.0f, directionScaleY = 1.0f;
        float sampleScale = 1.0f;
        void release();
    };

    /** The steps of one photo, kept by the layer between renders. */
    struct PhotoSteps
    {
        uint64_t key = 0; ///< 0: nothing kept
        Sources sources;
        /** The smoothed colour source at the output's size, its alpha multiplied by the photo's;
            null when the render asked for none or it is still being made (pendingUnderpainting). */
        SxImageRgbaBytes* underpainting = nullptr;
        std::future<SxImageRgbaBytes*> pendingUnderpainting;
        int width = 0, height = 0; ///< the output's size, which the underpainting has
        /** The underpainting, waiting for it when it is still being made (rethrows its failure). */
        const SxImageRgbaBytes& finishedUnderpainting(double& waitedMs);
        void release();
    };

    /** Colour source (saturation, artistic finish, base alpha), direction image and the reduction
        of the colour source into limitFraction of the thumbnail size limit, and with
        withUnderpainting the underpainting: the kept ones when they were made from the same photo,
        sizes and settings, else made anew (and kept unless the render is a low-memory one). */
    PhotoSteps& preparePhotoSteps(RenderContext* context, float limitFraction, bool withUnderpainting);

    /** Drops what preparePhotoSteps and the stroke pass kept. Call under gpuRenderLock. */
    void releaseKeptSteps();

    /** Loads the sheet and lays the grid of strokes; settings carry S, P, A and the flags. */
    void layStrokes(SpriteSheet& sheet, const Sources& sources, int width, int height,
                    const ChalkFillSettings& settings, ChalkSpriteBatch& batch);

    /** Replaces effectImage (under maskLock). */
    void adoptEffectImage(SxImageRgbaBytes* image);

private:
    SxRect getSamplingLimit() const;

    /** The brush sheet of the last render and what loadBrushAtlas said with it (the multipliers as
        applied to 1). A render with the same brush style and brush size reuses it rather than
        copying the atlas and building the sheet again. */
    struct KeptBrushes
    {
        bool valid = false;
        int brushStyle = 0;
        bool smallBrushes = false;
        std::unique_ptr<SpriteSheet> sheet;
        juce::String description;
        float densityFactor = 1.0f, sizeFactor = 1.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
    };
    /** Whether the kept sheet serves this render's brush style and brush size. */
    bool keptBrushesServe(RenderContext* context) const;
    /** A new sheet for this render's brush style and size; reads the settings only, so it runs off
        the render thread beside the photo's steps. */
    KeptBrushes makeBrushes(RenderContext* context);

    PhotoSteps photoSteps;
    KeptBrushes keptBrushes;
    /** The strokes over the underpainting before the relief, and what they were made from. */
    uint64_t unlitKey = 0;
    SxImageRgbaBytes* unlitDrawing = nullptr;
    int unlitSpriteCount = 0;
};
