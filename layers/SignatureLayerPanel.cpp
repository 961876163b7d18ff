// The signature layer's panel (opacity, strokes, texture, style, and the typed or painted
// signature page), its placement tool and every handler through which they change the layer.
#include "layers/SignatureLayer.h"

#include "layers/LayerManager.h"
#include "layers/LayerSliders.h"
#include "layers/LayerSupport.h"
#include "layers/StudioBaseEffect.h"

#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxButtons.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxDialogs.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxLayoutController.h"
#include "widgets/SxLookAndFeels.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

namespace
{
/** The signature's text field with its own scroll-bar look, released before the field goes. */
class SignatureTextEditor : public juce::TextEditor
{
public:
    explicit SignatureTextEditor(const juce::String& name) : juce::TextEditor(name) { setLookAndFeel(&look); }
    // The members of this class are destroyed before the juce::TextEditor base, so the field must
    // let go of the look while it still exists; otherwise the base's destructor would run with a
    // pointer to a dead object.
    ~SignatureTextEditor() override { setLookAndFeel(nullptr); }

private:
    SxScrollerLookAndFeel look;
};

juce::Label* makeCaption(SxOwnedParts& parts, juce::Component& parent, const juce::String& id,
                         const juce::String& caption, juce::Rectangle<int> bounds)
{
    auto* label = parts.make<juce::Label>(id, caption);
    label->setComponentID(id);
    label->setFont(juce::Font(12.0f));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setJustificationType(juce::Justification::left);
    // A caption lets clicks through to whatever lies beneath it, so it may overlap a control
    // without blocking it.
    label->setInterceptsMouseClicks(false, false);
    label->setBounds(bounds);
    parent.addAndMakeVisible(label);
    return label;
}

// Both pages are made with this function and so cover the same rectangle of the container. Which
// one is seen and clicked is decided in updateControls, not by position.
ColorComponent* makePage(SxOwnedParts& parts, juce::Component& parent)
{
    auto* page = parts.make<ColorComponent>();
    parent.addAndMakeVisible(page);
    // The two choices above are 53 high at y 0 and 53, so they end at 106 and the page starts just
    // below at 108. It ends at 338, inside the container's 343. A taller choice row needs all of
    // these numbers moved together.
    sx::setBounds(*page, "0, 108, left + parent.width, top + 230");
    return page;
}

SxThreeImageButton* makeCaptionButton(SxOwnedParts& parts, juce::Component& parent, const juce::String& id,
                                      const juce::String& caption, juce::Rectangle<int> bounds, const juce::String& tip,
                                      juce::Button::Listener* listener)
{
    auto* button = parts.make<SxThreeImageButton>(id, caption, true);
    button->setComponentID(id);
    button->setBounds(bounds);
    button->addListener(listener);
    button->setTooltip(tip);
    parent.addAndMakeVisible(button);
    return button;
}

// The segments carry no pointer to the value they stand for: the caller passes the starting index,
// segmentChanged stores each new one, and updateControls pushes the field back into the control. A
// further control made here needs its own lines in both of those methods.
SegmentController* makeSegments(SxOwnedParts& parts, juce::Component& parent, const juce::String& id,
                                juce::Rectangle<int> bounds, const juce::StringArray& titles, const juce::String& tip,
                                SegmentControllerCallback* callback, int selected)
{
    auto* control = parts.make<SegmentController>(true);
    control->setName(id);
    // segmentChanged recognises the line spacing control by this component ID, so the string
    // passed in and the one compared there must stay the same.
    control->setComponentID(id);
    control->setBounds(bounds);
    control->setSegmentCallback(callback);
    for (const juce::String& title : titles)
        control->addSegments(title, 1);
    control->mSharedTooltip = tip;
    control->buildSegments();
    // The clamp comes before the cast, because a negative value turned unsigned would become a
    // huge index: -1 would be 4294967295 instead of 0.
    control->setSelectedIndex(unsigned(juce::jmax(0, selected)));
    parent.addAndMakeVisible(control);
    return control;
}

// The text page and the paint page each get a slider from here, and both are given the addresses
// of the same sigColor and sigColorStrength. A change made on one page therefore has to be shown
// on the other, which updateControls does by updating both. The pointers refer to members of the
// layer, so the layer must outlive the slider.
SxColorChipSelectionSlider* makeColourSlider(SxOwnedParts& parts, juce::Component& parent, const juce::String& caption,
                                             const juce::String& bounds, uint32_t* colour, float* strength,
                                             SignatureLayer* layer)
{
    auto* slider = parts.make<SxColorChipSelectionSlider>("colorPicker", nullptr, caption, colour, true, false);
    slider->setComponentID("colorPicker");
    parent.addAndMakeVisible(slider);
    sx::setBounds(*slider, bounds);
    slider->setValuePointer(strength);
    slider->addSliderListener(layer);
    slider->getSlider()->setTooltip("Change opacity of signature.");
    slider->getColourPicker().setTooltip("Select to change paint color.");
    slider->setControlChangedCallback(layer);
    slider->update();
    return slider;
}

// The choice is given the address of the layer's int, so segmentChanged has no branch for it,
// unlike the plain segment controls. The tips are added after the segments are built and follow
// the order of the titles, one for each.
SxLabelSegmentController* makeChoice(SxOwnedParts& parts, juce::Component& parent, const juce::String& id,
                                     const juce::String& caption, int* value, int y, const juce::StringArray& titles,
                                     const juce::StringArray& tips, SxControlChangedCallback* callback)
{
    auto* choice = parts.make<SxLabelSegmentController>(id, caption, value, false, false);
    choice->setComponentID(id);
    choice->setSize(parent.getWidth(), 53);
    choice->setTopLeftPosition(0, y);
    choice->setControlChangedCallback(callback);
    choice->setTooltip({});
    for (const juce::String& title : titles)
        choice->addSegments(title, 1);
    parent.addAndMakeVisible(choice);
    choice->buildSegments();
    for (const juce::String& tip : tips)
        choice->addSegmentTooltip(tip);
    choice->update();
    return choice;
}
} // namespace

