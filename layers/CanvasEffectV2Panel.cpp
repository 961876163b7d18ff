// The paper layer's control panel (paper style, texture, background, painted edge) and its tool
// panel (the edge placement tool with its reset button).
#include "layers/CanvasEffectV2.h"

#include "layers/LayerSupport.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLabelImageLists.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxLayoutController.h"
#include "widgets/SxOffsetControl.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

namespace
{
// The slider works on the float behind value directly, so that address must stay valid for as long
// as the slider exists; callers pass fields of the layer itself. The part is created through
// owner, and the caller just keeps the returned pointer.
SxLabelSlider* makeSlider(SxOwnedParts& owner, const juce::String& id, const juce::String& caption, float* value,
                          const juce::String& tip, juce::Slider::Listener* listener)
{
    auto* slider = owner.make<SxLabelSlider>(id, nullptr, caption, false);
    slider->setComponentID(id);
    slider->setValuePointer(value);
    slider->getSlider()->setTooltip(tip);
    slider->addSliderListener(listener);
    return slider;
}

// Takes a plain component because the image lists are only known to be tooltip clients at run
// time. The cast gives null for a null chooser or one that cannot hold a tooltip, and the call
// then does nothing.
void setChooserTooltip(juce::Component* chooser, const juce::String& tip)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(chooser))
        client->setTooltip(tip);
}

/** The background row: the mode segments (53 high) with a small gap, then the colour row. */
constexpr int backgroundModeHeight = 57, colourRowHeight = 44;

// Indexed by canvasStyle, so the order must match styleTips in buildControlPanel and the texture
// table used for rendering: index 2 has to stay Charcoal, which the paper rendering treats as a
// special case.
const char* const paperStyleCaptions[5] = {"Paper Style: Canvas", "Paper Style: Sketch", "Paper Style: Charcoal",
                                           "Paper Style: Chalk", "Paper Style: Smooth Canvas"};
} // namespace

// Nulls the layer's pointers to its controls before the base class clears its own side.
// updateControls and updateEdgeControlVisibility test these pointers before using them, so a
// pointer left set here could be followed after its control is gone.
void CanvasEffectV2::clearControls()
{
    canvasStyleSegment = nullptr;
    canvasSlider = nullptr;
    canvasScaleSlider = nullptr;
    imageStyleSegmentController = nullptr;
    canvasImageList = nullptr;
    canvasColorPicker = nullptr;
    edgeImageList = nullptr;
    strokeSizeSlider = nullptr;
    shadeDirectionComponent = nullptr;
    directionSlider = nullptr;
    placementTool = nullptr;
    resetImageToolButton = nullptr;
    Layer::clearControls();
}

