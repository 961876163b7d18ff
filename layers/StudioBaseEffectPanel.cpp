// The media effects' tool panel (restore, erase and smudge brushes with their options), the finish
// group, the handling of their controls and keys, and the strokes the brushes report.
#include "layers/StudioBaseEffect.h"

#include "canvas/SxBrush.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxDab.h"
#include "layers/LayerManager.h"
#include "widgets/GenericImageList.h"
#include "widgets/SxButtons.h"
#include "widgets/SxComponent.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxLookAndFeels.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

namespace
{
// Turns brush input into two kinds of state kept in step: alpha masks for immediate drawing, and
// stroke lists with a starting fill from which those masks can be replayed. Each dab is stamped
// into the process-wide live stroke mask and its region is rendered at once; when the stroke ends
// it is recorded, merged into the layer or smudge mask, and the live mask is emptied. Brush values
// and linked finish values sit in shared(), so control and key handlers change them there and then
// push them back into the widgets. Building a tool panel reads the last-tool flags that
// clearControls saved, so flags must be saved before the tool pointers are dropped.
const juce::String brushSizeTooltip = "Changes the diameter of the brush. You can tap the '[' key to reduce the "
                                      "current size and ']' to increase the brush size.";
const juce::String brushOpacityTooltip =
    "Changes the opacity of the brush. Make this value small to make small adjustments to your image.";
const juce::String linkTooltip = "Link all layers to this setting. Once linked, changing this will change it across "
                                 "all layers. Unlink to have a different setting on each layer.";

// Accepts null because the tool fields are safe pointers that read as null once a tool is deleted,
// and the smudge fields stay null on layers without smudge tools.
bool isActive(const SxBrushLineTool* tool)
{
    return tool != nullptr && tool->isActive();
}

// The caller owns the label until it passes it to addPanelControl. The bounds are a position
// expression and may refer to another control of the same panel by its component ID.
std::unique_ptr<juce::Label> makeOptionLabel(const juce::String& name, const juce::String& text,
                                             const juce::String& bounds)
{
    auto label = std::make_unique<juce::Label>(name, text);
    sxStyleCaption(*label);
    label->setJustificationType(juce::Justification::centredLeft);
    sx::setBounds(*label, bounds);
    return label;
}

// The id does double duty: applyControl picks the mask action by it, and the next button's bounds
// expression refers to it. Renaming one therefore means changing both places.
std::unique_ptr<SxRoundRectangleButton> makeMaskButton(const juce::String& id, const juce::String& caption,
                                                       const juce::String& tooltip, const juce::String& bounds,
                                                       juce::Button::Listener* listener)
{
    const SxPixel light{255, 119, 119, 119}, dark{255, 99, 99, 99};
    auto button = std::make_unique<SxRoundRectangleButton>(id, caption, tooltip, 3, light, dark, light, dark);
    button->setComponentID(id);
    sx::setBounds(*button, bounds);
    button->addListener(listener);
    return button;
}
} // namespace

//==================================================================================================
// Tool panel

LiveMaskTool StudioBaseEffect::activeLiveTool() const
{
    // The order of the tests decides the answer if more than one tool reports itself active:
    // restore wins over erase, and both win over the smudge pair.
    if (isActive(brushOnTool))
        return LiveMaskTool::restore;
    if (isActive(brushOffTool))
        return LiveMaskTool::erase;
    if (isActive(smudgeTool))
        return LiveMaskTool::smudge;
    if (isActive(unsmudgeTool))
        return LiveMaskTool::unsmudge;
    return LiveMaskTool::none;
}

