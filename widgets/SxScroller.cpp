/*
 * Adds drag scrolling, a fading glide after release and timed scrolling to a position on top of a
 * viewport. mouseDown halts any movement, mouseDrag moves the view and measures its speed, and
 * mouseUp starts the glide if that speed is high enough. Glide and timed scrolling each have their
 * own timer, whose step stops it, moves the view and restarts it while there is still way to go.
 * Both write the same view position, so starting one kind of movement has to stop the other.
 */
#include "widgets/SxScroller.h"

#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxComponent.h"

#include <cmath>

namespace
{
constexpr int tickMs = 30;
// Pixels the pointer must travel before a press becomes a drag, so that a slightly shaky click
// still counts as a click.
constexpr int dragThreshold = 8;
// In pixels per millisecond: 0.07 is about 2 pixels per 30 ms tick.
constexpr float minimumGlideVelocity = 0.07f;
} // namespace

SxScroller::SxScroller(const juce::String& name) : mLookAndFeel(std::make_unique<SxScrollerLookAndFeel>())
{
    setName(name);
    // The viewport's own drag scrolling is switched off because the mouse handlers here do that
    // job.
    setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    setLookAndFeel(mLookAndFeel.get());
}

SxScroller::~SxScroller()
{
    stopTimer(glideTimerId);
    stopTimer(easeTimerId);
    // The viewed component's children are disposed of here. An owner that holds them itself must
    // detach the content first, as SxPopoverComboBox does.
    if (auto* viewed = getViewedComponent())
        sx::deleteChildren(*viewed);
    // The component must let go of the look-and-feel before the member that owns it is destroyed.
    setLookAndFeel(nullptr);
}

juce::Point<int> SxScroller::clampViewPosition(juce::Point<int> position) const
{
    auto* viewed = getViewedComponent();
    if (viewed == nullptr)
        return {};
    // Content 500 high in a view 200 high can scroll to 300 at most. Content smaller than the view
    // gives 0 instead of a negative limit.
    const int maxX = juce::jmax(0, viewed->getWidth() - getViewWidth());
    const int maxY = juce::jmax(0, viewed->getHeight() - getViewHeight());
    return {juce::jlimit(0, maxX, position.x), juce::jlimit(0, maxY, position.y)};
}

void SxScroller::visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea)
{
    if (mScrollerCallback != nullptr)
        mScrollerCallback->scrolled(this, newVisibleArea);
}

void SxScroller::mouseDown(const juce::MouseEvent& e)
{
    if (!mDragScrollEnabled)
        return;
    stopTimer(glideTimerId);
    stopTimer(easeTimerId);
    setViewPosition(getViewPosition());
    mDragging = false;
    // Events may come from a child that moves along with the content, so positions are always
    // converted to the scroller's own coordinates.
    mLastMouse = e.getEventRelativeTo(this).getPosition();
    mHasLastMouse = true;
    mLastEventTime = e.eventTime.toMilliseconds();
}

void SxScroller::mouseDrag(const juce::MouseEvent& e)
{
    if (!mDragScrollEnabled || !mHasLastMouse)
        return;

    const auto p = e.getEventRelativeTo(this).getPosition();
    // Last position minus new one, so the content follows the pointer: dragging up from 100 to 90
    // gives 10 and moves the view 10 down.
    const int dx = mLastMouse.x - p.x;
    const int dy = mLastMouse.y - p.y;
    const int axisDifference = mHorizontalDrag ? dx : dy;
    mGlideDirection = axisDifference >= 0 ? 1 : -1;

    const auto time = e.eventTime.toMilliseconds();
    mLastInterval = (float)(time - mLastEventTime);
    mLastEventTime = time;
    mLastMoveDistance = (float)axisDifference;
    // Two events can carry the same timestamp, and this avoids dividing by zero.
    if (mLastInterval == 0.0f)
        mLastInterval = 1.0f;
    // Speed without sign, as mGlideDirection holds the direction. A move of 12 pixels in 16 ms
    // gives 0.75.
    mGlideVelocity = std::abs(mLastMoveDistance / mLastInterval);

    if (mHorizontalDrag)
    {
        // The last position is not advanced below the threshold, so the first real move catches
        // up: after 9 pixels the view moves all 9. Once dragging, the threshold no longer applies,
        // even if the pointer returns to its start.
        if (std::abs(e.getDistanceFromDragStartX()) > dragThreshold || mDragging)
        {
            setViewPosition(getViewPositionX() + dx, getViewPositionY());
            mLastMouse.x = p.x;
            mDragging = true;
        }
    }
    else if (std::abs(e.getDistanceFromDragStartY()) > dragThreshold || mDragging)
    {
        setViewPosition(getViewPositionX(), getViewPositionY() + dy);
        mLastMouse.y = p.y;
        mDragging = true;
    }

    // Once the view moves, a child pressed at the start must not take the release as a click.
    if (e.eventComponent != this && mDragging)
        setInterceptsMouseClicks(false, false);
}

