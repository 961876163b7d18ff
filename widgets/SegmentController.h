#pragma once
// Rows of adjoining buttons of which exactly one is selected: a fixed row that shares its width
// among its segments, and a scrolling strip of fixed-width segments with arrows at both ends.
// Each reports a choice through SegmentControllerCallback. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"
#include "widgets/SxScroller.h"

#include <memory>
#include <vector>

/** One segment: named by its decimal position in its row, carrying one caption label child.
    Drawn from three slices of the segment art (rounded or square ends, outline or filled). */
class SxSegmentButton : public juce::Button
{
public:
    explicit SxSegmentButton(const juce::String& name);
    ~SxSegmentButton() override;

    /** Makes (or replaces) the caption label: centred, width - 5 by 23, letting clicks through. */
    void setCaption(const juce::String& title, int fontHeight);
    /** Centres the caption again after the button changed size. */
    void placeCaption();
    juce::Label* getCaptionLabel() const noexcept { return mCaptionLabel.get(); }

    /** Drawn as the chosen segment. */
    bool mSelected = false;
    /** The owning controller; while it (or an ancestor) is disabled the button is dimmed. */
    void setOwner(juce::Component* owner) noexcept { mOwner = owner; }
    juce::Component* getOwner() const noexcept { return mOwner; }

    /** The slice picture names of this shape: left, middle, right, selected or not, large (54
        pixels high, for buttons at least 27 high) or small (44). */
    struct Slices
    {
        juce::String left, middle, right;
    };
    virtual Slices getSlices(bool selected, bool large) const = 0;

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

protected:
    /** The right-hand shape draws a selected segment undimmed. */
    virtual bool keepsFullOpacityWhenSelected() const { return false; }

private:
    juce::Component* mOwner = nullptr;
    std::unique_ptr<juce::Label> mCaptionLabel;
};

/** Rounded left end. */
class SxSegmentLeftButton : public SxSegmentButton
{
public:
    explicit SxSegmentLeftButton(const juce::String& name) : SxSegmentButton(name) { repaint(); }
    Slices getSlices(bool selected, bool large) const override;
};

/** Square ends, with a divider on the right. */
class SxSegmentCenterButton : public SxSegmentButton
{
public:
    explicit SxSegmentCenterButton(const juce::String& name) : SxSegmentButton(name) { repaint(); }
    Slices getSlices(bool selected, bool large) const override;
};

/** Rounded right end. */
class SxSegmentRightButton : public SxSegmentButton
{
public:
    explicit SxSegmentRightButton(const juce::String& name) : SxSegmentButton(name) { repaint(); }
    Slices getSlices(bool selected, bool large) const override;

protected:
    bool keepsFullOpacityWhenSelected() const override { return true; }
};

/** A fixed row of segments sharing the controller's width, following it when it is resized. Owns its container, buttons
 * and captions. */
class SegmentController : public juce::Component, public juce::Button::Listener
{
public:
    /** fillsWidth: the segments share the whole width, else the width less 10. */
    explicit SegmentController(bool fillsWidth);
    ~SegmentController() override;

    /** Holds the buttons; fills the controller. */
    std::unique_ptr<SxComponent> mContainer;
    bool mFillsWidth;
    /** The buttons of the last build, in row order; children of mContainer. */
    juce::Array<SxSegmentButton*> mButtons;
    juce::StringArray mTitles;
    /** One per segment, or none. */
    juce::StringArray mTooltips;
    /** Told about clicks on a segment other than the selected one; not owned, may be null. */
    void setSegmentCallback(SegmentControllerCallback* callback) { mSegmentCallback = callback; }
    /** Every button's tooltip when mTooltips is empty. */
    juce::String mSharedTooltip;
    int mCaptionFontHeight = 12;
    /** Clicks are acted upon. */
    bool mClicksEnabled = true;

