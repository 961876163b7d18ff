/*
 * Runs a settings panel that slides in from the right edge of the application window when the main
 * button is pressed. buildPanel creates everything once and leaves the panel detached; open
 * attaches and animates it, and closePanel animates it out. One-shot timers finish each slide by
 * fixing the bounds, detaching the panel or ending its modal state. The main button's name holds
 * the open or closed state that buttonClicked acts on, while clicks from stacked controls are
 * passed on through an asynchronous update.
 */
#include "widgets/SxSlideLayoutComponent.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::none;
// The panel, while open, reaches from below the top bar down to the preset column.
const juce::String openBounds("parent.width - 256, 34, left + 256 + 50, top + presetControlComponent.top - top + 1");
// One pixel beyond the parent's right edge. In a parent 256 wide it spans 257 to 563, a width of
// 306: 256 that show when open and 50 that hang over the window's right edge.
const juce::String parkedBounds("parent.width + 1, 0, left + parent.width + 50, top+parent.height");
} // namespace

void SxGenericSlideLayoutComponentModalContainer::inputAttemptOutsideModal()
{
    if (mOwner != nullptr)
        mOwner->closePanel();
}

SxGenericSlideLayoutComponent::SxGenericSlideLayoutComponent(const juce::String& name, const juce::String& caption)
    : SxComponent(name), mCaption(caption), mLayout(std::make_unique<SxLayoutController>(5))
{
    sx::setBounds(*mLayout, "10, 0, left + parent.width - 12, top + parent.height");
}

SxGenericSlideLayoutComponent::~SxGenericSlideLayoutComponent()
{
    // An update or timer still due must not reach a half-destroyed object, so both are stopped
    // before the parts go.
    cancelPendingUpdate();
    for (int id : {openedTimer, closedTimer, reportTimer, leaveModalTimer})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
    if (mPanel != nullptr)
    {
        if (mPanel->isCurrentlyModal(false))
        {
            if (auto* host = SxAppHost::getInstance())
                host->removeModalChild(mPanel.get());
            if (mPanel->isCurrentlyModal(false))
                mPanel->exitModalState(0);
        }
        mPanel->setPositioner(nullptr);
        if (auto* parent = mPanel->getParentComponent())
            parent->removeChildComponent(mPanel.get());
    }
    // The scroller would delete what it views: take the body back first.
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    // Children go before their parents. The body must also go before the scroller, which is
    // registered as its mouse listener.
    mLayout.reset();
    mBody.reset();
    mAutoCloseCheckbox.reset();
    mCancelLabel.reset();
    mCancelButton.reset();
    mScroller.reset();
    mFrameParts.clear();
    mPanel.reset();
    mMainButtonLabel.reset();
    mMainButton.reset();
}

// Takes the same path as a real click, so the button's current name decides between opening and
// closing. Does nothing before buildPanel.
void SxGenericSlideLayoutComponent::pressMainButton()
{
    if (mMainButton != nullptr)
        buttonClicked(mMainButton.get());
}

