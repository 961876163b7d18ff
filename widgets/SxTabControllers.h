#pragma once
// An effect's control panel can have several pages. SxMainTabController stacks the pages and shows
// one at a time; SxTabSegmentController is the strip of their tab buttons above them; clicking a
// tab shows its page, flashes the tab's name in a bubble and remembers the choice in the layer.
// Message thread only.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxKitInterfaces.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLayoutComponent.h"

#include "foundation/SxPixel.h"

#include <memory>
#include <vector>

class SxMainTabController;
class SxTabTextAnimationComponent;

/** The image button of one tab. Owners size it, set its pictures and fill the fields. */
class SxTabSegmentButton : public juce::ImageButton
{
public:
    SxTabSegmentButton() : juce::ImageButton(juce::String()) {}

    juce::Image mNormalImage;
    /** While pressed (not selected). */
    juce::Image mDownImage;
    /** The selected tab; its width also sets the strip's tab pitch. */
    juce::Image mSelectedImage;
    /** The tab's name, shown in the bubble. */
    juce::String mCaption;
};

/** The strip of tab buttons: centred or left-aligned, the selected tab on a highlight. Owns the
    tabs added to it. */
class SxTabSegmentController : public SxComponent, public juce::Button::Listener
{
public:
    SxTabSegmentController();
    /** Deletes the tabs and their holder. */
    ~SxTabSegmentController() override;

    bool mCentred = true;
    /** Pixels between two tabs (half of it before the first). */
    int mTabGap = 14;
    /** Set: the tab row shows only with two or more tabs. Clear: never. */
    bool mShowTabs = true;
    SxPixel mHighlightColour = SxPixel::fromPacked(sxPackColour(255, 52, 52, 52));
    SxPixel mBackgroundColour = SxPixel::fromPacked(sxPackColour(0, 255, 255, 255));
    /** Told of selections; not owned, may be null. */
    void setOwner(SxMainTabController* owner) noexcept { mOwner = owner; }
    /** The tab shown as selected; null before layoutTabs. */
    SxTabSegmentButton* getSelectedTab() const noexcept { return mSelectedTab; }
    /** The tabs in order (owned by the strip). */
    juce::Array<SxTabSegmentButton*> mTabs;

    /** The row holding the tab buttons, a child; null until layoutTabs. */
    SxComponent* getTabHolder() const noexcept { return mTabHolder.get(); }
    /** The name bubble of the latest click, or null. */
    SxTabTextAnimationComponent* getLatestNameBubble() const noexcept
    {
        return mNameBubbles.empty() ? nullptr : mNameBubbles.back().get();
    }

    /** Takes the tab over, listens to it and names it by its position ("0", "1", ...). */
    virtual void addTab(std::unique_ptr<SxTabSegmentButton> tab);
    /** Shows the tab at index as selected (it then ignores clicks) and, with notify, asks the
        owner to show its page. An index out of range changes nothing. */
    virtual void selectTab(int index, bool notify, bool remember);
    /** Deletes every tab and the holder; nothing is selected. */
    virtual void clearTabs();
    /** Puts the tabs into a new holder row and selects the first. Nothing when there are no tabs
        or they were laid out already. */
    virtual void layoutTabs();

    void paint(juce::Graphics& g) override;
    /** A click on an unselected tab: the name bubble, then selectTab (index, true, true). */
    void buttonClicked(juce::Button* button) override;

private:
    SxMainTabController* mOwner = nullptr;
    SxTabSegmentButton* mSelectedTab = nullptr;
    // Declared holder first: the tabs inside it go before it.
    std::unique_ptr<SxComponent> mTabHolder;
    std::vector<std::unique_ptr<SxTabSegmentButton>> mOwnedTabs;
    /** The name bubbles of recent clicks; finished ones are dropped at the next click. */
    std::vector<std::unique_ptr<SxTabTextAnimationComponent>> mNameBubbles;
};

/** The tab-name bubble: fades in above a tab, stays, fades out, then removes its picture from the
    application component and is finished. Its owner (the tab strip) deletes it; deleting it early
    removes the picture at once, so a timer that never fires leaves nothing behind. */
class SxTabTextAnimationComponent : public SxComponent, public juce::MultiTimer
{
public:
    enum TimerIds
    {
        unusedTimerId = 100,
        hideTimerId = 101,
        finishTimerId = 103
    };

    /** Adds the (still transparent) bubble picture to the application component. */
    SxTabTextAnimationComponent();
    /** Removes and deletes the bubble picture. */
    ~SxTabTextAnimationComponent() override;

