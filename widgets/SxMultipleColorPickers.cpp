/*
 * Lays out rows of colour controls and carries picked colours back to the owner through raw
 * pointers. A picker reports to colourPicked(), which writes the bound colour, tells the owner and
 * then refreshes the whole row from the bound values. The shared template builds the pickers but
 * cannot place them, since the positions come from a virtual method of the subclass; each subclass
 * constructor therefore ends by calling resized(). The row of seven buttons stands apart: it reads
 * its colours once and passes on the clicked button without writing a colour.
 */
#include "widgets/SxMultipleColorPickers.h"

namespace
{
constexpr std::uint32_t lightSkyBlue = 0xFACE87FFu; // opaque (135, 206, 250), SxPixel packing
constexpr int controlSize = 23;
constexpr int controlTop = 25;

// The row only displays the label. The caller has to keep the returned pointer for as long as the
// caption should show.
std::unique_ptr<juce::Label> rowCaption(juce::Component& row, const juce::String& name, const juce::String& text)
{
    auto label = sxMakeCaptionLabel(name, text);
    row.addAndMakeVisible(label.get(), -1);
    label->setSize(190, 23);
    label->setTopLeftPosition(0, 0);
    label->setJustificationType(juce::Justification::left);
    return label;
}
} // namespace

template <size_t count>
SxLabelColorPickersRow<count>::SxLabelColorPickersRow(const juce::String& name, const juce::String& caption,
                                                      const std::array<std::uint32_t*, count>& colourValues,
                                                      bool dialogMode, const juce::String& rowBounds)
    : SxComponent(juce::String()), mColourValues(colourValues)
{
    // This may already call resized() while the pickers are still null, which is why resized()
    // tests for that.
    setBounds(rowBounds);
    mLabel = rowCaption(*this, "SxLabelFiveColorPickersLabel", caption);
    for (auto& picker : mColourPickers)
    {
        picker = std::make_unique<SxColorPicker>(name + "Color", juce::Colours::white, juce::Colours::white, false,
                                                 dialogMode);
        addAndMakeVisible(picker.get(), -1);
        picker->setColourPickerCallback(this);
        picker->setColour(lightSkyBlue);
    }
    // Placed by the subclass's constructor: its positions are not there yet.
}

template <size_t count> SxLabelColorPickersRow<count>::~SxLabelColorPickersRow() = default;

template <size_t count> void SxLabelColorPickersRow<count>::update()
{
    for (size_t i = 0; i < count; ++i)
    {
        // The pointer is read on every update, so a change made by the owner shows at the next
        // call. Without a pointer the picker is only repainted.
        if (mColourValues[i] != nullptr)
            mColourPickers[i]->setColour(*mColourValues[i]);
        mColourPickers[i]->repaint();
    }
}

template <size_t count> void SxLabelColorPickersRow<count>::colourPicked(SxColorPicker* picker, std::uint32_t colour)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Found by address, because all pickers of a row are given the same name.
        if (mColourPickers[i].get() != picker)
            continue;
        // A picker without a bound colour has nowhere to put it.
        if (mColourValues[i] == nullptr || *mColourValues[i] == colour)
            return;
        *mColourValues[i] = colour;
        // Becomes null if the row is deleted during the callback, which a plain this pointer could
        // not show.
        juce::Component::SafePointer<juce::Component> self(this);
        if (mControlChangedCallback != nullptr)
            mControlChangedCallback->controlChanged(this);
        // The owner may have deleted the row when told.
        if (self != nullptr)
            update();
        // Leaves the loop at once: if the row is gone, mColourPickers must not be read again.
        return;
    }
}

template <size_t count> void SxLabelColorPickersRow<count>::buttonClicked(juce::Button*)
{
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(this);
}

template <size_t count> void SxLabelColorPickersRow<count>::resized()
{
    if (mColourPickers[0] == nullptr || getWidth() == 0)
        return;
    const auto xs = controlPositions(getWidth());
    for (size_t i = 0; i < count; ++i)
        mColourPickers[i]->setBounds(xs[i], controlTop, controlSize, controlSize);
}

// The template's bodies are in this source file, so other sources can link only the counts
// instantiated here. A row with another count needs its own line.
template class SxLabelColorPickersRow<5>;
template class SxLabelColorPickersRow<6>;