void SxScroller::mouseUp(const juce::MouseEvent& e)
{
    if (!mDragScrollEnabled)
        return;
    // Undoes the switch-off made in mouseDrag, without which the children would stay deaf to
    // clicks.
    if (e.eventComponent != this)
        setInterceptsMouseClicks(true, true);
    if (mDragging)
    {
        mLastMouse = e.getEventRelativeTo(this).getPosition();
        if (mGlideVelocity > minimumGlideVelocity)
            startTimer(glideTimerId, tickMs);
    }
}

bool SxScroller::scrollToAnimated(int x, int y, bool keepX, bool keepY)
{
    stopTimer(glideTimerId);
    if (!keepX)
    {
        mStartX = (float)getViewPositionX();
        mDistanceX = (float)x - mStartX;
    }
    if (!keepY)
    {
        mStartY = (float)getViewPositionY();
        mDistanceY = (float)y - mStartY;
    }

    const auto current = clampViewPosition(getViewPosition());
    const auto target = clampViewPosition(
        {(int)((float)getViewPositionX() + mDistanceX), (int)((float)getViewPositionY() + mDistanceY)});
    // Both ends are clamped before comparing. With a limit of 300 and the view already there, a
    // request for 400 returns false and starts no timer.
    if (target == current)
        return false;

    // Zero means not started: the first easeStep sets the clock, so the 400 ms run from the first
    // tick and not from this call.
    mStartTime = 0;
    mElapsed = 0;
    mDuration = 400;
    startTimer(easeTimerId, tickMs);
    return true;
}

void SxScroller::scrollTo(int x, int y)
{
    // A timer left running would move the view away again on its next tick.
    stopTimer(glideTimerId);
    stopTimer(easeTimerId);
    setViewPosition(x, y);
}

void SxScroller::timerCallback(int timerId)
{
    if (timerId == glideTimerId)
        glideStep();
    else if (timerId == easeTimerId)
        easeStep();
}

void SxScroller::glideStep()
{
    stopTimer(glideTimerId);
    // Speed falls by 7 percent per tick, but by at least 0.005, so it reaches zero instead of
    // shrinking forever. The minimum takes over below about 0.071.
    float step = (float)(0.07 * (double)mGlideVelocity);
    if (step <= 0.005f)
        step = 0.005f;
    mGlideVelocity -= step;
    if (mGlideVelocity < 0.0f)
        mGlideVelocity = 0.0f;

    // Distance for one tick: a speed of 1 drops to 0.93 and moves the view 27.9 pixels, cut to
    // whole pixels when the position is set.
    float offset = mGlideVelocity * (float)tickMs;
    if (mGlideDirection < 0)
        offset = -offset;

    if (mHorizontalDrag)
        setViewPosition((int)((float)getViewPositionX() + offset), getViewPositionY());
    else
        setViewPosition(getViewPositionX(), (int)((float)getViewPositionY() + offset));

    if (mGlideVelocity > 0.0f)
        startTimer(glideTimerId, tickMs);
}

void SxScroller::easeStep()
{
    stopTimer(easeTimerId);
    const auto now = juce::Time::getMillisecondCounter();
    if (mStartTime == 0)
        mStartTime = now;
    // Capped at the duration, so a late tick cannot run past the end and the last step is computed
    // for exactly 400 ms.
    mElapsed = juce::jmin((int)(now - mStartTime), mDuration);

    // An axis without distance stays where the view is: a kept axis must not jump back to a
    // start stored by an older call.
    const int newX = mDistanceX == 0.0f ? getViewPositionX()
                                        : (int)selectEasing(1, (float)mElapsed, mStartX, mDistanceX, (float)mDuration);
    const int newY = mDistanceY == 0.0f ? getViewPositionY()
                                        : (int)selectEasing(1, (float)mElapsed, mStartY, mDistanceY, (float)mDuration);
    setViewPosition(newX, newY);
    repaint();

    if (mElapsed < mDuration)
        startTimer(easeTimerId, tickMs);
}
