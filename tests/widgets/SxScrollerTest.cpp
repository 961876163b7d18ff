// The scroller in a real window: drags are injected through the window's peer.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxComponent.h"
#include "widgets/SxScroller.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
// Keeps the reported areas in order, so a test can look at the latest one.
class AreaLog : public SxScrollerCallback
{
public:
    void scrolled(SxScroller*, juce::Rectangle<int> area) override { areas.add(area); }
    juce::Array<juce::Rectangle<int>> areas;
};

// A 400 x 100 horizontal strip over 2000 pixels of content with a button near its start, wired
// the way the kit's owners wire a scroller.
struct ScrollerScene
{
    // The content is 2000 wide and the view 400, so the furthest scroll position is 2000 - 400 =
    // 1600, the limit several tests rely on.
    ScrollerScene()
    {
        window.root.addAndMakeVisible(scroller);
        scroller.setBounds(0, 0, 400, 100);
        content = new SxComponent("content");
        content->setSize(2000, 100);
        button = new juce::TextButton("button");
        content->addAndMakeVisible(button);
        button->setBounds(50, 10, 80, 40);
        button->onClick = [this] { ++clicks; };
        // Passing true hands the content to the scroller, which is why the scene keeps plain
        // pointers and deletes nothing itself.
        scroller.setViewedComponent(content, true);
        // The second argument includes nested children, so the scroller also hears presses that
        // land on the button. Without it a drag could not start there.
        content->addMouseListener(&scroller, true);
        scroller.setInterceptsMouseClicks(true, true);
        // With no bars taking up room the visible area stays the full 400 x 100.
        scroller.setScrollBarsShown(false, false);
    }

    // Presses at x, drags through the given x positions (16 ms apart), releases at the last one.
    void dragThrough(float startX, std::initializer_list<float> xs, float y = 70.0f)
    {
        // The default y of 70 lies below the button, which spans 10 to 50, so the press lands on
        // bare content. Pass a y inside that span to start on the button.
        window.press({startX, y});
        float last = startX;
        for (float x : xs)
        {
            window.drag({x, y});
            last = x;
        }
        // Releasing where the last drag ended adds no movement, so the speed at release comes from
        // the last step alone.
        window.release({last, y});
    }

    TestWindow window;
    SxScroller scroller{"scroller"};
    SxComponent* content;
    juce::TextButton* button;
    int clicks = 0;
};

// Runs the message loop until the view has moved away from x (a loaded machine may be slow to
// deliver the first ticks); false if it never does.
bool waitForViewToLeave(SxScroller& scroller, int x)
{
    // Returns as soon as the view has moved, so the long limit costs time only when the test is
    // about to fail.
    return pumpUntil([&] { return scroller.getViewPositionX() != x; }, 10000);
}

// The glide as the scroller must run it, from the velocity at release.
int expectedGlideEnd(int start, float velocity, int direction, int maxPosition)
{
    // Repeats the glide tick by tick instead of using a formula, because the position is cut to a
    // whole pixel on each tick and those losses add up. From 32 at 0.75 the first tick takes off
    // 0.0525, leaving 0.6975, moves 20.925 and lands on 52, not 52.925.
    int position = start;
    while (true)
    {
        float step = (float)(0.07 * (double)velocity);
        // Each tick takes off 7 percent, which alone would only creep towards zero. The floor of
        // 0.005 takes over once the speed is below about 0.07 and brings it to exactly zero, which
        // ends the loop.
        if (step <= 0.005f)
            step = 0.005f;
        velocity = juce::jmax(0.0f, velocity - step);
        const float offset = velocity * 30.0f * (float)direction;
        // The clamp is applied on each tick, so a glide that meets an end stays there while its
        // speed runs out.
        position = juce::jlimit(0, maxPosition, (int)((float)position + offset));
        if (velocity <= 0.0f)
            return position;
    }
}
} // namespace

TEST(SxScroller, DragStartsOnlyBeyondEightPixelsAndThenFollowsTheMouse)
{
    ScrollerScene scene;
    scene.window.press({200, 70});
    // 200 - 192 = 8, just on the threshold, which must not count as a drag.
    scene.window.drag({192, 70});
    EXPECT_EQ(scene.scroller.getViewPositionX(), 0) << "exactly 8 pixels is no drag";
    EXPECT_FALSE(scene.scroller.mDragging);
    scene.window.drag({191, 70});
    // Once past the threshold the 8 pixels are not subtracted: 200 - 191 = 9, so the view jumps to
    // 9 and not to 1.
    EXPECT_EQ(scene.scroller.getViewPositionX(), 9) << "the whole offset from the press point";
    EXPECT_TRUE(scene.scroller.mDragging);
    scene.window.drag({150, 70});
    EXPECT_EQ(scene.scroller.getViewPositionX(), 50);
    // The position is measured from the press point and not from the last drag, so 200 - 170 = 30.
    scene.window.drag({170, 70});
    EXPECT_EQ(scene.scroller.getViewPositionX(), 30) << "moving right scrolls back";
    scene.window.release({170, 70});
    // Lets messages left over from the release be handled before the scene is destroyed.
    pump(20);
}