//==============================================================================
SxLabelFiveColorPickers::SxLabelFiveColorPickers(const juce::String& name, const juce::String& caption,
                                                 std::uint32_t* colour1, std::uint32_t* colour2, std::uint32_t* colour3,
                                                 std::uint32_t* colour4, std::uint32_t* colour5, bool dialogMode)
    : SxLabelColorPickersRow<5>(name, caption, {colour1, colour2, colour3, colour4, colour5}, dialogMode,
                                "0, 0, left + parent.width - 10, top + 50")
{
    // Only now does the virtual call reach this class's controlPositions(); in the base
    // constructor it would still be pure.
    resized();
}

std::array<int, 5> SxLabelFiveColorPickers::controlPositions(int width) const
{
    // Width 300 gives a step of 175 / 4 = 43 and positions 11, 76, 141, 206 and 271, the last
    // control ending at 294. The remainder of the division stays as space on the right.
    const int step = (width - 125) / 4;
    std::array<int, 5> xs{};
    for (int i = 0; i < 5; ++i)
        xs[(size_t)i] = 11 + i * (step + 22);
    return xs;
}

SxLabelSixColorPickers::SxLabelSixColorPickers(const juce::String& name, const juce::String& caption,
                                               std::uint32_t* colour1, std::uint32_t* colour2, std::uint32_t* colour3,
                                               std::uint32_t* colour4, std::uint32_t* colour5, std::uint32_t* colour6,
                                               bool dialogMode)
    : SxLabelColorPickersRow<6>(name, caption, {colour1, colour2, colour3, colour4, colour5, colour6}, dialogMode,
                                "0, 0, left + parent.width - 6, top + 50")
{
    resized();
}

std::array<int, 6> SxLabelSixColorPickers::controlPositions(int width) const
{
    const int step = (width - 148) / 5;
    std::array<int, 6> xs{};
    for (int i = 0; i < 5; ++i)
        xs[(size_t)i] = 11 + i * (step + 23);
    // The last picker sits 2 pixels closer than the others. At width 298 the step is 30, so it
    // starts at 274 and ends at 297; with the usual 23 it would end at 299, outside the row.
    xs[5] = xs[4] + step + 21;
    return xs;
}

void SxLabelSixColorPickers::setTooltips(const juce::String& text)
{
    for (auto& picker : mColourPickers)
        picker->setTooltip(text);
}

//==============================================================================
SxLabelSevenColorButton::SxLabelSevenColorButton(const juce::String& name, const juce::String& caption,
                                                 std::vector<std::uint32_t>& colours)
    : SxComponent(juce::String())
{
    setBounds("0, 0, left + parent.width - 10, top + 50");
    // Stops at the shorter of the two, leaving the other pointers null. The addresses point into
    // the caller's vector, so they hold only while it lives and does not reallocate.
    for (size_t i = 0; i < mColourValues.size() && i < colours.size(); ++i)
        mColourValues[i] = &colours[i];
    mLabel = rowCaption(*this, "SxLabelSevenColorButtonsLabel", caption);
    for (size_t i = 0; i < mColourButtons.size(); ++i)
    {
        // The alpha is forced to opaque for display only; the owner's value keeps its own.
        const auto shown = mColourValues[i] != nullptr ? SxColorPicker::unpackColour(*mColourValues[i]).withAlpha(1.0f)
                                                       : juce::Colours::black;
        auto& button = mColourButtons[i];
        button = std::make_unique<SxColorButton>(name + juce::String((int)i), shown, juce::Colours::black, true);
        addAndMakeVisible(button.get(), -1);
        button->addListener(this);
    }
    resized();
}

SxLabelSevenColorButton::~SxLabelSevenColorButton() = default;

void SxLabelSevenColorButton::setTooltips(const juce::String& text)
{
    mColourButtons[0]->setTooltip(text);
}

void SxLabelSevenColorButton::buttonClicked(juce::Button* button)
{
    // Passes the button, unlike the picker rows, so the owner can tell by its name which of the
    // seven was clicked.
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(button);
}

void SxLabelSevenColorButton::resized()
{
    if (mColourButtons[0] == nullptr || getWidth() == 0)
        return;
    // Width 300 gives a step of 129 / 6 = 21, so the buttons start 44 apart, from 11 to 275, and
    // the last one ends at 298.
    const int step = (getWidth() - 171) / 6;
    for (int i = 0; i < 7; ++i)
        mColourButtons[(size_t)i]->setBounds(11 + i * (step + 23), controlTop, controlSize, controlSize);
}
