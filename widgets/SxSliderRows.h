#pragma once
// Further labelled slider rows built on SxSlider: a rotary slider, a -1..1 slider with a centre
// mark, rows of two and three sliders, a red-green-blue row, a hue strip, and sliders with black
// and white chips or a push button beside them. Every extra slider is set up as the kit's are
// (SxSlider::makeKitSlider) and bound to a float of the owner. Message thread only.
#include "widgets/SxButtons.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxSlider.h"

/** A caption over a rotary slider. */
class SxLabelRoundSlider : public SxSlider
{
public:
    SxLabelRoundSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption);
    ~SxLabelRoundSlider() override;

    juce::Label& getLabel() { return *mLabel; }

private:
    std::unique_ptr<juce::Label> mLabel;
};

/** A slider from -1 to 1 (starting at 0) with a caption at each end and a mark at its centre. */
class SxNegativeToOneLabelSlider : public SxSlider
{
public:
    SxNegativeToOneLabelSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               const juce::String& secondCaption);
    ~SxNegativeToOneLabelSlider() override;

    juce::Label& getLabel() { return *mLabel; }
    juce::Label& getSecondLabel() { return *mSecondLabel; }
    SxImageComponent& getCentreMark() { return *mCentreMark; }

private:
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<juce::Label> mSecondLabel;
    std::unique_ptr<SxImageComponent> mCentreMark;
};

/** Two captioned sliders side by side, each bound to its own float. */
class SxLabelTwoSliders : public SxSlider
{
public:
    SxLabelTwoSliders(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                      const juce::String& secondCaption);
    ~SxLabelTwoSliders() override;

    void setSecondValuePointer(float* value);
    /** The owner's listener on both sliders (null is ignored). */
    void addSliderListener(juce::Slider::Listener* listener) override;
    void setSliderEnabled(bool enabled) override;
    void update() override;

    SxSliderBase& getSecondSlider() { return *mSecondSlider; }
    juce::Label& getLabel() { return *mLabel; }
    juce::Label& getSecondLabel() { return *mSecondLabel; }

private:
    std::unique_ptr<SxSliderBase> mSecondSlider;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<juce::Label> mSecondLabel;
};

/** Three captioned sliders side by side; each caption sits 5 pixels left of its slider. */
class SxLabelThreeSliders : public SxSlider
{
public:
    SxLabelThreeSliders(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                        const juce::String& secondCaption, const juce::String& thirdCaption);
    ~SxLabelThreeSliders() override;

    void setSecondValuePointer(float* value);
    void setThirdValuePointer(float* value);
    void addSliderListener(juce::Slider::Listener* listener) override;
    void setSliderEnabled(bool enabled) override;
    void update() override;

    SxSliderBase& getSecondSlider() { return *mSecondSlider; }
    SxSliderBase& getThirdSlider() { return *mThirdSlider; }
    juce::Label& getLabel() { return *mLabel; }
    juce::Label& getSecondLabel() { return *mSecondLabel; }
    juce::Label& getThirdLabel() { return *mThirdLabel; }

private:
    std::unique_ptr<SxSliderBase> mSecondSlider;
    std::unique_ptr<SxSliderBase> mThirdSlider;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<juce::Label> mSecondLabel;
    std::unique_ptr<juce::Label> mThirdLabel;
};

/** Red, green and blue sliders with their captions ("Red"... or, compact, "R"...). The inner slider
    is the red one; enabling or disabling the row touches it only. */
class SxRGBSlider : public SxSlider
{
public:
    /** `unusedCaption` is not shown. */
    SxRGBSlider(const juce::String& name, juce::Component* popupParent, const juce::String& unusedCaption,
                bool compact);
    ~SxRGBSlider() override;

    void setRedValuePointer(float* value) { setValuePointer(value); }
    void setGreenValuePointer(float* value);
    void setBlueValuePointer(float* value);
    void addSliderListener(juce::Slider::Listener* listener) override;
    void update() override;

    SxSliderBase& getGreenSlider() { return *mGreenSlider; }
    SxSliderBase& getBlueSlider() { return *mBlueSlider; }
    juce::Label& getRedLabel() { return *mRedLabel; }
    juce::Label& getGreenLabel() { return *mGreenLabel; }
    juce::Label& getBlueLabel() { return *mBlueLabel; }

private:
    std::unique_ptr<SxSliderBase> mBlueSlider;
    std::unique_ptr<SxSliderBase> mGreenSlider;
    std::unique_ptr<juce::Label> mRedLabel;
    std::unique_ptr<juce::Label> mGreenLabel;
    std::unique_ptr<juce::Label> mBlueLabel;
};

/** A caption over a slider drawn as a hue strip. */
class SxHueSelectionSlider : public SxSlider, public juce::Button::Listener, public SxControlChangedCallback
{
public:
    SxHueSelectionSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption);
    ~SxHueSelectionSlider() override;

    /** Told of button clicks; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    juce::Label& getLabel() { return *mLabel; }

    void paint(juce::Graphics&) override {}
    void buttonClicked(juce::Button* button) override;
    void controlChanged(juce::Component*) override {}

private:
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::unique_ptr<SxHueSelectSliderLookAndFeel> mHueLookAndFeel;
    std::unique_ptr<juce::Label> mLabel;
};

/** A captioned slider with a white and a black chip; a chip click tells the owner with the chip.
    An empty caption builds the slider alone. */
class SxBlackAndWhiteButtonSlider : public SxSlider, public juce::Button::Listener
{
public:
    SxBlackAndWhiteButtonSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption);
    ~SxBlackAndWhiteButtonSlider() override;

    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    /** Null for an empty caption. */
    SxColorButton* getWhiteButton() const { return mWhiteButton.get(); }
    SxColorButton* getBlackButton() const { return mBlackButton.get(); }

    void buttonClicked(juce::Button* button) override;

private:
    std::unique_ptr<SxColorButton> mWhiteButton;
    std::unique_ptr<SxColorButton> mBlackButton;
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::unique_ptr<juce::Label> mLabel;
};

/** A caption, a slider and a push button in one 23-pixel line; a click tells the owner with the
    button. */
class SxLabelSliderButton : public SxSlider, public juce::Button::Listener
{
public:
    SxLabelSliderButton(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                        const juce::String& buttonText);
    ~SxLabelSliderButton() override;

    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    SxLabel& getLabel() { return *mLabel; }
    SxRoundRectangleButton& getButton() { return *mButton; }

    void buttonClicked(juce::Button* button) override;

private:
    std::unique_ptr<SxLabel> mLabel;
    std::unique_ptr<SxRoundRectangleButton> mButton;
    SxControlChangedCallback* mControlChangedCallback = nullptr;
};
