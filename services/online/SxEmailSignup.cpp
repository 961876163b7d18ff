/*
 * Sends a newsletter sign-up and runs the dialog that collects the address. A button or key starts
 * the lift-out and is remembered; the animator's change notice then decides what follows. After Ok
 * a posted message submits the address and then returns the dialog to its owner, while Cancel goes
 * straight to a deferred return. Both ways end in onlinePanelClosed(), after which the dialog must
 * not be touched.
 */
#include "services/online/SxEmailSignup.h"

#include "services/WebRequest.h"
#include "widgets/SxAppHost.h"

namespace services
{
namespace
{
SxPixel opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return SxPixel::fromPacked(sxPackColour(255, r, g, b));
}
} // namespace

bool sendEmailSignup(const juce::String& address, const juce::String& message)
{
    WebRequest request(makerServerAddress("/style/js/newsletterparams.php"));
    request.withParameter("email", address).withParameter("message", message);
    WebRequestLimits limits;
    limits.connectTimeoutMs = emailSignupTimeoutMs;
    limits.stallTimeoutMs = emailSignupTimeoutMs;
    return sendWebRequest(request, false, {}, limits).ok;
}

void submitEmailSignup(const juce::String& address, const juce::String& appName)
{
    SubmitEmailThread(address, "InApp Email Signup:" + appName).run();
}

void SxOnlineShell::submitEmailSignup(const juce::String& address)
{
    // The qualifier is needed: inside this member the plain name finds the member itself, which
    // hides the free function with two arguments.
    services::submitEmailSignup(address, getAppName());
}

//==================================================================================================
/** Hands the address to the owner once the dialog has been lifted out. */
class SxEmailSignupDialog::PassMessage : public juce::CallbackMessage
{
public:
    PassMessage(SxEmailSignupDialog* dialog, const juce::String& address) : mDialog(dialog), mAddress(address) {}
    void messageCallback() override
    {
        // The dialog may be deleted between posting and delivery; the safe pointer is then null
        // and the address is not sent.
        if (mDialog == nullptr)
            return;
        if (auto* host = SxAppHost::getInstance())
            host->focusDocumentView();
        auto& owner = mDialog->mOwner;
        owner.submitEmailSignup(mAddress);
        // Checked again because the submission runs shell code, during which the dialog could go.
        // The hand-back deletes it, so nothing may follow.
        if (mDialog != nullptr)
            owner.onlinePanelClosed(*mDialog);
    }

private:
    juce::Component::SafePointer<SxEmailSignupDialog> mDialog;
    juce::String mAddress;
};

SxEmailSignupDialog::SxEmailSignupDialog(SxOnlineShell& owner) : mOwner(owner)
{
    setName("EmailSignup");
    auto* host = SxAppHost::getInstance();
    // Added to its parent before the bounds are set, because the layout expression reads the
    // parent's width.
    if (host != nullptr)
        host->getAppComponent().addAndMakeVisible(this, -1);
    // Starts just out of sight: a top of -201 and a height of 200 put the bottom edge at -1. In a
    // parent 1000 wide the left edge is 500 - 150 = 350.
    setBounds("(parent.width / 2) - (width / 2), -201, left+300, top+200");
    buildPanel();
    setTitle({});
    const juce::Font font(14.0f);

    mExplanation = std::make_unique<juce::TextEditor>("savePresetLabel");
    mExplanation->setMultiLine(true, true);
    mExplanation->setReadOnly(true);
    mExplanation->setReturnKeyStartsNewLine(false);
    mExplanation->setScrollbarsShown(false);
    mExplanation->setCaretVisible(false);
    mExplanation->setFont(font);
    mExplanation->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    mExplanation->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    mExplanation->setColour(juce::TextEditor::textColourId, juce::Colours::white);
    mExplanation->setText("Fill in email address to sign up for Halvane Newsletters and new product announcements. "
                          "(You can opt-out at any time)");
    mExplanation->setBorder({});
    mExplanation->setIndents(0, 0);
    addAndMakeVisible(*mExplanation);
    // Gives the text its final width of 245 first, since the height measured below depends on
    // where the lines wrap.
    sx::setBounds(*mExplanation, "20, 35, left+245, top+55");
    // At this size the text wraps onto four lines, more than 55 pixels hold: the explanation takes
    // the height its text needs and the address box moves down to stay clear of it.
    const int explanationHeight = std::max(55, mExplanation->getTextHeight() + 2);
    sx::setBounds(*mExplanation, "20, 35, left+245, top+" + juce::String(explanationHeight));
    // Leaves at least 6 pixels below the explanation: a height of 55 gives 96, so the minimum of
    // 100 is used, while 70 gives 111.
    const int emailBoxY = std::max(100, 35 + explanationHeight + 6);

    mEmailBox = std::make_unique<juce::TextEditor>("presetNameBox");
    mEmailBox->setFont(font);
    mEmailBox->setInputRestrictions(maxEmailAddressLength);
    // Lets Escape and Return pass through the text box to the dialog's keyPressed().
    mEmailBox->setEscapeAndReturnKeysConsumed(false);
    addAndMakeVisible(*mEmailBox);
    sx::setBounds(*mEmailBox, "parent.width / 2 - (width / 2), " + juce::String(emailBoxY) + ", left+150, top+25");

    mOkButton =
        std::make_unique<SxRoundRectangleButton>("savePresetDoneButton", "Ok", juce::String(), 3, opaque(79, 195, 212),
                                                 opaque(79, 195, 212), opaque(81, 196, 212), opaque(61, 176, 192));
    mCancelButton = std::make_unique<SxRoundRectangleButton>("cancelPresetDoneButton", "Cancel", juce::String(), 3,
                                                             opaque(75, 75, 75), opaque(75, 75, 75),
                                                             opaque(79, 195, 212), opaque(59, 59, 59));
    const int buttonY = mEmailBox->getBottom() + 12;
    addAndMakeVisible(*mOkButton);
    mOkButton->setBounds(getWidth() / 2 + 5, buttonY, 71, 22);
    addAndMakeVisible(*mCancelButton);
    mCancelButton->setBounds(getWidth() / 2 - 76, buttonY, 71, 22);
    mOkButton->addListener(this);
    mCancelButton->addListener(this);

    // Drops the expression layout, which could otherwise put the dialog back at its start position
    // while the animator moves it.
    setPositioner(nullptr);
    const auto b = getBounds();
    // The top moves from -201 to -201 + 200 - 24 = -25, so 25 pixels stay above the parent's edge
    // and 175 show.
    mAnimator.animateComponent(this, b.withY(b.getY() + b.getHeight() - 24), 1.0f, 450, false, 0.5, 0.5,
                               (EasingType)10);
    if (host != nullptr)
        host->showModalChild(*this, 1);
    if (isShowing())
        mEmailBox->grabKeyboardFocus();
}