//==================================================================================================
// Panel

void SignatureLayer::clearControls()
{
    // The drag images belong to the layer and not to the panel, so they have to be released by
    // hand here.
    releaseDragImages();
    // This must come before typePage is cleared, since detachFontChooser needs that pointer to
    // tell whether the chooser still sits in this panel.
    detachFontChooser();
    // Clearing these safe pointers deletes nothing; it only makes the null tests in the handlers
    // and in updateControls skip the controls from now on. The dialog is the exception: the layer
    // owns it, and reset() destroys it.
    typePage = paintPage = nullptr;
    placementTool = nullptr;
    drawDialog.reset();
    previewPad = nullptr;
    editButton = applyTextButton = nullptr;
    textEditor = nullptr;
    textColourSlider = paintColourSlider = nullptr;
    lineSpacingControl = alignmentControl = nullptr;
    textureSizeControl = sigStyleControl = nullptr;
    finishLinkButton = nullptr;
    finishImageList = nullptr;
    // Typed text is already in the layer's text field by now, so dropping the flag loses no
    // typing; it only means that the next panel starts with Apply Text disabled.
    renderPending = false;
    // The base class clears last, when the shared chooser is out of the page and no pointer of
    // this class refers to a control any more.
    Layer::clearControls();
}

void SignatureLayer::detachFontChooser()
{
    // The chooser outlives every panel: kit containers delete the children they still hold.
    if (auto* chooser = fontComboBox())
    {
        // The chooser moves from panel to panel, so by now it may sit in another layer's page.
        // Only the page that is its current parent may remove it; the listener below is removed in
        // either case.
        if (typePage != nullptr && chooser->getParentComponent() == typePage.getComponent())
            typePage->removeChildComponent(chooser);
        chooser->removeListener(this);
    }
}

