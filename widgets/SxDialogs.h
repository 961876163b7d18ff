#pragma once
// Two small modal dialogs that drop down from the top edge of the application window, take one
// piece of text and slide away: the naming dialog (a preset's name) and the text dialog (a
// signature's text). Each owns itself and deletes itself when it has gone. Message thread only.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxButtons.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxLookAndFeels.h"
#include "widgets/SxPanelComponent.h"

/** Asks for a name of at most 20 letters, digits, '_', '-' and blanks. Ok hands the name to the
    callback from a posted message, after the dialog has slid away and left the modal slot; Cancel
    calls nothing. Return is Ok, Escape is Cancel. */
class SxNamingDialog : public SxDialogPanelComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    static constexpr int maxNameLength = 20;
    static const char* const allowedCharacters;

    SxNamingDialog(const juce::String& name, SxNamingDialogCallback* callback, const juce::String& prompt);
    ~SxNamingDialog() override;

    juce::TextEditor& getTextEditor() { return *mTextEditor; }
    SxRoundRectangleButton& getOkButton() { return *mOkButton; }
    SxRoundRectangleButton& getCancelButton() { return *mCancelButton; }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    SxNamingDialogCallback* mDialogCallback;
    EaseComponentAnimator mAnimator;
    std::unique_ptr<juce::Label> mPromptLabel;
    std::unique_ptr<juce::TextEditor> mTextEditor;
    std::unique_ptr<SxRoundRectangleButton> mOkButton;
    std::unique_ptr<SxRoundRectangleButton> mCancelButton;
    juce::Button* mClickedButton = nullptr;
    /** Until the name is handed over or the dialog is cancelled; from Ok on it holds a quit too,
        so that the name confirmed is saved before the program ends. */
    std::shared_ptr<void> mDocumentHold;
};

/** Edits a longer text; Ok calls the callback at once (while the dialog slides away). In a
    multi-line editor Return inserts a line break. */
class SxTextEditSimpleDialog : public SxDialogPanelComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    SxTextEditSimpleDialog(const juce::String& name, SxTextEditSimpleDialogCallback* callback, const juce::String& text,
                           const juce::Font& font, bool multiLine);
    ~SxTextEditSimpleDialog() override;

    juce::TextEditor& getTextEditor() { return *mTextEditor; }
    SxRoundRectangleButton& getOkButton() { return *mOkButton; }
    SxRoundRectangleButton& getCancelButton() { return *mCancelButton; }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    SxTextEditSimpleDialogCallback* mDialogCallback;
    EaseComponentAnimator mAnimator;
    std::unique_ptr<SxScrollerLookAndFeel> mEditorLookAndFeel;
    std::unique_ptr<juce::Label> mPromptLabel;
    std::unique_ptr<juce::TextEditor> mTextEditor;
    std::unique_ptr<SxRoundRectangleButton> mOkButton;
    std::unique_ptr<SxRoundRectangleButton> mCancelButton;
    /** Until the dialog has gone: the text edited belongs to the document it was opened on. */
    std::shared_ptr<void> mDocumentHold;
};