// Adds the rows from top to bottom, binding the controls to the layer's fields by pointer and
// registering the layer as their listener. Layout, row visibility and captions are settled at the
// end, once the controls exist.
void CanvasEffectV2::buildControlPanel()
{
    Layer::buildControlPanel();
    SxMainTabComponent* adjustPage = beginIconAdjustPage(*this, -3);
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;

    // 1: the paper style.
    auto* style =
        controlParts.make<SxLabelSegmentController>("canvasStyleSegment", "Paper Style", &canvasStyle, false, false);
    style->setComponentID("canvasStyleSegment");
    style->setControlChangedCallback(this);
    style->setSize(page.getWidth(), 53);
    const char* const styleTips[5] = {"Canvas", "Sketch", "Charcoal", "Chalk", "Smooth Canvas"};
    // Captions run from 1 to 5 while the style index starts at 0: the segment captioned 3 gets
    // styleTips[2], Charcoal.
    for (int i = 0; i < 5; ++i)
    {
        style->addSegments(juce::String(i + 1), 1);
        style->addSegmentTooltip(styleTips[i]);
    }
    style->buildSegments();
    page.addRow(style, false);
    page.setExtraSpaceBefore(style, -3);
    page.setExtraSpaceAfter(style, 2);
    canvasStyleSegment = style;

    // 2, 3: texture strength and scale side by side.
    canvasSlider = makeSlider(controlParts, "canvasSlider", "Texture Strength", &canvasDepth,
                              "Controls how strong the paper texture is.", this);
    canvasScaleSlider = makeSlider(controlParts, "canvasScaleSlider", "Texture Scale", &canvasScale,
                                   "Controls the overall size of the texture.", this);
    page.addPairRow(canvasSlider.getComponent(), canvasScaleSlider.getComponent(), false);

    // 4 to 7: the background row: the mode with the paper picture beside it, the colour row below
    // them (it shows in both modes, so it needs a line of its own).
    auto* background = controlParts.make<SxLayoutComponent>(true, false);
    // 57 + 44 makes the row 101 high, and the colour row later starts at y = 57, right under the
    // mode segments and their gap.
    background->setSize(page.getWidth(), backgroundModeHeight + colourRowHeight);
    auto* mode = controlParts.make<SxLabelSegmentController>("imageStyleSegmentController", "Paper Background",
                                                             &imageStyleMode, false, false);
    mode->setComponentID("imageStyleSegmentController");
    mode->setControlChangedCallback(this);
    mode->setSize(page.getWidth(), 53);
    mode->setSize(180, 53);
    // The order of the two segments sets the meaning of imageStyleMode: 0 is the solid colour, 1
    // the paper picture. updateControls and makePaper compare against these numbers.
    mode->addSegments(" ", 1);
    mode->addSegmentTooltip("Changes the background to a solid color.");
    mode->addSegments(" ", 1);
    mode->addSegmentTooltip("Changes the background to paper.");
    mode->buildSegments();
    // The segment captions are blank, so icons are laid over them. In the 180 wide control the
    // first covers x 35 to 65, in the left half, and the second 120 to 150, in the right half.
    for (auto [x, name] : {std::pair<int, const char*>{35, "icon_segment_color2"}, {120, "icon_segment_paper2"}})
    {
        auto* icon = controlParts.make<SxImageComponent>(name);
        // The icon sits on top of a segment and would otherwise swallow the click meant for it.
        icon->setInterceptsMouseClicks(false, false);
        icon->setImagePlacement(juce::RectanglePlacement::stretchToFit);
        icon->setImageName(name);
        icon->setBounds(x, 18, 30, 30);
        mode->addAndMakeVisible(icon);
    }
    background->addAndMakeVisible(mode);
    imageStyleSegmentController = mode;

    auto* papers = controlParts.make<SxLabelImageList>(
        "canvasImageList", "Paper Background", "Corbenstudio_Thumbnail_CanvasPapers", "Select a Background Paper",
        false, true, juce::String(), false, true);
    papers->setComponentID("canvasImageList");
    background->addAndMakeVisible(papers);
    // The expressions give left, top, right and bottom, tied to the row's width. In a row 300 wide
    // the picture covers x 250 to 300 and y 8 to 57, ending exactly where the colour row begins.
    papers->setBounds("parent.width - 50, 8, left + 50, top + 49");
    sx::setBounds(papers->getImageList(), "0, 0, left + parent.width, top + parent.height");
    setChooserTooltip(&papers->getImageList(), "Select a Background Paper");
    papers->getImageList().setCallback(this);
    canvasImageList = papers;

    // The colour and strength bound here are just the starting pair. updateControls, called at the
    // end of this method, points the picker at the tint pair instead when a paper picture is the
    // background.
    auto* colour = controlParts.make<SxColorChipSelectionSlider>("canvasColorPicker", nullptr, "Paper Color",
                                                                 &canvasColor, true, false);
    colour->setComponentID("canvasColorPicker");
    colour->setValuePointer(&canvasColorStrength);
    colour->getSlider()->setTooltip("Change the color or tint of your background paper.");
    colour->getColourPicker().setTooltip("Select a new color");
    colour->setControlChangedCallback(this);
    colour->addSliderListener(this);
    background->addAndMakeVisible(colour);
    colour->setBounds("0, " + juce::String(backgroundModeHeight) + ", left + parent.width, top + " +
                      juce::String(colourRowHeight));
    canvasColorPicker = colour;
    page.addRow(background, false);

    // 8: the painted edge and its blend.
    auto* edges = controlParts.make<SxLabelImageListSlider>("edgeImageList", nullptr, "Edge", "Thumbnail_Edges",
                                                            "Select a painted edge", false, true, juce::String(), false,
                                                            true, false);
    edges->setComponentID("edgeImageList");
    // One row edits two fields: the slider changes canvasBlendStrength, the blur of the edge mask,
    // while the picture list changes edgeImageName.
    edges->setValuePointer(&canvasBlendStrength);
    edges->setSelectedImageName(&edgeImageName);
    edges->getSlider()->setTooltip("Add brushstrokes to the edge or your drawing.");
    if (GenericImageList* chooser = edges->getImageList())
    {
        chooser->setCallback(this);
        setChooserTooltip(chooser, "Select a painted edge");
    }
    edges->addSliderListener(this);
    page.addRow(edges, false);
    edgeImageList = edges;

    // 9: the edge stroke size.
    strokeSizeSlider = makeSlider(controlParts, "strokeSizeSlider", "Edge Stroke Size", &strokeSizeStrength,
                                  "Move left for small detailed strokes and right for large thick strokes.", this);
    strokeSizeSlider->setSize(page.getWidth(), 44);
    page.addSizedRow(strokeSizeSlider.getComponent(), false);

    // 10 to 12: the stroke direction.
    auto* directionRow = controlParts.make<SxComponent>();
    directionRow->setComponentID("shadeDirectionComponent");
    directionRow->setName("shadeDirectionComponent");
    directionRow->setSize(page.getWidth(), 54);
    auto* label = controlParts.make<SxLabel>("directionLabel", "Stroke Direction");
    label->setComponentID("directionLabel");
    label->setFont(juce::Font(12.0f));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setJustificationType(juce::Justification::centredLeft);
    label->setBounds(0, 0, 100, 23);
    label->setInterceptsMouseClicks(false, false);
    directionRow->addAndMakeVisible(label);
    auto* pad = controlParts.make<SxOffsetControl>("directionSlider");
    pad->setComponentID("directionSlider");
    pad->setBounds(100, 0, 54, 54);
    // The pad drives two fields at once, its angle going to direction and its distance to
    // directionDistance.
    pad->setAngleValue(&direction);
    pad->setDistanceValue(&directionDistance);
    pad->setControlChangedCallback(this);
    pad->mShowPopup = true;
    if (SxAppHost* host = SxAppHost::getInstance())
        pad->setPopupParent(&host->getAppComponent());
    pad->setTooltip("Controls the overall direction of the strokes on the edge.");
    directionRow->addAndMakeVisible(pad);
    directionSlider = pad;
    page.addRow(directionRow, false);
    shadeDirectionComponent = directionRow;

    page.relayout();
    // Drop what is already queued, so that the current edge alone decides which rows show.
    // updateEdgeControlVisibility only queues the rows, so the apply call has to follow it.
    page.getController()->clearPendingVisibility();
    updateEdgeControlVisibility();
    page.applyVisibilityChanges(0, true);
    updateControls();
}

