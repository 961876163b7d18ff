/*
 * Checks the easing curves as plain functions, then the animator that moves and fades components
 * along them. Most animator tests start a task and either call the timer callback by hand through
 * tickOnce or run the message loop with pump and pumpUntil, because change messages and real timer
 * ticks arrive only there. Long durations such as 10000 ms keep a task from ending by time, so an
 * early end must come from a cancel, a deleted component or a linked test's own step. Tests with a
 * proxy also count the parent's children, since the proxy is added there beside the component and
 * must leave with its task.
 */
#include "tests/support/WidgetTestWindow.h"

#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
// One tick of the animator at least a millisecond after the animation started.
void tickOnce(EaseComponentAnimator& animator)
{
    // Two milliseconds make sure that a task of 0 or 1 ms is over by the tick. The callback is
    // called directly, so no message loop runs and posted changes stay pending.
    juce::Thread::sleep(2);
    animator.timerCallback();
}
} // namespace

namespace
{
// The curves come in threes: in, out, in-out. In-out curves are half way at the middle, 10 + 50 =
// 60, while curve 3, quad in, has covered a quarter, 10 + 25 = 35, and curve 4, quad out, three
// quarters, 85.
struct CurveCase
{
    int curve;
    float atMiddle; // value at t = d/2 with b = 10, c = 100, d = 400
};

// Middle values worked out by hand from the curve definitions.
const CurveCase curveCases[] = {
    {0, 10.0f + 100.0f * (1.0f - std::cos(3.14159265f / 4.0f))},
    {1, 10.0f + 100.0f * std::sin(3.14159265f / 4.0f)},
    {2, 60.0f},
    {3, 35.0f},
    {4, 85.0f},
    {5, 60.0f},
    {6, 10.0f + 100.0f * (1.0f - std::sqrt(0.75f))},
    {7, 10.0f + 100.0f * std::sqrt(0.75f)},
    {8, 60.0f},
    {9, 10.0f + 100.0f * 0.25f * (2.70158f * 0.5f - 1.70158f)},
    {10, 10.0f + 100.0f * (0.25f * (2.70158f * -0.5f + 1.70158f) + 1.0f)},
    {11, 60.0f},
    {12, 10.0f - 100.0f * std::pow(2.0f, -5.0f) * std::sin((-0.5f * 400.0f - 30.0f) * 2.0f * 3.14159265f / 120.0f)},
    {13, 110.0f + 100.0f * std::pow(2.0f, -5.0f) * std::sin((0.5f * 400.0f - 30.0f) * 2.0f * 3.14159265f / 120.0f)},
    {14, 60.0f},
    {15, 10.0f + 100.0f - 100.0f * (7.5625f * std::pow(0.5f - 1.5f / 2.75f, 2.0f) + 0.75f)},
    {16, 10.0f + 100.0f * (7.5625f * std::pow(0.5f - 1.5f / 2.75f, 2.0f) + 0.75f)},
    {17, 60.0f},
};
} // namespace

TEST(SelectEasing, EveryCurveStartsAtBEndsAtBPlusCAndPassesItsMiddleValue)
{
    for (const auto& c : curveCases)
    {
        SCOPED_TRACE(c.curve);
        EXPECT_NEAR(selectEasing(c.curve, 0.0f, 10.0f, 100.0f, 400.0f), 10.0f, 1e-3f);
        EXPECT_NEAR(selectEasing(c.curve, 400.0f, 10.0f, 100.0f, 400.0f), 110.0f, 1e-3f);
        EXPECT_NEAR(selectEasing(c.curve, 200.0f, 10.0f, 100.0f, 400.0f), c.atMiddle, 1e-3f);
    }
}

