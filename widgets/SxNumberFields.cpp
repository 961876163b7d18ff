/*
 * Shows a number as a label and swaps in a text editor on a click. mouseUp() leads to
 * startEditing(), which copies the label's text into the editor and takes the focus; Return or
 * focus loss leads to endEditing(), which copies the text back and tells the owner. The range is
 * applied only to the value, in getValue(), while the text stays as typed.
 */
#include "widgets/SxNumberFields.h"

#include <cmath>
#include <limits>

namespace
{
const juce::String fillParent("0, 0, left + parent.width, top + parent.height");

// Truncated toward zero, clamped to the int range (a cast of an out-of-range double is undefined).
int truncateToInt(double value)
{
    // NaN fails both comparisons of the clamp below and would reach the cast unchanged.
    if (std::isnan(value))
        return 0;
    const double low = (double)std::numeric_limits<int>::min();
    const double high = (double)std::numeric_limits<int>::max();
    return (int)std::trunc(juce::jlimit(low, high, value));
}
} // namespace

EditableNumber::EditableNumber(const juce::String& initialText, EditableNumberCallback* owner)
    : SxComponent(), mOwner(owner), mInitialText(initialText)
{
    mBackground = std::make_unique<SxColorComponent>();
    addAndMakeVisible(mBackground.get(), -1);
    mBackground->setColour(SxColorComponent::packOpaque(65, 65, 65));
    sx::setBounds(*mBackground, fillParent);

    mHighlight = std::make_unique<SxColorComponent>();
    addAndMakeVisible(mHighlight.get(), -1);
    mHighlight->setColour(SxColorComponent::packOpaque(255, 255, 255));
    sx::setBounds(*mHighlight, fillParent);
    mHighlight->setVisible(false);

    mLabel = std::make_unique<SxLabel>(juce::String(), juce::String());
    mLabel->setText(initialText, juce::dontSendNotification);
    addAndMakeVisible(mLabel.get(), -1);
    sx::setBounds(*mLabel, fillParent);
    mLabel->setFont(juce::Font(12.0f, juce::Font::plain));
    mLabel->setJustificationType(juce::Justification::right);
    mLabel->setColour(juce::Label::textColourId, juce::Colours::white);
    // The label covers the whole field and receives the clicks, so its mouse events are passed on
    // to mouseUp() here.
    mLabel->addMouseListener(this, true);

    mEditor = std::make_unique<juce::TextEditor>("EditableNumberTextEditor", (juce::juce_wchar)0);
    addAndMakeVisible(mEditor.get(), -1);
    sx::setBounds(*mEditor, fillParent);
    mEditor->setMultiLine(false, true);
    mEditor->addListener(this);
    mEditor->setBorder(juce::BorderSize<int>(0));
    mEditor->setText(initialText, true);
    mEditor->setVisible(false);
    mEditor->setFont(mEditor->getFont().withHeight(12.0f));
    mEditor->applyFontToAllText(mEditor->getFont());
    mEditor->setSelectAllWhenFocused(true);
    // Limits typing to four characters, enough for -100. Signs are accepted at any place, so 5-3
    // can be typed and reads as 5. The editor owns the filter.
    mEditor->setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(4, "0123456789+-"), true);
}

EditableNumber::~EditableNumber()
{
    // Deleting a focused editor moves the focus: no edit may end from inside the destructor.
    mEditing = false;
    mEditor->removeListener(this);
    mLabel->removeMouseListener(this);
}

void EditableNumber::setRange(double minimum, double maximum)
{
    mMinimum = truncateToInt(minimum);
    mMaximum = truncateToInt(maximum);
}

int EditableNumber::getValue()
{
    // With the default range, 250 gives 100 and -250 gives -100. Text without digits reads as 0,
    // which is clamped too: a range of 10 to 50 then gives 10.
    const int value = mEditor->getText().getIntValue();
    if (mMinimum > value)
        return mMinimum;
    return juce::jmin(mMaximum, value);
}

void EditableNumber::mouseUp(const juce::MouseEvent&)
{
    startEditing();
}

void EditableNumber::startEditing()
{
    mHighlight->setVisible(true);
    mEditor->setText(mLabel->getText(), true);
    mEditor->setVisible(true);
    mEditing = true;
    mEditor->grabKeyboardFocus();
}

void EditableNumber::endEditing(juce::TextEditor& editor, bool byReturn)
{
    // Hiding the focused editor below takes its focus away, which would end the edit a second
    // time; only the first ending counts.
    if (!mEditing)
        return;
    mEditing = false;
    const auto text = editor.getText();
    // The label keeps the typed text: with the default range 250 stays on show although the owner
    // receives 100.
    mLabel->setText(text, juce::dontSendNotification);
    mEditor->setVisible(false);
    const int value = getValue();
    if (mOwner != nullptr)
    {
        if (byReturn)
            mOwner->returnPressed(text, value);
        else
            mOwner->editingEnded(text, value);
    }
    // Members are still used after the owner's callback, so the callback must not delete this
    // field.
    mHighlight->setVisible(false);
}
