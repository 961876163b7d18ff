/*
 * Builds slider rows on top of the single slider that SxSlider creates, adding captions, further
 * sliders, a centre mark or buttons. Placement is done with edge expressions that refer to the row
 * or, through component IDs, to sibling sliders, so a part follows when the row is resized. In
 * rows with several sliders the inherited slider is the first, the extra ones have their own value
 * pointers, and listeners and refreshes are passed on to the whole set. Button clicks take a
 * separate path: the row listens to its buttons and hands the clicked one to its control-changed
 * callback.
 */
#include "widgets/SxSliderRows.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"

namespace
{
// A caption of the row, 190 x 23 (or as given) at the top left.
std::unique_ptr<juce::Label> addCaption(juce::Component& row, const juce::String& name, const juce::String& text,
                                        int x = 0, int y = 0, int width = 190)
{
    // Adding the label to the row does not transfer ownership. The caller must keep the returned
    // pointer in a member, or the label is deleted and disappears from the row.
    auto label = sxMakeCaptionLabel(name, text);
    row.addAndMakeVisible(label.get(), -1);
    label->setBounds(x, y, width, 23);
    return label;
}

std::unique_ptr<SxSliderBase> addExtraSlider(juce::Component& row, const juce::String& name,
                                             juce::Component* popupParent)
{
    // Using the same factory as the inherited slider gives the extra one the same range, start
    // value and release-only reporting. As with captions, the caller owns the result.
    auto slider = SxSlider::makeKitSlider(name, popupParent);
    row.addAndMakeVisible(slider.get(), -1);
    // Only a starting size; the rows replace it with an edge expression.
    slider->setSize(row.getWidth(), row.getHeight());
    return slider;
}

juce::Component* applicationComponent()
{
    // Gives null while no application host exists.
    auto* host = SxAppHost::getInstance();
    return host != nullptr ? &host->getAppComponent() : nullptr;
}
} // namespace

//==============================================================================
SxLabelRoundSlider::SxLabelRoundSlider(const juce::String& name, juce::Component* popupParent,
                                       const juce::String& caption)
    : SxSlider(name, popupParent)
{
    setBounds("0, 0, left + parent.width - 5, top + 37");
    mLabel = addCaption(*this, "SxLabelSliderLabel", caption);

    auto& slider = *getSlider();
    slider.setSize(getWidth(), getHeight());
    sx::setBounds(slider, "0, 0, left + parent.width - 5, top + 20");
    slider.setRange(0.0, 1.0, 0.01);
    slider.setScrollWheelEnabled(false);
    slider.setValue(0.5, juce::dontSendNotification);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Takes the parent as given: a null one replaces the application component that the base
    // constructor would have picked for the bubble.
    slider.setPopupDisplayEnabled(true, false, popupParent);
    slider.setChangeNotificationOnlyOnRelease(true);
    slider.setSliderStyle(juce::Slider::Rotary);
    // Replaces the bounds set above, giving the rotary style 40 pixels of height instead of 20.
    sx::setBounds(slider, "5, 0, left + parent.width - 5, top + 40");
}

SxLabelRoundSlider::~SxLabelRoundSlider() = default;

