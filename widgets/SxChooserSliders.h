#pragma once
// Control-panel rows that pair a bound slider with a second chooser at the right end: a colour chip
// or a 50 x 50 picture chooser. Message thread only.
#include "widgets/GenericImageList.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxSlider.h"

/** A slider with a caption and a colour chip bound to a 4-byte colour of the owner. */
class SxColorChipSelectionSlider : public SxSlider, public SxColorPickerCallback
{
public:
    /** `colourValue` is the owner's colour (SxPixel packing), not owned. The chip shows light sky
        blue until the first update(). `inlineCaption` puts the caption beside the slider. */
    SxColorChipSelectionSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               std::uint32_t* colourValue, bool dialogPicker, bool inlineCaption);
    ~SxColorChipSelectionSlider() override;

    /** Told after a picked colour was written; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    /** Rebinds the colour; nothing is redrawn until update(). */
    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }

    SxColorPicker& getColourPicker() { return *mColourPicker; }
    juce::Label& getLabel() { return *mLabel; }

    /** Refreshes the slider and the chip from the bound values without telling anybody. */
    void update() override;
    /** Writes the picked colour, tells the owner, then shows it. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

private:
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::uint32_t* mColourValue;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<SxColorPicker> mColourPicker;
};

/** A slider with a caption and a 50 x 50 picture chooser (its panel slides out). */
class SxLabelImageListSlider : public SxSlider
{
public:
    /** Entries from the content bundle `sourceName`. An empty caption builds neither caption nor
        chooser. `compact` makes a 50-high row with a narrower caption. */
    SxLabelImageListSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                           const juce::String& sourceName, const juce::String& title, bool fullScreen, bool useCallOut,
                           const juce::String& callOutBounds, bool showNumbers, bool showSelectionFrame, bool compact);
    /** Entries from memory (not owned; they must outlive the row). */
    SxLabelImageListSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                           const SxImageListEntries& entries, const juce::String& title, bool fullScreen,
                           bool useCallOut, const juce::String& callOutBounds, bool showNumbers,
                           bool showSelectionFrame);
    ~SxLabelImageListSlider() override;

    /** When set (not owned), update() selects the picture of that name. */
    void setSelectedImageName(const juce::String* name) { mSelectedImageName = name; }
    /** Selects the picture of that name (tells nobody). */
    virtual void setSelectedImage(const juce::String& name);
    void update() override;

    /** The chooser and caption; null for an empty caption. */
    GenericImageList* getImageList() const { return mImageList.get(); }
    juce::Label* getLabel() const { return mLabel.get(); }

private:
    void build(const juce::String& caption, const juce::String& title, bool fullScreen, bool useCallOut,
               const juce::String& callOutBounds, bool showNumbers, bool showSelectionFrame, bool compact,
               const std::function<void(GenericImageList&)>& setEntries);

    const juce::String* mSelectedImageName = nullptr;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<GenericImageList> mImageList;
};