// Builds two or four tools from one table, gives each its option controls, and then reactivates
// the kind of brush used last. The tool fields are filled here through references in the table, so
// code that runs before this, or after clearControls, has to expect null pointers.
SxComponent* StudioBaseEffect::buildToolPanel()
{
    Layer::buildToolPanel();
    struct ToolSpec
    {
        // A reference to the member itself, so that assigning spec.field in the loop sets
        // brushOnTool and its siblings directly.
        juce::Component::SafePointer<SxBrushLineTool>& field;
        const char* name;
        const char* normal;
        const char* down;
        // 0 marks the tool that adds to its mask (restore, smudge) and 1 the one that takes away
        // (erase, unsmudge). The loop derives the opacity value, the IDs and the slider fields
        // from it.
        uint8_t mode;
        const char* bounds;
        const char* tooltip;
    };
    const bool smudge = hasSmudgeTools();
    // Order matters: the loop treats index 2 and above as the smudge pair, so the restore and
    // erase entries must stay the first two.
    std::vector<ToolSpec> specs = {
        {brushOnTool, "brushOnTool", "icon_Mtab_brush-on", "icon_Mtab_brush-on_active", 0, "0, 0, left + 50, top + 27",
         "Paint back in areas that you have removed with the eraser tool (B)"},
        {brushOffTool, "brushOffTool", "icon_Mtab_eraser", "icon_Mtab_eraser_active", 1, "48, 0, left + 50, top + 27",
         "Use this tool to erase parts of the layer allowing layers below to show through (E)"}};
    if (smudge)
    {
        specs.push_back({smudgeTool, "brushOnTool2", "icon_Mtab_smudge", "icon_Mtab_smudge-active", 0,
                         "0, 0, left + 24, top + 24",
                         "Use this tool to smudge the media which will give it a softer look."});
        specs.push_back({unsmudgeTool, "brushOffTool2", "icon_Mtab_smudge-erase", "icon_Mtab_smudge-erase-active", 1,
                         "48, 0, left + 2, top + 24", "Use this tool to restore those areas that have been smudged."});
    }

    for (size_t k = 0; k < specs.size(); ++k)
    {
        ToolSpec& spec = specs[k];
        const juce::Image normal = loadEmbeddedArt(spec.normal), down = loadEmbeddedArt(spec.down);
        auto ownedTool = std::make_unique<SxBrushLineTool>(spec.name, normal, normal, down, spec.mode);
        // The raw pointer is taken before ownership moves to addTool below; the object itself does
        // not move, so the pointer remains usable for the rest of the loop body.
        auto* tool = ownedTool.get();
        spec.field = tool;
        if (toolPanel != nullptr)
            toolPanel->addAndMakeVisible(tool);
        tool->setComponentID(spec.name);
        sx::setBounds(*tool, spec.bounds);
        tool->setTooltip(spec.tooltip);
        tool->setBrushSoftness(0.2f);
        tool->setLineCallback(this);
        // This has to be set per tool because the layer shows the stroke itself: dabPainted has
        // the touched region composed as each dab arrives.
        tool->hideMaskPreview = true;
        addTool(std::move(ownedTool));

        // The tool's options: size, opacity and, for the restore and erase brushes, the mask buttons.
        const bool on = spec.mode == 0;
        const bool smudgePair = k >= 2;
        // A tool without an option panel is still registered and usable; only its sliders and
        // buttons are skipped, which leaves the matching slider fields as they were.
        if (tool->getToolPanel() == nullptr)
            continue;
        const juce::String suffix = smudgePair ? "2" : "";
        tool->addPanelControl(makeOptionLabel("brushSize" + suffix, "Brush Size:", "0, 4, left + 190, top + 23"));
        auto sizeSlider = std::make_unique<SxSlider>("manualBrushSizeSlider" + suffix, nullptr);
        auto* size = sizeSlider.get();
        size->getSlider()->setRange(10.0, 250.0, 1.0);
        // Set without notification, so building the panel does not come back through applyControl
        // as if the user had moved the slider.
        size->getSlider()->setValue(shared().brushSize, juce::dontSendNotification);
        size->getSlider()->setTooltip(brushSizeTooltip);
        // The smudge tools have one reset button where the other pair has three mask buttons,
        // which leaves room for a 150 pixel slider instead of 90.
        size->setBounds(65, 6, smudgePair ? 150 : 90, 21);
        size->addSliderListener(this);
        tool->addPanelControl(std::move(sizeSlider));

        // These IDs anchor a chain of positions: the opacity slider sits to the right of this
        // label, the mask label to the right of the slider, and the buttons follow in turn. For
        // the restore brush the chain is brushOpacityLabel1, manualBrushOpacitySliderPaintOn,
        // strokesLabel1, fillButton1, clearButton1, invertButton1. Changing one ID breaks the
        // placement of whatever follows it.
        const juce::String opacityLabelId = smudgePair ? (on ? "brushOpacityLabel123" : "brushOpacityLabel22")
                                                       : (on ? "brushOpacityLabel1" : "brushOpacityLabel2");
        auto opacityLabel =
            makeOptionLabel("brushOpacity" + suffix,
                            "Opacity:", smudgePair ? "220, 3, left + 50, top + 23" : "160, 3, left + 50, top + 23");
        opacityLabel->setComponentID(opacityLabelId);
        tool->addPanelControl(std::move(opacityLabel));
        const juce::String opacityId =
            juce::String("manualBrushOpacitySlider") + (on ? "PaintOn" : "PaintOff") + suffix;
        // Both sliders of a pair share this name, so the component ID set below, with PaintOn or
        // PaintOff in it, is what tells them apart.
        auto opacityControl = std::make_unique<SxSlider>("manualBrushOpacitySlider" + suffix, nullptr);
        auto* opacitySlider = opacityControl.get();
        opacitySlider->setComponentID(opacityId);
        opacitySlider->getSlider()->setValue(on ? shared().paintOnOpacity : shared().paintOffOpacity,
                                             juce::dontSendNotification);
        opacitySlider->getSlider()->setTooltip(brushOpacityTooltip);
        opacitySlider->setBounds(opacityLabelId + (smudgePair ? ".right + 5, 6, left + 150, top + 21"
                                                              : ".right + 0, 6, left + 90, top + 21"));
        opacitySlider->addSliderListener(this);
        tool->addPanelControl(std::move(opacityControl));

        // The column keeps IDs distinct across the four panels: "1" for restore, "2" for erase,
        // "12" for smudge and "22" for unsmudge.
        const juce::String column = smudgePair ? (on ? "12" : "22") : (on ? "1" : "2");
        auto maskLabel =
            makeOptionLabel("strokesLabel" + column, "Mask:", opacityId + ".right + 5, 3, left + 42, top + 23");
        maskLabel->setComponentID("strokesLabel" + column);
        tool->addPanelControl(std::move(maskLabel));

        if (!smudgePair)
        {
            // Restore and erase edit the same layer mask, so both panels get the same three
            // buttons. applyControl accepts either ending, for example fillButton1 and
            // fillButton2.
            tool->addPanelControl(makeMaskButton("fillButton" + column, "Fill",
                                                 "Use this to quickly restore the layer.",
                                                 "strokesLabel" + column + ".right + 1, 5, left + 55, top+20", this));
            tool->addPanelControl(makeMaskButton("clearButton" + column, "Clear", "Clears entire layer.",
                                                 "fillButton" + column + ".right + 7, 5, left + 55, top+20", this));
            tool->addPanelControl(makeMaskButton(
                "invertButton" + column, "Invert",
                "Flips the current brushed areas on the image. What was on will be cleared and what was cleared will "
                "be shown.",
                "clearButton" + column + ".right + 7, 5, left + 55, top+20", this));
            (on ? brushSizeSliderOn : brushSizeSliderOff) = size;
            (on ? brushOpacitySliderOn : brushOpacitySliderOff) = opacitySlider;
        }
        else
        {
            auto reset = std::make_unique<SxImageButton>("resetToolButton" + column);
            reset->setComponentID("resetToolButton" + column);
            reset->setNormalImageName("icon_Mtab_reset");
            reset->setDownImageName("icon_Mtab_reset_active");
            reset->loadNamedImages();
            reset->setTooltip("Erase all the smudging done to this layer.");
            sx::setBounds(*reset, "strokesLabel" + column + ".right + 5, 3, left + 24, top + 24");
            reset->addListener(this);
            tool->addPanelControl(std::move(reset));
            (on ? smudgeSizeSliderOn : smudgeSizeSliderOff) = size;
            (on ? smudgeOpacitySliderOn : smudgeOpacitySliderOff) = opacitySlider;
        }
    }

    // Runs after the loop because it needs all the tools and slider fields in place to give them
    // the shared size and opacities.
    applyBrushSettings();

    // Activate the kind of brush that was last in use on any media layer.
    if (layerCallback != nullptr)
    {
        MediaEffectShared& s = shared();
        // Deactivates whatever is active before switching, then records the tool in currentTool so
        // that the layer's own state agrees with what the callback activated.
        auto activate = [this](SxBrushLineTool* tool)
        {
            layerCallback->activateTool(nullptr);
            layerCallback->activateTool(tool);
            tool->updateCursor();
            currentTool = tool;
        };
        // The eraser is activated first as the starting point, and stays active if none of the
        // four flags below is set. The flags are tested in a fixed order, so with the initial
        // values, where both lastBrushOffActive and lastUnsmudgeActive are true, the eraser is
        // chosen. A layer without smudge tools maps smudge to the restore brush and unsmudge to
        // the eraser.
        layerCallback->activateTool(nullptr);
        layerCallback->activateTool(brushOffTool);
        if (s.lastBrushOnActive)
            activate(brushOnTool);
        else if (s.lastBrushOffActive)
            activate(brushOffTool);
        else if (s.lastSmudgeActive)
            activate(smudge ? smudgeTool.getComponent() : brushOnTool.getComponent());
        else if (s.lastUnsmudgeActive)
            activate(smudge ? unsmudgeTool.getComponent() : brushOffTool.getComponent());
    }
    return toolPanel;
}