//==============================================================================
SxNegativeToOneLabelSlider::SxNegativeToOneLabelSlider(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption, const juce::String& secondCaption)
    : SxSlider(name, popupParent)
{
    setBounds("0, 0, left + parent.width - 5, top + 44");
    mLabel = addCaption(*this, "SxNegativeToOneLabelSliderLabel", caption);
    mSecondLabel = addCaption(*this, "SxNegativeToOneLabelSliderLabel2", secondCaption);
    // The label starts 53 pixels before the right edge and is 190 wide, so the row clips it: in a
    // row of 200 it starts at 147 and 53 pixels remain visible.
    sx::setBounds(*mSecondLabel, "parent.width - 53, 0, left + 190, top + 23");

    auto& slider = *getSlider();
    // The range spans 2, which is under the percentage limit, so the bubble shows -0.25 as "-25".
    slider.setRange(-1.0, 1.0, 0.01);
    // Moves the thumb from the base constructor's 0.5 to the middle of the new range, silently, so
    // no listener hears of it.
    slider.setValue(0.0, juce::dontSendNotification);
    sx::setBounds(slider, "5, 10, left + parent.width - 5, top + 34");
    slider.setComponentID("sliderControlComponent");

    mCentreMark = std::make_unique<SxImageComponent>(juce::String());
    mCentreMark->setImage(getInterfaceArt("slider_centre_mark"), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible(mCentreMark.get(), -1);
    // The size must be set before the expression below, which reads the mark's own width to centre
    // it.
    mCentreMark->setSize(2, 20);
    // The extra 3 allows for the slider starting at 5 rather than 0. In a row of 200 the slider
    // covers 5 to 200, with its middle at 102.5, and the mark covers 100 - 1 + 3 = 102 to 104.
    sx::setBounds(*mCentreMark, "(parent.width / 2) - (width / 2) + 3, 26, left + 2, top + 18");
    // Without this the mark could take clicks meant for the slider.
    mCentreMark->setInterceptsMouseClicks(false, false);
    mCentreMark->toBehind(&slider); // the thumb draws over the mark
}

SxNegativeToOneLabelSlider::~SxNegativeToOneLabelSlider() = default;

//==============================================================================
SxLabelTwoSliders::SxLabelTwoSliders(const juce::String& name, juce::Component* popupParent,
                                     const juce::String& caption, const juce::String& secondCaption)
    : SxSlider(name, popupParent)
{
    setBounds("0, 0, left + parent.width, top + 44");
    mLabel = addCaption(*this, "SxLabelTwoSlidersLabel", caption);
    mSecondLabel = addCaption(*this, "SxLabelTwoSlidersLabelSecondary", secondCaption);
    sx::setBounds(*mSecondLabel, "(parent.width / 2) - 5, 0, left + 190, top + 23");

    // Both sliders carry the same component name, so a listener has to tell them apart by pointer.
    mSecondSlider = addExtraSlider(*this, name, popupParent);
    // The sliders meet in the middle: in a row of 200 the first runs from 5 to 100 and the second
    // from 100 to 200, with the second caption starting at 95.
    sx::setBounds(*getSlider(), "5, 10, left + (parent.width / 2) - 5, top + 34");
    sx::setBounds(*mSecondSlider, "(parent.width / 2), 10, left + (parent.width / 2), top + 34");
}

SxLabelTwoSliders::~SxLabelTwoSliders() = default;

void SxLabelTwoSliders::setSecondValuePointer(float* value)
{
    // Binding does not move the thumb; call update() afterwards to show the field. The float must
    // outlive the binding, since later changes write through this pointer.
    mSecondSlider->setValuePointer(value);
}

void SxLabelTwoSliders::addSliderListener(juce::Slider::Listener* listener)
{
    // Checked here because the listener goes straight to the sliders, bypassing the base method
    // and its own null test.
    if (listener == nullptr)
        return;
    getSlider()->addListener(listener);
    mSecondSlider->addListener(listener);
}

void SxLabelTwoSliders::setSliderEnabled(bool enabled)
{
    // Goes through the slider's own method rather than plain setEnabled, so the look is applied
    // again as well.
    getSlider()->setSliderEnabled(enabled);
    mSecondSlider->setSliderEnabled(enabled);
}

void SxLabelTwoSliders::update()
{
    // Both refreshes are silent, so an owner can call this after changing its fields without being
    // notified in return.
    getSlider()->refreshFromBoundValue();
    mSecondSlider->refreshFromBoundValue();
}

//==============================================================================
SxLabelThreeSliders::SxLabelThreeSliders(const juce::String& name, juce::Component* popupParent,
                                         const juce::String& caption, const juce::String& secondCaption,
                                         const juce::String& thirdCaption)
    : SxSlider(name, popupParent)
{
    setBounds("0, 0, left + parent.width, top + 44");
    mLabel = addCaption(*this, "buttonLabel", caption, 0, 0, 80);
    mSecondLabel = addCaption(*this, "secondaryButtonLabel", secondCaption, 0, 0, 80);
    sx::setBounds(*mSecondLabel, "(parent.width / 3)*2 - 5, 0, left + 80, top + 23");
    mThirdLabel = addCaption(*this, "thirdButtonLabel", thirdCaption, 0, 0, 80);
    sx::setBounds(*mThirdLabel, "(parent.width / 3) - 5, 0, left + 80, top + 23");

    mSecondSlider = addExtraSlider(*this, name, popupParent);
    mThirdSlider = addExtraSlider(*this, name, popupParent);
    // The caption expressions at the end of this constructor find the sliders by these IDs;
    // renaming one means changing its expression too.
    getSlider()->setComponentID("firstSlider");
    mSecondSlider->setComponentID("secondSlider");
    mThirdSlider->setComponentID("thirdSlider");
    // In a row of 300 the sliders cover 5 to 105, 105 to 200 and 200 to 300. The middle one is 5
    // narrower because it starts 5 further right than its third of the row.
    sx::setBounds(*getSlider(), "5, 10, left + parent.width - (parent.width / 3 * 2), top + 34");
    sx::setBounds(*mSecondSlider,
                  "5 + (parent.width / 3), 10, left + parent.width - 5 - (parent.width / 3 * 2), top +\t34");
    sx::setBounds(*mThirdSlider, "(parent.width / 3 * 2), 10, left + parent.width - (parent.width / 3 * 2), top + 34");

    // Each caption follows its slider, whatever it was first given.
    sx::setBounds(*mLabel, "firstSlider.left-5, 0, left + 190, top + 23");
    // In a row of 300 the captions end up at 0, 100 and 195. The second was first placed at 195,
    // the third column, and moves to the middle here.
    sx::setBounds(*mSecondLabel, "secondSlider.left-5, 0, left + 190, top + 23");
    sx::setBounds(*mThirdLabel, "thirdSlider.left-5, 0, left + 190, top + 23");
}

SxLabelThreeSliders::~SxLabelThreeSliders() = default;

void SxLabelThreeSliders::setSecondValuePointer(float* value)
{
    // As with the second slider of the two-slider row, the new field shows only after update().
    mSecondSlider->setValuePointer(value);
}

void SxLabelThreeSliders::setThirdValuePointer(float* value)
{
    mThirdSlider->setValuePointer(value);
}

void SxLabelThreeSliders::addSliderListener(juce::Slider::Listener* listener)
{
    if (listener == nullptr)
        return;
    // The listener is added to the three sliders separately and receives the slider that changed
    // as its argument.
    for (auto* slider : {getSlider(), mSecondSlider.get(), mThirdSlider.get()})
        slider->addListener(listener);
}

void SxLabelThreeSliders::setSliderEnabled(bool enabled)
{
    for (auto* slider : {getSlider(), mSecondSlider.get(), mThirdSlider.get()})
        slider->setSliderEnabled(enabled);
}

void SxLabelThreeSliders::update()
{
    // Reads the three fields independently; a slider with nothing bound keeps its present value.
    for (auto* slider : {getSlider(), mSecondSlider.get(), mThirdSlider.get()})
        slider->refreshFromBoundValue();
}

//==============================================================================
SxRGBSlider::SxRGBSlider(const juce::String& name, juce::Component* popupParent, const juce::String&, bool compact)
    : SxSlider(name, popupParent)
{
    // The bubbles of the three sliders go to the application component, whatever popup parent was
    // passed in. If there is no host this is null.
    auto* bubbleParent = applicationComponent();
    // Compact captions are single letters beside their sliders; the wide ones are centred above
    // them, where the 190 matters to the placement below.
    const int labelWidth = compact ? 23 : 190;
    auto centredCaption = [&](const juce::String& labelName, const juce::String& text)
    {
        auto label = addCaption(*this, labelName, text, 0, 0, labelWidth);
        label->setJustificationType(juce::Justification::centred);
        return label;
    };
    mRedLabel = centredCaption("SxRGBSliderRedLabel", compact ? "R" : "Red");
    mGreenLabel = centredCaption("SxRGBSliderGreenLabel", compact ? "G" : "Green");
    mBlueLabel = centredCaption("SxRGBSliderBlueLabel", compact ? "B" : "Blue");

    mBlueSlider = addExtraSlider(*this, name + "Blue", bubbleParent);
    mGreenSlider = addExtraSlider(*this, name + "Green", bubbleParent);
    // The red slider is the inherited one, already given a bubble parent by the base constructor,
    // so it is switched to match the other two.
    getSlider()->setPopupDisplayEnabled(true, false, bubbleParent);
    getSlider()->setTooltip("Red Filter Strength.");
    mGreenSlider->setTooltip("Green Filter Strength.");
    mBlueSlider->setTooltip("Blue Filter Strength.");
    // These IDs link the layout: captions refer to their sliders, and in compact form the sliders
    // refer to one another.
    getSlider()->setComponentID("SxRGBSliderRedSlider");
    mGreenSlider->setComponentID("SxRGBSliderGreenSlider");
    mBlueSlider->setComponentID("SxRGBSliderBlueSlider");

    if (compact)
    {
        // The pieces add up to the row's width: 15 in front, two gaps of 30 and three sliders of a
        // third less 25. In a row of 300 they cover 15 to 90, 120 to 195 and 225 to 300.
        sx::setBounds(*getSlider(), "15, 0, left + (parent.width / 3 - 25), top + 34");
        // Chained to the red slider's right edge, as blue is to green's, so moving red shifts the
        // other two.
        sx::setBounds(*mGreenSlider, "SxRGBSliderRedSlider.right + 30, 0, left + (parent.width / 3) - 25, top +\t34");
        sx::setBounds(*mBlueSlider, "SxRGBSliderGreenSlider.right + 30, 0, left + (parent.width / 3) - 25, top + 34");
        // The letter begins 15 before its slider, inside the space left for it: at 0, 105 and 210
        // in a row of 300.
        sx::setBounds(*mRedLabel, "SxRGBSliderRedSlider.left - 15, 5, left + 20, top + 23");
        sx::setBounds(*mGreenLabel, "SxRGBSliderGreenSlider.left - 15, 5, left + 20, top + 23");
        sx::setBounds(*mBlueLabel, "SxRGBSliderBlueSlider.left - 15, 5, left + 20, top + 23");
    }
    else
    {
        // The same three columns as in the three-slider row.
        sx::setBounds(*getSlider(), "5, 10, left + parent.width - (parent.width / 3 * 2), top + 34");
        sx::setBounds(*mGreenSlider,
                      "5 + (parent.width / 3), 10, left + parent.width - 5 - (parent.width / 3 * 2), top +\t34");
        sx::setBounds(*mBlueSlider,
                      "(parent.width / 3 * 2), 10, left + parent.width - (parent.width / 3 * 2), top + 34");
        // Subtracting 95, half the label's width, puts the centred text over the slider's middle.
        // In a row of 300 red's middle is 50 + 5 = 55, so its label starts at -40; the part
        // outside the row is empty margin.
        sx::setBounds(*mRedLabel, "(SxRGBSliderRedSlider.width / 2) + SxRGBSliderRedSlider.left - 95, 0, left + "
                                  "190, top + 23");
        sx::setBounds(*mGreenLabel, "(SxRGBSliderGreenSlider.width / 2) + SxRGBSliderGreenSlider.left - 95, 0, "
                                    "left + 190, top + 23");
        sx::setBounds(*mBlueLabel, "(SxRGBSliderBlueSlider.width / 2) + SxRGBSliderBlueSlider.left - 95, 0, left + "
                                   "190, top + 23");
    }
}

SxRGBSlider::~SxRGBSlider() = default;

void SxRGBSlider::setGreenValuePointer(float* value)
{
    // The inherited setValuePointer binds red; green and blue have their own setters. None of them
    // refreshes the display.
    mGreenSlider->setValuePointer(value);
}

void SxRGBSlider::setBlueValuePointer(float* value)
{
    mBlueSlider->setValuePointer(value);
}

void SxRGBSlider::addSliderListener(juce::Slider::Listener* listener)
{
    if (listener == nullptr)
        return;
    // The inherited slider stands for red here, so a listener hears from the three channels
    // through one call.
    for (auto* slider : {getSlider(), mBlueSlider.get(), mGreenSlider.get()})
        slider->addListener(listener);
}

void SxRGBSlider::update()
{
    for (auto* slider : {getSlider(), mBlueSlider.get(), mGreenSlider.get()})
        slider->refreshFromBoundValue();
}

//==============================================================================
SxHueSelectionSlider::SxHueSelectionSlider(const juce::String& name, juce::Component* popupParent,
                                           const juce::String& caption)
    : SxSlider(name, popupParent)
{
    mHueLookAndFeel = std::make_unique<SxHueSelectSliderLookAndFeel>();
    // Set through the slider's own method so that it is remembered: a plain setLookAndFeel would
    // be undone the next time the slider is enabled or disabled.
    getSlider()->setSliderLookAndFeel(mHueLookAndFeel.get());

    setBounds("10, 0, left + parent.width, top + 67");
    mLabel = addCaption(*this, "SxHueSelectionSliderLabel", caption);
    // Starts under the caption and reaches the row's bottom edge: with a height of 67 it runs from
    // 19 to 67.
    sx::setBounds(*getSlider(), "0, 19, left + parent.width, top + parent.height - 19");
}

SxHueSelectionSlider::~SxHueSelectionSlider()
{
    // The slider outlives this row's look: hand it back the shared one first.
    getSlider()->setSliderLookAndFeel(getSharedSliderLookAndFeel());
}

void SxHueSelectionSlider::buttonClicked(juce::Button* button)
{
    // A click is dropped quietly while no callback is set.
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(button);
}

//==============================================================================
SxBlackAndWhiteButtonSlider::SxBlackAndWhiteButtonSlider(const juce::String& name, juce::Component* popupParent,
                                                         const juce::String& caption)
    : SxSlider(name, popupParent)
{
    // An empty caption leaves the plain inherited slider with its base placement. The label and
    // both buttons stay null, so code that reaches for them must allow for that.
    if (caption.isEmpty())
        return;
    setBounds("0, 0, left + parent.width, top + 44");
    mLabel = addCaption(*this, "SxLabelSliderLabel", caption);
    // Leaves room for the buttons with gaps of 5: in a row of 200 the slider covers 5 to 101,
    // white 106 to 150 and black 155 to 199.
    sx::setBounds(*getSlider(), "5, 10, left + parent.width - 104, top + 34");

    // The two buttons get different name endings, so whoever receives the click can tell them
    // apart by name as well as by pointer.
    mWhiteButton = std::make_unique<SxColorButton>(name + "white", juce::Colours::white, juce::Colours::black, true);
    addAndMakeVisible(mWhiteButton.get(), -1);
    sx::setBounds(*mWhiteButton, "parent.width - 94, 12, left + 44, top + 23");
    mBlackButton = std::make_unique<SxColorButton>(name + "black", juce::Colours::black, juce::Colours::white, true);
    addAndMakeVisible(mBlackButton.get(), -1);
    sx::setBounds(*mBlackButton, "parent.width - 45, 12, left + 44, top + 23");
    mWhiteButton->addListener(this);
    mBlackButton->addListener(this);
}

SxBlackAndWhiteButtonSlider::~SxBlackAndWhiteButtonSlider() = default;

void SxBlackAndWhiteButtonSlider::buttonClicked(juce::Button* button)
{
    // Passes the button itself, not the row; the slider's value and bound field are not touched
    // here.
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(button);
}

//==============================================================================
SxLabelSliderButton::SxLabelSliderButton(const juce::String& name, juce::Component* popupParent,
                                         const juce::String& caption, const juce::String& buttonText)
    : SxSlider(name, popupParent)
{
    setBounds("0, 0, left + parent.width, top + 23");
    mLabel = std::make_unique<SxLabel>("SxLabelSliderButton", caption);
    sxStyleCaption(*mLabel);
    mLabel->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setBounds(0, 0, 80, 23);
    mLabel->setJustificationType(juce::Justification::left);

    // The third expression is a right edge measured from the row, not from the slider's left. In a
    // row of 200 the slider covers 80 to 140 and the button 145 to 195; at a width of 140 nothing
    // is left for the slider.
    sx::setBounds(*getSlider(), juce::String(80) + ", 2, parent.width - 60, top + 23");

    mButton = std::make_unique<SxRoundRectangleButton>(name + "Button", buttonText, juce::String(), 3,
                                                       SxPixel{255, 69, 69, 69}, SxPixel{255, 129, 129, 129},
                                                       SxPixel{255, 79, 195, 212}, SxPixel{255, 59, 59, 59});
    addAndMakeVisible(mButton.get(), -1);
    sx::setBounds(*mButton, "parent.width - 55, 2, left + 50, top + 21");
    // The row owns the button it listens to, so the listener is there for as long as the button
    // can be clicked.
    mButton->addListener(this);
}

SxLabelSliderButton::~SxLabelSliderButton() = default;

void SxLabelSliderButton::buttonClicked(juce::Button* button)
{
    // Slider changes do not come this way; they reach owners through the slider's listeners.
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(button);
}
