#pragma once
// The kit's pop-over: a dark rounded box with an arrow pointing at the control that opened it,
// holding a content component. The framework's call-out box cannot be kept to the sides above
// and below its target, so the kit draws and places its own. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

/** A modal pop-over. Escape, a click released outside it or its disappearance from the screen
    dismiss it: it leaves the application's modal slot, hides and tells its owner once.

    How it is opened: create the content, create the box (it adds itself to the parent, places
    itself and becomes visible), set the owner, then SxAppHost::showModalChild(box, 0). The box
    does not own the content; the owner deletes box and content when told (or later). */
class SxCallOutBox : public SxComponent, public SxControlChangedCallback, private juce::ComponentMovementWatcher
{
public:
    /** Space around the content, and the length of the arrow inside it. */
    static constexpr int borderSize = 20;
    static constexpr float arrowSize = 16.0f;

    /** `targetArea` is in `parent`'s coordinates. With `verticalOnly` the box opens only below or
        above the target, never beside it. */
    SxCallOutBox(juce::Component& content, juce::Rectangle<int> targetArea, juce::Component* parent, bool verticalOnly);
    ~SxCallOutBox() override;

    /** Told once, with this box, when the box is dismissed; not owned, may be null. The owner may
        delete the box inside that call. */
    void setOwner(SxControlChangedCallback* owner) { mOwner = owner; }
    SxControlChangedCallback* getOwner() const { return mOwner; }

    /** Alpha of the box's fill (1 when new). */
    float mFillAlpha = 1.0f;

    bool isDismissed() const { return mDismissed; }
    juce::Component& getContent() const { return mContent; }
    /** The tip of the arrow in the box's coordinates. */
    juce::Point<float> getArrowTip() const { return mArrowTip; }

    /** Places the box beside `targetArea` inside `availableArea` (both in the parent's
        coordinates): below, right, left or above (below or above only when vertical-only),
        whichever keeps it nearest to the target without covering it. */
    void updatePosition(juce::Rectangle<int> targetArea, juce::Rectangle<int> availableArea);

    /** Marks the box dismissed; unless a quit was requested, leaves the modal slot, hides the box
        and tells the owner (once). The box is not touched after the owner was told. */
    void dismiss();

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool hitTest(int x, int y) override;
    void childBoundsChanged(juce::Component* child) override;
    /** A press outside neither closes the box nor sounds an alert; the release that follows
        dismisses it. */
    void inputAttemptWhenModal() override;
    void inputAttemptOutsideModal() override;

private:
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
    juce::Path outline() const;

    juce::Component& mContent;
    SxControlChangedCallback* mOwner = nullptr;
    bool mDismissed = false;
    bool mVerticalOnly;
    juce::Rectangle<int> mTargetArea;
    juce::Point<float> mArrowTip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxCallOutBox)
};