    /** The bubble, a child of the application component; deleted with this component (or with the
        application component, if that goes first). */
    juce::Component::SafePointer<SxImageComponent> mBubble;
    bool mHiding = false;
    int mShowTime = 1000;
    juce::ComponentAnimator mAnimator;

    virtual void setText(const juce::String& text);
    /** Fades in over `milliseconds`, stays mShowTime, then hides over 300 ms. */
    virtual void show(int milliseconds);
    /** Fades out, then removes the picture 50 ms after the fade: the bubble is finished. */
    virtual void hide(int milliseconds);
    /** Centres the bubble above `target` (kept inside the application component's width). */
    virtual void positionAbove(juce::Component* target, int yOffset);
    /** The picture is gone; the owner may delete the bubble. */
    bool isFinished() const noexcept { return mBubble == nullptr; }

    void timerCallback(int timerId) override;

private:
    void deletePicture();

    /** The text, a child of the bubble picture. */
    juce::Component::SafePointer<SxLabel> mMessageLabel;
    /** The picture, while there is no application component to hold it. */
    std::unique_ptr<SxImageComponent> mPictureWithoutHost;
};

/** One page of a panel: a stacking layout that carries its tab button and title. */
class SxMainTabComponent : public SxLayoutComponent, public SxToolCallback, public SxControlChangedCallback
{
public:
    SxMainTabComponent(bool fullWidth, bool scrollable);
    /** Deletes its tab button unless a strip has taken it over. */
    ~SxMainTabComponent() override;

    /** Told when the page is shown; not owned, may be null. */
    void setOwnerCallback(SxMainTabComponentCallback* callback) noexcept { mOwnerCallback = callback; }
    juce::String mTitle;

    /** The page's tab while it exists (the page's own, or held by the strip it was handed to). */
    SxTabSegmentButton* getTabButton() const noexcept { return mTab.getComponent(); }
    /** Hands the tab over to a strip; null when it was handed over already. */
    std::unique_ptr<SxTabSegmentButton> releaseTabButton() { return std::move(mOwnTab); }

    /** Also the tab's caption and the title. */
    void setName(const juce::String& name) override;
    void paint(juce::Graphics&) override {}
    void resized() override {}

    /** A new tab button with these pictures (shown at half size) replaces the old one, which is
        deleted here unless a strip holds it. The title is emptied. */
    virtual void setTabImages(const juce::Image& normal, const juce::Image& down, const juce::Image& selected);
    virtual void append(juce::Component* component);
    virtual void addTripleRow(juce::Component* first, juce::Component* second, juce::Component* third,
                              bool keepOwnExpression);
    virtual SxSlider* findSlider(const juce::String& name);
    /** Tells mOwnerCallback that this page is shown. */
    void notifyShown();

private:
    void replaceTabButton(std::unique_ptr<SxTabSegmentButton> button);

    SxMainTabComponentCallback* mOwnerCallback = nullptr;
    /** The tab until a strip takes it. */
    std::unique_ptr<SxTabSegmentButton> mOwnTab;
    juce::Component::SafePointer<SxTabSegmentButton> mTab;
};

/** The stack of pages, one opaque at a time. Does not own the pages (their layer does). */
class SxMainTabController : public SxComponent, public juce::MultiTimer
{
public:
    SxMainTabController();
    /** Leaves the pages to their owner. */
    ~SxMainTabController() override;

    /** The layer whose remembered tab receives the chosen page; not owned, may be null. */
    void setTabIndexTarget(SxKitLayer* layer) noexcept { mTabIndexTarget = layer; }
    /** The strip showing the pages' tabs; not owned, may be null. */
    void setTabStrip(SxTabSegmentController* strip) noexcept { mTabStrip = strip; }
    SxTabSegmentController* getTabStrip() const noexcept { return mTabStrip; }
    int mCurrentIndex = -1;
    juce::Array<SxMainTabComponent*> mPages;

    /** Removes the pages (without deleting them) and the strip's tabs. */
    virtual void clearPages();
    /** Adds the page, transparent, filling this component, and its tab to the strip. */
    virtual void addPage(SxMainTabComponent* page);
    virtual void layoutTabs();
    /** Shows the page at index (the others transparent and passing clicks through), remembers
        it in the target layer when asked, and tells the page's owner. Nothing when the page is
        already shown or the index is out of range. */
    virtual void selectPage(int index, bool remember);
    /** Shows the given page when it is one of the pages and not already shown. */
    virtual void selectPageComponent(SxMainTabComponent* page);

    void timerCallback(int) override {}

private:
    SxKitLayer* mTabIndexTarget = nullptr;
    SxTabSegmentController* mTabStrip = nullptr;
};
