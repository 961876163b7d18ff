/*
 * Switches between stacked pages through a strip of tab buttons. A page makes its own tab, addPage
 * hands that tab to the strip, and layoutTabs then places the tabs and selects the first. Page and
 * tab share one index: a click reaches buttonClicked, which shows a name bubble and calls
 * selectTab, which asks the page controller for selectPage; that call marks the tab again without
 * notifying, which ends the loop. Set the strip before adding pages, add all pages before
 * layoutTabs, and call clearPages before filling the panel again.
 */
#include "widgets/SxTabControllers.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxButtons.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLookAndFeels.h"

#include <algorithm>

namespace
{
const juce::Colour noOverlay(0x00000000);

void showPictures(juce::ImageButton& button, const juce::Image& normal, float normalOpacity, const juce::Image& over,
                  const juce::Image& down)
{
    // The button keeps its size and the picture is rescaled into it, since tabs are sized to half
    // their picture. The final 0.0f is the alpha threshold for hits, so transparent parts of the
    // picture take clicks too.
    button.setImages(false, true, true, normal, normalOpacity, noOverlay, over, 1.0f, noOverlay, down, 1.0f, noOverlay,
                     0.0f);
}
} // namespace

//==============================================================================
SxTabSegmentController::SxTabSegmentController() : SxComponent()
{
}

SxTabSegmentController::~SxTabSegmentController()
{
    clearTabs();
}

void SxTabSegmentController::addTab(std::unique_ptr<SxTabSegmentButton> tab)
{
    if (tab == nullptr)
        return;
    tab->addListener(this);
    // Named before it joins mTabs, so the first tab gets "0". buttonClicked reads the index back
    // from this name, so a tab must not be renamed afterwards; its visible text is mCaption.
    tab->setName(juce::String(mTabs.size()));
    mTabs.add(tab.get());
    mOwnedTabs.push_back(std::move(tab));
}

void SxTabSegmentController::selectTab(int index, bool notify, bool remember)
{
    if (index < 0 || index >= mTabs.size())
        return;
    // The old tab gets its normal pictures and its clicks back before the new one is marked. This
    // order also holds when both are the same tab, which simply ends up selected again.
    if (mSelectedTab != nullptr)
    {
        showPictures(*mSelectedTab, mSelectedTab->mNormalImage, 1.0f, mSelectedTab->mNormalImage,
                     mSelectedTab->mDownImage);
        mSelectedTab->setInterceptsMouseClicks(true, true);
    }
    auto* tab = mTabs.getUnchecked(index);
    mSelectedTab = tab;
    showPictures(*tab, tab->mSelectedImage, 1.0f, tab->mSelectedImage, tab->mSelectedImage);
    tab->setInterceptsMouseClicks(false, false);

    // selectPage calls back into selectTab with notify false. With true there, the two would call
    // each other without end, because the page index is not updated until later.
    if (notify && mOwner != nullptr)
        mOwner->selectPage(index, remember);
    repaint();
}

void SxTabSegmentController::clearTabs()
{
    // The order matters: the plain pointers go first, then the tabs, then the holder. An
    // SxComponent deletes its children, so a holder destroyed while it still had tabs would delete
    // objects that mOwnedTabs also owns.
    mTabs.clear();
    mSelectedTab = nullptr;
    mOwnedTabs.clear();
    mTabHolder.reset();
}

void SxTabSegmentController::layoutTabs()
{
    // An existing holder means the tabs are already placed. Tabs added after that stay out of the
    // row until clearTabs has dropped the holder.
    if (mTabs.isEmpty() || mTabHolder != nullptr)
        return;
    const int count = mTabs.size();
    const int pitch = mTabs.getFirst()->mSelectedImage.getWidth() / 2;
    // Each tab takes its picture's half width plus one gap. Three tabs with 60-pixel pictures and
    // a gap of 14 give 3 * 14 + 3 * 30 = 132, so a centred row starts 66 pixels left of the
    // middle. The tabs then sit at 7, 51 and 95, with 7 pixels left over at the end. The pitch
    // comes from the first tab alone, so the tabs should be equally wide.
    const int w = count * mTabGap + count * pitch;

    mTabHolder = std::make_unique<SxComponent>();
    addAndMakeVisible(mTabHolder.get(), -1);
    if (mCentred)
        mTabHolder->setBounds(
            juce::String::formatted("(parent.width / 2) - (%d), 0, left + %d, top + parent.height", w / 2, w));
    else
        mTabHolder->setBounds(juce::String::formatted("0, 0, left + %d, top + parent.height", w));

    int x = mTabGap / 2;
    for (auto* tab : mTabs)
    {
        mTabHolder->addAndMakeVisible(tab, -1);
        // Centred vertically in the holder, whose bounds must therefore be set before this loop.
        tab->setTopLeftPosition(x, (int)((float)(mTabHolder->getHeight() - tab->getHeight()) * 0.5f));
        x += tab->getWidth() + mTabGap;
        if (mSelectedTab == nullptr)
            mSelectedTab = tab;
    }
    // A single tab stays hidden, but its page is still selected below.
    mTabHolder->setVisible(mShowTabs && count >= 2);
    // Notifies so that the first page appears, but does not remember it: laying out the strip must
    // not overwrite the tab stored in the layer.
    selectTab(0, true, false);
}

