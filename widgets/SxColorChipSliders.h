#pragma once
// Relatives of the colour-chip slider row: a bound slider with one or two colour chips and, in
// some rows, a direction pad, a second slider or a picture chooser. A chip writes the owner's
// colour (SxPixel packing) before the owner is told; a chip without a bound colour writes nothing.
// Chips show light sky blue until the first update(). Message thread only.
#include "widgets/GenericImageList.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxOffsetControl.h"
#include "widgets/SxSlider.h"

/** Base of the rows: the caption, the told owner and the chips' shared set-up. */
class SxColorChipRowBase : public SxSlider, public SxColorPickerCallback
{
public:
    /** Told after a picked colour was written; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    juce::Label& getLabel() { return *mLabel; }

protected:
    SxColorChipRowBase(const juce::String& name, juce::Component* popupParent, const juce::String& caption);
    ~SxColorChipRowBase() override;

    /** A chip named after the row plus `suffix`, reporting to this row. */
    std::unique_ptr<SxColorPicker> makeChip(const juce::String& suffix, bool dialogPicker);
    /** Shows the bound colour on the chip (a null binding keeps what it shows) and repaints it. */
    static void showBound(SxColorPicker& chip, const std::uint32_t* bound);
    /** Writes `colour` when bound, tells the owner with `reported`, then runs update() unless the
        owner deleted the row meanwhile. */
    void takeColour(std::uint32_t* bound, std::uint32_t colour, juce::Component* reported);

    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::unique_ptr<juce::Label> mLabel;
};

/** A caption, a slider, a direction pad and a colour chip. */
class SxLabelSliderColorPickerRoundSlider : public SxColorChipRowBase
{
public:
    SxLabelSliderColorPickerRoundSlider(const juce::String& name, juce::Component* popupParent,
                                        const juce::String& caption, std::uint32_t* colourValue, bool dialogPicker);
    ~SxLabelSliderColorPickerRoundSlider() override;

    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }
    SxOffsetControl& getOffsetControl() { return *mOffsetControl; }
    SxColorPicker& getColourPicker() { return *mColourPicker; }

    void update() override;
    /** Writes the colour, tells the owner with the row. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

private:
    std::unique_ptr<SxOffsetControl> mOffsetControl;
    std::unique_ptr<SxColorPicker> mColourPicker;
    std::uint32_t* mColourValue;
};

/** A caption, a slider, a direction pad and two colour chips ("...Color", "...Color2"). */
class SxLabelSliderDualColorPickerRoundSlider : public SxColorChipRowBase
{
public:
    SxLabelSliderDualColorPickerRoundSlider(const juce::String& name, juce::Component* popupParent,
                                            const juce::String& caption, std::uint32_t* colourValue,
                                            std::uint32_t* secondColourValue, bool dialogPicker);
    ~SxLabelSliderDualColorPickerRoundSlider() override;

    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }
    void setSecondColourPointer(std::uint32_t* colourValue) { mSecondColourValue = colourValue; }
    SxOffsetControl& getOffsetControl() { return *mOffsetControl; }
    SxColorPicker& getColourPicker() { return *mColourPicker; }
    SxColorPicker& getSecondColourPicker() { return *mSecondColourPicker; }

    void update() override;
    /** The colour goes to the field the chip's name points at ("color2" before "color", any case);
        the owner is told with the chip. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

private:
    std::unique_ptr<SxOffsetControl> mOffsetControl;
    std::unique_ptr<SxColorPicker> mColourPicker;
    std::unique_ptr<SxColorPicker> mSecondColourPicker;
    std::uint32_t* mColourValue;
    std::uint32_t* mSecondColourValue;
};

/** Two captioned sliders and a colour chip. */
class SxColorChipDualSelectionSlider : public SxColorChipRowBase
{
public:
    SxColorChipDualSelectionSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                                   const juce::String& secondCaption, std::uint32_t* colourValue, bool dialogPicker);
    ~SxColorChipDualSelectionSlider() override;

    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }
    void setSecondValuePointer(float* value);
    /** The owner's listener on both sliders (null is ignored). */
    void addSliderListener(juce::Slider::Listener* listener) override;
    void setSliderEnabled(bool enabled) override;
    SxColorPicker& getColourPicker() { return *mColourPicker; }
    SxSliderBase& getSecondSlider() { return *mSecondSlider; }
    juce::Label& getSecondLabel() { return *mSecondLabel; }

    void update() override;
    /** Writes the colour, tells the owner with the row. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

private:
    std::unique_ptr<SxColorPicker> mColourPicker;
    std::uint32_t* mColourValue;
    std::unique_ptr<SxSliderBase> mSecondSlider;
    std::unique_ptr<juce::Label> mSecondLabel;
};

/** A caption, a slider and two colour chips 54 pixels apart at the right end. */
class SxTwoColorChipSelectionSlider : public SxColorChipRowBase
{
public:
    SxTwoColorChipSelectionSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                                  std::uint32_t* colourValue, std::uint32_t* secondColourValue, bool dialogPicker);
    ~SxTwoColorChipSelectionSlider() override;

    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }
    void setSecondColourPointer(std::uint32_t* colourValue) { mSecondColourValue = colourValue; }
    SxColorPicker& getColourPicker() { return *mColourPicker; }
    SxColorPicker& getSecondColourPicker() { return *mSecondColourPicker; }

    void update() override;
    /** The first chip's colour goes to the first field, the second's to the second; the owner is
        told with the row. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

private:
    std::unique_ptr<SxColorPicker> mColourPicker;
    std::unique_ptr<SxColorPicker> mSecondColourPicker;
    std::uint32_t* mColourValue;
    std::uint32_t* mSecondColourValue;
};

/** A caption, a slider, a colour chip and a 50 x 50 picture chooser. */
class SxColorChipImageListSlider : public SxColorChipRowBase
{
public:
    /** Entries from the content bundle `sourceName`. `flag` is the chooser's full-screen flag and
        the chip's dialog flag. */
    SxColorChipImageListSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               std::uint32_t* colourValue, const juce::String& sourceName, const juce::String& title,
                               bool flag);
    /** Entries from memory (not owned; they must outlive the row). */
    SxColorChipImageListSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               std::uint32_t* colourValue, const SxImageListEntries& entries, const juce::String& title,
                               bool flag);
    ~SxColorChipImageListSlider() override;

    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }
    /** Selects the chooser's picture of that name (tells nobody). */
    virtual void setSelectedImage(const juce::String& name);
    GenericImageList& getImageList() { return *mImageList; }
    SxColorPicker& getColourPicker() { return *mColourPicker; }

    /** Refreshes the slider and the chip; the chooser keeps its choice. */
    void update() override;
    /** Writes the colour, tells the owner with the chip. */
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;

private:
    void build(const juce::String& title, bool flag, const std::function<void(GenericImageList&)>& setEntries);

    std::unique_ptr<GenericImageList> mImageList;
    std::unique_ptr<SxColorPicker> mColourPicker;
    std::uint32_t* mColourValue;
};