// Saves which tool was active and then drops every pointer to the widgets. The saving must come
// first, since it reads the tools. A flag whose tool is already gone keeps its earlier value, so a
// second call does not lose the choice.
void StudioBaseEffect::clearControls()
{
    MediaEffectShared& s = shared();
    if (brushOnTool != nullptr)
        s.lastBrushOnActive = brushOnTool->isActive();
    if (brushOffTool != nullptr)
        s.lastBrushOffActive = brushOffTool->isActive();
    // A layer without smudge tools leaves the two smudge flags untouched. They cannot override its
    // choice later, because buildToolPanel tests the restore and erase flags first and one of
    // those is set by the end of this block.
    if (hasSmudgeTools())
    {
        if (smudgeTool != nullptr)
            s.lastSmudgeActive = smudgeTool->isActive();
        if (unsmudgeTool != nullptr)
            s.lastUnsmudgeActive = unsmudgeTool->isActive();
        // With no tool active, the eraser is noted as the last one, so the next panel has a
        // definite tool to start with.
        if (!s.lastBrushOnActive && !s.lastBrushOffActive && !s.lastSmudgeActive && !s.lastUnsmudgeActive)
            s.lastBrushOffActive = true;
    }
    else if (!s.lastBrushOffActive && !s.lastBrushOnActive)
    {
        s.lastBrushOffActive = true;
    }

    colorEnhanceHolder = nullptr;
    colorEnhanceSlider = nullptr;
    colorEnhanceLinkButton = nullptr;
    artisticFinishHolder = nullptr;
    artisticFinishStrengthSlider = nullptr;
    artisticFinishLinkButton = nullptr;
    artisticFinishImageList = nullptr;
    // The tools go with the layer's tool list; the sliders with the tools' panels.
    brushOnTool = brushOffTool = smudgeTool = unsmudgeTool = nullptr;
    // Cleared along with the tools, because keyPressed takes a null brushSizeSliderOn to mean that
    // there is no panel.
    brushSizeSliderOn = brushSizeSliderOff = brushOpacitySliderOn = brushOpacitySliderOff = nullptr;
    smudgeSizeSliderOn = smudgeSizeSliderOff = smudgeOpacitySliderOn = smudgeOpacitySliderOff = nullptr;
    Layer::clearControls();
}

