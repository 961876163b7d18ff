/*
 * Slides a titled panel over the host's effect column and out again, and shows a full-window
 * picture hint. show builds the panel and starts a chain of one-shot timers: slide in, then anchor
 * to the column. Both ways of closing meet in closeTelling, which stops that chain, tells the
 * owner, slides out and leaves the deletion to a last timer. The hint is owned differently:
 * showIfWanted keeps its overlay and blocks in a modal loop until a mouse press ends the modal
 * state.
 */
#include "widgets/SxSlideInComponent.h"

#include "foundation/FileProblems.h"
#include "widgets/SxAppHost.h"

SxSlideInComponent::SxSlideInComponent(const juce::String& name, SxSlideInComponentCallback* callback)
    : SxComponent(name), mSlideInCallback(callback)
{
}

// Also covers a panel destroyed without being closed, which may still be modal. The members then
// go in reverse order of declaration, so the content is destroyed before the inside component that
// is its parent.
SxSlideInComponent::~SxSlideInComponent()
{
    for (int id : {slideInTimer, anchorTimer, deleteTimer})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
    if (isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(this);
    if (mCloseButton != nullptr)
        mCloseButton->removeListener(this);
    setPositioner(nullptr);
}

// The panel must come from new and be released by its creator, as the last timer ends in delete
// this. The content is passed by value, so the early return without a column destroys it.
void SxSlideInComponent::show(const juce::String& title, std::unique_ptr<juce::Component> content,
                              const juce::String& closeCaption)
{
    auto* host = SxAppHost::getInstance();
    auto* column = host != nullptr ? host->getEffectControlComponent() : nullptr;
    if (column == nullptr)
        return;
    column->addAndMakeVisible(this);
    setBounds("parent.width, 0, left + parent.width, top+parent.height");

    mPanel = std::make_unique<SxPanelComponent>(false, true);
    addAndMakeVisible(mPanel.get());
    sx::setBounds(*mPanel, "0, 0, left + parent.width, top + parent.height");
    mPanel->setTitle(title);
    mPanel->buildPanel();

    mInsideComponent = std::make_unique<SxComponent>("PanelInsideComponent");
    addAndMakeVisible(mInsideComponent.get());
    // The expressions read left, top, right, bottom. In a panel 600 high the content area spans 33
    // to 567 and the close button 570 to 593, so the two do not overlap.
    sx::setBounds(*mInsideComponent, "0, 33, parent.width, parent.height - 33");
    mContent = std::move(content);
    if (mContent != nullptr)
        mInsideComponent->addAndMakeVisible(mContent.get());

    mCloseButton = std::make_unique<SxThreeImageButton>("closeButton", closeCaption, false);
    addAndMakeVisible(mCloseButton.get());
    sx::setBounds(*mCloseButton, "(parent.width / 2) - (100 / 2), parent.height - 30, left + 100, top + 23");
    mCloseButton->addListener(this);

    startTimer(slideInTimer, 100);
    host->showModalChild(*this, 0);
}

void SxSlideInComponent::close()
{
    closeTelling(false);
}

void SxSlideInComponent::inputAttemptOutsideModal()
{
    closeTelling(true);
}

void SxSlideInComponent::buttonClicked(juce::Button* button)
{
    if (button->getName() == "closeButton")
        close();
}

void SxSlideInComponent::closeTelling(bool dismissed)
{
    // A second click during the slide-out, or an outside click after the close, changes nothing.
    if (mClosing)
        return;
    // Set before the callback, so an owner that calls close from there is turned back by the check
    // above.
    mClosing = true;
    // A slide in or re-anchoring still due would pull the panel back in.
    stopTimer(slideInTimer);
    stopTimer(anchorTimer);
    setPositioner(nullptr);
    if (mSlideInCallback != nullptr)
    {
        if (dismissed)
            mSlideInCallback->slideInDismissed(this);
        else
            mSlideInCallback->slideInClosed(this);
    }
    mAnimator.animateComponent(this, {getWidth() + 1, 0, getWidth(), getHeight()}, 1.0f, 500, false, 0.5, 0.5,
                               (EasingType)10);
    // Twice the 500 ms of the slide, so the panel has left the column before it is deleted.
    startTimer(deleteTimer, 1000);
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
}

void SxSlideInComponent::timerCallback(int timerId)
{
    // A MultiTimer repeats until stopped, so stopping first makes each step run once. It cannot
    // wait until after the switch, because the delete step destroys the object.
    stopTimer(timerId);
    switch (timerId)
    {
    case slideInTimer:
        // The relative bounds set in show would otherwise pull the panel back to the right edge
        // when they are next applied.
        setPositioner(nullptr);
        mAnimator.animateComponent(this, {0, 0, getWidth(), getHeight()}, 1.0f, 300, false, 0.5, 0.5, (EasingType)10);
        // Comes 50 ms after the 300 ms slide ends, so the new bounds do not interrupt it.
        startTimer(anchorTimer, 350);
        break;
    case anchorTimer:
    {
        auto* host = SxAppHost::getInstance();
        auto* column = host != nullptr ? host->getEffectControlComponent() : nullptr;
        if (column != nullptr)
            setBounds(juce::String::formatted("parent.width - %d, 0, left + parent.width, top+parent.height",
                                              column->getWidth()));
        break;
    }
    case deleteTimer:
        // The panel owns itself from show on.
        delete this;
        break;
    default:
        break;
    }
}

bool SxSlideInComponentDocumentActive::canModalEventBeSentToComponent(const juce::Component* target)
{
    auto* host = SxAppHost::getInstance();
    return host != nullptr && target != nullptr && target == host->getDocumentView();
}

//==============================================================================
juce::String SxWizardController::settingKey(const juce::String& name)
{
    return "SxWizardControllerShouldOpen_" + name;
}

// A missing key or missing settings count as wanted. Without settings nothing can be stored, so
// the hint shows on each call.
bool SxWizardController::showIfWanted(const juce::Image& picture, const juce::String& name, bool force)
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return false;
    auto* settings = host->getAppProperties().getUserSettings();
    const auto key = settingKey(name);
    const bool shouldOpen = settings == nullptr || settings->getBoolValue(key, true);
    if (!shouldOpen && !force)
        return false;

    auto overlay = std::make_unique<SxWizardController>(picture);
    auto& app = host->getAppComponent();
    app.addAndMakeVisible(overlay.get(), -1);
    overlay->setBounds("0, 0, left + parent.width, top + parent.height");
    overlay->repaint();
    if (settings != nullptr)
    {
        // Saved now: a crash while the hint shows must not bring it back.
        settings->setValue(key, false);
        saveSettingsIfNeeded(settings);
    }
    host->showModalChild(*overlay, 0);
    // runModalLoop enters the modal state itself if the component is not modal, so without this
    // check it would block even when the host had not made the overlay modal.
    if (overlay->isCurrentlyModal(false))
        overlay->runModalLoop();
    overlay->setPositioner(nullptr);
    app.removeChildComponent(overlay.get());
    return true;
}

SxWizardController::SxWizardController(const juce::Image& picture) : SxComponent(), mPicture(picture)
{
}

juce::Rectangle<int> SxWizardController::pictureArea() const
{
    // A 600 x 400 picture in a 1000 x 700 window gives x 500 - 150 = 350, y 350 - 100 = 250 and a
    // size of 300 x 200.
    const int pw = mPicture.getWidth(), ph = mPicture.getHeight();
    return {getWidth() / 2 - pw / 4, getHeight() / 2 - ph / 4, pw / 2, ph / 2};
}

void SxWizardController::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour((juce::uint8)0, 0, 0, (juce::uint8)195));
    if (!mPicture.isValid())
        return;
    const auto area = pictureArea();
    g.setOpacity(1.0f);
    g.drawImage(mPicture, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, mPicture.getWidth(),
                mPicture.getHeight());
    g.setColour(juce::Colour(150, 150, 150));
    g.drawRoundedRectangle(area.toFloat(), 7.0f, 5.0f);
}

void SxWizardController::mouseDown(const juce::MouseEvent&)
{
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
    // Ends the loop even when there is no host, or the host has left the overlay modal.
    if (isCurrentlyModal(false))
        exitModalState(0);
}