void SignatureLayer::buildControlPanel()
{
    Layer::buildControlPanel();
    // The picture is made with the first panel and stays when the panel is cleared, so a rebuilt
    // panel finds it again. 255 is blank paper, as the pads expect before any stroke is drawn.
    if (drawnImage == nullptr)
    {
        drawnImage = new SxImageAlphaByte(drawnImageWidth, drawnImageHeight);
        drawnImage->fill(255);
    }
    // Without a page nothing below can be built, so the panel stays without its rows. The other
    // methods cope with that because they test each control for null before use.
    SxMainTabComponent* adjustPage = beginIconAdjustPage(*this, -2);
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;

    // 1 to 3: opacity and the two stroke sliders.
    auto* layerOpacity = makeLayerOpacitySlider(controlParts, &opacity, this);
    page.addRow(layerOpacity, false);
    page.setExtraSpaceAfter(layerOpacity, -3);
    page.addPairRow(makeMediaSlider(controlParts, "brushSizeSlider", "Stroke Size", &brushSize,
                                    "Move left for small detailed strokes and right for large thick strokes. The "
                                    "smaller the strokes the more accurate the drawing.",
                                    this),
                    makeMediaSlider(controlParts, "brushThicknessSlider", "Stroke Volume", &brushThickness,
                                    "Adjusts the overall thickness of the strokes.", this),
                    false);

    // 4: the container of the choices and the two signature pages.
    auto* container = controlParts.make<SxLayoutComponent>(true, false);
    container->setName("funStuffUIContainer");
    container->setComponentID("funStuffUIContainer");
    sx::setBounds(*container, "0, 0, left + 227, top + 343");
    page.addRow(container, true);
    textureSizeControl =
        makeChoice(controlParts, *container, "v", "Texture Size", &textureSize, 0, {"Large", "Small"}, {"", ""}, this);
    sigStyleControl = makeChoice(
        controlParts, *container, "sigStyleSegmentController", "Signature Style", &sigStyle, 53, {"Type", "Paint"},
        {"Sign using keyboard and fonts installed on your device.", "Manually sign using a paint editor."}, this);
    paintPage = makePage(controlParts, *container);
    typePage = makePage(controlParts, *container);

    // The painted signature: its preview (a click opens the editor), the edit button and colour.
    makeCaption(controlParts, *paintPage, "paintEditorLabel", "Paint Editor", {0, 0, 70, 17});
    auto* pad = controlParts.make<SxDrawOnCanvasComponent>("signatureDrawnComponent", this);
    pad->setComponentID("signatureDrawnComponent");
    paintPage->addAndMakeVisible(pad);
    sx::setBounds(*pad, "5, 20, parent.width - 5, top + 90");
    // This pad only shows the strokes. Drawing happens in the dialog's editor, which is handed the
    // same drawnImage and the same brush size of 20 when applyControl opens it; change both sizes
    // together, or the preview will not match what was painted.
    pad->drawingEnabled = false;
    pad->setStrokes(strokes);
    pad->setImage(drawnImage);
    pad->setBrushSize(20.0f);
    pad->redrawStrokes();
    previewPad = pad;
    // A fully transparent button lies over the pad with exactly the same bounds and takes its
    // clicks. It is added after the pad and so lies in front of it; applyControl treats its ID
    // just like the Edit button's.
    auto* opener =
        controlParts.make<SxColorButton>("sigEditColorButton", juce::Colour(0x00000000), juce::Colours::black, false);
    opener->setComponentID("sigEditColorButton");
    paintPage->addAndMakeVisible(opener);
    sx::setBounds(*opener, "5, 20, parent.width - 5, top + 90");
    opener->setTooltip("Select this box to open paint editor");
    opener->addListener(this);
    editButton = makeCaptionButton(controlParts, *paintPage, "editSigButton", "Edit", {155, 121, 72, 26},
                                   "Open paint editor to change or redo signature.", this);
    // Only the dialog object is made here. Its content is built in applyControl each time the
    // editor is opened, from the strokes as they are at that moment.
    drawDialog = std::make_unique<SxDrawCanvasDialogComponent>("drawDialog", this);
    drawDialog->setComponentID("drawDialog");
    paintColourSlider =
        makeColourSlider(controlParts, *paintPage, "Paint Color", "0, 150, left + parent.width - 3, top + 45",
                         &sigColor, &sigColorStrength, this);

    // The typed signature: spacing, alignment, the text, its font and colour.
    makeCaption(controlParts, *typePage, "lineSpacingLabel", "Line Spacing", {0, 0, 70, 17});
    lineSpacingControl =
        makeSegments(controlParts, *typePage, "lineSpacingSegmentController", {2, 18, 90, 27}, {"Single", "Double"},
                     "Switch between single and doubled spacing between lines of text", this, textSpacingMode);
    makeCaption(controlParts, *typePage, "textAlignLabel", "Text Align", {105, 0, 70, 17});
    // The titles are blanks because the three alignment icons are laid over the segments further
    // down. The x position is taken from the page's width, so the page must have its bounds before
    // this line.
    alignmentControl = makeSegments(controlParts, *typePage, "componentSegController",
                                    {typePage->getWidth() - 126, 18, 122, 27}, {" ", " ", " "},
                                    "Aligns the on-document text to the left, center or right (does not show change "
                                    "in the text editor)",
                                    this, alignmentMode);
    auto* editor = controlParts.make<SignatureTextEditor>("DeVivIdadUvudErazAzoziz");
    editor->setComponentID("DeVivIdadUvudErazAzoziz");
    typePage->addAndMakeVisible(editor);
    sx::setBounds(*editor, "5, 53, parent.width - 5, top + 86");
    editor->setTextToShowWhenEmpty("Bubble Text....", juce::Colour(105, 105, 105));
    editor->setMultiLine(true, true);
    // Return adds a line break to the signature, so a signature can have several lines; the break
    // reaches the layer as a change of text like any other typing.
    editor->setReturnKeyStartsNewLine(true);
    // The text goes in without a notification and before the layer listens to the field, so that
    // filling the panel does not count as typing and leave a render pending.
    editor->setText(text, false);
    editor->setScrollBarThickness(10);
    editor->addListener(this);
    textEditor = editor;
    applyTextButton = makeCaptionButton(controlParts, *typePage, "zuzTextItemApplyButton", "Apply Text",
                                        {155, 147, 72, 26}, "Use this to update signature changes.", this);
    applyTextButton->setEnabled(renderPending);
    {
        // Adding the chooser to this page takes it out of the page it was in, since a JUCE
        // component has one parent. It may still show the font of another layer here;
        // updateControls at the end of this method selects this layer's fontIndex and sets the
        // editor's font again.
        SxComboBox& chooser = obtainFontComboBox();
        typePage->addAndMakeVisible(chooser);
        chooser.setBounds(4, 147, 146, 26);
        chooser.addListener(this);
        chooser.setTooltip("Browse through the font styles installed on your computer.");
        applyEditorFont();
    }
    const char* const alignIcons[3] = {"align_left", "align_center", "align_right"};
    // Icon centres as fractions of the control's width. At a width of 122 they give x = 18, 59 and
    // 98 after truncation, and a height of 27 gives y = 13, so the first 16 x 16 icon covers x 10
    // to 26.
    const float iconCentres[3] = {0.15f, 0.49f, 0.81f};
    for (int i = 0; i < 3; ++i)
    {
        auto* icon = controlParts.make<SxImageComponent>("");
        icon->setImagePlacement(juce::RectanglePlacement::stretchToFit);
        icon->setImageName(alignIcons[i]);
        // The icons lie on top of the segments, so they must let clicks through for the segments
        // to be selectable.
        icon->setInterceptsMouseClicks(false, false);
        alignmentControl->addAndMakeVisible(icon);
        icon->setBounds(juce::Rectangle<int>(16, 16).withCentre(
            {int(iconCentres[i] * float(alignmentControl->getWidth())), alignmentControl->getHeight() / 2}));
    }
    textColourSlider =
        makeColourSlider(controlParts, *typePage, "Text Color", "0, 175, left + parent.width - 3, top + 45", &sigColor,
                         &sigColorStrength, this);

    previewPad->setStrokes(strokes);
    page.relayout();
    page.getController()->clearPendingVisibility();
    panelRefreshHook();
    page.applyVisibilityChanges(0, true);
    // This has to follow the building of all controls: it is what hides one of the two overlapping
    // pages, selects this layer's font in the shared chooser and fills in the stored values.
    updateControls();
}

