#pragma once
// The kit's scrolling viewport: the user drags the content like a sheet (it keeps gliding after a
// fast release), callers can ease it to a position, and an owner hears of every change of the
// visible area. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxLookAndFeels.h"

#include <memory>

class SxScroller : public juce::Viewport, public juce::MultiTimer
{
public:
    enum TimerIds
    {
        glideTimerId = 100,
        easeTimerId = 1000
    };

    /** Sets the component name and installs the scroller's own scroll-bar look. */
    explicit SxScroller(const juce::String& name = {});
    /** Deletes every child of the viewed component first; the viewport then deletes the viewed
        component if it was handed over for deletion. */
    ~SxScroller() override;

    /** Told about every change of the visible area; not owned, may be null. */
    void setScrollerCallback(SxScrollerCallback* callback) noexcept { mScrollerCallback = callback; }
    /** The axis that dragging and gliding move: true = x, false = y. */
    bool mHorizontalDrag = true;
    /** True while the current press has moved the view. */
    bool mDragging = false;
    /** When false the scroller ignores the mouse entirely. */
    bool mDragScrollEnabled = true;

    /** Starts a 400 ms eased scroll (sine out) of the view position towards (x, y); a kept axis
        reuses the start and distance of the last call that set them. Ends a glide. Returns false,
        starting nothing, when the view (after clamping to the scrollable range) is already there. */
    bool scrollToAnimated(int x, int y, bool keepX, bool keepY);
    /** Moves the view to (x, y) at once, ending any eased scroll or glide still under way. */
    void scrollTo(int x, int y);

    /** The view position limited to the scrollable range, as the viewport would clamp it. */
    juce::Point<int> clampViewPosition(juce::Point<int> position) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override;
    void timerCallback(int timerId) override;

    float getGlideVelocity() const { return mGlideVelocity; }

private:
    void glideStep();
    void easeStep();

    SxScrollerCallback* mScrollerCallback = nullptr;
    std::unique_ptr<SxScrollerLookAndFeel> mLookAndFeel;

    float mGlideVelocity = 0.0f;    // pixels per millisecond
    float mLastMoveDistance = 0.0f; // pixels on the drag axis
    float mLastInterval = 0.0f;     // milliseconds
    juce::int64 mLastEventTime = 0;
    int mGlideDirection = 1;
    bool mHasLastMouse = false;
    juce::Point<int> mLastMouse;

    float mStartX = 0.0f, mDistanceX = 0.0f, mStartY = 0.0f, mDistanceY = 0.0f;
    juce::uint32 mStartTime = 0;
    int mElapsed = 0;
    int mDuration = 0;
};
