/*
 * Builds two drop-down dialogs that share one life cycle. The constructor parks the dialog just
 * above the top edge of its parent, dropIn slides it into view and makes it modal, and a button or
 * key starts slideOut. Only then does the dialog listen to its animator, so the first change that
 * finds no animation running means it has gone, and it is deleted. Both must therefore be created
 * with new. The naming dialog passes its text on in a message posted after the slide, the text
 * dialog while the slide is starting.
 */
#include "widgets/SxDialogs.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::captionWhite;

// Reorders 0xAARRGGBB so that alpha is in the lowest byte, followed by red, green and blue:
// 0xFF4FC3D4 becomes 0xD4C34FFF.
SxPixel argb(juce::uint32 colour)
{
    return SxPixel::fromPacked((colour >> 24) | ((colour >> 16 & 0xffu) << 8) | ((colour >> 8 & 0xffu) << 16) |
                               ((colour & 0xffu) << 24));
}

std::unique_ptr<SxRoundRectangleButton> dialogButton(const juce::String& name, const juce::String& caption, bool ok)
{
    if (ok)
        return std::make_unique<SxRoundRectangleButton>(name, caption, juce::String(), 3, argb(0xFF4FC3D4),
                                                        argb(0xFF4FC3D4), argb(0xFF51C4D4), argb(0xFF3DB0C0));
    return std::make_unique<SxRoundRectangleButton>(name, caption, juce::String(), 3, argb(0xFF4B4B4B),
                                                    argb(0xFF4B4B4B), argb(0xFF4FC3D4), argb(0xFF3B3B3B));
}

std::unique_ptr<juce::Label> promptLabel(const juce::String& text)
{
    auto label = std::make_unique<juce::Label>("savePresetLabel", text);
    label->setFont(juce::Font(12.0f));
    label->setColour(juce::Label::textColourId, captionWhite);
    label->setSize(190, 23);
    label->setJustificationType(juce::Justification::centred);
    // Clicks on the text fall through to the panel beneath.
    label->setInterceptsMouseClicks(false, false);
    return label;
}

// Moves the dialog down by its height less 24: from -151 to -25 at height 150, from -201 to -25 at
// height 200, so both come to rest with 25 pixels above the parent's top edge. The positioner is
// removed first because it would apply the bounds expression again when the parent is resized,
// undoing the move.
void dropIn(juce::Component& dialog, EaseComponentAnimator& animator)
{
    dialog.setPositioner(nullptr);
    const auto b = dialog.getBounds();
    animator.animateComponent(&dialog, b.withY(b.getY() + b.getHeight() - 24), 1.0f, 450, false, 0.0, 0.0,
                              (EasingType)10);
    if (auto* host = SxAppHost::getInstance())
        host->showModalChild(dialog, 1);
}

// The target is measured from the current position, so the drop must have finished. From rest at
// -25 a 150-pixel dialog goes to -222, which leaves its bottom edge at -72, out of sight.
void slideOut(juce::Component& dialog, EaseComponentAnimator& animator)
{
    dialog.setPositioner(nullptr);
    const auto b = dialog.getBounds();
    animator.animateComponent(&dialog, b.withY(b.getY() - b.getHeight() - 47), 1.0f, 400, false, 0.5, 0.5,
                              (EasingType)9);
}

void unfocusAll()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

// Hands the entered name to the owner once the dialog has gone, then deletes the dialog.
class SxNameDialogPassMessage : public juce::MessageManager::MessageBase
{
public:
    // Takes its own copy of the text, since the editor is gone by the time the message is posted.
    // The callback is not owned and must stay valid until the message has run.
    SxNameDialogPassMessage(SxNamingDialog* dialog, SxNamingDialogCallback* callback, juce::String text)
        : mDialog(dialog), mCallback(callback), mText(std::move(text))
    {
    }
    void messageCallback() override
    {
        // The dialog can be deleted between posting and delivery; the name is then not reported.
        if (mDialog == nullptr)
            return;
        if (auto* host = SxAppHost::getInstance())
            host->focusDocumentView();
        // The dialog, and the document hold it owns, still exist during this call.
        if (mCallback != nullptr)
            mCallback->nameEntered(mText, mDialog.getComponent());
        // If the callback has already deleted the dialog, the safe pointer is null and this does
        // nothing.
        delete mDialog.getComponent(); // the dialog owns itself and is done
    }

private:
    juce::Component::SafePointer<SxNamingDialog> mDialog;
    SxNamingDialogCallback* mCallback;
    juce::String mText;
};
} // namespace