SxComponent* SignatureLayer::buildToolPanel()
{
    SxComponent* panel = Layer::buildToolPanel();
    SxImageButton* reset = nullptr;
    auto* tool = addPlacementTool<SxCenterResizePlacementTool>(*this, panel, this,
                                                               "Use this to move around your painted edge.", reset);
    // The tool is asked to report each step of a drag, so that placementChanged can redraw the
    // veil. The full render waits for the end of the drag, as shouldRenderWhileDragging returns
    // false.
    tool->notifyWhileDragging = true;
    placementTool = tool;
    placement.isSelected = true;
    updateControls();
    return panel;
}

// Copies the layer's fields into the controls. Most handlers end here, and it also runs when just
// some of the controls exist, for instance from buildToolPanel, so each group is tested for null
// first. A new control needs the same test.
void SignatureLayer::updateControls()
{
    Layer::updateControls();
    for (SxLabelSegmentController* choice : {textureSizeControl.getComponent(), sigStyleControl.getComponent()})
        if (choice != nullptr)
            choice->update();
    if (sigStyleControl != nullptr && typePage != nullptr && paintPage != nullptr)
    {
        typePage->setAlpha(sigStyle == 0 ? 1.0f : 0.0f);
        paintPage->setAlpha(sigStyle == 0 ? 0.0f : 1.0f);
        // A page faded out must not take the clicks meant for the one shown.
        typePage->setInterceptsMouseClicks(false, sigStyle == 0);
        // The first argument is false for both pages: a page itself takes no clicks, only its
        // children may. With sigStyle 1 the paint page's children take them and the text page's do
        // not.
        paintPage->setInterceptsMouseClicks(false, sigStyle != 0);
    }
    if (lineSpacingControl != nullptr)
        lineSpacingControl->setSelectedIndex(unsigned(juce::jmax(0, textSpacingMode)));
    if (alignmentControl != nullptr)
    {
        if (applyTextButton != nullptr)
            applyTextButton->setEnabled(renderPending);
        alignmentControl->setSelectedIndex(unsigned(juce::jmax(0, alignmentMode)));
        // JUCE's setText does nothing when the field already holds the same text. That matters
        // when takeEditorText calls this method during typing: it has just stored the field's own
        // text, so the caret stays put and no new change is reported.
        if (textEditor != nullptr)
            textEditor->setText(text, true);
        // No notification may go out here: comboBoxChanged would take it for a choice by the user,
        // mark a render as pending and invalidate the layer on every refresh.
        if (SxComboBox* chooser = fontComboBox())
            chooser->setSelectedId(fontIndex, juce::dontSendNotification);
        // This reads the font from the chooser's selection, so it must follow the line that sets
        // the selection.
        applyEditorFont();
    }
    if (textColourSlider != nullptr)
        textColourSlider->update();
    if (paintColourSlider != nullptr)
        paintColourSlider->update();
    // There are no tab pages until the control panel has been built, so the first page may be used
    // only after this test.
    if (!tabPages.empty())
    {
        tabPages[0]->getController()->clearPendingVisibility();
        panelRefreshHook();
        tabPages[0]->applyVisibilityChanges(400, false);
    }
    if (finishLinkButton != nullptr)
        if (auto* button = dynamic_cast<SxImageButton*>(finishLinkButton.getComponent()))
        {
            const bool linked = StudioBaseEffect::shared().artisticFinishLinked;
            button->setNormalImageName(linked ? "layer_link-active" : "layer_link");
            button->setDownImageName("layer_link-active");
            button->loadNamedImages();
        }
}