void SxTabSegmentController::paint(juce::Graphics& g)
{
    g.fillAll(toJuceColour(mBackgroundColour));
    if (mSelectedTab == nullptr || mTabHolder == nullptr || (mShowTabs && mTabs.size() < 2))
        return;
    g.setColour(toJuceColour(mHighlightColour));
    // The tab's position is relative to the holder, so the holder's own offset is added. Half a
    // gap is covered on each side: a 30-pixel tab at 51 with a gap of 14 is highlighted from 44 to
    // 88 within the holder.
    g.fillRect(mSelectedTab->getX() + mTabHolder->getX() - mTabGap / 2, 0, mSelectedTab->getWidth() + mTabGap,
               mTabHolder->getHeight());
}

void SxTabSegmentController::buttonClicked(juce::Button* button)
{
    if (mOwner == nullptr || button == mSelectedTab)
        return;
    const int index = button->getName().getIntValue();
    if (index < 0 || index >= mTabs.size())
        return;
    mNameBubbles.erase(std::remove_if(mNameBubbles.begin(), mNameBubbles.end(),
                                      [](const auto& bubble) { return bubble->isFinished(); }),
                       mNameBubbles.end());
    mNameBubbles.push_back(std::make_unique<SxTabTextAnimationComponent>());
    auto* bubble = mNameBubbles.back().get();
    // The text must be set before positionAbove, which takes the bubble's width from it.
    bubble->setText(mTabs.getUnchecked(index)->mCaption);
    bubble->positionAbove(button, -5);
    // Timeline: 300 ms fade in, the hide timer at 300 + 1000 = 1300 ms, a 300 ms fade out, and the
    // picture deleted about 350 ms after hiding began.
    bubble->show(300);
    selectTab(index, true, true);
}

//==============================================================================
SxTabTextAnimationComponent::SxTabTextAnimationComponent() : SxComponent()
{
    // The picture lives in the application component, which may go first: it is held through a
    // SafePointer and handed over to the application component (an SxComponent deletes its
    // children); deletePicture takes it back out.
    auto bubble = std::make_unique<SxImageComponent>(juce::String());
    bubble->setSize(150, 20);
    bubble->setImage(getInterfaceArt("activity-window_small"), juce::RectanglePlacement::stretchToFit);
    bubble->setAlpha(0.0f);
    // The bubble lies over the application component, so it lets clicks through to whatever is
    // below.
    bubble->setInterceptsMouseClicks(false, false);

    auto label = std::make_unique<SxLabel>("SxTabControllerMessageLabel", juce::String());
    sxStyleCaption(*label);
    mMessageLabel = label.get();
    bubble->addAndMakeVisible(label.release(), -1); // the picture deletes its children
    mMessageLabel->setSize(190, 40);
    mMessageLabel->setCentreRelative(0.5f, 0.5f);
    mMessageLabel->setJustificationType(juce::Justification::centred);

    mBubble = bubble.get();
    if (auto* host = SxAppHost::getInstance())
        sx::addAndMakeVisible(host->getAppComponent(), bubble.release(), -1);
    else
        mPictureWithoutHost = std::move(bubble);
}

void SxTabTextAnimationComponent::deletePicture()
{
    // Without a host the picture is owned here and is simply reset. Otherwise a temporary owner
    // deletes it, and the component's destructor detaches it from its parent. If the application
    // component went first, the SafePointer is already null and nothing is deleted twice.
    if (mPictureWithoutHost != nullptr)
        mPictureWithoutHost.reset();
    else
        std::unique_ptr<SxImageComponent>(mBubble.getComponent()).reset(); // leaves the application component
    mBubble = nullptr;
}