const char* const SxNamingDialog::allowedCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";

SxNamingDialog::SxNamingDialog(const juce::String& name, SxNamingDialogCallback* callback, const juce::String& prompt)
    : mDialogCallback(callback)
{
    setName(name);
    if (auto* host = SxAppHost::getInstance())
    {
        // The parent has to be set before the bounds below, which are computed from parent.width.
        host->getAppComponent().addAndMakeVisible(this, -1);
        mDocumentHold = host->holdDocumentWhileAsking();
    }
    setBounds("(parent.width / 2) - (width / 2), -151, left+400, top+150");
    setTitle("");
    buildPanel();

    mPromptLabel = promptLabel(prompt);
    addAndMakeVisible(mPromptLabel.get());
    mPromptLabel->setCentreRelative(0.5f, 0.3f);

    mTextEditor = std::make_unique<juce::TextEditor>("presetNameBox");
    addAndMakeVisible(mTextEditor.get());
    sx::setBounds(*mTextEditor, "parent.width / 2 - (width / 2), 60, left+150, top+25");
    // Lets Escape and Return travel on from the focused editor to keyPressed.
    mTextEditor->setEscapeAndReturnKeysConsumed(false);
    mTextEditor->setInputRestrictions(maxNameLength, allowedCharacters);
    mTextEditor->setWantsKeyboardFocus(true);
    if (isShowing())
        mTextEditor->grabKeyboardFocus();

    // The editor spans 60 to 85, so the buttons start at 97. In the 400-pixel panel Cancel covers
    // 124 to 195 and Ok starts at 205, a gap of 10.
    const int buttonsTop = mTextEditor->getBottom() + 12;
    mOkButton = dialogButton("savePresetDoneButton", "Ok", true);
    addAndMakeVisible(mOkButton.get());
    mOkButton->setBounds(getWidth() / 2 + 5, buttonsTop, 71, 22);
    mOkButton->addListener(this);
    mCancelButton = dialogButton("cancelPresetDoneButton", "Cancel", false);
    addAndMakeVisible(mCancelButton.get());
    mCancelButton->setBounds(getWidth() / 2 - 76, buttonsTop, 71, 22);
    mCancelButton->addListener(this);

    dropIn(*this, mAnimator);
}

SxNamingDialog::~SxNamingDialog()
{
    // Stop listening before cancelling, so that no change from the animator reaches a dialog being
    // destroyed.
    mAnimator.removeChangeListener(this);
    mAnimator.cancelAllAnimations(false);
    // Normally buttonClicked has already left the modal slot; this covers a dialog deleted while
    // still open.
    if (isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(this);
}

// Starts the slide and remembers which button ended the dialog; the outcome is settled in
// changeListenerCallback. Modality ends here, before the slide is over. On Ok the stronger hold
// replaces the first one only if the host grants it, and it is obtained before the old one is
// released, so the document is held throughout.
void SxNamingDialog::buttonClicked(juce::Button* button)
{
    // Ignores presses during the drop, and a second press during the slide out.
    if (mAnimator.isAnimating(this))
        return;
    slideOut(*this, mAnimator);
    unfocusAll();
    mClickedButton = button;
    mAnimator.addChangeListener(this);
    if (auto* host = SxAppHost::getInstance())
    {
        host->removeModalChild(this);
        // The name reaches the owner once the dialog has slid away: a quit meanwhile waits for it.
        if (button == mOkButton.get())
            if (auto work = host->holdDocumentForConfirmedWork())
                mDocumentHold = std::move(work);
    }
}

void SxNamingDialog::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (mAnimator.isAnimating(this))
        return;
    mAnimator.removeChangeListener(this);
    // Ok is recognised by its component name here but by pointer in buttonClicked, so a new name
    // must be changed in the constructor and here together.
    if (mClickedButton != nullptr && mClickedButton->getName() == "savePresetDoneButton")
    {
        // Read the text before the editor is destroyed, and clear mClickedButton before the button
        // it points to goes. From here on the getters for these children must not be used.
        const auto text = mTextEditor->getText();
        mClickedButton = nullptr;
        mOkButton.reset();
        mCancelButton.reset();
        mTextEditor.reset();
        mPromptLabel.reset();
        (new SxNameDialogPassMessage(this, mDialogCallback, text))->post();
        return;
    }
    delete this; // cancelled: the dialog owns itself and is done
}

