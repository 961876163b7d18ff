/*
 * Carries a float or byte field to the screen and back through a slider. When the framework
 * reports a change, the slider hands a write to SxSettingsGate, and the value lands in the bound
 * field once the gate lets it through. The other way, a refresh copies the field into the slider
 * without notification, so displaying a value cannot start a write. The control around the slider
 * fixes its range, value bubble and release-only reporting, and the captioned row adds a label and
 * recomputes the slider's place when its size or caption mode changes.
 */
#include "widgets/SxSlider.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxLookAndFeels.h"
#include "widgets/SxSettingsGate.h"

#include <cmath>

namespace
{
// Ranges narrower than this are shown and typed as percentages.
constexpr double percentRangeLimit = 3.0;
/** A caption above its slider is this wide unless its row is narrower. */
constexpr int captionWidth = 190;
/** Below its caption the slider's track runs at this height. The slider is no higher than its
    thumb needs: a taller one would reach into the next row of the column (rows overlap a little)
    and take the clicks meant for that row's top. */
constexpr int trackCentreY = 27, sliderHeight = 26;

} // namespace

//==============================================================================
SxSliderBase::SxSliderBase(const juce::String& name)
{
    setName(name);
    mLookAndFeel = getSharedSliderLookAndFeel();
    setSliderStyle(juce::Slider::LinearHorizontal);
    setLookAndFeel(mLookAndFeel);
    setScrollWheelEnabled(false);
}

SxSliderBase::~SxSliderBase()
{
    // Drops the reference to the look, which this class does not own, before the base class is
    // torn down.
    setLookAndFeel(nullptr);
}

void SxSliderBase::setSliderLookAndFeel(SxSliderLookAndFeel* look)
{
    mLookAndFeel = look;
    setLookAndFeel(look);
}

void SxSliderBase::setValuePointer(float* value)
{
    // Null unbinds the float, as reading and writing both test for it. The display stays as it was
    // until a refresh.
    mFloatValue = value;
}

void SxSliderBase::setByteValuePointer(std::uint8_t* value)
{
    mFloatValue = nullptr;
    mByteValue = value;
}

void SxSliderBase::refreshFromBoundValue()
{
    // The slider clamps what it shows to its range, but the field is untouched: 1.4 on a 0..1
    // range shows as 1.0 and stays 1.4 until the user changes it.
    if (mFloatValue != nullptr)
        setValue((double)*mFloatValue, juce::dontSendNotification);
    // Read second, so with both fields bound the byte decides what is shown.
    if (mByteValue != nullptr)
        setValue((double)*mByteValue, juce::dontSendNotification);
}

void SxSliderBase::setSliderEnabled(bool enabled)
{
    setLookAndFeel(mLookAndFeel);
    setEnabled(enabled);
}

void SxSliderBase::paint(juce::Graphics& g)
{
    juce::Slider::paint(g);
}

void SxSliderBase::valueChanged()
{
    // While a render reads the bound fields the thumb moves, and the value reaches them afterwards.
    SxSettingsGate::hold(
        [slider = juce::Component::SafePointer<SxSliderBase>(this)]
        {
            // A held write can come due after the slider has been deleted; the safe pointer is
            // null by then and the write is dropped.
            if (slider != nullptr)
                slider->writeBoundValue();
        });
    juce::Slider::valueChanged();
}

void SxSliderBase::writeBoundValue()
{
    const double value = getValue();
    if (mFloatValue != nullptr)
        *mFloatValue = (float)value;
    // Truncation comes before the mask: 200.9 stores 200, 300 wraps to 44 and -1 to 255.
    if (mByteValue != nullptr)
        *mByteValue = (std::uint8_t)((int)std::trunc(value) & 0xff);
}

juce::String SxSliderBase::getTextFromValue(double value)
{
    // On 0..1 the value 0.37 reads "37"; -1..1 spans 2, so it counts as narrow too and -0.5 reads
    // "-50".
    if (getMaximum() - getMinimum() < percentRangeLimit)
        value *= 100.0;
    return juce::String(juce::roundToInt(value)) + getTextValueSuffix();
}

double SxSliderBase::getValueFromText(const juce::String& text)
{
    auto t = text.trimStart();
    const auto suffix = getTextValueSuffix();
    if (suffix.isNotEmpty() && t.endsWith(suffix))
        t = t.dropLastCharacters(suffix.length());
    while (t.startsWithChar('+'))
        t = t.substring(1).trimStart();

    // Parsing stops at the first other character, so trailing words do no harm. With the suffix
    // "%" on a 0..1 range, "+45%" becomes "45" and then 0.45.
    double value = t.initialSectionContainingOnly("0123456789.,-").getDoubleValue();
    if (getMaximum() - getMinimum() < percentRangeLimit)
        value /= 100.0;
    return value;
}