void SignatureLayer::applyEditorFont()
{
    if (textEditor == nullptr)
        return;
    SxComboBox* chooser = fontComboBox();
    // The chooser's selection wins over fontIndex, which serves only while no chooser exists yet.
    // The height is a fixed 16 for reading in the panel and has no bearing on the size of the
    // signature in the picture.
    const juce::Font font = fontForId(chooser != nullptr ? chooser->getSelectedId() : fontIndex, 16.0f);
    textEditor->applyFontToAllText(font, true);
}

//==================================================================================================
// Handlers

void SignatureLayer::commitChange()
{
    // The flag goes off before the refresh, because updateControls enables Apply Text from it; the
    // other way round the button would stay enabled after the text was applied.
    renderPending = false;
    updateControls();
    notifyOwner();
    invalidate(nullptr);
}

// The base class sees the control first, then the ID picks the extra work, and the method ends in
// commitChange. An ID without a branch simply commits: that is all Apply Text needs, as the text
// is already in the layer. Branches that only open a dialog return early. The control can be null
// when a dialog has closed before its result is handled.
void SignatureLayer::applyControl(juce::Component* control)
{
    Layer::applyControl(control);
    const juce::String id = controlIdOf(control);
    if (id == "resetImageToolButton")
    {
        // Centring needs the size of the source picture. Without one the placement stays as it is,
        // and the change is still committed below.
        if (SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr)
            resetPlacement(source->width, source->height);
    }
    else if (id == "editSigButton" || id == "sigEditColorButton")
    {
        if (drawDialog != nullptr)
        {
            drawDialog->buildDialog(editButton.getComponent(), strokes, drawnImage, "Signature Editor");
            drawDialog->setBrushSize(20.0f);
        }
        // Opening the editor changes nothing yet, so no undo step or render is due. The result
        // comes back through drawingApplied, which calls this method again with the dialog as the
        // control.
        return;
    }
    else if (id == "artisticFinishStrengthSlider")
    {
        // While the finish is linked its strength counts for other layers as well, so they must be
        // rendered again and not just this one.
        if (StudioBaseEffect::shared().artisticFinishLinked && manager != nullptr)
            manager->markAllDirty();
    }
    else if (id == "artisticFinishLinkButton")
    {
        MediaEffectShared& finish = StudioBaseEffect::shared();
        finish.artisticFinishLinked = !finish.artisticFinishLinked;
        // Switching the link on makes this layer's own strength and texture the shared ones.
        // Switching it off copies nothing back, so this layer returns to its own values, which the
        // link left untouched. Both directions can change how other layers look, hence the marking
        // of all layers below.
        if (finish.artisticFinishLinked)
        {
            finish.linkedArtisticFinishStrength = overlayStrength;
            finish.linkedArtisticFinishFilename = overlayTextureFileName;
        }
        if (manager != nullptr)
            manager->markAllDirty();
    }
    else if (id == "ipadTextOverlayButton")
    {
        const juce::Font font = fontForId(fontComboBox() != nullptr ? fontComboBox()->getSelectedId() : 0, 16.0f);
        new SxTextEditSimpleDialog("textEditDialog", this, text, font, true); // shows and deletes itself
        // As with the paint editor, the commit waits for the result: textEdited stores the new
        // text and then calls this method with the dialog.
        return;
    }
    commitChange();
}