SxEmailSignupDialog::~SxEmailSignupDialog()
{
    // Unregistered first, so that cancelling the animations cannot notify a dialog under
    // destruction.
    mAnimator.removeChangeListener(this);
    mAnimator.cancelAllAnimations(false);
    if (isCurrentlyModal(false))
        exitModalState(0);
}

bool SxEmailSignupDialog::keyPressed(const juce::KeyPress& key)
{
    // Both keys act through buttonClicked(), so its guard against a second close covers them too.
    if (key == juce::KeyPress::escapeKey)
    {
        buttonClicked(mCancelButton.get());
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        buttonClicked(mOkButton.get());
        return true;
    }
    return false;
}

void SxEmailSignupDialog::buttonClicked(juce::Button* button)
{
    // Still dropping in, or already lifting out: one close only.
    if (mAnimator.isAnimating(this) || mClosingButton != nullptr)
        return;
    setPositioner(nullptr);
    const auto b = getBounds();
    mAnimator.animateComponent(this, b.withY(b.getY() - b.getHeight() - 47), 1.0f, 400, false, 0.5, 0.5, (EasingType)9);
    juce::Component::unfocusAllComponents();
    // Only remembered here; what the button means is decided when the lift-out has finished.
    mClosingButton = button;
    mAnimator.addChangeListener(this);
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
}

void SxEmailSignupDialog::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Notices that arrive while the dialog is still moving are ignored, and the listener stays
    // registered for a later one.
    if (mClosingButton == nullptr || mAnimator.isAnimating(this))
        return;
    mAnimator.removeChangeListener(this);
    if (mClosingButton->getName() == "savePresetDoneButton")
    {
        // The address is read before the text box is destroyed below; the message keeps its own
        // copy.
        auto* message = new PassMessage(this, mEmailBox->getText());
        mExplanation.reset();
        mEmailBox.reset();
        mOkButton.reset();
        mCancelButton.reset();
        // It pointed at a button that has just been destroyed.
        mClosingButton = nullptr;
        // The frame's parts stay with the panel (their layouts need their parent); they only hide.
        for (auto* child : getChildren())
            child->setVisible(false);
        // Posted rather than called, so the blocking request starts only after this callback has
        // returned to the animator.
        message->post();
        return;
    }
    // Told by the animator, which belongs to the dialog: it goes once that call has returned.
    juce::MessageManager::callAsync(
        [dialog = juce::Component::SafePointer<SxEmailSignupDialog>(this)]
        {
            if (dialog != nullptr)
                dialog->mOwner.onlinePanelClosed(*dialog);
        });
}
} // namespace services
