#pragma once
// The paper layer ("Paper"): the ground every drawing sits on. It prepares a lit paper picture and
// a painted-edge mask, and after the whole stack has rendered puts the drawing onto the paper
// through the mask.
#include "layers/CanvasSettings.h"
#include "layers/Layer.h"

#include "canvas/SxPlacementTool.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPlacement.h"

#include <mutex>

class SxColorChipSelectionSlider;
class SxImageAlphaByte;
class SxImageButton;
class SxLabelImageList;
class SxLabelImageListSlider;
class SxLabelSegmentController;
class SxLabelSlider;
class SxOffsetControl;

/** Always at index 1 of the stack (isPaperLayer). Its render leaves its own output cleared, so the
    media effects above draw on a transparent ground; renderFinishingPass supplies the ground. It
    publishes its texture settings (CanvasSettings) for the media effects, and is the callback of
    the placement tool that positions the painted edge.

    Threads: the controls, persistence and placement callbacks run on the message thread; render
    and renderFinishingPass on the render thread. The edge image and the edge preview are touched
    by both (the preview is drawn while the edge is dragged), so they go under previewLock. */
class CanvasEffectV2 : public Layer, public SxPlacementToolCallback
{
public:
    CanvasEffectV2();
    ~CanvasEffectV2() override;

    //==============================================================================================
    // Parameters; the controls write them through raw pointers.

    int canvasStyle = 0; ///< 0 Canvas, 1 Sketch, 2 Charcoal, 3 Chalk, 4 Smooth Canvas
    float canvasDepth = 0.35f;
    float canvasScale = 0.75f;
    int imageStyleMode = 0; ///< 0 solid colour, 1 paper picture
    uint32_t canvasColor = sxPackColour(255, 255, 255, 255);
    float canvasColorStrength = 1.0f;
    uint32_t tintColor = sxPackColour(255, 255, 255, 255);
    float tintColorStrength = 0.15f;
    juce::String canvasImageName = "Tamsor_01";
    juce::String edgeImageName = "aNone";
    float canvasBlendStrength = 0.5f;
    float strokeSizeStrength = 0.5f;
    /** Saved and restored only: no control edits it and the render does not read it. */
    float paintedEdgeStrength = 0.5f;
    /** Saved and restored only, as paintedEdgeStrength. */
    float artisticEdge = 0.25f;
    float direction = 0.7853982f; ///< radians of the edge strokes
    float directionDistance = 0.0f;
    SxPlacement edgePlacement;

    //==============================================================================================
    // Working images (render thread; owned, one reference each, null when absent).

    SxImageAlphaByte* edgeImage = nullptr;
    SxImageAlphaByte* edgeMask = nullptr;
    SxImageRgbaBytes* paperImage = nullptr;
    SxImageRgbaBytes* edgePreview = nullptr;
    std::mutex previewLock;

    //==============================================================================================
    // Panel controls; owned by the panel, valid until clearControls.

    juce::Component::SafePointer<SxLabelSegmentController> canvasStyleSegment;
    juce::Component::SafePointer<SxLabelSlider> canvasSlider;
    juce::Component::SafePointer<SxLabelSlider> canvasScaleSlider;
    juce::Component::SafePointer<SxLabelSegmentController> imageStyleSegmentController;
    juce::Component::SafePointer<SxLabelImageList> canvasImageList;
    juce::Component::SafePointer<SxColorChipSelectionSlider> canvasColorPicker;
    juce::Component::SafePointer<SxLabelImageListSlider> edgeImageList;
    juce::Component::SafePointer<SxLabelSlider> strokeSizeSlider;
    juce::Component::SafePointer<juce::Component> shadeDirectionComponent;
    juce::Component::SafePointer<SxOffsetControl> directionSlider;
    juce::Component::SafePointer<SxPlacementTool> placementTool;
    juce::Component::SafePointer<SxImageButton> resetImageToolButton;

    //==============================================================================================
    // Layer overrides.

    juce::String getClassName() const override { return "CanvasEffectV2"; }
    Layer* createInstance() const override { return new CanvasEffectV2(); }
    /** The edge chooser picks edgeImageName, the paper chooser canvasImageName (by their bundles'
        entry names); then an undo snapshot and a full invalidation. */
    void imageChosen(GenericImageList* list, int index) override;
    void clearControls() override;
    void resetToDefaults() override;
    void randomizeDefaults() override;
    juce::String getTypeName() const override { return "Paper"; }
    SxComponent* buildToolPanel() override;
    void buildControlPanel() override;
    bool showsPanelScrollBar() override { return true; }
    int getTabCount() override { return 1; }
    void updateControls() override;
    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override;
    void listBoundFloats(std::vector<BoundFloatSetting>& settings) override;
    void listBoundInts(std::vector<BoundIntSetting>& settings) override;
    void sourceImageChanged(SxImageRgbaBytes* image, int value) override;
    void sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second) override;
    void sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second) override;
    bool isPaperLayer() override { return true; }
    /** Publishes the settings, makes the edge mask and the lit paper image, clears the output. */
    void render(RenderContext* context) override;
    bool needsFinishingPass() override { return true; }
    /** The stack's result (the context's input) on the paper, through the edge mask. */
    SxImageRgbaBytes* renderFinishingPass(RenderContext* context) override;
    void applyControl(juce::Component* control) override;

    //==============================================================================================
    // The paper layer's own operations.

    /** Queues the direction row, the stroke size slider and the edge blend slider as visible
        exactly when an edge is chosen. */
    virtual void updateEdgeControlVisibility();
    /** Loads the edge picture when there is none (the thumbnail set for small brushes). */
    virtual void loadEdgeImage(RenderContext* context);
    /** The edge picture placed, softened and, at full size, redrawn as charcoal strokes. */
    virtual void buildEdgeMask(RenderContext* context);

    //==============================================================================================
    // SxPlacementToolCallback.

    void placementChanged(SxPlacementTool* tool, SxPlacement* placement, SxPlacement previous, bool finished) override;
    SxPlacementList getPlacements(SxPlacementTool* tool) override;
    bool shouldRenderWhileDragging(SxPlacementTool*) override { return false; }

    //==============================================================================================
    // Helpers.

    /** The three values as they are now. */
    CanvasSettings getCanvasSettings() const { return {canvasStyle, canvasDepth, canvasScale}; }
    /** Writes them into the manager's shared settings; nothing without a manager. */
    void publishCanvasSettings();
    /** Centres the edge placement on a picture of that size, at full size, unturned. */
    void resetEdgePlacement(int pictureWidth, int pictureHeight);
    /** Draws the edge picture through the halved placement as a black veil into the edge preview. */
    void drawEdgePreview();

    /** The first GPU failure of the last render or finishing pass, or ok. */
    juce::Result lastRenderResult = juce::Result::ok();

private:
    void releaseWorkingImages();
    /** Fills the target with the ground (colour or tinted paper picture) and lights it; used by
        render and by the low-memory finishing pass. */
    void makePaper(SxImageRgbaBytes& target, RenderContext* context, bool fromCache);
};

/** The paper relief of one style: its texture in the "Canvas" bundle, scale factor f and depth
    factor d. Null entry for a style outside 0-4. */
struct PaperTextureStyle
{
    const char* entry;
    float scaleFactor;
    float depthFactor;
    bool inverted;
};
const PaperTextureStyle* paperTextureStyle(int canvasStyle);