void StudioBaseEffect::buildControlPanel()
{
    Layer::buildControlPanel();
}

// Brings the widgets into line with shared(), never the other way round. All four tools share one
// size, while opacity is split in two: restore and smudge use paintOnOpacity, erase and unsmudge
// use paintOffOpacity. Moving the size slider of one tool thus moves it for all of them. Null
// entries are skipped, so it can be called without a panel.
void StudioBaseEffect::applyBrushSettings()
{
    const MediaEffectShared& s = shared();
    for (SxBrushLineTool* tool : {brushOnTool.getComponent(), brushOffTool.getComponent(), smudgeTool.getComponent(),
                                  unsmudgeTool.getComponent()})
        if (tool != nullptr)
        {
            tool->setBrushSize(s.brushSize);
            const bool on = tool == brushOnTool || tool == smudgeTool;
            tool->setBrushOpacity(on ? s.paintOnOpacity : s.paintOffOpacity);
        }
    // The sliders are set without notification; otherwise each setValue could lead back through
    // applyControl into this method.
    for (SxSlider* slider : {brushSizeSliderOn.getComponent(), brushSizeSliderOff.getComponent(),
                             smudgeSizeSliderOn.getComponent(), smudgeSizeSliderOff.getComponent()})
        if (slider != nullptr)
            slider->getSlider()->setValue(s.brushSize, juce::dontSendNotification);
    for (SxSlider* slider : {brushOpacitySliderOn.getComponent(), smudgeOpacitySliderOn.getComponent()})
        if (slider != nullptr)
            slider->getSlider()->setValue(s.paintOnOpacity, juce::dontSendNotification);
    for (SxSlider* slider : {brushOpacitySliderOff.getComponent(), smudgeOpacitySliderOff.getComponent()})
        if (slider != nullptr)
            slider->getSlider()->setValue(s.paintOffOpacity, juce::dontSendNotification);
}

//==================================================================================================
// Finish group

SxLabelSlider* StudioBaseEffect::addLayerOpacityRow(SxLayoutComponent& page)
{
    auto* layerOpacity = makeLayerOpacitySlider(controlParts, &opacity, this);
    addFullWidthSliderRow(page, layerOpacity);
    return layerOpacity;
}

void StudioBaseEffect::addStrokeSizeRow(SxLayoutComponent& page, float* brushSize, float* brushThickness)
{
    page.addPairRow(
        makeMediaSlider(controlParts, "brushSizeSlider", "Stroke Size", brushSize,
                        "Move left for small detailed strokes and right for large thick strokes. The smaller "
                        "the strokes the more accurate the drawing.",
                        this),
        makeMediaSlider(controlParts, "brushThicknessSlider", "Stroke Volume", brushThickness,
                        "Adjusts the overall thickness of the strokes.", this),
        false);
}

