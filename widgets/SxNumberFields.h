#pragma once
// A small numeric field: a number shown right-aligned on a dark box that turns into a four-character
// editor when clicked, and reports the typed text and its value clamped to the field's range when
// the edit ends. Message thread only.
#include "widgets/SxColorComponents.h"
#include "widgets/SxLabel.h"

#include <memory>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** The owner of a number field. */
class EditableNumberCallback
{
public:
    /** Never called by the fields; for owners that share this interface with other number inputs. */
    virtual void numberChanged(const juce::String& text, int value) {}
    /** The edit ended with Return: the typed text and its clamped value. */
    virtual void returnPressed(juce::String text, int value) {}
    /** The edit ended because the editor lost the keyboard focus. */
    virtual void editingEnded(juce::String text, int value) {}
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** The field. It does not size itself: its owner places it. Each edit ends exactly once, by Return
    or by focus loss, whichever comes first; Escape does nothing. */
class EditableNumber : public SxComponent, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    /** `owner` is told when an edit ends; not owned, may be null. Range -100 to 100. */
    EditableNumber(const juce::String& initialText, EditableNumberCallback* owner);
    ~EditableNumber() override;

    /** Both bounds truncated toward zero; values beyond the int range clamp to it. */
    virtual void setRange(double minimum, double maximum);
    /** Does nothing. */
    virtual void buttonPressed(juce::Button* button) {}
    /** The editor's text read as an integer (leading sign and digits, none: 0), clamped to the
        range: below the minimum gives the minimum, else the smaller of it and the maximum. */
    virtual int getValue();

    int getMinimum() const { return mMinimum; }
    int getMaximum() const { return mMaximum; }
    const juce::String& getInitialText() const { return mInitialText; }
    bool isEditing() const { return mEditing; }

    SxLabel& getLabel() { return *mLabel; }
    juce::TextEditor& getEditor() { return *mEditor; }
    SxColorComponent& getHighlight() { return *mHighlight; }

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    /** Starts editing: the highlight and the editor appear over the label, holding its text, all
        of it selected and focused. */
    void mouseUp(const juce::MouseEvent&) override;

    void buttonClicked(juce::Button* button) override { buttonPressed(button); }
    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override { endEditing(editor, true); }
    void textEditorFocusLost(juce::TextEditor& editor) override { endEditing(editor, false); }

protected:
    void startEditing();

private:
    void endEditing(juce::TextEditor& editor, bool byReturn);

    EditableNumberCallback* mOwner;
    juce::String mInitialText;
    int mMinimum = -100;
    int mMaximum = 100;
    bool mEditing = false;
    std::unique_ptr<SxColorComponent> mBackground;
    std::unique_ptr<SxColorComponent> mHighlight;
    std::unique_ptr<SxLabel> mLabel;
    std::unique_ptr<juce::TextEditor> mEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditableNumber)
};

/** The same field shown only: a click changes nothing. */
class NonEditableNumber : public EditableNumber
{
public:
    NonEditableNumber(const juce::String& initialText, EditableNumberCallback* owner)
        : EditableNumber(initialText, owner)
    {
    }
    void mouseUp(const juce::MouseEvent&) override {}
};