TEST(SelectEasing, InOutCurvesAreContinuousAtTheMiddleAndUnknownCurvesGiveZero)
{
    for (int curve : {2, 5, 8, 11, 14, 17})
    {
        SCOPED_TRACE(curve);
        // At 199.99 the circular curve is at 50 * (1 - sqrt(1 - 0.99995 * 0.99995)), about 49.5,
        // already half a unit from the middle value only 0.01 ms away.
        const float before = selectEasing(curve, 199.99f, 0.0f, 100.0f, 400.0f);
        const float after = selectEasing(curve, 200.01f, 0.0f, 100.0f, 400.0f);
        // Circ in-out is steep at the middle, hence the loose bound.
        EXPECT_NEAR(before, 50.0f, 1.0f);
        EXPECT_NEAR(after, 50.0f, 1.0f);
        EXPECT_NEAR(selectEasing(curve, 200.0f, 0.0f, 100.0f, 400.0f), 50.0f, 1e-3f);
    }
    // The start value is 5 here, so a result of 0 cannot be mistaken for the curve's beginning.
    EXPECT_EQ(selectEasing(18, 100.0f, 5.0f, 10.0f, 400.0f), 0.0f);
    EXPECT_EQ(selectEasing(-1, 100.0f, 5.0f, 10.0f, 400.0f), 0.0f);
    // Back curves overshoot: back out passes beyond the end before settling.
    EXPECT_GT(selectEasing(10, 300.0f, 0.0f, 100.0f, 400.0f), 100.0f);
    // Back in dips below its start first: a quarter of the way along it is at about -6.4, the
    // mirror of back out's 106.4 at three quarters.
    EXPECT_LT(selectEasing(9, 100.0f, 0.0f, 100.0f, 400.0f), 0.0f);
}

namespace
{
// Counts delivered callbacks, not sent messages; several sends before the loop runs arrive as one.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// A parent and child with no window, so neither counts as showing. The parent deletes the child
// made here with new; a test may delete it earlier, since a JUCE component takes itself out of its
// parent when destroyed.
struct AnimatedScene
{
    AnimatedScene()
    {
        parent.setSize(400, 300);
        child = new SxComponent("child");
        parent.addAndMakeVisible(child);
        child->setBounds(10, 10, 50, 20);
    }
    SxComponent parent;
    SxComponent* child;
};
} // namespace

TEST(EaseComponentAnimator, ZeroDurationAndNoChangeBothEndOnTheFirstTick)
{
    AnimatedScene scene;
    EaseComponentAnimator animator;
    ChangeCounter counter;
    animator.addChangeListener(&counter);

    // The arguments after the target are the final alpha, the duration in ms, whether to use a
    // proxy, two speeds and the curve number.
    animator.animateComponent(scene.child, {100, 80, 60, 30}, 0.5f, 0, false, 1.0, 1.0, 10);
    // Even a duration of 0 makes a task; the bounds and alpha are applied by the tick, not by this
    // call.
    EXPECT_TRUE(animator.isAnimating(scene.child));
    EXPECT_EQ(animator.getComponentDestination(scene.child), juce::Rectangle<int>(100, 80, 60, 30));
    tickOnce(animator);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(scene.child->getBounds(), juce::Rectangle<int>(100, 80, 60, 30));
    EXPECT_NEAR(scene.child->getAlpha(), 0.5f, 1.0f / 255.0f); // the framework keeps alpha in 8 bits

    // Listeners hear of a task being created and of it being removed (asynchronously; messages
    // sent before the loop runs are coalesced, so each step is pumped on its own).
    EXPECT_TRUE(pumpUntil([&] { return counter.changes == 1; }));
    animator.animateComponent(scene.child, {0, 0, 60, 30}, 0.5f, 10000, false, 1.0, 1.0, 10);
    EXPECT_TRUE(pumpUntil([&] { return counter.changes == 2; }));
    animator.cancelAnimation(scene.child, false);
    EXPECT_TRUE(pumpUntil([&] { return counter.changes == 3; }));

    // The cancelled move left alpha at 0.5. It must equal the next target, or there would be a
    // fade left to do and the task would not end on its first tick.
    scene.child->setAlpha(1.0f);
    animator.animateComponent(scene.child, scene.child->getBounds(), 1.0f, 5000, false, 1.0, 1.0, 9);
    tickOnce(animator);
    EXPECT_FALSE(animator.isAnimating());
    // With the last task gone the timer must stop too, or it would go on ticking for nothing.
    EXPECT_FALSE(animator.isTimerRunning());
    // The counter is destroyed before the animator, which would otherwise still hold a pointer to
    // it.
    animator.removeChangeListener(&counter);
}