SxLabelSlider* StudioBaseEffect::makeStrokeVariationSlider(float* seed)
{
    auto* seedSlider = makeMediaSlider(controlParts, "seedSlider", "Stroke Variation", seed,
                                       "Move left to give the strokes an overall different look.", this);
    // An interval of 0 makes the slider continuous, so the seed can take fractional values.
    seedSlider->getSlider()->setRange(0.0, 100.0, 0.0);
    return seedSlider;
}

SxLabelSlider* StudioBaseEffect::addStrokeColorShiftRow(SxLayoutComponent& page, float* strokeColorShift)
{
    auto* shift = makeMediaSlider(controlParts, "strokeColorVariationSlider", "Stroke Color Shift", strokeColorShift,
                                  "Controls how much the strokes will vary their overall hue.", this);
    addFullWidthSliderRow(page, shift);
    return shift;
}

SxMainTabComponent* StudioBaseEffect::beginAdjustPage()
{
    // Callers must be ready for null, since the layer may have no tab pages to build on.
    if (tabPages.empty())
        return nullptr;
    SxMainTabComponent& page = *tabPages[0];
    page.rebuild(5, 3);
    page.setName("Adjust");
    page.setOwnerCallback(this);
    const juce::Image tab = getInterfaceArt("tab_adjust"), tabDown = getInterfaceArt("tab_adjust_active");
    page.setTabImages(tab, tabDown, tabDown);
    page.rebuild(-3, 3);
    return &page;
}

// Only creates and places the widgets. The slider starts with a null value pointer and the link
// button without an image; updateControls supplies both, depending on whether the value is linked,
// so it has to run before the row is of use.
void StudioBaseEffect::addColorEnhanceGroup(SxLayoutComponent& page)
{
    auto* holder = controlParts.make<SxLayoutComponent>(false, false);
    holder->setName("canvasStrengthHolder");
    holder->setSize(page.getWidth(), 48);
    colorEnhanceHolder = holder;
    auto* slider = controlParts.make<SxLabelSlider>("colorEnhanceSlider", nullptr, "Color Enhance", false);
    slider->setComponentID("colorEnhanceSlider");
    // Ends 32 pixels short of the right edge to leave room for the link button. In a holder 300
    // wide the slider ends at 268 and the button covers 276 to 296.
    slider->setBounds("0, 0, parent.width - 32, top + 40");
    slider->getSlider()->setTooltip("Increases the contrast and color on the strokes, helping to make the drawing more "
                                    "contrasted and colorful.");
    slider->addSliderListener(this);
    holder->addAndMakeVisible(slider);
    colorEnhanceSlider = slider;
    auto* link = controlParts.make<SxImageButton>("colorEnhanceLinkButton");
    link->setComponentID("colorEnhanceLinkButton");
    sx::setBounds(*link, "parent.width - 24, 16, left + 20, top + 20");
    link->setTooltip(linkTooltip);
    link->addListener(this);
    holder->addAndMakeVisible(link);
    colorEnhanceLinkButton = link;
    page.addSizedRow(holder, false);
}

void StudioBaseEffect::addArtisticFinishGroup(SxLayoutComponent& page)
{
    auto* holder = controlParts.make<SxLayoutComponent>(false, false);
    holder->setName("canvasStrengthHolder");
    holder->setSize(page.getWidth(), 52);
    artisticFinishHolder = holder;
    auto* slider = controlParts.make<SxLabelSlider>("artisticFinishStrengthSlider", nullptr, "Artistic Finish", false);
    slider->setComponentID("artisticFinishStrengthSlider");
    // Leaves room for both the texture chooser and the link button. In a holder 300 wide the
    // slider ends at 212, the chooser covers 218 to 268 and the button 276 to 296.
    slider->setBounds("0, 4, left + parent.width - 88, top + 40");
    slider->getSlider()->setTooltip("Adds mottled light and color to the strokes in the drawing.");
    slider->addSliderListener(this);
    holder->addAndMakeVisible(slider);
    artisticFinishStrengthSlider = slider;
    auto* link = controlParts.make<SxImageButton>("artisticFinishLinkButton");
    link->setComponentID("artisticFinishLinkButton");
    sx::setBounds(*link, "parent.width - 24, 16, left + 20, top + 20");
    link->setTooltip(linkTooltip);
    link->addListener(this);
    holder->addAndMakeVisible(link);
    artisticFinishLinkButton = link;
    auto* chooser = controlParts.make<GenericImageList>(false, false, juce::String(), false);
    chooser->setName("artisticFinishImageList");
    chooser->setCallback(this);
    chooser->setSource("Thumbnail_Artistic_Overlay", {});
    chooser->mTitle = "Artistic Finish";
    chooser->mColumns = 3;
    chooser->mCellSize = 65;
    chooser->mBuildsPanel = true;
    chooser->mShowNumbers = false;
    chooser->mInsetThumbnails = true;
    sx::setBounds(*chooser, "parent.width - 82, 2, left + 50, top + 50");
    holder->addAndMakeVisible(chooser);
    const MediaEffectShared& s = shared();
    // While the finish is linked the chooser shows the shared texture, not this layer's own, which
    // stays stored in overlayTextureFileName. updateControls makes the same choice on every
    // refresh.
    chooser->selectByName(s.artisticFinishLinked ? s.linkedArtisticFinishFilename : overlayTextureFileName);
    chooser->rebuild();
    if (auto* button = chooser->getMainButton())
        button->setTooltip("Choose an image for the mottle light and color.");
    artisticFinishImageList = chooser;
    page.addSizedRow(holder, false);
}

