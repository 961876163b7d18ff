#pragma once
// The newsletter sign-up: a small dialog drops in from the top edge of the main window, takes an
// e-mail address and sends it, with a message naming the application, to the maker's server. The
// answer is dropped; nothing is checked, stored or reported. The request runs on the message
// thread under a short time-out, so an unreachable server holds the interface only briefly.
#include "services/online/OnlineShell.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxButtons.h"
#include "widgets/SxPanelComponent.h"

#include <memory>

namespace services
{
/** The longest the sign-up request may wait to connect or for the next byte. */
inline constexpr int emailSignupTimeoutMs = 4000;
/** The longest address the e-mail box takes. */
inline constexpr int maxEmailAddressLength = 254;

/** Sends the sign-up request: GET "/style/js/newsletterparams.php" on the maker's server with
    "email" and then "message" in the query. Blocks for at most about two time-outs; the answer is
    dropped. Returns whether the server answered (nothing relies on it but tests). */
bool sendEmailSignup(const juce::String& address, const juce::String& message);

/** The application's sign-up: message "InApp Email Signup:" + the application name. */
void submitEmailSignup(const juce::String& address, const juce::String& appName);

/** The two request objects of the shell and of the information pages: plain objects whose run()
    is called directly on the message thread; they are never started. */
class SubmitEmailThread : public juce::Thread
{
public:
    SubmitEmailThread(const juce::String& address, const juce::String& message,
                      const juce::String& name = "SubmitEmailThread")
        : juce::Thread(name), mAddress(address), mMessage(message)
    {
    }
    void run() override { sendEmailSignup(mAddress, mMessage); }

private:
    juce::String mAddress, mMessage;
};

class SxInfoWizardControllerEmailThread : public SubmitEmailThread
{
public:
    SxInfoWizardControllerEmailThread(const juce::String& address, const juce::String& message)
        : SubmitEmailThread(address, message, "SxInfoWizardControllerEmailThread")
    {
    }
};

/** The dialog. It adds itself to the application component (SxAppHost), drops in and becomes its
    modal child; once it has been lifted out (after "Ok", once the address has been handed over) it
    hands itself back to its owner (SxOnlineShell::onlinePanelClosed), which deletes it. Message
    thread only. */
class SxEmailSignupDialog : public SxDialogPanelComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    /** `owner` receives the address (submitEmailSignup) and the closed dialog; not owned, must
        outlive the dialog. */
    explicit SxEmailSignupDialog(SxOnlineShell& owner);
    ~SxEmailSignupDialog() override;

    bool keyPressed(const juce::KeyPress& key) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    juce::TextEditor& getExplanation() { return *mExplanation; }
    juce::TextEditor& getEmailBox() { return *mEmailBox; }
    juce::Button& getOkButton() { return *mOkButton; }
    juce::Button& getCancelButton() { return *mCancelButton; }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

private:
    class PassMessage;

    SxOnlineShell& mOwner;
    EaseComponentAnimator mAnimator;
    std::unique_ptr<juce::TextEditor> mExplanation;
    std::unique_ptr<juce::TextEditor> mEmailBox;
    std::unique_ptr<SxRoundRectangleButton> mOkButton, mCancelButton;
    juce::Button* mClosingButton = nullptr;
};
} // namespace services
