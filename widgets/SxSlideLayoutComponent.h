#pragma once
// A caption button in a control panel that slides out, from the window's right edge, a dark framed
// panel whose scrolling body holds whatever controls the owner stacks into its layout. It shares the
// picture choosers' auto-close setting, "Close" button and checkbox. Message thread only.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/GenericImageList.h"
#include "widgets/SxButtons.h"
#include "widgets/SxLayoutController.h"

class SxGenericSlideLayoutComponent;

/** The slide-out panel; a click released outside it while it is modal closes it. */
class SxGenericSlideLayoutComponentModalContainer : public SxComponent
{
public:
    explicit SxGenericSlideLayoutComponentModalContainer(const juce::String& name) : SxComponent(name) {}
    /** Set right after construction. Not owned. */
    void setOwner(SxGenericSlideLayoutComponent* owner) noexcept { mOwner = owner; }
    void inputAttemptOutsideModal() override;

private:
    SxGenericSlideLayoutComponent* mOwner = nullptr;
};

/** The component owns its panel and everything on it: deleting it takes an open panel out of the
    modal state and out of its parent first. */
class SxGenericSlideLayoutComponent : public SxComponent,
                                      public juce::Button::Listener,
                                      public juce::MultiTimer,
                                      public juce::ChangeListener,
                                      public juce::AsyncUpdater,
                                      public SxControlChangedCallback
{
public:
    // The picture chooser's timers and panel size, which this panel shares.
    static constexpr int openedTimer = GenericImageList::openedTimer;
    static constexpr int closedTimer = GenericImageList::closedTimer;
    static constexpr int reportTimer = GenericImageList::reportTimer;
    static constexpr int leaveModalTimer = GenericImageList::leaveModalTimer;
    static constexpr int panelWidth = GenericImageList::panelWidth;
    static constexpr int slideMilliseconds = 300;

    SxGenericSlideLayoutComponent(const juce::String& name, const juce::String& caption);
    ~SxGenericSlideLayoutComponent() override;

    /** The stacked controls; the owner adds its rows, then calls buildPanel. */
    SxLayoutController& getLayout() { return *mLayout; }
    /** The body fills the scroller instead of taking the layout's height. */
    bool mFillBody = false;
    juce::String mTitle = "null";

    bool isOpen() const { return mIsOpen; }
    /** Acts as a click on the main button. */
    void pressMainButton();
    /** Builds the main button and the panel (once); the panel waits outside the component tree. */
    void buildPanel();
    /** Slides the panel out, unless it is moving. */
    void closePanel();

    // The parts, for owners and tests; null before buildPanel.
    SxThreeImageButton* getMainButton() const { return mMainButton.get(); }
    juce::Component* getPanel() const { return mPanel.get(); }
    SxScroller* getScroller() const { return mScroller.get(); }
    juce::Component* getBody() const { return mBody.get(); }
    juce::ImageButton* getCancelButton() const { return mCancelButton.get(); }
    SxCheckbox* getAutoCloseCheckbox() const { return mAutoCloseCheckbox.get(); }
    EaseComponentAnimator& getAnimator() { return mAnimator; }
    juce::Point<int> getSavedViewPosition() const { return mSavedViewPosition; }

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}

    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void handleAsyncUpdate() override {}
    void controlChanged(juce::Component* control) override;

private:
    void open();

    const juce::String mCaption;
    bool mIsOpen = false;
    juce::Point<int> mSavedViewPosition;
    EaseComponentAnimator mAnimator;

    std::unique_ptr<SxLayoutController> mLayout;
    std::unique_ptr<SxThreeImageButton> mMainButton;
    std::unique_ptr<juce::Label> mMainButtonLabel;
    std::unique_ptr<SxGenericSlideLayoutComponentModalContainer> mPanel;
    std::vector<std::unique_ptr<juce::Component>> mFrameParts;
    std::unique_ptr<SxScroller> mScroller;
    std::unique_ptr<juce::Component> mBody;
    std::unique_ptr<juce::ImageButton> mCancelButton;
    std::unique_ptr<juce::Label> mCancelLabel;
    std::unique_ptr<SxCheckbox> mAutoCloseCheckbox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxGenericSlideLayoutComponent)
};