// Rebinds the two finish sliders according to the link state, then refreshes them. The binding has
// to come before the update calls at the end, or the sliders would show the value of the previous
// link state.
void StudioBaseEffect::updateControls()
{
    const MediaEffectShared& s = shared();
    auto showLink = [](juce::Component* button, bool linked)
    {
        // The link buttons are stored as plain components, hence the cast; it also yields null for
        // a null pointer, so the lambda can be called before the finish group exists.
        if (auto* image = dynamic_cast<SxImageButton*>(button))
        {
            image->setNormalImageName(linked ? "layer_link-active" : "layer_link");
            image->setDownImageName("layer_link-active");
            image->loadNamedImages();
        }
    };
    if (artisticFinishImageList != nullptr)
        artisticFinishImageList->selectByName(s.artisticFinishLinked ? s.linkedArtisticFinishFilename
                                                                     : overlayTextureFileName);
    showLink(colorEnhanceLinkButton.getComponent(), s.colorEnhanceLinked);
    showLink(artisticFinishLinkButton.getComponent(), s.artisticFinishLinked);
    // When linked, the slider works on the one shared float, otherwise on this layer's member. The
    // address comes from shared() and not from s, because s is const and the slider needs a
    // writable float.
    if (colorEnhanceSlider != nullptr)
        colorEnhanceSlider->setValuePointer(s.colorEnhanceLinked ? &shared().linkedColorEnhanceStrength : &saturation);
    if (artisticFinishStrengthSlider != nullptr)
        artisticFinishStrengthSlider->setValuePointer(s.artisticFinishLinked ? &shared().linkedArtisticFinishStrength
                                                                             : &overlayStrength);
    applyBrushSettings();
    Layer::updateControls();
    if (colorEnhanceSlider != nullptr)
        colorEnhanceSlider->update();
    if (artisticFinishStrengthSlider != nullptr)
        artisticFinishStrengthSlider->update();
}

//==================================================================================================
// Controls and keys

