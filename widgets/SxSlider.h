#pragma once
// Sliders bound by pointer to a float or byte field of their owner. The kit's sliders write the
// field when the mouse is released (not while dragging) and only then tell their listeners, who
// hear of it asynchronously; while a render reads the fields, only once it has ended. Message thread
// only.
#include "widgets/SxComponent.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLookAndFeels.h"

#include <memory>

#include <cstdint>

/** A framework slider that writes its value into a bound float or byte whenever it sends a change
    notification, shows narrow ranges as percentages, and uses the shared slider look. */
class SxSliderBase : public juce::Slider
{
public:
    /** Sets the component name; horizontal, no scroll wheel, nothing bound. */
    explicit SxSliderBase(const juce::String& name);
    ~SxSliderBase() override;

    /** The look the slider keeps (getSharedSliderLookAndFeel unless a row gives its own); not
        owned, never deleted here. Applied at once and again whenever the slider is enabled. */
    void setSliderLookAndFeel(SxSliderLookAndFeel* look);
    SxSliderLookAndFeel* getSliderLookAndFeel() const noexcept { return mLookAndFeel; }

    /** Binds a float; a byte bound earlier stays bound (both are then written). */
    void setValuePointer(float* value);
    /** Binds a byte and drops a bound float. */
    void setByteValuePointer(std::uint8_t* value);
    /** The owner's fields; not owned, either may be null. The owner keeps them alive. */
    float* getValuePointer() const noexcept { return mFloatValue; }
    std::uint8_t* getByteValuePointer() const noexcept { return mByteValue; }

    /** Shows the bound value(s) without writing anything back or notifying anybody. */
    void refreshFromBoundValue();

    /** Re-applies the shared look, then enables or disables the slider. */
    virtual void setSliderEnabled(bool enabled);

    void paint(juce::Graphics& g) override;
    /** Writes the bound float (the value) and byte (the value truncated, low 8 bits) whenever the
        slider sends a change, before its listeners hear of it: at once, or while SxSettingsGate is
        closed when it opens (the slider's value then). */
    void valueChanged() override;
    /** The nearest whole number (ties to even) plus the text suffix; ranges narrower than 3 are
        shown times 100. */
    juce::String getTextFromValue(double value) override;
    /** Reads the leading number (after blanks, a suffix and leading '+' signs are removed); text
        that does not start with a number gives 0. Ranges narrower than 3 divide by 100. */
    double getValueFromText(const juce::String& text) override;

private:
    void writeBoundValue();

    SxSliderLookAndFeel* mLookAndFeel = nullptr;
    float* mFloatValue = nullptr;
    std::uint8_t* mByteValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxSliderBase)
};

/** The kit's slider control: one SxSliderBase child on a 0..1 range in steps of 0.01, no text
    box, a value bubble while dragging, change notification only at mouse release. */
class SxSlider : public SxComponent, public juce::Slider::Listener
{
public:
    /** `popupParent` hosts the value bubble; null means the application component. Not owned. */
    SxSlider(const juce::String& name, juce::Component* popupParent);
    ~SxSlider() override;

    /** A slider set up as the kit's are: `name`, range 0..1 in steps of 0.01, value 0.5, no text box,
        no scroll wheel, a value bubble in `popupParent` (taken as given, null included), change
        notification only at mouse release. Rows with several sliders make their extra ones so. */
    static std::unique_ptr<SxSliderBase> makeKitSlider(const juce::String& name, juce::Component* popupParent);

    /** The inner slider, a child; owners reach it for range, tooltip and the like. */
    SxSliderBase* getSlider() const noexcept { return mSlider.get(); }

    /** Binds the float; does not refresh the display (call update()). */
    void setValuePointer(float* value);
    /** Shows the bound value without notifying anybody. */
    void update() override;

    /** Adds a listener to the inner slider (null is ignored). Not owned. */
    virtual void addSliderListener(juce::Slider::Listener* listener);
    virtual void setSliderEnabled(bool enabled);

    // The control listens to its own slider and ignores it; owners register themselves.
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}

private:
    std::unique_ptr<SxSliderBase> mSlider;
};

/** An SxSlider row with a caption above the slider (44 high) or beside it (34 high). */
class SxLabelSlider : public SxSlider
{
public:
    SxLabelSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                  bool inlineCaption);

    /** The caption, a child named "SxLabelSliderLabel"; clicks pass through it. */
    SxLabel* getLabel() const noexcept { return mLabel.get(); }
    bool mInlineCaption = false;

    /** Moves the caption and the slider; the row's own height stays. */
    void setInlineCaption(bool inlineCaption);

    /** The caption never reaches past a narrow row (half of a pair row), nor the slider past a
        low one. */
    void resized() override;

private:
    void placeParts();
    void placeSliderBelowCaption();

    std::unique_ptr<SxLabel> mLabel;
};