void SignatureLayer::segmentChanged(int index, juce::Component* controller)
{
    // The change may run later than this call, when the panel could be gone. The control is
    // therefore held by a safe pointer and tested again inside; a raw pointer could dangle.
    holdSettingChange(
        [this, index, control = juce::Component::SafePointer<juce::Component>(controller)]
        {
            if (control == nullptr)
                return;
            // The index is stored as it comes, so segment 1 means centred here and double spacing
            // in the branch below. The control is known to be non-null at this point, so a cleared
            // alignmentControl cannot match it.
            if (control == alignmentControl.getComponent())
                alignmentMode = index;
            else if (control->getComponentID() == "lineSpacingSegmentController")
                textSpacingMode = index;
            controlChanged(control.getComponent());
        });
}

void SignatureLayer::textEditorTextChanged(juce::TextEditor& editor)
{
    takeEditorText(editor, ApplyButton::enable);
}

void SignatureLayer::textEditorFocusLost(juce::TextEditor& editor)
{
    takeEditorText(editor, ApplyButton::disable);
}

void SignatureLayer::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    takeEditorText(editor, ApplyButton::keep);
}

// All three text handlers meet here. The text is stored at once, but the layer is not invalidated,
// so typing alone does not start a render; Apply Text does so through applyControl and
// commitChange.
void SignatureLayer::takeEditorText(juce::TextEditor& editor, ApplyButton apply)
{
    holdSettingChange(
        [this, apply, editor = juce::Component::SafePointer<juce::TextEditor>(&editor)]
        {
            // The field may have been deleted with its panel before the change runs. There is then
            // nothing left to read, and the layer keeps the text it has.
            if (editor == nullptr)
                return;
            text = editor->getText();
            if (applyTextButton != nullptr && apply != ApplyButton::keep)
                applyTextButton->setEnabled(apply == ApplyButton::enable);
            renderPending = true;
            updateControls();
        });
}