void StudioBaseEffect::applyControl(juce::Component* control)
{
    MediaEffectShared& s = shared();
    auto sliderValue = [](juce::Component* c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*>(c))
            return float(slider->getValue());
        return 0.0f;
    };
    // Matches a brush slider whether the callback names the kit slider or the framework slider
    // inside it.
    auto isInner = [control](const juce::Component::SafePointer<SxSlider>& slider)
    { return slider != nullptr && (control == slider.getComponent() || control == slider->getSlider()); };
    const bool smudgeExists = smudgeTool != nullptr;
    // Brush changes return early without a render: they affect strokes still to come, not the
    // picture as it stands.
    if (isInner(brushSizeSliderOn) || isInner(brushSizeSliderOff) ||
        (smudgeExists && (isInner(smudgeSizeSliderOn) || isInner(smudgeSizeSliderOff))))
    {
        s.brushSize = sliderValue(control);
        applyBrushSettings();
        return;
    }
    if (isInner(brushOpacitySliderOn) || (smudgeExists && isInner(smudgeOpacitySliderOn)))
    {
        s.paintOnOpacity = sliderValue(control);
        applyBrushSettings();
        return;
    }
    if (isInner(brushOpacitySliderOff) || (smudgeExists && isInner(smudgeOpacitySliderOff)))
    {
        s.paintOffOpacity = sliderValue(control);
        applyBrushSettings();
        return;
    }

    // Inner framework sliders carry no ID; their kit slider (the parent) does.
    juce::String id = control != nullptr ? control->getComponentID() : juce::String();
    // The name is tried before the parent's ID, so an inner slider that has a name of its own is
    // identified by that name and its parent is not consulted.
    if (id.isEmpty() && control != nullptr)
        id = control->getName();
    if (id.isEmpty() && control != nullptr && control->getParentComponent() != nullptr)
        id = control->getParentComponent()->getComponentID();

    // Shared ending for edits that change how the finished drawing is shown, not the drawing
    // itself. The fill, invert and clear branches reach it after their lock guard has gone out of
    // scope.
    auto maskEdited = [this]
    {
        requestFullRender(false);
        notifyOwner();
    };
    if (id == "fillButton1" || id == "fillButton2")
    {
        // The lock covers the mask and its replay state together, so a render cannot rebuild the
        // mask from a half-changed pair. With the list empty and initialFill true, a replay gives
        // the same full mask as the fill here. That state is set even when there is no mask yet,
        // so one built later starts out right.
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        if (layerMask != nullptr)
            layerMask->fill(255);
        initialFill = true;
        maskStrokes.clear();
    }
    else if (id == "invertButton1" || id == "invertButton2")
    {
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        if (layerMask != nullptr)
            layerMask->invert();
        // Flips the recorded state to match the inverted pixels: a filled start with one erase
        // stroke becomes an empty start with one restore stroke. Without it the next rebuildMasks
        // would bring back the picture from before the inversion.
        invertMaskStrokes();
    }
    else if (id == "clearButton1" || id == "clearButton2")
    {
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        if (layerMask != nullptr)
            layerMask->clearToZero();
        // The counterpart of fill: an empty start and no strokes, so that a replay also ends with
        // an empty mask.
        initialFill = false;
        maskStrokes.clear();
    }
    else if (id == "layerOpacitySlider")
    {
        maskEdited();
        return;
    }
    else if (id == "resetToolButton21" || id == "resetToolButton22")
    {
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        if (smudgeMask != nullptr)
        {
            // Pixels and recorded strokes go together; strokes left in the list would return at
            // the next replay.
            smudgeMask->clearToZero();
            smudgeStrokes.clear();
            requestFullRender(false);
        }
        return;
    }
    else
    {
        if (id == "colorEnhanceLinkButton")
        {
            // Linking takes this layer's current value as the common one. Unlinking copies nothing
            // back: with saturation 0.2 and a linked value since changed to 0.6, the layer returns
            // to 0.2.
            s.colorEnhanceLinked = !s.colorEnhanceLinked;
            if (s.colorEnhanceLinked)
                s.linkedColorEnhanceStrength = saturation;
        }
        else if (id == "artisticFinishLinkButton")
        {
            s.artisticFinishLinked = !s.artisticFinishLinked;
            if (s.artisticFinishLinked)
            {
                s.linkedArtisticFinishStrength = overlayStrength;
                s.linkedArtisticFinishFilename = overlayTextureFileName;
            }
        }
        // The link buttons count in both directions, since unlinking also changes what other
        // layers render with: they go back to their own values. A slider counts only while its
        // value is linked; otherwise it concerns this layer alone.
        const bool linkedChange = (id == "colorEnhanceSlider" && s.colorEnhanceLinked) ||
                                  (id == "artisticFinishStrengthSlider" && s.artisticFinishLinked) ||
                                  id == "colorEnhanceLinkButton" || id == "artisticFinishLinkButton";
        if (linkedChange && manager != nullptr)
            manager->markAllDirty();
        updateControls();
        notifyOwner();
        invalidate(nullptr);
        return;
    }
    maskEdited();
}

// Returns true only when the brush size changed. The B and E keys switch tools but still return
// false, so the key goes on to other handlers.
bool StudioBaseEffect::keyPressed(const juce::KeyPress& key)
{
    // The dab is made at the start of a stroke, while strokeFinished records the size in force at
    // its end. Changing size or tool in between would make the recorded stroke differ from the
    // painted one.
    if (strokeInProgress)
        return false;
    MediaEffectShared& s = shared();
    const int code = key.getKeyCode();
    if (code == 'B' || code == 'b' || code == 'E' || code == 'e')
    {
        SxBrushLineTool* tool = (code == 'B' || code == 'b') ? brushOnTool.getComponent() : brushOffTool.getComponent();
        if (tool != nullptr && !tool->isActive() && layerCallback != nullptr)
            layerCallback->activateTool(tool);
        return false;
    }
    if (code != '[' && code != ']')
        return false;
    if (brushSizeSliderOn == nullptr)
        return false; // no tool panel, no brush to size
    // The restore brush's slider stands for all four here, as they are built with the same range.
    const float minimum = float(brushSizeSliderOn->getSlider()->getMinimum());
    const float maximum = float(brushSizeSliderOn->getSlider()->getMaximum());
    // One step is 5 percent of the maximum, cut to a whole number: 250 gives 12.5 and so 12. From
    // 120 the ']' key goes to 132, and from 245 it stops at 250.
    const float step = float(int(maximum * 0.05f));
    if (code == '[')
    {
        // Exact comparison works because the clamping below assigns the limit itself. At the limit
        // the key is reported as unused.
        if (s.brushSize == minimum)
            return false;
        s.brushSize = std::max(minimum, s.brushSize - step);
    }
    else
    {
        if (s.brushSize == maximum)
            return false;
        s.brushSize = std::min(maximum, s.brushSize + step);
    }
    applyBrushSettings();
    notifyOwner();
    return true;
}