TEST(SxScroller, FastReleaseGlidesWithDecayingSpeedSlowReleaseDoesNot)
{
    ScrollerScene scene;
    // The view follows to 300 - 268 = 32, and the speed of the last step is 12 / 16 = 0.75 pixels
    // per millisecond.
    scene.dragThrough(300, {280, 268}); // last step: 12 pixels in 16 ms
    EXPECT_FLOAT_EQ(scene.scroller.getGlideVelocity(), 0.75f);
    ASSERT_TRUE(scene.scroller.isTimerRunning(SxScroller::glideTimerId));

    const int atRelease = scene.scroller.getViewPositionX();
    EXPECT_EQ(atRelease, 32);
    // Step the glide by hand so no clock is involved.
    scene.scroller.stopTimer(SxScroller::glideTimerId);
    float previous = scene.scroller.getGlideVelocity();
    int ticks = 0;
    do
    {
        // The timer was stopped above, so the loop goes past the first tick only if the callback
        // has set it running again. The limit of 1000 keeps a glide that does not end from hanging
        // the test.
        scene.scroller.timerCallback(SxScroller::glideTimerId);
        const float now = scene.scroller.getGlideVelocity();
        // The speed must drop by at least 0.005 per tick. On the last tick less than that may be
        // left, so jmin asks only for the remainder, and 1e-6 allows for float rounding.
        EXPECT_LE(now, previous - juce::jmin(previous, 0.005f) + 1e-6f);
        previous = now;
        ++ticks;
    } while (scene.scroller.isTimerRunning(SxScroller::glideTimerId) && ticks < 1000);
    EXPECT_EQ(scene.scroller.getGlideVelocity(), 0.0f);
    EXPECT_EQ(scene.scroller.getViewPositionX(), expectedGlideEnd(atRelease, 0.75f, 1, 1600));
    EXPECT_GT(scene.scroller.getViewPositionX(), atRelease + 100);

    ScrollerScene slow;
    // 1 / 16 = 0.0625, which is under the 0.07 a release has to exceed before a glide starts.
    slow.dragThrough(300, {280, 279}); // last step: 1 pixel in 16 ms
    EXPECT_LE(slow.scroller.getGlideVelocity(), 0.07f);
    EXPECT_FALSE(slow.scroller.isTimerRunning(SxScroller::glideTimerId));
}

TEST(SxScroller, GlideBackwardsStopsAtTheStartOfTheContent)
{
    ScrollerScene scene;
    // Starts away from zero so there is room to go back. The drag moves 40 pixels to the right,
    // leaving the view at 20, and its last step of 20 pixels is fast enough to carry the glide to
    // the start.
    scene.scroller.setViewPosition(60, 0);
    scene.dragThrough(100, {120, 140});
    ASSERT_TRUE(scene.scroller.isTimerRunning(SxScroller::glideTimerId));
    pumpUntil([&] { return scene.scroller.getViewPositionX() == 0; });
    EXPECT_EQ(scene.scroller.getViewPositionX(), 0);
}

TEST(SxScroller, EasedScrollReachesItsTargetExactlyAndRefusesWhereTheViewAlreadyIs)
{
    ScrollerScene scene;
    // The view is already at the target, so the call reports false and must not leave a timer
    // running.
    EXPECT_FALSE(scene.scroller.scrollToAnimated(0, 0, false, true));
    EXPECT_FALSE(scene.scroller.isTimerRunning(SxScroller::easeTimerId));
    EXPECT_FALSE(scene.scroller.isTimerRunning(SxScroller::glideTimerId));

    ASSERT_TRUE(scene.scroller.scrollToAnimated(333, 0, false, true));
    EXPECT_TRUE(waitForViewToLeave(scene.scroller, 0));
    // The view has started to move but must not overshoot its target on the way.
    EXPECT_LE(scene.scroller.getViewPositionX(), 333);
    pumpUntil([&] { return !scene.scroller.isTimerRunning(SxScroller::easeTimerId); });
    EXPECT_EQ(scene.scroller.getViewPositionX(), 333);
    EXPECT_FALSE(scene.scroller.isTimerRunning(SxScroller::easeTimerId));
    EXPECT_FALSE(scene.scroller.scrollToAnimated(333, 0, false, true));

    // Beyond the end: every step is clamped, and a second call finds the view already there.
    ASSERT_TRUE(scene.scroller.scrollToAnimated(5000, 0, false, true));
    pumpUntil([&] { return !scene.scroller.isTimerRunning(SxScroller::easeTimerId); });
    EXPECT_EQ(scene.scroller.getViewPositionX(), 1600);
    EXPECT_FALSE(scene.scroller.scrollToAnimated(5000, 0, false, true));
}