void SignatureLayer::comboBoxChanged(juce::ComboBox* comboBox)
{
    // The layer is a listener in both the JUCE and the Sx sense, and both overloads lead to
    // fontChosen. The null test matters because fontComboBox() is itself null before the first
    // panel, and two nulls would compare equal.
    if (comboBox != nullptr && comboBox == fontComboBox())
        fontChosen();
}

void SignatureLayer::comboBoxChanged(SxComboBox* comboBox)
{
    if (comboBox != nullptr && comboBox == fontComboBox())
        fontChosen();
}

void SignatureLayer::fontChosen()
{
    // The chosen ID is not captured here: applyChosenFont reads it when the change runs, so the
    // selection at that moment counts.
    holdSettingChange(
        [this]
        {
            if (fontComboBox() != nullptr)
                applyChosenFont();
        });
}

// Uses the chooser without a test, so it may be called only when one exists; fontChosen checks
// that.
void SignatureLayer::applyChosenFont()
{
    SxComboBox* chooser = fontComboBox();
    // The ID is stored and not the list position: ID 3 stands for fontList()[2], and 0 for the
    // default font.
    fontIndex = chooser->getSelectedId();
    if (textEditor != nullptr)
    {
        textEditor->setFont(fontForId(fontIndex, 16.0f));
        applyEditorFont();
        // Taking the focus away must not run the editor's focus-lost handler.
        textEditor->removeListener(this);
        textEditor->giveAwayKeyboardFocus();
        textEditor->addListener(this);
    }
    if (SxAppHost* host = SxAppHost::getInstance())
        if (host->getAppComponent().isShowing())
            host->getAppComponent().grabKeyboardFocus();
    renderPending = true;
    // A new font is rendered straight away, unlike typed text, which waits for Apply Text.
    invalidate(nullptr);
}

void SignatureLayer::textEdited(juce::String newText, SxTextEditSimpleDialog* dialog)
{
    holdSettingChange(
        [this, newText, dialog = juce::Component::SafePointer<juce::Component>(dialog)]
        {
            // The layer's text is set before the field is touched, and outside the test for the
            // field, so the change is kept and committed even when the panel has gone.
            text = newText;
            if (textEditor != nullptr)
                textEditor->setText(newText, true);
            // The dialog may have closed meanwhile; its change is kept all the same.
            applyControl(dialog.getComponent());
        });
}