// Brings the controls into line with the layer's fields. The null tests let it run while some
// controls do not exist, as can happen when buildToolPanel calls it.
void CanvasEffectV2::updateControls()
{
    Layer::updateControls();
    // "aNone" is the picture name that stands for no painted edge.
    const bool hasEdge = edgeImageName != "aNone";
    if (edgeImageList != nullptr)
    {
        edgeImageList->setSelectedImage(edgeImageName);
        // Without an edge the blend slider is hidden and the caption names the picture choice
        // instead of the slider.
        if (juce::Label* caption = edgeImageList->getLabel())
            caption->setText(hasEdge ? "Edge Blend" : "Artistic Edges", juce::dontSendNotification);
    }
    if (canvasImageList != nullptr)
    {
        canvasImageList->setSelectedImage(canvasImageName);
        canvasImageList->setVisible(imageStyleMode == 1);
    }
    if (canvasColorPicker != nullptr)
    {
        // One picker serves both modes. Swapping its pointers, rather than copying values, lets
        // the solid colour and the paper tint each keep their own colour and strength when the
        // user switches back and forth. update() comes after both pointers and the caption are
        // set, so it works with the new pair.
        const bool colourMode = imageStyleMode == 0;
        canvasColorPicker->setValuePointer(colourMode ? &canvasColorStrength : &tintColorStrength);
        canvasColorPicker->setColourPointer(colourMode ? &canvasColor : &tintColor);
        canvasColorPicker->getLabel().setText(colourMode ? "Paper Color" : "Paper Tint", juce::dontSendNotification);
        canvasColorPicker->update();
    }
    // Only 0 to 4 index the caption table; a value such as -1 or 5 leaves the old caption
    // standing.
    if (canvasStyleSegment != nullptr && juce::isPositiveAndBelow(canvasStyle, 5))
        if (SxLabel* caption = canvasStyleSegment->getLabel())
            caption->setText(paperStyleCaptions[canvasStyle], juce::dontSendNotification);
    // The page list is empty until the control panel has been built, and tabPages[0] would then be
    // invalid.
    if (!tabPages.empty())
    {
        tabPages[0]->getController()->clearPendingVisibility();
        updateEdgeControlVisibility();
        tabPages[0]->applyVisibilityChanges(400, false);
    }
}

// Queues the stroke direction and stroke size rows to show only with a painted edge. Callers clear
// the pending changes first and apply them afterwards; the blend slider, by contrast, switches at
// once.
void CanvasEffectV2::updateEdgeControlVisibility()
{
    if (tabPages.empty())
        return;
    const bool hasEdge = edgeImageName != "aNone";
    SxLayoutController& column = *tabPages[0]->getController();
    // The list needs a single element type, hence the cast of the slider to juce::Component*.
    for (juce::Component* row :
         {shadeDirectionComponent.getComponent(), (juce::Component*)strokeSizeSlider.getComponent()})
        if (row != nullptr)
            column.queueVisibility(row, hasEdge);
    // The blend slider lives inside the edge row, which itself always shows.
    if (edgeImageList != nullptr)
        edgeImageList->getSlider()->setVisible(hasEdge);
}

// Extends the base panel with the edge placement tool. addPlacementTool hands the reset button
// back through its last argument, which starts as null so that resetImageToolButton never receives
// an uninitialised pointer.
SxComponent* CanvasEffectV2::buildToolPanel()
{
    SxComponent* panel = Layer::buildToolPanel();
    SxImageButton* reset = nullptr;
    placementTool =
        addPlacementTool<SxPlacementTool>(*this, panel, this, "Use this to move around your painted edge.", reset);
    resetImageToolButton = reset;
    updateControls();
    return panel;
}
