#pragma once
// Rows of five or six colour pickers, or seven colour buttons, under one caption, each control
// bound to one colour of the owner (SxPixel packing). Message thread only.
#include "widgets/SxButtons.h"
#include "widgets/SxColorPicker.h"

#include <array>
#include <vector>

/** A caption over `count` pickers, each bound to one of the owner's colours. The pickers show
    light sky blue until the first update(). A picked colour that differs from the bound one is
    written, the owner is told with the row, and every picker shows its bound colour again. */
template <size_t count>
class SxLabelColorPickersRow : public SxComponent, public juce::Button::Listener, public SxColorPickerCallback
{
public:
    /** Told after a colour was written; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }

    SxColorPicker& getColourPicker(size_t index) { return *mColourPickers.at(index); }
    juce::Label& getLabel() { return *mLabel; }

    /** Shows every bound colour (a picker without one keeps what it shows). */
    void update() override;
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;
    /** Tells the owner with the row (reached only when an owner registers the row with a button). */
    void buttonClicked(juce::Button* button) override;
    void resized() override;

protected:
    SxLabelColorPickersRow(const juce::String& name, const juce::String& caption,
                           const std::array<std::uint32_t*, count>& colourValues, bool dialogMode,
                           const juce::String& rowBounds);
    ~SxLabelColorPickersRow() override;

    void setColourPointer(size_t index, std::uint32_t* colourValue) { mColourValues.at(index) = colourValue; }
    /** x of the first control and of each next one, for a row `width` wide. */
    virtual std::array<int, count> controlPositions(int width) const = 0;

    std::array<std::unique_ptr<SxColorPicker>, count> mColourPickers;
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::array<std::uint32_t*, count> mColourValues;

private:
    std::unique_ptr<juce::Label> mLabel;
};

class SxLabelFiveColorPickers : public SxLabelColorPickersRow<5>
{
public:
    SxLabelFiveColorPickers(const juce::String& name, const juce::String& caption, std::uint32_t* colour1,
                            std::uint32_t* colour2, std::uint32_t* colour3, std::uint32_t* colour4,
                            std::uint32_t* colour5, bool dialogMode);

    void setColourPointer1(std::uint32_t* value) { setColourPointer(0, value); }
    void setColourPointer2(std::uint32_t* value) { setColourPointer(1, value); }
    void setColourPointer3(std::uint32_t* value) { setColourPointer(2, value); }
    void setColourPointer4(std::uint32_t* value) { setColourPointer(3, value); }
    void setColourPointer5(std::uint32_t* value) { setColourPointer(4, value); }

protected:
    std::array<int, 5> controlPositions(int width) const override;
};

class SxLabelSixColorPickers : public SxLabelColorPickersRow<6>
{
public:
    SxLabelSixColorPickers(const juce::String& name, const juce::String& caption, std::uint32_t* colour1,
                           std::uint32_t* colour2, std::uint32_t* colour3, std::uint32_t* colour4,
                           std::uint32_t* colour5, std::uint32_t* colour6, bool dialogMode);

    void setColourPointer1(std::uint32_t* value) { setColourPointer(0, value); }
    void setColourPointer2(std::uint32_t* value) { setColourPointer(1, value); }
    void setColourPointer3(std::uint32_t* value) { setColourPointer(2, value); }
    void setColourPointer4(std::uint32_t* value) { setColourPointer(3, value); }
    void setColourPointer5(std::uint32_t* value) { setColourPointer(4, value); }
    void setColourPointer6(std::uint32_t* value) { setColourPointer(5, value); }
    /** The same tool-tip on all six pickers. */
    void setTooltips(const juce::String& text);

protected:
    std::array<int, 6> controlPositions(int width) const override;
};

/** A caption over seven colour buttons showing (opaque) the owner's colours, which the row reads
    once, at construction. A click tells the owner with the clicked button (named after the row
    with its digit 0-6 appended). */
class SxLabelSevenColorButton : public SxComponent, public juce::Button::Listener
{
public:
    /** `colours` holds the owner's colours; the buttons show its first seven. A container with
        fewer binds only the elements it holds: the other buttons show black and are never bound. */
    SxLabelSevenColorButton(const juce::String& name, const juce::String& caption, std::vector<std::uint32_t>& colours);
    ~SxLabelSevenColorButton() override;

    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    void setColourPointer1(std::uint32_t* value) { mColourValues[0] = value; }
    void setColourPointer2(std::uint32_t* value) { mColourValues[1] = value; }
    void setColourPointer3(std::uint32_t* value) { mColourValues[2] = value; }
    void setColourPointer4(std::uint32_t* value) { mColourValues[3] = value; }
    void setColourPointer5(std::uint32_t* value) { mColourValues[4] = value; }
    void setColourPointer6(std::uint32_t* value) { mColourValues[5] = value; }
    void setColourPointer7(std::uint32_t* value) { mColourValues[6] = value; }
    std::uint32_t* getColourPointer(size_t index) const { return mColourValues.at(index); }
    /** The tool-tip of the first button. */
    void setTooltips(const juce::String& text);

    SxColorButton& getColourButton(size_t index) { return *mColourButtons.at(index); }

    /** The buttons keep the colours they were given; owners change them directly. */
    void update() override {}
    void buttonClicked(juce::Button* button) override;
    void resized() override;

private:
    std::array<std::unique_ptr<SxColorButton>, 7> mColourButtons;
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::array<std::uint32_t*, 7> mColourValues{};
    std::unique_ptr<juce::Label> mLabel;
};