SxTabTextAnimationComponent::~SxTabTextAnimationComponent()
{
    // Timers and animations stop before the picture goes, so neither can act on it during
    // destruction.
    for (int id : {unusedTimerId, hideTimerId, finishTimerId})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
    deletePicture();
}

void SxTabTextAnimationComponent::setText(const juce::String& text)
{
    if (mMessageLabel != nullptr)
        mMessageLabel->setText(text, juce::dontSendNotification);
}

void SxTabTextAnimationComponent::positionAbove(juce::Component* target, int yOffset)
{
    auto* host = SxAppHost::getInstance();
    if (target == nullptr || mBubble == nullptr || mMessageLabel == nullptr || host == nullptr)
        return;
    auto& app = host->getAppComponent();
    const int textWidth = mMessageLabel->getTextWidth();
    // getBounds is relative to the target's parent, so the parent is the source of the conversion,
    // not the target itself.
    const auto area = app.getLocalArea(target->getParentComponent(), target->getBounds());

    const int width = textWidth + 30;
    mBubble->setSize(width, mBubble->getHeight());
    int left = area.getX() + area.getWidth() / 2 - width / 2;
    // The right edge is limited first and the left edge last, so a bubble wider than the
    // application starts at 0. With an 800-pixel application, a 120-pixel bubble over a tab
    // centred at 780 moves from 720 to 680.
    left = juce::jmin(left, app.getWidth() - width);
    left = juce::jmax(left, 0);
    const int top = yOffset + area.getY() - mBubble->getHeight() - 4;
    mBubble->setTopLeftPosition(left, top);
    mMessageLabel->setCentreRelative(0.5f, 0.5f);
}

void SxTabTextAnimationComponent::show(int milliseconds)
{
    mAnimator.cancelAllAnimations(false);
    for (int id : {unusedTimerId, hideTimerId, finishTimerId})
        stopTimer(id);
    mHiding = false;
    // The target bounds are the current ones, so only the opacity changes.
    if (mBubble != nullptr)
        mAnimator.animateComponent(mBubble, mBubble->getBounds(), 1.0f, milliseconds, false, 1.0, 1.0);
    startTimer(hideTimerId, milliseconds + mShowTime);
}

void SxTabTextAnimationComponent::hide(int milliseconds)
{
    mHiding = true;
    mAnimator.fadeOut(mBubble, milliseconds);
    // The extra 50 ms let the fade end before the finish timer deletes the picture.
    startTimer(finishTimerId, milliseconds + 50);
}

void SxTabTextAnimationComponent::timerCallback(int timerId)
{
    // MultiTimer timers repeat until stopped; each step here must run once.
    stopTimer(timerId);
    if (timerId == hideTimerId)
    {
        hide(300);
    }
    else if (timerId == finishTimerId)
    {
        mHiding = false;
        mAnimator.cancelAllAnimations(false);
        deletePicture();
    }
}

//==============================================================================
SxMainTabComponent::SxMainTabComponent(bool fullWidth, bool scrollable) : SxLayoutComponent(fullWidth, scrollable)
{
    const auto home = getInterfaceArt("icon_tab_home");
    const auto homeDown = getInterfaceArt("icon_tab_home_down");
    auto tab = std::make_unique<SxTabSegmentButton>();
    tab->setSize(home.getWidth() / 2, home.getHeight() / 2);
    tab->setName("SxHomeTabButton");
    showPictures(*tab, home, 1.0f, home, homeDown);
    tab->mNormalImage = home;
    tab->mDownImage = homeDown;
    tab->mSelectedImage = homeDown;
    tab->mCaption = mTitle;
    replaceTabButton(std::move(tab));
}

SxMainTabComponent::~SxMainTabComponent() = default;

void SxMainTabComponent::replaceTabButton(std::unique_ptr<SxTabSegmentButton> button)
{
    // Taken before the move, which leaves button empty. The SafePointer keeps finding the tab
    // after a strip has taken it, and turns null when the strip deletes it.
    mTab = button.get();
    mOwnTab = std::move(button); // an old tab the page still holds goes; a strip's stays the strip's
}