TEST(SxScroller, EasedScrollKeepsAKeptAxisWhereItIs)
{
    ScrollerScene scene;
    // The extra height gives the view room to scroll down: 400 - 100 = 300, so 120 is a valid
    // position.
    scene.content->setSize(2000, 400);
    scene.scroller.setViewPosition(0, 120);
    // The final true keeps the vertical axis, so the 0 passed for y is not a target and the view
    // stays at 120.
    ASSERT_TRUE(scene.scroller.scrollToAnimated(200, 0, false, true));
    pumpUntil([&] { return !scene.scroller.isTimerRunning(SxScroller::easeTimerId); });
    EXPECT_EQ(scene.scroller.getViewPosition(), juce::Point<int>(200, 120));
}

TEST(SxScroller, PressStopsAnEasedScrollWhereItStands)
{
    ScrollerScene scene;
    ASSERT_TRUE(scene.scroller.scrollToAnimated(1000, 0, false, true));
    // Waits for real movement first, otherwise the press could come before the first tick and
    // there would be nothing to stop.
    ASSERT_TRUE(waitForViewToLeave(scene.scroller, 0));
    scene.window.press({300, 70});
    const int stopped = scene.scroller.getViewPositionX();
    EXPECT_GT(stopped, 0);
    EXPECT_FALSE(scene.scroller.isTimerRunning(SxScroller::easeTimerId));
    // The button is still held here, and the view must not move on by itself in the meantime.
    pump(200);
    EXPECT_EQ(scene.scroller.getViewPositionX(), stopped);
    scene.window.release({300, 70});
    pump(20);
}

TEST(SxScroller, DisabledDragScrollingIgnoresTheMouse)
{
    ScrollerScene scene;
    // The drag below covers 200 pixels, far beyond the threshold, so only this flag can be what
    // holds the view still.
    scene.scroller.mDragScrollEnabled = false;
    scene.dragThrough(300, {280, 200, 100});
    EXPECT_EQ(scene.scroller.getViewPositionX(), 0);
    EXPECT_FALSE(scene.scroller.isTimerRunning(SxScroller::glideTimerId));
}

TEST(SxScroller, DragStartingOnAButtonScrollsAndDoesNotClickIt)
{
    ScrollerScene scene;
    // The point lies inside the button, which spans 50 to 130 across and 10 to 50 down.
    scene.window.click({80, 30});
    EXPECT_EQ(scene.clicks, 1) << "a plain click still reaches the button";

    // The content follows the mouse by 30 pixels, so the button now spans 20 to 100 and the
    // release at 50 is still over it. The click must therefore be held back by the scroller, since
    // the mouse has not left the button.
    scene.dragThrough(80, {70, 60, 50}, 30.0f);
    pump(20);
    EXPECT_EQ(scene.clicks, 1);
    EXPECT_GT(scene.scroller.getViewPositionX(), 0);

    // The glide has to stop before the view is put back, or it would carry the button away from
    // under the next click.
    scene.scroller.stopTimer(SxScroller::glideTimerId);
    scene.scroller.setViewPosition(0, 0);
    scene.window.click({80, 30});
    EXPECT_EQ(scene.clicks, 2) << "clicks reach the children again after the drag";
}

TEST(SxScroller, OwnerHearsOfEveryVisibleAreaChange)
{
    ScrollerScene scene;
    AreaLog log;
    scene.scroller.setScrollerCallback(&log);
    scene.scroller.setViewPosition(120, 0);
    ASSERT_FALSE(log.areas.isEmpty());
    EXPECT_EQ(log.areas.getLast(), juce::Rectangle<int>(120, 0, 400, 100));
    // The owner is told the clamped area, 1600, and not the position that was asked for.
    scene.scroller.setViewPosition(9999, 0);
    EXPECT_EQ(log.areas.getLast(), juce::Rectangle<int>(1600, 0, 400, 100));
}

TEST(SxScroller, DeletesTheViewedComponentsChildrenFirst)
{
    juce::Component viewed;
    juce::Component::SafePointer<juce::Component> child = new juce::Component();
    viewed.addAndMakeVisible(child.getComponent());
    {
        SxScroller scroller;
        // The scroller does not own this component, yet it deletes the children when it goes, so a
        // caller must not delete them again. The safe pointer turns null when that happens.
        scroller.setViewedComponent(&viewed, false);
    }
    EXPECT_EQ(child.getComponent(), nullptr);
    EXPECT_EQ(viewed.getNumChildComponents(), 0);
}