//==================================================================================================
// Strokes reported by the brush tools

void StudioBaseEffect::dabPainted(SxBrushLineTool* tool, float x, float y, float, float, SxBrush*, uint8_t)
{
    // Declared outside the locked block so that the render call at the end can use it after the
    // lock is released.
    SxRect region;
    {
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        if (outputImage == nullptr)
            return;
        const int w = outputImage->width, h = outputImage->height;
        // A reference to the shared pointer, so that replacing the image below replaces it for the
        // whole process. Another layer may have left a mask sized for a different output, hence
        // the size check.
        SxImageAlphaByte*& live = liveStrokeMask();
        if (live != nullptr && (live->width != w || live->height != h))
        {
            live->release();
            live = nullptr;
        }
        if (live == nullptr)
            live = new SxImageAlphaByte(w, h);
        if (layerMask == nullptr)
            layerMask = new SxImageAlphaByte(w, h);
        if (smudgeMask == nullptr && hasSmudgeTools())
            smudgeMask = new SxImageAlphaByte(w, h);
        // Made at the first dab and reused until strokeFinished deletes it, so the size is read
        // once per stroke. Fractions are cut off: 120.7 gives a brush of 120.
        if (strokeBrush == nullptr)
        {
            strokeBrush = new SxBrush(float(int(shared().brushSize)), 1.0f, 1.0f);
            strokeBrush->generateDab();
        }
        // Stamped at the full value of 255 whatever the opacity slider says. The opacity is handed
        // to mergeLiveStroke once, for the stroke as a whole.
        stampDabPaint(*live, nullptr, x, y, 255, *strokeBrush->getScaledDab(1.0f));
        strokeInProgress = true;
        const float r = shared().brushSize / 2.0f;
        // The square under the dab, limited to valid pixel positions. With size 120 a dab at x =
        // 790 spans 730 to 850, which is cut to 799 in an output 800 wide.
        region = SxRect(x - r, y - r, x + r, y + r);
        region.clipTo(0.0f, 0.0f, float(w - 1), float(h - 1));
    }
    // Called after the lock is released, so the message thread does not hold up a render that
    // needs the masks while it asks for one.
    if (layerCallback != nullptr)
        layerCallback->renderRegionNow(region, false);
}

// Stores the stroke twice, as a record for later replays and as pixels in the mask, under one lock
// so that a render does not see one without the other. The live mask is merged before it is
// cleared, and clearing it makes it ready for the next stroke on any layer.
void StudioBaseEffect::strokeFinished(SxBrushLineTool* tool, PointList& points)
{
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    strokeInProgress = false;
    if (outputImage == nullptr)
        return;
    const MediaEffectShared& s = shared();
    const bool remove = tool != nullptr && (tool == brushOffTool || tool == unsmudgeTool);
    const float strokeOpacity =
        tool != nullptr && (tool == brushOnTool || tool == smudgeTool) ? s.paintOnOpacity : s.paintOffOpacity;
    // Keeps the size and opacity of this moment with the points, so later slider changes do not
    // alter strokes already recorded. A stroke without a known tool is put in neither list.
    MaskStroke stroke{points, s.brushSize, strokeOpacity, remove};
    if (tool != nullptr && (tool == brushOnTool || tool == brushOffTool))
        maskStrokes.push_back(stroke);
    else if (tool != nullptr && (tool == smudgeTool || tool == unsmudgeTool))
        smudgeStrokes.push_back(stroke);

    if (SxImageAlphaByte* live = liveStrokeMask())
    {
        // The target mask follows the active tool, tested in the same order as in activeLiveTool.
        // The last argument is true for the two tools that take away from their mask.
        if (isActive(brushOnTool) && layerMask != nullptr)
            mergeLiveStroke(*layerMask, *live, strokeOpacity, false);
        else if (isActive(brushOffTool) && layerMask != nullptr)
            mergeLiveStroke(*layerMask, *live, strokeOpacity, true);
        else if (isActive(smudgeTool) && smudgeMask != nullptr)
            mergeLiveStroke(*smudgeMask, *live, strokeOpacity, false);
        else if (isActive(unsmudgeTool) && smudgeMask != nullptr)
            mergeLiveStroke(*smudgeMask, *live, strokeOpacity, true);
        live->clearToZero();
    }
    // Dropped after every stroke so that the next first dab builds a brush from the size set by
    // then.
    delete strokeBrush;
    strokeBrush = nullptr;
    notifyOwner();
}