void SxMainTabComponent::setName(const juce::String& name)
{
    SxLayoutComponent::setName(name);
    if (auto* tab = getTabButton())
        tab->mCaption = name;
    mTitle = name;
}

void SxMainTabComponent::setTabImages(const juce::Image& normal, const juce::Image& down, const juce::Image& selected)
{
    auto tab = std::make_unique<SxTabSegmentButton>();
    tab->setSize(normal.getWidth() / 2, normal.getHeight() / 2);
    tab->setName("SxHomeTabButton");
    showPictures(*tab, normal, 0.9f, normal, down);
    tab->mNormalImage = normal;
    tab->mDownImage = down;
    tab->mSelectedImage = selected;
    // Call this before addPage, which hands the page's tab to the strip.
    replaceTabButton(std::move(tab));
    // The new tab has no caption either, so the page's name has to be set after its pictures.
    mTitle = {};
}

void SxMainTabComponent::append(juce::Component* component)
{
    registerForUpdate(component);
    getController()->append(component);
}

void SxMainTabComponent::addTripleRow(juce::Component* first, juce::Component* second, juce::Component* third,
                                      bool keepOwnExpression)
{
    registerForUpdate(first);
    registerForUpdate(second);
    registerForUpdate(third);
    getController()->addTripleRow(first, second, third, keepOwnExpression);
}

SxSlider* SxMainTabComponent::findSlider(const juce::String& name)
{
    return getController()->findSlider(name);
}

void SxMainTabComponent::notifyShown()
{
    if (mOwnerCallback != nullptr)
        mOwnerCallback->tabPageShown(this);
}

//==============================================================================
SxMainTabController::SxMainTabController() : SxComponent()
{
}

SxMainTabController::~SxMainTabController()
{
    // The pages belong to their layer, which deletes them.
    for (auto* page : mPages)
        removeChildComponent(page);
}

void SxMainTabController::clearPages()
{
    // Detaches the pages without deleting them; the tabs, which the strip owns, are deleted below.
    removeAllChildren();
    mPages.clear();
    if (mTabStrip != nullptr)
        mTabStrip->clearTabs();
    // Without this reset, selecting index 0 in a refilled panel could be taken for the page
    // already shown.
    mCurrentIndex = -1;
}

void SxMainTabController::addPage(SxMainTabComponent* page)
{
    if (page == nullptr)
        return;
    mPages.add(page);
    addAndMakeVisible(page, -1);
    // Copies the title into the tab's caption while the page still holds the tab.
    page->setName(page->mTitle);
    page->setBounds("0, 0, parent.width, parent.height");
    page->setAlpha(0.0f);
    page->setInterceptsMouseClicks(false, false);
    // addTab ignores a null tab, so a page whose tab was already handed over would shift the later
    // tab indexes against the page indexes.
    if (mTabStrip != nullptr)
        mTabStrip->addTab(page->releaseTabButton());
}

void SxMainTabController::layoutTabs()
{
    if (mTabStrip != nullptr)
        mTabStrip->layoutTabs();
}

void SxMainTabController::selectPage(int index, bool remember)
{
    if (index == mCurrentIndex || index < 0 || index >= mPages.size())
        return;
    if (mTabStrip != nullptr)
        mTabStrip->selectTab(index, false, true);
    // No page is shown before the first selection, when the index is -1.
    if (mCurrentIndex >= 0 && mCurrentIndex < mPages.size())
    {
        auto* previous = mPages.getUnchecked(mCurrentIndex);
        previous->setAlpha(0.0f);
        // A transparent page lies over the others; it must not take their clicks.
        previous->setInterceptsMouseClicks(false, false);
    }
    auto* page = mPages.getUnchecked(index);
    page->setAlpha(1.0f);
    page->setInterceptsMouseClicks(true, true);
    mCurrentIndex = index;
    if (remember && mTabIndexTarget != nullptr)
        mTabIndexTarget->setRememberedTab(index);
    // Comes last, with mCurrentIndex already updated, so a callback that selects this same page
    // again returns at once.
    page->notifyShown();
}

void SxMainTabController::selectPageComponent(SxMainTabComponent* page)
{
    if (mCurrentIndex != -1 && mCurrentIndex < mPages.size() && mPages.getUnchecked(mCurrentIndex) == page)
        return;
    // A page that was never added, or null, gives -1 and changes nothing.
    const int index = mPages.indexOf(page);
    if (index >= 0)
        selectPage(index, true);
}