//==============================================================================
SxSlider::SxSlider(const juce::String& name, juce::Component* popupParent)
{
    setName(name);
    // Without an application host the parent stays null, and the framework then shows the bubble
    // in a desktop window.
    if (popupParent == nullptr)
        if (auto* host = SxAppHost::getInstance())
            popupParent = &host->getAppComponent();
    mSlider = makeKitSlider(name, popupParent);
    addAndMakeVisible(mSlider.get(), -1);
    mSlider->setSize(getWidth(), getHeight());
    // The four expressions are the left, top, right and bottom edges: in a parent 200 wide the
    // slider runs from 0 to 195.
    sx::setBounds(*mSlider, "0, 0, left + parent.width - 5, top + 20");
    mSlider->addListener(this);
}

std::unique_ptr<SxSliderBase> SxSlider::makeKitSlider(const juce::String& name, juce::Component* popupParent)
{
    auto slider = std::make_unique<SxSliderBase>(name);
    slider->setRange(0.0, 1.0, 0.01);
    slider->setScrollWheelEnabled(false);
    slider->setValue(0.5, juce::dontSendNotification);
    slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider->setPopupDisplayEnabled(true, false, popupParent);
    // Also keeps valueChanged, and with it the write to the bound field, from running during a
    // drag.
    slider->setChangeNotificationOnlyOnRelease(true);
    return slider;
}

SxSlider::~SxSlider()
{
    // The inner slider goes while this listener is still whole.
    mSlider.reset();
}

void SxSlider::setValuePointer(float* value)
{
    mSlider->setValuePointer(value);
}

void SxSlider::update()
{
    mSlider->refreshFromBoundValue();
}

void SxSlider::addSliderListener(juce::Slider::Listener* listener)
{
    if (listener != nullptr)
        mSlider->addListener(listener);
}

void SxSlider::setSliderEnabled(bool enabled)
{
    mSlider->setSliderEnabled(enabled);
}

//==============================================================================
SxLabelSlider::SxLabelSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                             bool inlineCaption)
    : SxSlider(name, popupParent), mInlineCaption(inlineCaption)
{
    // Sizing the row can call resized before the caption exists, hence the null test there.
    setBounds("0, 0, left + parent.width, top + 44");
    if (mInlineCaption)
        setBounds("0, 0, left + parent.width, top + 34");

    mLabel = std::make_unique<SxLabel>("SxLabelSliderLabel", caption);
    sxStyleCaption(*mLabel);
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setSize(captionWidth, 23);
    mLabel->setTopLeftPosition(0, mInlineCaption ? 5 : 0);
    mLabel->setJustificationType(juce::Justification::left);
    mLabel->setInterceptsMouseClicks(false, false);

    placeParts();
}

void SxLabelSlider::setInlineCaption(bool inlineCaption)
{
    mInlineCaption = inlineCaption;
    mLabel->setTopLeftPosition(0, mInlineCaption ? 5 : 0);
    placeParts();
}

void SxLabelSlider::resized()
{
    SxSlider::resized();
    if (mLabel != nullptr)
        mLabel->setSize(juce::jmin(captionWidth, getWidth()), mLabel->getHeight());
    if (!mInlineCaption)
        placeSliderBelowCaption();
}

void SxLabelSlider::placeParts()
{
    if (mInlineCaption)
    {
        // The caption's text width is baked in as a number, so a changed text needs this call
        // again. With a text 60 wide in a row of 200, the slider runs from 60 to 200.
        sx::setBounds(*getSlider(), juce::String(mLabel->getTextWidth()) + ", 2, left + parent.width - left, top + 34");
    }
    else
    {
        // A positioner left from the inline layout would move the slider again and override the
        // bounds set next.
        sx::setPositioner(*getSlider(), nullptr);
        placeSliderBelowCaption();
    }
}

// A row 44 high gives the full 26, from 14 to 40. At 34 the height is 2 * (34 - 27) = 14, from 20
// to 34; at 27 or less it is 0.
void SxLabelSlider::placeSliderBelowCaption()
{
    // A row too low for the whole slider narrows it around its track, which stays where it is.
    const int height = juce::jlimit(0, sliderHeight, 2 * (getHeight() - trackCentreY));
    getSlider()->setBounds(5, trackCentreY - height / 2, juce::jmax(0, getWidth() - 5), height);
}