// The first call builds the parts, with the scroller serving as the built mark; later calls just
// detach the panel.
void SxGenericSlideLayoutComponent::buildPanel()
{
    auto* host = SxAppHost::getInstance();
    if (mScroller == nullptr)
    {
        setInterceptsMouseClicks(false, true);
        mScroller = std::make_unique<SxScroller>("ImageListScroller");
        mScroller->setComponentID("scrollerComponent");
        mScroller->addMouseListener(this, true);
        mScroller->setInterceptsMouseClicks(true, true);

        // The name is the state: open and closePanel rename the button, and buttonClicked compares
        // the name.
        mMainButton = std::make_unique<SxThreeImageButton>("ImageButtonClosed", juce::String(), false);
        sx::setBounds(*mMainButton, "8, 0, left + parent.width - 8, top + parent.height");
        mMainButton->addListener(this);
        addAndMakeVisible(mMainButton.get());
        mMainButtonLabel = std::make_unique<juce::Label>("randomButtonButtonLabel", mCaption);
        mMainButtonLabel->setFont(juce::Font(12.0f, juce::Font::plain));
        mMainButtonLabel->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        mMainButtonLabel->setSize(190, 23);
        mMainButtonLabel->setJustificationType(juce::Justification::centred);
        // Lets clicks on the caption through to the button beneath it.
        mMainButtonLabel->setInterceptsMouseClicks(false, false);
        mMainButton->addAndMakeVisible(mMainButtonLabel.get());
        mMainButtonLabel->setCentrePosition(mMainButton->getLocalBounds().getCentre());

        mPanel = std::make_unique<SxGenericSlideLayoutComponentModalContainer>("slideComponent");
        mPanel->setOwner(this);
        // The column is a temporary parent that gives the relative bounds a width to work from. If
        // it is 256 wide, the panel gets 306, the scroller 306 - 50 = 256 and the body at first
        // 246.
        if (host != nullptr)
            if (auto* column = host->getEffectControlComponent())
                column->addAndMakeVisible(mPanel.get());
        mPanel->toFront(false);
        sx::setBounds(*mPanel, parkedBounds);

        auto addPart = [this](std::unique_ptr<juce::Component> part, const juce::String& expression)
        {
            // Added before its bounds are set, because parent in the expression means the panel.
            // Later parts lie in front of earlier ones, so the order of the calls below is also
            // the drawing order.
            mPanel->addAndMakeVisible(part.get());
            sx::setBounds(*part, expression);
            mFrameParts.push_back(std::move(part));
        };
        using slidePanelParts::makeInset;
        using slidePanelParts::makeTile;
        addPart(makeTile("ui_rpanel-top-left", "ui_rpanel-top-center", "ui_rpanel-top-right"),
                "0, 0, left+parent.width + 50, top+27");
        addPart(makeTile("ui_bpanel-left", "ui_bpanel-center", "ui_bpanel-right"),
                "0, 27, left + parent.width + 50, top + parent.height - 27 - 27");
        addPart(makeTile("ui_rpanel-bottom-left", "ui_rpanel-bottom-center", "ui_rpanel-bottom-right"),
                "0, parent.height - 27, left + parent.width + 50, top+27");
        addPart(makeInset("topInsetImgComp", "ui_inset-rpanel-top", true), "3, 30, left+parent.width - 6, top+27");
        addPart(makeInset("centerInsetImgComp", "ui_inset-rpanel-center", true),
                "3, 27, left+parent.width - 6, parent.height - 27 - 71");
        addPart(makeInset("bottomInsetImgComp", "ui_inset-rpanel-bottom", false),
                "3, parent.height - 27 - 71, left+parent.width - 6, top+27");
        mPanel->addAndMakeVisible(mScroller.get());
        sx::setBounds(*mScroller, "0, 35, left + parent.width - 50, parent.height - 71");
        addPart(slidePanelParts::makeTitleLabel(mTitle), "0, 3, left + parent.width-45, top + 23");

        mBody = std::make_unique<juce::Component>("insideComponent");
        // The height is provisional; it is replaced once the rows have been laid out.
        mBody->setBounds(10, 0, mScroller->getWidth() - 10, 10000);
        mBody->setVisible(true);
        mBody->addAndMakeVisible(mLayout.get());

        const auto blue = getInterfaceArt("butn_blu-dialog-r");
        const auto blueDown = getInterfaceArt("butn_blu-dialog-r-down");
        mCancelButton = std::make_unique<juce::ImageButton>("ImageListCancel");
        mCancelButton->setImages(true, true, true, blue, 1.0f, none, blue, 1.0f, none, blueDown, 1.0f, none, 0.5f);
        mPanel->addAndMakeVisible(mCancelButton.get());
        sx::setBounds(*mCancelButton,
                      "(parent.width / 2) - (width / 2) - 25, parent.height - 31 - 30 + 1, left + 92, top + 31");
        mCancelButton->addListener(this);
        mCancelLabel = slidePanelParts::addCloseCaption(*mCancelButton);

        mAutoCloseCheckbox = slidePanelParts::makeAutoCloseCheckbox(this);
        mPanel->addAndMakeVisible(mAutoCloseCheckbox.get());
        sx::setBounds(*mAutoCloseCheckbox,
                      "(parent.width / 2) - (width / 2) + 4, parent.height - 31 + 7, left + 160, top + 14");

        mLayout->layoutRows();
        // Either the body follows the size of its parent, or it keeps its width and takes the
        // height of the content, which the scroller then moves through.
        if (mFillBody)
            sx::setBounds(*mBody, "0, 0, left + parent.width, top + parent.height");
        else
            mBody->setBounds(0, 0, mBody->getWidth(), mLayout->mContentHeight);
        mScroller->setScrollBarsShown(true, false);
        // The scroller drags along x by default; this panel scrolls vertically, like the one
        // scroll bar shown.
        mScroller->mHorizontalDrag = false;
        mScroller->setScrollBarThickness(10);
        mScroller->setViewedComponent(mBody.get(), false);
        mSavedViewPosition = mScroller->getViewPosition();
        // Presses on controls nested in the body reach the scroller too, so a drag can start on
        // top of them.
        mBody->addMouseListener(mScroller.get(), true);
    }

    // The panel waits outside the component tree until it is opened.
    if (mPanel != nullptr)
    {
        mPanel->setPositioner(nullptr);
        if (auto* parent = mPanel->getParentComponent())
            parent->removeChildComponent(mPanel.get());
    }
}

