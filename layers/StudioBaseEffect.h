#pragma once
// The base of the stroke-drawing media effects (chalk and its family, pastel): the finish
// parameters, the restore/erase and smudge masks recorded as brush strokes, the composition of the
// output through them, the brush tools and the persistence of all of it.
#include "canvas/SxBrushLineTool.h"
#include "layers/Layer.h"
#include "layers/LayerSliders.h"
#include "layers/MediaMasks.h"
#include "widgets/GenericImageList.h"

#include "strokes/Sprite.h"

#include <mutex>

class SxBrush;
class SxBrushLineTool;
class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxLabelSlider;
class SxLayoutComponent;
class SxMainTabComponent;
class SxSlider;
class PointList;

/** Values shared by every media layer of the process: the brushes, the linked finish values and
    the tool that was last active. Message thread; renders read them. */
struct MediaEffectShared
{
    float brushSize = 120.0f;
    float paintOnOpacity = 0.75f;
    float paintOffOpacity = 1.0f;
    bool colorEnhanceLinked = false;
    float linkedColorEnhanceStrength = 0.3f;
    bool artisticFinishLinked = false;
    float linkedArtisticFinishStrength = 0.3f;
    juce::String linkedArtisticFinishFilename = "Artistic_01";
    bool lastBrushOnActive = false;
    bool lastBrushOffActive = true;
    bool lastSmudgeActive = false;
    bool lastUnsmudgeActive = true;
};

/** A media effect layer. It is never created by itself ("BaseEffect"): a subclass draws its strokes
    into effectImage (and, with smudge tools, a softened copy into smudgedImage) in its render after
    calling StudioBaseEffect::render; renderIfNeeded then composes the output through the masks.

    Threads: the panels, tools and stroke callbacks run on the message thread, render and
    composition on the render thread. The masks and the live stroke are shared between the two; they
    are created, freed, painted and read only under maskLock(), so a render never frees a mask that a
    stroke is painting into. */
class StudioBaseEffect : public Layer, public SxBrushLineToolCallback
{
public:
    StudioBaseEffect();
    ~StudioBaseEffect() override;

    //==============================================================================================
    // Fields.

    float saturation = 0.0f;      ///< colour enhance of this layer, "saturation"
    float overlayStrength = 0.0f; ///< artistic finish strength, "overlayStrength"
    juce::String overlayTextureFileName = "Artistic_01";

    juce::Component::SafePointer<SxLayoutComponent> colorEnhanceHolder;
    juce::Component::SafePointer<SxLabelSlider> colorEnhanceSlider;
    juce::Component::SafePointer<juce::Component> colorEnhanceLinkButton;
    juce::Component::SafePointer<SxLayoutComponent> artisticFinishHolder;
    juce::Component::SafePointer<SxLabelSlider> artisticFinishStrengthSlider;
    juce::Component::SafePointer<juce::Component> artisticFinishLinkButton;
    juce::Component::SafePointer<GenericImageList> artisticFinishImageList; ///< chooser of the overlay texture

    bool strokeInProgress = false;
    SxBrush* strokeBrush = nullptr;          ///< owned; the dab of the stroke being painted
    SxImageRgbaBytes* effectImage = nullptr; ///< owned; the subclass's unmasked drawing
    SxImageAlphaByte* layerMask = nullptr;   ///< owned; 255 shows the drawing
    // The tools are owned through the layer's tool list and shown in its tool panel; safe pointers,
    // since either may delete them first.
    juce::Component::SafePointer<SxBrushLineTool> brushOnTool;  ///< paints the drawing back
    juce::Component::SafePointer<SxBrushLineTool> brushOffTool; ///< erases it
    juce::Component::SafePointer<SxBrushLineTool> smudgeTool;   ///< smudges (chalk family)
    juce::Component::SafePointer<SxBrushLineTool> unsmudgeTool; ///< removes smudging
    // The brush sliders live in the tools' panels; safe pointers, since those can go first.
    juce::Component::SafePointer<SxSlider> brushSizeSliderOn, brushSizeSliderOff;
    juce::Component::SafePointer<SxSlider> brushOpacitySliderOn, brushOpacitySliderOff;
    juce::Component::SafePointer<SxSlider> smudgeSizeSliderOn, smudgeSizeSliderOff;
    juce::Component::SafePointer<SxSlider> smudgeOpacitySliderOn, smudgeOpacitySliderOff;
    MaskStrokeList maskStrokes;
    bool initialFill = true;
    SxImageRgbaBytes* smudgedImage = nullptr; ///< owned; only with smudge tools
    SxImageAlphaByte* smudgeMask = nullptr;   ///< owned; 255 shows the smudged drawing
    MaskStrokeList smudgeStrokes;
    bool initialFill2 = false;

    /** The process-wide values (brush, links, last tool). */
    static MediaEffectShared& shared();

    /** The dabs of the stroke being painted, at the output's size; one for the process, since one
        stroke is painted at a time. Read and written only under maskLock(). */
    static SxImageAlphaByte*& liveStrokeMask();

    /** Guards the masks of every media layer and the live stroke. */
    static std::recursive_mutex& maskLock();

    //==============================================================================================
    // Layer overrides.