TEST(EaseComponentAnimator, MovesAlongTheCurveAndRetargetsTheSameTask)
{
    AnimatedScene scene;
    scene.child->setBounds("10, 10, left + 50, top + 20");
    EaseComponentAnimator animator;
    animator.animateComponent(scene.child, {210, 10, 50, 20}, 1.0f, 1000, false, 0.5, 0.5, 3);
    // The positioner is dropped so that the relative layout cannot pull the component back during
    // the move; the expression text is kept.
    EXPECT_EQ(scene.child->getPositioner(), nullptr);
    EXPECT_EQ(scene.child->getBoundsExpression(), "10, 10, left + 50, top + 20");

    // Half way through the second on the test's clock.
    animator.advanceBy(500);
    const double p = 0.5;
    const int x = scene.child->getX();
    // 10 + 200 * 0.25 = 60, where a linear move would be at 110. The 1 allows for rounding to
    // whole pixels.
    EXPECT_NEAR(x, 10 + 200.0 * p * p, 1) << "quad in: far behind a linear move";
    EXPECT_NEAR(scene.child->getWidth(), 50, 1);

    // Given while the first move is still running. Were it a second task, the 1000 ms one would
    // still be there after the tick and isAnimating would stay true.
    animator.animateComponent(scene.child, {10, 10, 50, 20}, 1.0f, 1, false, 0.5, 0.5, 3);
    tickOnce(animator);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(scene.child->getBounds(), juce::Rectangle<int>(10, 10, 50, 20));
}

TEST(EaseComponentAnimator, ComponentDeletedMidAnimationEndsItsTaskHarmlessly)
{
    AnimatedScene scene;
    EaseComponentAnimator animator;
    animator.animateComponent(scene.child, {200, 200, 50, 20}, 0.2f, 10000, true, 1.0, 1.0, 10);
    // Lets the real timer tick a few times, so the component is deleted in the middle of a running
    // task.
    pump(30);
    ASSERT_TRUE(animator.isAnimating(scene.child));
    delete scene.child; // its proxy stays in the parent until the task ends
    tickOnce(animator);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(scene.parent.getNumChildComponents(), 0) << "the proxy went with its task";
}

TEST(EaseComponentAnimator, ParentDeletingTheProxyWithItsChildrenIsHarmless)
{
    // Declared outside the block so that it outlives the scene and still holds the task when both
    // components are gone.
    EaseComponentAnimator animator;
    {
        AnimatedScene scene;
        animator.animateComponent(scene.child, {200, 200, 50, 20}, 0.0f, 10000, true, 1.0, 1.0, 1);
        EXPECT_EQ(scene.parent.getNumChildComponents(), 2);
        pump(30);
    } // the parent deletes the child and the proxy
    // This tick finds neither the component nor the proxy and must drop the task without touching
    // them.
    tickOnce(animator);
    EXPECT_FALSE(animator.isAnimating());
}

TEST(EaseComponentAnimator, ProxyHidesTheComponentAndWithoutProxyItIsShownAtOnce)
{
    AnimatedScene scene;
    EaseComponentAnimator animator;

    scene.child->setVisible(false);
    animator.animateComponent(scene.child, {10, 50, 50, 20}, 1.0f, 10000, false, 1.0, 1.0, 10);
    EXPECT_TRUE(scene.child->isVisible());

    // Replaces the running task with a short fade through a proxy: the proxy shows the picture
    // while the component itself is hidden.
    animator.animateComponent(scene.child, {10, 50, 50, 20}, 0.0f, 50, true, 1.0, 1.0, 1);
    EXPECT_FALSE(scene.child->isVisible());
    ASSERT_EQ(scene.parent.getNumChildComponents(), 2);
    EXPECT_EQ(scene.parent.getIndexOfChildComponent(scene.child), 1) << "the proxy lies behind the component";
    pumpUntil([&] { return !animator.isAnimating(); });
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_FALSE(scene.child->isVisible()) << "faded to 0: stays hidden";
    // Only the child remains, so the proxy was removed when the task ended.
    EXPECT_EQ(scene.parent.getNumChildComponents(), 1);
}

