// The chalk control panel: style, stroke sliders and the finish group.
#include "layers/ChalkEffect.h"

#include "widgets/SxColorPicker.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

// Builds the adjustment page of the chalk effect and keeps its rows in step with the drawing type.
// buildControlPanel binds each control to the address of a parameter field and remembers the ones
// that are revisited later. clearControls drops those references, so code that uses them tests for
// null first. Visibility changes run in a fixed order: clear what is pending on the page's
// controller, let updateDrawTypeControls queue the new states, then apply them.
void ChalkEffect::colourPicked(SxColorPicker* picker, std::uint32_t)
{
    // Reports the labelled picker as the changed control, not the inner picker that made the call;
    // null is passed when no labelled picker is held.
    controlChanged(mediaColorPicker != nullptr ? mediaColorPicker.getComponent() : nullptr);
}

void ChalkEffect::clearControls()
{
    StudioBaseEffect::clearControls();
    // Nulling these makes the later null checks skip controls of a panel that has been cleared.
    outlineSizeSlider = nullptr;
    drawTypeSegmentController = nullptr;
    extraControl = nullptr;
    shadeStyleControl = nullptr;
    shadeDirectionControl = nullptr;
    mediaColorPicker = nullptr;
    artisticFinishStrengthSlider = nullptr;
}

void ChalkEffect::buildControlPanel()
{
    StudioBaseEffect::buildControlPanel();
    SxMainTabComponent* adjustPage = beginAdjustPage();
    // Without a page nothing more is built, and the remembered controls keep the values they had.
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;

    page.setExtraSpaceAfter(addLayerOpacityRow(page), -2);

    auto* style =
        controlParts.make<SxLabelSegmentController>("drawTypeSegmentController", "Style", &drawType, false, false);
    style->setComponentID("drawTypeSegmentController");
    style->setControlChangedCallback(this);
    style->setSize(page.getWidth(), 53);
    style->setTooltip("Either Fill or Detail. Fill makes strokes across the whole image while Detail brings out "
                      "details and outlines in the drawing.");
    style->addSegments("Fill", 1);
    style->addSegmentTooltip("Fill your image with strokes in all areas of the drawing.");
    style->addSegments("Detail", 1);
    style->addSegmentTooltip("Brings out detail and outlines in the drawing.");
    drawTypeSegmentController = style;
    // Both branches call buildSegments only once the segments are added and the final width is
    // set: 180 beside the colour picker, the full page width otherwise.
    if (effectStyleType == 1)
    {
        // The single-colour look: the style choice and the stroke colour side by side.
        auto* holder = controlParts.make<SxLayoutComponent>(false, false);
        holder->setSize(page.getWidth(), 60);
        style->setSize(180, 53);
        style->buildSegments();
        holder->addAndMakeVisible(style);
        auto* picker =
            controlParts.make<SxLabelColorPicker>("mediaColorPicker", juce::String(), &charcoalColor, true, false);
        picker->setComponentID("mediaColorPicker");
        picker->getColourPicker().setTooltip("Use this to choose the color of your strokes.");
        picker->setControlChangedCallback(this);
        // The edges are left, top, right and bottom, so the picker is 50 wide and 49 high against
        // the holder's right side. In a holder 300 wide it spans 250 to 300, clear of the style
        // control, which ends at 180.
        picker->setBounds("parent.width - 50, 8, left + 50, top + 49");
        sx::setBounds(picker->getColourPicker(), "0, 0, left + parent.width, top + parent.height");
        holder->addAndMakeVisible(picker);
        // Kept only in this look, so in the other one the field is not set here and updateControls
        // relies on its null check.
        mediaColorPicker = picker;
        page.addSizedRow(holder, false);
    }
    else
    {
        style->buildSegments();
        page.addRow(style, false);
        page.setExtraSpaceAfter(style, 7);
    }

    addStrokeSizeRow(page, &brushSize, &brushThickness);
    page.addPairRow(makeMediaSlider(controlParts, "spillSlider", "Conform Strokes", &spill,
                                    "Conforms the brush strokes on the edges of the image. Higher values will keep the "
                                    "strokes looking more realistic and lower values will be more abstract",
                                    this),
                    makeStrokeVariationSlider(&seed), false);
    auto* outline = makeMediaSlider(controlParts, "outlineSizeSlider", "Outline Size", &outlineSize,
                                    "Controls the overal amount of detail in the drawing.", this);
    addFullWidthSliderRow(page, outline);
    outlineSizeSlider = outline;

    addColorEnhanceGroup(page);

    addStrokeColorShiftRow(page, &strokeColorShift);

    // Held in a local because the spacing call below needs the same slider after it has been
    // placed in its row.
    SxLabelSlider* pressure = makePressureSlider();
    page.addPairRow(pressure,
                    makeMediaSlider(controlParts, "backgroundStrengthSlider", "Background Fill", &backgroundStrength,
                                    "Add shaded areas into the drawing. Helps to fill in space and give a softer look.",
                                    this),
                    false);
    page.setExtraSpaceBefore(pressure, 5);

    addArtisticFinishGroup(page);

    page.relayout();
    page.getController()->clearPendingVisibility();
    // Only queues the states, so it has to sit between the clearing above and the applying below.
    updateDrawTypeControls();
    page.applyVisibilityChanges(0, true);
    updateControls();
}

// Binds the slider to bristleStrength and returns it unplaced; the caller puts it in a row.
SxLabelSlider* ChalkEffect::makePressureSlider()
{
    return makeMediaSlider(controlParts, "bristleStrengthSlider", "Pressure", &bristleStrength,
                           "Controls the amount of pressure put into each stroke. More pressure shows less "
                           "texture and less pressure shows less texture. Similar to pushing down hard with a "
                           "pencil or very lightly.",
                           this);
}

void ChalkEffect::updateControls()
{
    if (mediaColorPicker != nullptr)
        mediaColorPicker->setVisible(effectStyleType == 1);
    if (!tabPages.empty())
    {
        // Drops requests left from an earlier pass, so that only the states queued for the current
        // drawType are applied.
        tabPages[0]->getController()->clearPendingVisibility();
        updateDrawTypeControls();
        tabPages[0]->applyVisibilityChanges(400, false);
    }
    StudioBaseEffect::updateControls();
}

// Queues visibility on the first page's controller without applying it; callers clear before and
// apply after.
void ChalkEffect::updateDrawTypeControls()
{
    if (tabPages.empty())
        return;
    SxLayoutController& column = *tabPages[0]->getController();
    // A drawType of 1 shows the outline slider and hides the shade controls, 2 does the reverse,
    // and any other value hides them all.
    if (outlineSizeSlider != nullptr)
        column.queueVisibility(outlineSizeSlider.getComponent(), drawType == 1);
    for (juce::Component* shade : {shadeStyleControl.getComponent(), shadeDirectionControl.getComponent()})
        if (shade != nullptr)
            column.queueVisibility(shade, drawType == 2);
}