// Sees only keys the focused child has not consumed, and takes the same path as a press of the
// button.
bool SxNamingDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        buttonClicked(mCancelButton.get());
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        buttonClicked(mOkButton.get());
        return true;
    }
    return false;
}

//==============================================================================
SxTextEditSimpleDialog::SxTextEditSimpleDialog(const juce::String& name, SxTextEditSimpleDialogCallback* callback,
                                               const juce::String& text, const juce::Font& font, bool multiLine)
    : mDialogCallback(callback), mEditorLookAndFeel(std::make_unique<SxScrollerLookAndFeel>())
{
    setName(name);
    if (auto* host = SxAppHost::getInstance())
    {
        host->getAppComponent().addAndMakeVisible(this, -1);
        mDocumentHold = host->holdDocumentWhileAsking();
    }
    setBounds("(parent.width / 2) - (width / 2), -201, left+400, top+200");
    setTitle("");
    buildPanel();

    mPromptLabel = promptLabel("Edit Text");
    addAndMakeVisible(mPromptLabel.get());
    mPromptLabel->setCentreRelative(0.5f, 0.212f);

    mTextEditor = std::make_unique<juce::TextEditor>("SxDrennickTextItemTextEditor");
    addAndMakeVisible(mTextEditor.get());
    sx::setBounds(*mTextEditor, "parent.width / 2 - (370 / 2), 50, left+370, top+86");
    mTextEditor->setTextToShowWhenEmpty("Bubble Text....", juce::Colour(0xff696969));
    mTextEditor->setMultiLine(multiLine, true);
    mTextEditor->setReturnKeyStartsNewLine(true);
    mTextEditor->setText(text, false);
    mTextEditor->setTooltip("Type text here.");
    // setFont affects only text inserted later; the text set above needs applyFontToAllText.
    mTextEditor->setFont(font);
    mTextEditor->applyFontToAllText(font);
    mTextEditor->moveCaretToEnd();
    mTextEditor->setLookAndFeel(mEditorLookAndFeel.get());
    mTextEditor->setScrollBarThickness(10);
    if (isShowing())
        mTextEditor->grabKeyboardFocus();

    const int buttonsTop = mTextEditor->getBottom() + 12;
    mOkButton = dialogButton("SxTextEditSimpleDialogDoneButton", "Ok", true);
    addAndMakeVisible(mOkButton.get());
    mOkButton->setBounds(getWidth() / 2 + 5, buttonsTop, 71, 22);
    mOkButton->addListener(this);
    mCancelButton = dialogButton("cancelSxTextEditSimpleDialogDoneButton", "Cancel", false);
    addAndMakeVisible(mCancelButton.get());
    mCancelButton->setBounds(getWidth() / 2 - 76, buttonsTop, 71, 22);
    mCancelButton->addListener(this);

    dropIn(*this, mAnimator);
}

SxTextEditSimpleDialog::~SxTextEditSimpleDialog()
{
    mAnimator.removeChangeListener(this);
    mAnimator.cancelAllAnimations(false);
    if (isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(this);
    // The editor refers to a look-and-feel owned by this dialog, so it is detached before the
    // members are destroyed.
    if (mTextEditor != nullptr)
        mTextEditor->setLookAndFeel(nullptr);
}

// Focus is given away before the text is reported. The callback comes last, so no member is used
// after it returns.
void SxTextEditSimpleDialog::buttonClicked(juce::Button* button)
{
    if (mAnimator.isAnimating(this))
        return;
    slideOut(*this, mAnimator);
    mAnimator.addChangeListener(this);
    unfocusAll();
    if (button->getName() == "SxTextEditSimpleDialogDoneButton" && mDialogCallback != nullptr)
        mDialogCallback->textEdited(mTextEditor->getText(), this);
}

// Unlike the naming dialog, this one stays modal until the slide has ended.
void SxTextEditSimpleDialog::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (mAnimator.isAnimating(this))
        return;
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
    delete this; // the dialog owns itself and has gone
}

bool SxTextEditSimpleDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        buttonClicked(mCancelButton.get());
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        buttonClicked(mOkButton.get());
        return true;
    }
    return false;
}