TEST(EaseComponentAnimator, FadesLeaveInvisibleAndFullyVisibleComponentsAlone)
{
    AnimatedScene scene;
    EaseComponentAnimator animator;

    // Not showing (no window): fadeOut only hides.
    animator.fadeOut(scene.child, 300);
    EXPECT_FALSE(scene.child->isVisible());
    EXPECT_FALSE(animator.isAnimating());

    // fadeIn brings it back from alpha 0 with curve 0.
    animator.fadeIn(scene.child, 1000);
    EXPECT_TRUE(scene.child->isVisible());
    EXPECT_TRUE(animator.isAnimating(scene.child));
    // Waits for a real tick to raise alpha above 0, so the cancel below has to jump from part way
    // to 1.
    EXPECT_TRUE(pumpUntil([&] { return scene.child->getAlpha() > 0.0f; }));
    animator.cancelAnimation(scene.child, true);
    EXPECT_FLOAT_EQ(scene.child->getAlpha(), 1.0f);

    animator.fadeIn(scene.child, 300);
    EXPECT_FALSE(animator.isAnimating()) << "a fully visible component is left alone";
    // Null components are ignored by all three calls and leave no task behind.
    animator.fadeIn(nullptr, 300);
    animator.fadeOut(nullptr, 300);
    animator.animateComponent(nullptr, {}, 1.0f, 10, false, 1, 1, 0);
    EXPECT_FALSE(animator.isAnimating());
}

TEST(EaseComponentAnimator, FadeOutOfAShowingComponentFadesItsPicture)
{
    // A real window makes the panel count as showing, the case where fadeOut animates instead of
    // only hiding.
    widgets_test::TestWindow window;
    auto* panel = new juce::Component();
    window.root.addAndMakeVisible(panel);
    panel->setBounds(10, 10, 100, 50);

    EaseComponentAnimator animator;
    animator.fadeOut(panel, 200);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(animator.isAnimating(panel));
    // The hidden panel is still a child, and the proxy that fades in its place is the second.
    EXPECT_EQ(window.root.getNumChildComponents(), 2);
    pumpUntil([&] { return !animator.isAnimating(); });
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(window.root.getNumChildComponents(), 1);
    EXPECT_FALSE(panel->isVisible());
    // The final alpha is also set on the panel itself, so making it visible again is not enough to
    // see it.
    EXPECT_EQ(panel->getAlpha(), 0.0f);
    // The panel was made with new and is freed here, after its task has ended.
    window.root.deleteAllChildren();
}

TEST(EaseComponentAnimator, CancelMovesToTheEndOnlyWhenAsked)
{
    AnimatedScene scene;
    EaseComponentAnimator animator;
    animator.animateComponent(scene.child, {300, 10, 50, 20}, 1.0f, 10000, false, 1, 1, 1);
    animator.cancelAllAnimations(false);
    // No tick has run yet, so the component is still at its starting x of 10.
    EXPECT_EQ(scene.child->getX(), 10);
    EXPECT_FALSE(animator.isAnimating());

    animator.animateComponent(scene.child, {300, 10, 50, 20}, 1.0f, 10000, false, 1, 1, 1);
    animator.cancelAllAnimations(true);
    EXPECT_EQ(scene.child->getX(), 300);
}

TEST(EaseComponentAnimatorLinked, HeightFollowsTheLinkedComponentsTop)
{
    SxComponent parent;
    parent.setSize(400, 400);
    auto* panel = new SxComponent("panel");
    auto* footer = new SxComponent("footer");
    parent.addAndMakeVisible(panel);
    parent.addAndMakeVisible(footer);
    panel->setBounds(0, 0, 100, 200);
    footer->setBounds(0, 200, 100, 50);

    EaseComponentAnimatorLinkedBottomToTopComponent animator;
    // The target's bottom, 200, equals the footer's top at the start, so the first check fits
    // both; only moving the footer tells them apart.
    animator.animateLinkedComponent(panel, {0, 100, 100, 100}, 1.0f, 10000, false, 1, 1, 9, footer);
    tickOnce(animator);
    EXPECT_EQ(panel->getBottom(), 200);

    // Moved during the animation: each tick has to read the footer's top again rather than keep
    // the value from the start.
    footer->setTopLeftPosition(0, 260);
    tickOnce(animator);
    EXPECT_EQ(panel->getBottom(), 260);

    animator.cancelAllAnimations(true);
    // The top comes from the target, 100, and the height from the footer, 260 - 100 = 160, in
    // place of the 100 asked for.
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 100, 100, 160));
}
