#pragma once
// The preferences page: where saved pictures go, tooltips, the picture view's background colour and
// rebuilding the built-in presets. Every change is written to the application's settings file at
// once. Message thread only.
#include "widgets/SxButtons.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxMenuButtons.h"

class SxPreferenceComponent : public SxComponent,
                              public juce::Button::Listener,
                              public SxControlChangedCallback,
                              public SxColorPickerCallback
{
public:
    /** Builds the page from the settings; meant for 450 x 235. */
    SxPreferenceComponent();
    ~SxPreferenceComponent() override;

    SxCheckbox& getUseImageLocationBox() { return *mUseImageLocationBox; }
    SxCheckbox& getUseSaveLocationBox() { return *mUseSaveLocationBox; }
    SxCheckbox& getShowTooltipsBox() { return *mShowTooltipsBox; }
    SxLabelColorPicker& getColourChip() { return *mColourChip; }
    juce::ImageButton& getRebuildButton() { return *mRebuildButton; }
    SxThreeImageButton& getDoneButton() { return *mDoneButton; }
    /** The edited colour (SxPixel packing). */
    std::uint32_t getBackgroundColour() const { return mBackgroundColour; }

    void buttonClicked(juce::Button* button) override;
    void controlChanged(juce::Component* control) override;
    void colourPicked(SxColorPicker*, std::uint32_t) override {}

private:
    std::uint32_t mBackgroundColour = 0;
    std::vector<std::unique_ptr<juce::Component>> mParts;
    std::unique_ptr<SxCheckbox> mUseImageLocationBox;
    std::unique_ptr<SxCheckbox> mUseSaveLocationBox;
    std::unique_ptr<SxCheckbox> mShowTooltipsBox;
    std::unique_ptr<SxLabelColorPicker> mColourChip;
    std::unique_ptr<juce::ImageButton> mRebuildButton;
    std::unique_ptr<juce::Label> mRebuildLabel;
    std::unique_ptr<SxThreeImageButton> mDoneButton;
};