// Needs a host and a built panel. A call during a slide is ignored, so the animation's start and
// target stay consistent.
void SxGenericSlideLayoutComponent::open()
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr || mPanel == nullptr || mAnimator.isAnimating(mPanel.get()))
        return;
    auto& app = host->getAppComponent();
    app.addAndMakeVisible(mPanel.get(), -1);
    sx::setBounds(*mPanel, "parent.width + 1, 34, left + 256 + 50, top + presetControlComponent.top - top + 1");
    // The expression just supplied the starting place; left active, it could work against the
    // animation.
    mPanel->setPositioner(nullptr);
    const auto from = mPanel->getBounds();
    // The start is parent.width + 1, so the target is parent.width - panelWidth. With a window
    // 1280 wide and a panelWidth of 256, that is 1281 - 256 - 1 = 1024.
    mAnimator.animateComponent(mPanel.get(), from.withX(from.getX() - panelWidth - 1), 1.0f, slideMilliseconds, false,
                               0.5, 0.5, (EasingType)10);
    mScroller->setViewPosition(mSavedViewPosition);
    startTimer(openedTimer, slideMilliseconds);
    // A closing step still due would park and detach the panel that is now opening.
    stopTimer(closedTimer);
    mMainButton->setName("ImageButtonOpened");
    host->showModalChild(*mPanel, 0);
    // Read again on each opening, as the stored choice may have changed since the last one.
    mAutoCloseCheckbox->setChecked(slidePanelParts::shouldCloseAfterChoice());
    mIsOpen = true;
}

// Reached from the main button, the close button, a click outside and a choice that closes the
// panel. The panel stays modal until the slide's time is up; outside clicks meanwhile end at the
// animation check.
void SxGenericSlideLayoutComponent::closePanel()
{
    if (mPanel == nullptr || mAnimator.isAnimating(mPanel.get()))
        return;
    mPanel->setPositioner(nullptr);
    const auto from = mPanel->getBounds();
    mAnimator.animateComponent(mPanel.get(), from.withX(from.getX() + panelWidth), 1.0f, slideMilliseconds, false, 0.5,
                               0.5, (EasingType)9);
    startTimer(closedTimer, slideMilliseconds);
    startTimer(leaveModalTimer, slideMilliseconds);
    // An opening step still due would put the panel back at its open bounds.
    stopTimer(openedTimer);
    if (mMainButton != nullptr)
        mMainButton->setName("ImageButtonClosed");
    mIsOpen = false;
}

void SxGenericSlideLayoutComponent::timerCallback(int timerId)
{
    // Makes each timer fire once. This comes before the host check, so without a host the step is
    // dropped rather than repeated.
    stopTimer(timerId);
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    switch (timerId)
    {
    case openedTimer:
        // Replaces the animated position with relative bounds, so the open panel follows later
        // changes of the window's size.
        if (mPanel != nullptr)
            sx::setBounds(*mPanel, openBounds);
        break;
    case closedTimer:
        if (mPanel != nullptr)
        {
            sx::setBounds(*mPanel, parkedBounds);
            // Cleared before the panel leaves its parent, which the expression refers to.
            mPanel->setPositioner(nullptr);
            host->getAppComponent().removeChildComponent(mPanel.get());
        }
        break;
    case reportTimer:
        triggerAsyncUpdate();
        break;
    case leaveModalTimer:
        host->removeModalChild(mPanel.get());
        break;
    default:
        break;
    }
}

// Sorts clicks by button name: the main button opens or closes, the cancel button closes, and
// other names count as a choice in the stacked controls.
void SxGenericSlideLayoutComponent::buttonClicked(juce::Button* button)
{
    mAnimator.removeChangeListener(this);
    const auto name = button->getName();
    if (name == "ImageButtonClosed")
    {
        open();
        return;
    }
    if (name == "ImageButtonOpened" || name == "ImageListCancel")
    {
        closePanel();
        return;
    }
    // A stacked control whose owner made this component its listener.
    if (mScroller != nullptr)
        mSavedViewPosition = mScroller->getViewPosition();
    if (mMainButton == nullptr)
        return;
    // With auto-close on, the panel starts sliding out and the choice is reported 350 ms later;
    // otherwise it stays open and the report is queued at once. Triggers that come before delivery
    // merge into one update.
    if (slidePanelParts::shouldCloseAfterChoice())
    {
        closePanel();
        startTimer(reportTimer, 350);
    }
    else
        triggerAsyncUpdate();
}

void SxGenericSlideLayoutComponent::controlChanged(juce::Component* control)
{
    // Stores the choice that open and buttonClicked read back; changes from other controls are
    // ignored here.
    if (control != nullptr && control == mAutoCloseCheckbox.get())
        slidePanelParts::storeShouldCloseAfterChoice(mAutoCloseCheckbox->isChecked());
}