    juce::String getClassName() const override { return "StudioBaseEffect"; }
    Layer* createInstance() const override { return new StudioBaseEffect(); }
    void imageChosen(GenericImageList* list, int index) override;
    void clearControls() override;
    void resetToDefaults() override;
    void randomizeDefaults() override;
    juce::String getTypeName() const override { return "BaseEffect"; }
    SxComponent* buildToolPanel() override;
    void buildControlPanel() override;
    bool showsPanelScrollBar() override { return true; }
    int getTabCount() override { return 0; }
    void updateControls() override;
    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void listBoundFloats(std::vector<BoundFloatSetting>& settings) override;
    void sourceImageChanged(SxImageRgbaBytes* image, int value) override;
    void releaseCachedImages() override;
    void sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second) override;
    void sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second) override;
    void render(RenderContext* context) override;
    SxImageRgbaBytes* renderIfNeeded(RenderContext* context) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void applyControl(juce::Component* control) override;

    //==============================================================================================
    // Operations of the media effects.

    virtual void reservedEffectHook() {}
    /** Pushes the shared brush size and opacities into the tools and their sliders. */
    virtual void applyBrushSettings();
    /** Whether the layer has the smudge tools, mask, image and strokes (the chalk family). */
    virtual bool hasSmudgeTools() { return false; }
    virtual float getPaperStrength() { return 0.8f; }
    /** Flips initialFill and every restore/erase stroke's remove flag (the smudge strokes stay). */
    virtual void invertMaskStrokes();
    /** Replays the stroke lists into the masks. Call under maskLock(). */
    virtual void rebuildMasks();
    /** Lays the artistic overlay over the image (GPU, under gpuRenderLock); nothing without a name,
        a strength or the bundle entry. A failed blend leaves the image as it was and is returned:
        the picture then lacks its finish and must not be kept as complete. */
    virtual juce::Result applyArtisticOverlay(SxImageRgbaBytes* image, RenderContext* context);
    /** Composes the output inside the area (clipped to the output) from the background, the drawing
        and the masks. */
    virtual void composeOutput(RenderContext* context, const SxRect* area);
    /** The subclass's brush atlas (new, caller's reference) and its description; null here. */
    virtual SxImageRgbaBytes* loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                             juce::String& atlasDescription, RenderContext* context, float& atlasScale);
    /** A new copy of the "Charcoal_Uneven_t" paper of bundle "Canvas" (null when missing); scale 0.25. */
    virtual SxImageAlphaByte* loadPaperTexture(float& scale);

    /** Shuffles a stroke list with the shared random generator (shuffleSpriteList). */
    void shuffleSprites(SpriteList& sprites);

    /** The colour enhance and artistic finish values this layer renders with (linked or its own). */
    float getEffectiveColorEnhance() const;
    float getEffectiveOverlayStrength() const;
    juce::String getEffectiveOverlayName() const;

    //==============================================================================================
    // What the four brush-line tools report (message thread).

    /** One dab at (x, y) in picture pixels: painted into the live stroke mask, and the region under
        it composed at once. Ignored while the layer has no output. */
    void dabPainted(SxBrushLineTool* tool, float x, float y, float previousX, float previousY, SxBrush* brush,
                    uint8_t mode) override;
    void paintToolOverlay(SxBrushLineTool*, juce::Graphics&, GenericAppDocument*, const SxRect&) override {}
    /** The stroke ended: recorded as a MaskStroke of the tool's mask and merged into that mask. */
    void strokeFinished(SxBrushLineTool* tool, PointList& points) override;
    /** The layer composes the touched region itself while a stroke is painted. */
    bool wantsImmediateRender() override { return false; }

    /** Starts the first tab page of a media panel: the stacked layout, the title "Adjust", the
        layer as its owner and the tab icon; null when the layer has no page. */
    SxMainTabComponent* beginAdjustPage();

    /** Adds the colour enhance and artistic finish parts of the finish group to a panel page. */
    void addColorEnhanceGroup(SxLayoutComponent& page);
    void addArtisticFinishGroup(SxLayoutComponent& page);

    // The rows the media panels share, with their IDs, captions and tooltips.

    /** "Layer Opacity", full width. */
    SxLabelSlider* addLayerOpacityRow(SxLayoutComponent& page);
    /** "Stroke Size" (left) and "Stroke Volume" as one pair row. */
    void addStrokeSizeRow(SxLayoutComponent& page, float* brushSize, float* brushThickness);
    /** The "Stroke Variation" slider on the seed, 0 to 100; not yet added to a page. */
    SxLabelSlider* makeStrokeVariationSlider(float* seed);
    /** "Stroke Color Shift", full width. */
    SxLabelSlider* addStrokeColorShiftRow(SxLayoutComponent& page, float* strokeColorShift);

protected:
    /** Which of the four tools is active, for the live preview. */
    LiveMaskTool activeLiveTool() const;
    /** The owner's picture size, or 0 x 0 without an owner or picture. */
    void getSourceSize(float& width, float& height) const;

private:
    void clearMasksAndStrokeState();
    void rescaleStrokes(SxImageRgbaBytes* from, SxImageRgbaBytes* to);
};
