#pragma once
// The tips pages: full-size pictures in a rounded panel over the main window, with arrows, page
// dots and a "More Info..." link. Shown once: opening records that it should not open again,
// unless a caller forces it. The panel is the application component's modal child; the caller owns
// it and is handed it back (SxOnlineShell::onlinePanelClosed) once it has closed. Message thread
// only.
#include "services/online/OnlineShell.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxButtons.h"
#include "widgets/SxComponent.h"
#include "widgets/SxImageComponents.h"

#include <memory>
#include <vector>

namespace services
{
struct SxInfoWizardValues
{
    juce::Array<juce::Image> pages;
    juce::String name;
    bool forced = false;
    /** "infoPage" opens the product's information page; another text is a web address; empty
        hides the link. */
    juce::String link;
    float width = 680.0f;
    float height = 477.0f;
};

class SxInfoWizardController : public SxComponent,
                               public juce::Button::Listener,
                               public juce::FileDragAndDropTarget,
                               public juce::TextEditor::Listener
{
public:
    static constexpr int bottomBarHeight = 35;

    /** Opens the panel over the application component (SxAppHost) unless it was shown before and
        is not forced, or there are no pages. Returns the open panel, or null when none opened. */
    static std::unique_ptr<SxInfoWizardController> open(const SxInfoWizardValues& values, SxOnlineShell& shell);

    /** The settings key that says whether the panel named `name` should open. */
    static juce::String shouldOpenKey(const juce::String& name);

    ~SxInfoWizardController() override;

    virtual void updateOutline();
    virtual void updatePageDots();
    /** The sign-up of the pages: sends the e-mail field's text with the application name. */
    virtual void submitEmail();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void inputAttemptOutsideModal() override;
    /** Escape closes the pages. */
    bool keyPressed(const juce::KeyPress& key) override;
    void buttonClicked(juce::Button* button) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override {}

    int getCurrentPage() const { return mCurrentPage; }
    int getNumPages() const { return mPages.size(); }
    SxImageButton* getRightButton() const { return mRightButton.get(); }
    SxImageButton* getLeftButton() const { return mLeftButton.get(); }
    juce::Button* getUrlButton() const { return mUrlButton.get(); }
    SxImageComponent* getPageDot(int index) const { return mPageDots[(size_t)index].get(); }

    /** Closes: leaves the modal list, hides the panel and hands it back to the shell (later, on
        the message loop). */
    void close();
    bool isClosing() const { return mClosing; }

private:
    SxInfoWizardController(const SxInfoWizardValues& values, SxOnlineShell& shell);
    void turnTo(int page);

    SxOnlineShell& mShell;
    juce::Array<juce::Image> mPages;
    // The holder deletes what it still holds: the dots go first.
    std::unique_ptr<SxComponent> mPageHolder;
    std::vector<std::unique_ptr<SxImageComponent>> mPageDots;
    EaseComponentAnimator mAnimator;
    juce::Path mOutline;
    juce::String mLink;
    int mCurrentPage = 0;
    std::unique_ptr<SxImageButton> mRightButton, mLeftButton;
    std::unique_ptr<SxThreeImageButton> mUrlButton;
    // The sign-up controls are not placed on the pages; submitEmail works on them when they are.
    std::unique_ptr<juce::TextEditor> mEmailField;
    bool mClosing = false;
};
} // namespace services
