#pragma once
// The signature layer ("Signature"): the artist's signature, typed in one of the installed fonts or
// drawn by hand in the paint editor, placed on the picture and drawn in charcoal strokes of one
// colour over a paper texture with relief.
#include "layers/Layer.h"

#include "canvas/SxCenterResizePlacementTool.h"
#include "canvas/SxDrawCanvasDialogComponent.h"
#include "canvas/SxDrawOnCanvasComponent.h"
#include "foundation/PointList.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPlacement.h"
#include "imaging/SxCImgBridge.h"
#include "widgets/SegmentController.h"
#include "widgets/SxButtons.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxLabelSegmentController.h"

#include <mutex>
#include <vector>

class SpriteSheet;
class SxComboBox;
class SxImageAlphaByte;

/** Threads: the controls, pads, dialog, persistence and placement callbacks run on the message
    thread; render and renderIfNeeded on the render thread, under gpuRenderLock throughout. */
class SignatureLayer : public Layer,
                       public SxDrawOnCanvasComponentCallback,
                       public SxDrawCanvasDialogCallback,
                       public SxPlacementToolCallback,
                       public juce::ComboBox::Listener,
                       public juce::TextEditor::Listener,
                       public SxTextEditSimpleDialogCallback
{
public:
    SignatureLayer();
    ~SignatureLayer() override;

    //==============================================================================================
    // Parameters (stored).

    int sigStyle = 0;      ///< 0 typed text, 1 painted strokes
    int textureSize = 0;   ///< 0 "Large" (coarse charcoal paper), 1 "Small" (sketch paper)
    int alignmentMode = 0; ///< typed text: 0 left, 1 centre, 2 right
    juce::String text = "Signature";
    /** Item ID of the font combo box: ID i + 1 is fontList()[i]; 0 means the default font. */
    int fontIndex = 0;
    int textSpacingMode = 0; ///< typed text: 0 single, 1 double line spacing
    float brushSize = 0.0f;
    float brushThickness = 0.0f;
    float overlayStrength = 0.0f;
    juce::String overlayTextureFileName;
    uint32_t sigColor = sxPackColour(255, 255, 255, 255);
    float sigColorStrength = 0.0f;
    /** Where the signature goes, in source-picture pixels. */
    SxPlacement placement;
    /** The painted strokes as last applied from the paint editor, in the editor pad's coordinates. */
    PointListVector strokes;

    //==============================================================================================
    // Working state (not stored).

    float seed = 0.0f;
    float sizeJitter = 0.0f;
    /** The typed text or font changed since the last render; enables "Apply Text". */
    bool renderPending = false;
    /** 1400 x 500 (255 paper) picture of the strokes that the pads show and draw on; owned. */
    SxImageAlphaByte* drawnImage = nullptr;
    /** Structure tensors of the placed mask during a render. */
    SxCImgFloat tensorField;
    /** The rendered strokes over a transparent ground; composited by renderIfNeeded; owned. */
    SxImageRgbaBytes* overlayImage = nullptr;
    /** The unplaced mask of the last render, for the drag preview; owned. */
    SxImageAlphaByte* lastMask = nullptr;
    /** Quarter-size veil shown while the placement is dragged; owned. */
    SxImageRgbaBytes* dragPreview = nullptr;
    /** Guards lastMask: the render replaces it while a drag on the message thread reads it. */
    std::mutex previewLock;

    static constexpr int drawnImageWidth = 1400;
    static constexpr int drawnImageHeight = 500;

    //==============================================================================================
    // Panel controls; owned by the panel (the tool by the layer), valid until clearControls.

    juce::Component::SafePointer<ColorComponent> typePage;
    juce::Component::SafePointer<ColorComponent> paintPage;
    juce::Component::SafePointer<SxCenterResizePlacementTool> placementTool;
    std::unique_ptr<SxDrawCanvasDialogComponent> drawDialog;
    juce::Component::SafePointer<SxDrawOnCanvasComponent> previewPad;
    juce::Component::SafePointer<SxThreeImageButton> editButton;
    juce::Component::SafePointer<juce::TextEditor> textEditor;
    juce::Component::SafePointer<SxColorChipSelectionSlider> textColourSlider;
    juce::Component::SafePointer<SxColorChipSelectionSlider> paintColourSlider;
    juce::Component::SafePointer<SegmentController> lineSpacingControl;
    juce::Component::SafePointer<SegmentController> alignmentControl;
    juce::Component::SafePointer<SxThreeImageButton> applyTextButton;
    juce::Component::SafePointer<SxLabelSegmentController> textureSizeControl;
    juce::Component::SafePointer<SxLabelSegmentController> sigStyleControl;
    /** The media effects' finish link button and texture list; this panel makes neither. */
    juce::Component::SafePointer<juce::Component> finishLinkButton;
    GenericImageList* finishImageList = nullptr;

    //==============================================================================================
    // The process-wide font list and chooser.

    /** Every installed typeface (its regular or first style, height 14), filled on first use. */
    static juce::Array<juce::Font>& fontList();
    /** The one font chooser, made by the first panel; it moves between panels and is never deleted
        before exit. Null before the first panel. */
    static SxComboBox* fontComboBox();
    /** The font chooser, made on the first call with the first layer's font selected. */
    static SxComboBox& obtainFontComboBox();
    /** fontList()[id - 1] at the given height, the default font when out of range. */
    static juce::Font fontForId(int id, float height);

    //==============================================================================================
    // Layer overrides.

    juce::String getClassName() const override { return "SignatureLayer"; }
    Layer* createInstance() const override { return new SignatureLayer(); }
    void imageChosen(GenericImageList* list, int index) override;
    void clearControls() override;
    void resetToDefaults() override;
    void randomizeDefaults() override;
    juce::String getTypeName() const override { return "Signature"; }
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
    void releaseCachedImages() override;
    void sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second) override;
    void sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second) override;
    void render(RenderContext* context) override;
    SxImageRgbaBytes* renderIfNeeded(RenderContext* context) override;
    void applyControl(juce::Component* control) override;
    void segmentChanged(int index, juce::Component* controller) override;

    /** Refreshes the panel after its rows changed; nothing here. */
    virtual void panelRefreshHook() {}

    //==============================================================================================
    // The signature's own operations.

    /** A new width x height mask of the signature (typed text at 170 where fully covered, or the
        painted strokes at 255); the caller holds its reference. */
    SxImageAlphaByte* buildSignatureMask(int width, int height);
    /** The charcoal atlas (the quarter-size set for small brushes, atlasScale 0.25) with its
        description; null when the description is missing. density, sizeFactor and pressureFactor
        are not written. */
    SxImageRgbaBytes* loadBrushAtlas(float* density, float* sizeFactor, float* pressureFactor,
                                     juce::String* description, RenderContext* context, float* atlasScale);
    /** Mixes the image toward the blurred artistic-finish texture (linked or own name and
        strength); nothing without a name or at strength 0. */
    void applyArtisticFinish(SxImageRgbaBytes* image, float* scale);
    /** Centres the placement on a picture of that size at 700 x 250, unturned. */
    void resetPlacement(int pictureWidth, int pictureHeight);

    /** The first GPU failure of the last render, or ok. */
    juce::Result lastRenderResult = juce::Result::ok();
    /** Sprites drawn by the last render. */
    int lastSpriteCount = 0;

    //==============================================================================================
    // Callbacks.

    void strokesChanged(SxDrawOnCanvasComponent*, PointListVector) override {}
    void drawingApplied(SxDrawCanvasDialogComponent* dialog, PointListVector newStrokes) override;
    void placementChanged(SxPlacementTool* tool, SxPlacement* changed, SxPlacement previous, bool finished) override;
    SxPlacementList getPlacements(SxPlacementTool* tool) override;
    bool shouldRenderWhileDragging(SxPlacementTool*) override { return false; }
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void comboBoxChanged(SxComboBox* comboBox) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void textEdited(juce::String newText, SxTextEditSimpleDialog* dialog) override;

