// The Fill Brush control panel: the four looks with their stroke colour, the stroke sliders and
// the finish group.
#include "layers/ChalkSmudgeEffect.h"

#include "widgets/SxColorPicker.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

namespace
{
// Indexed by effectStyleType, so the order has to match the looks in buildControlPanel.
// updateControls checks the range 0 to 3 before it reads an entry.
const char* const styleCaptions[4] = {"Style: Chalk", "Style: Charcoal", "Style: Colored Pencil", "Style: Pencil"};
} // namespace

void ChalkSmudgeEffect::colourPicked(SxColorPicker*, std::uint32_t)
{
    // The arguments are not needed, because the picker was bound to charcoalColor through
    // setColourValue. The change is reported as coming from the picker, or from null once the
    // picker is gone.
    controlChanged(charcoalColorPicker != nullptr ? charcoalColorPicker.getComponent() : nullptr);
}

void ChalkSmudgeEffect::clearControls()
{
    ChalkEffect::clearControls();
    charcoalColorPicker = nullptr;
}

void ChalkSmudgeEffect::buildControlPanel()
{
    // Starts from StudioBaseEffect's panel and passes over ChalkEffect's, since the rows are laid
    // out here in this medium's own order.
    StudioBaseEffect::buildControlPanel();
    SxMainTabComponent* adjustPage = beginAdjustPage();
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;

    addLayerOpacityRow(page);

    // The look and, for the single-colour looks, its stroke colour side by side.
    auto* holder = controlParts.make<SxLayoutComponent>(false, false);
    holder->setSize(page.getWidth(), 60);
    // The control is bound to the address of effectStyleType, so that field is the one place where
    // the chosen look is kept.
    auto* style = controlParts.make<SxLabelSegmentController>("effectStyleSegmentController", "Style", &effectStyleType,
                                                              false, false);
    style->setComponentID("effectStyleSegmentController");
    style->setControlChangedCallback(this);
    style->setSize(180, 53); // the colour picker sits to its right
    style->setTooltip({});
    const char* const looks[4] = {"Chalk", "Charcoal", "Colored Pencil", "Pencil"};
    for (int look = 0; look < 4; ++look)
    {
        // The segments show the numbers 1 to 4 while effectStyleType counts from 0, so segment 3
        // is style 2, Colored Pencil. The tooltips are added in the same order to carry the names.
        style->addSegments(juce::String(look + 1), 1);
        style->addSegmentTooltip(looks[look]);
    }
    style->buildSegments();
    holder->addAndMakeVisible(style);
    extraControl = style;
    const juce::Colour white = juce::Colours::white;
    auto* picker = controlParts.make<SxColorPicker>("charcoalColorPicker", white, white, false, false);
    picker->setComponentID("charcoalColorPicker");
    picker->setColourPickerCallback(this);
    picker->setColourValue(&charcoalColor);
    picker->setTooltip("Use this to choose the color of your strokes.");
    // The bounds follow the holder's width: in a holder 300 wide the picker spans 250 to 300
    // across and 8 to 57 down, which fits the height of 60.
    sx::setBounds(*picker, "parent.width - 50, 8, left + 50, top + 49");
    holder->addAndMakeVisible(picker);
    // A starting state only: the updateControls call that ends this method sets the visibility
    // again through isSingleColourStyle, which covers style 3 as well.
    picker->setVisible(effectStyleType == 1);
    charcoalColorPicker = picker;
    page.addSizedRow(holder, false);
    page.setExtraSpaceBefore(holder, -2);
    page.setExtraSpaceAfter(holder, 2);

    addStrokeSizeRow(page, &brushSize, &brushThickness);
    addFullWidthSliderRow(page, makeStrokeVariationSlider(&seed));

    addColorEnhanceGroup(page);

    addStrokeColorShiftRow(page, &strokeColorShift);

    SxLabelSlider* pressure = makePressureSlider();
    addFullWidthSliderRow(page, pressure);
    page.setExtraSpaceBefore(pressure, 5);

    addArtisticFinishGroup(page);

    page.relayout();
    // Runs last because it works through charcoalColorPicker and extraControl, which are set
    // above.
    updateControls();
}

void ChalkSmudgeEffect::updateControls()
{
    if (charcoalColorPicker != nullptr)
    {
        charcoalColorPicker->setVisible(isSingleColourStyle(effectStyleType));
        charcoalColorPicker->update(); // it sits in the style holder, outside the page's bound rows
    }
    // extraControl is ChalkEffect's general pointer, so the cast gives null when there is no panel
    // or another kind of control is held, and the caption is then left alone.
    if (auto* style = dynamic_cast<SxLabelSegmentController*>(extraControl.getComponent()))
        if (effectStyleType >= 0 && effectStyleType < 4)
            style->getLabel()->setText(styleCaptions[effectStyleType], juce::dontSendNotification);
    if (artisticFinishStrengthSlider != nullptr)
        artisticFinishStrengthSlider->getLabel()->setText(
            getEffectiveOverlayName() == "aNone" ? "Edge Blend" : "Artistic Edges", juce::dontSendNotification);
    ChalkEffect::updateControls();
}