    /** Appends count titles; an empty title becomes the new segment's 1-based position. */
    void addSegments(const juce::String& title, int count);
    void addSegmentTooltip(const juce::String& tooltip);
    /** Makes the buttons from the titles at the controller's current size and selects segment 0;
        the last segment ends at the right edge. Without titles nothing is built. */
    void buildSegments();
    /** Selects a segment without notifying anybody; an index past the end means the last. */
    void setSelectedIndex(unsigned int index);
    /** Forgets titles, buttons and the selection; tooltips stay. */
    void clearSegments();
    /** Only turns click handling on or off; the framework's enabled state is unchanged. */
    virtual void setEnabled(bool enabled);
    /** Replaces one title and rebuilds the row. */
    void setSegmentTitle(int index, const juce::String& title);
    /** The first selected segment, or -1. */
    int getSelectedIndex() const;
    /** The selected segment's button; not owned, null before a build. */
    SxSegmentButton* getSelectedButton() const noexcept { return mSelectedButton; }

    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    void deleteButtons();
    void placeButtons();

    SegmentControllerCallback* mSegmentCallback = nullptr;
    SxSegmentButton* mSelectedButton = nullptr;

    /** Owns what mButtons lists. */
    std::vector<std::unique_ptr<SxSegmentButton>> mOwnedButtons;
};

/** A strip of fixed-width segments in a horizontally dragged scroller, with arrows at both ends
    that show where more segments lie and scroll the strip a view-width when clicked. */
class SxScrollingSegmentController : public juce::Component, public juce::Button::Listener, public SxScrollerCallback
{
public:
    /** centred: a strip narrower than the control is centred in it. */
    explicit SxScrollingSegmentController(bool centred);
    ~SxScrollingSegmentController() override;

    bool mCentred;
    int mSegmentWidth = 50;
    /** Children of mContent. */
    juce::Array<SxSegmentButton*> mButtons;
    juce::StringArray mTitles;
    /** Told about every click on a segment; not owned, may be null. */
    void setSegmentCallback(SegmentControllerCallback* callback) { mSegmentCallback = callback; }
    bool mClicksEnabled = true;

    /** Holds the buttons side by side; the scroller's viewed component. */
    SxComponent* getContent() const noexcept { return mContent.get(); }
    /** Holds scroller, decorations and arrows. */
    SxComponent* getContainer() const noexcept { return mContainer.get(); }
    SxScroller* getScroller() const noexcept { return mScroller.get(); }
    /** The selected segment's button; not owned, null before a build. */
    SxSegmentButton* getSelectedButton() const noexcept { return mSelectedButton; }
    juce::ImageButton* getLeftArrow() const noexcept { return mLeftArrow.get(); }
    juce::ImageButton* getRightArrow() const noexcept { return mRightArrow.get(); }

    void addSegment(const juce::String& title);
    /** Builds the strip at the control's current height and selects segment 0. */
    void buildSegments();
    /** An index past the end changes nothing; no callback. */
    void setSelectedIndex(unsigned int index);
    /** Only turns click handling on or off. */
    virtual void setEnabled(bool enabled);
    /** Forgets and deletes the buttons and titles. */
    void clearSegments();
    /** Shows the right arrow while segments lie right of the visible area and the left arrow
        while the visible area does not start at 0. */
    void updateArrowButtons(juce::Rectangle<int> visibleArea);

    void resized() override;
    void paint(juce::Graphics&) override {}
    void buttonClicked(juce::Button* button) override;
    /** Keeps the arrows true to the scroll position. */
    void scrolled(SxScroller* scroller, juce::Rectangle<int> visibleArea) override;

private:
    void deleteStrip();

    SegmentControllerCallback* mSegmentCallback = nullptr;
    SxSegmentButton* mSelectedButton = nullptr;

    // Declared container first: the parts inside it go before it.
    /** Holds scroller, decorations and arrows; fills the control. */
    std::unique_ptr<SxComponent> mContainer;
    std::unique_ptr<SxComponent> mContent;
    std::unique_ptr<SxScroller> mScroller;
    std::vector<std::unique_ptr<juce::ImageComponent>> mDecorations;
    std::unique_ptr<juce::ImageButton> mLeftArrow;
    std::unique_ptr<juce::ImageButton> mRightArrow;
    /** Owns what mButtons lists; children of mContent. */
    std::vector<std::unique_ptr<SxSegmentButton>> mOwnedButtons;
};