void SignatureLayer::drawingApplied(SxDrawCanvasDialogComponent* dialog, PointListVector newStrokes)
{
    holdSettingChange(
        [this, dialog = juce::Component::SafePointer<juce::Component>(dialog),
         newStrokes = std::move(newStrokes)]() mutable
        {
            if (previewPad != nullptr)
            {
                // The layer takes its copy first, as the next line moves the list away; in the
                // opposite order the layer could be left with an emptied list.
                strokes = newStrokes;
                previewPad->setStrokes(std::move(newStrokes));
                previewPad->refreshDisplayImage();
            }
            applyControl(dialog.getComponent()); // as textEdited
        });
}

void SignatureLayer::imageChosen(GenericImageList* list, int index)
{
    holdSettingChange(
        [this, list, index]
        {
            // finishImageList is null when the panel has no texture list, so a null list has to be
            // ruled out first, or it would match. Any other list only leads to the refresh and
            // render below.
            if (list != nullptr && list == finishImageList)
            {
                const juce::String name = bundleEntryAt("Artistic_Overlay", index);
                MediaEffectShared& finish = StudioBaseEffect::shared();
                // A linked choice goes to the shared finish and makes all layers dirty. The
                // layer's own file name is left alone, so it applies again once the link is
                // switched off.
                if (finish.artisticFinishLinked)
                {
                    finish.linkedArtisticFinishFilename = name;
                    if (manager != nullptr)
                        manager->markAllDirty();
                }
                else
                {
                    overlayTextureFileName = name;
                }
            }
            // These are the steps of commitChange without clearing renderPending, so typed text
            // that has not been applied keeps its Apply Text button enabled.
            updateControls();
            notifyOwner();
            invalidate(nullptr);
        });
}

//==================================================================================================
// The placement

SxPlacementList SignatureLayer::getPlacements(SxPlacementTool*)
{
    SxPlacementList list;
    // The tool is given the address of the layer's own placement. placementChanged ignores the
    // placements it is passed and reads this field instead.
    list.add(&placement);
    return list;
}

// Runs in two phases. While the drag goes on, a small veil of the last mask is drawn at the
// current placement and laid over the document, without any render. When the drag ends, the veil
// is taken away, the controls are refreshed, the owner is told and the layer is invalidated.
void SignatureLayer::placementChanged(SxPlacementTool* tool, SxPlacement*, SxPlacement, bool finished)
{
    GenericAppDocument* document = tool != nullptr ? tool->document.getComponent() : nullptr;
    if (finished)
    {
        // The document lets go of the veil before the layer releases its reference, so it is not
        // left showing an image that may already be deleted.
        if (document != nullptr)
            document->setSecondOverlayImage(nullptr, nullptr);
        if (dragPreview != nullptr)
            dragPreview->release();
        dragPreview = nullptr;
        updateControls();
        notifyOwner();
        invalidate(nullptr);
        return;
    }
    // Made at the first step of a drag and reused until the drag ends. The sides are a quarter of
    // the output, rounded down: 2000 x 1501 gives 500 x 375. Without an output image there is no
    // veil, and the test below returns.
    if (dragPreview == nullptr && outputImage != nullptr)
        dragPreview =
            new SxImageRgbaBytes(int(float(outputImage->width) * 0.25f), int(float(outputImage->height) * 0.25f));
    // The lock is held until the method returns and not only for the null test, since the veil is
    // drawn from lastMask and the render thread could otherwise replace the mask halfway through.
    std::lock_guard<std::mutex> guard(previewLock);
    // Before the first render there is no mask to show, so the drag goes on without a veil. A call
    // from any tool but the current one is ignored as well.
    if (lastMask == nullptr || dragPreview == nullptr || tool == nullptr || tool != placementTool.getComponent())
        return;
    // The 0.25 must equal the factor used for the size of dragPreview. The placement is in
    // full-size picture pixels, so a point at x = 800 falls at x = 200 in the veil.
    drawPlacementVeil(*dragPreview, placement, 0.25f, *lastMask, 155);
    if (document != nullptr)
        document->setSecondOverlayImage(dragPreview, nullptr);
}