private:
    enum class ApplyButton
    {
        enable,
        disable,
        keep
    };
    /** The editor's text becomes the layer's, pending a render, behind the settings gate; the
        Apply Text button as asked. */
    void takeEditorText(juce::TextEditor& editor, ApplyButton apply);
    /** The chosen font's change, behind the settings gate. */
    void fontChosen();
    void applyChosenFont();
    /** The editor's whole text in the chosen font at height 16. */
    void applyEditorFont();
    void releaseWorkingImages();
    /** Takes the shared font chooser out of this layer's panel and stops listening to it. */
    void detachFontChooser();
    /** Deletes lastMask and dragPreview. */
    void releaseDragImages();
    /** renderPending off, controls refreshed, an undo step and a full re-render. */
    void commitChange();
};

/** The text fitted into a width x height box: the largest font height (from maxHeight down by
    5 % steps, not below minHeight) at which the laid-out text stays inside 95 % of the box, laid
    out with line width `width` and moved up to start at y = 0. Empty when nothing fits. */
void fitSignatureText(juce::GlyphArrangement& result, const juce::Font& font, const juce::String& text, float maxHeight,
                      float minHeight, int width, int height, int justification, float lineSpacingFactor);

/** True when the font's face has a glyph of its own for every character of the text but white space.
    A face draws a character it lacks as its missing-glyph sign, which symbol faces leave empty. */
bool fontShowsText(const juce::Font& font, const juce::String& text);

/** The font chooser ids that a new signature draws its font from, for a list laid out as the
    chooser's: 0 (the default font) and 1 to fonts.size() - 2 (fonts[id - 1]; the last font has never
    been drawn), less those whose face cannot show the text (fontShowsText). Empty when none can. */
std::vector<int> signatureFontIdsShowing(const juce::Array<juce::Font>& fonts, const juce::String& text);

/** One of the ids by a draw in [0, 1), in their order; 0 (the default font) when there are none. */
int pickSignatureFontId(const std::vector<int>& ids, float draw);

/** Lays the text out at (x, y): lines break only at line breaks and where a glyph reaches past
    lineWidth (after the last space when there is one), each line offset by the justification's
    horizontal part, lines font height * lineSpacingFactor apart. */
void layOutSignatureText(juce::GlyphArrangement& result, const juce::Font& font, const juce::String& text, float x,
                         float y, float lineWidth, int justification, float lineSpacingFactor);
