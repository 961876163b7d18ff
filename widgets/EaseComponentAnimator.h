#pragma once
// Eased movement and fading of components: every slide, restack and fade of the interface runs
// through an EaseComponentAnimator, which ticks every 10 ms on the message thread.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Easing curves (Penner's equations): 0 sine in, 1 sine out, 2 sine in-out, 3 quad in, 4 quad out,
    5 quad in-out, 6 circ in, 7 circ out, 8 circ in-out, 9 back in, 10 back out, 11 back in-out,
    12 elastic in, 13 elastic out, 14 elastic in-out, 15 bounce in, 16 bounce out,
    17 bounce in-out. 10 slides into view, 9 closes and restacks, 0 fades in, 1 fades out and
    eases scrolling. */
using EasingType = int;

/** The value of `curve` after `t` of `d` (any time unit), starting at `b` and changing by `c`;
    0 for an unknown curve. Meant for 0 <= t <= d. Single precision throughout. */
float selectEasing(EasingType curve, float t, float b, float c, float d);

/** One animated component. Owned by its animator. */
class EaseComponentAnimatorAnimationTask
{
public:
    /** The picture of a component that fades or moves in its place. Added to the component's
        parent (or the desktop), ignores the mouse. */
    class ProxyComponent : public juce::Component
    {
    public:
        explicit ProxyComponent(juce::Component& component);
        void paint(juce::Graphics& g) override;

    private:
        juce::Image mImage;
    };

    explicit EaseComponentAnimatorAnimationTask(juce::Component& component);
    /** Deletes the proxy if it still exists. */
    virtual ~EaseComponentAnimatorAnimationTask();

    /** Restarts from the component's current bounds and alpha. `startSpeed` and `endSpeed` are
        accepted and have no effect. With `useProxy` the component is hidden at once and a picture
        of it animates; without, the component is made visible. */
    virtual void reset(juce::Rectangle<int> finalBounds, float finalAlpha, int milliseconds, bool useProxy,
                       double startSpeed, double endSpeed, EasingType curve);

    /** Advances by `elapsedMs`; false when the task has ended (the component is then at its
        final bounds and alpha, unless it was deleted). */
    virtual bool useTimeslice(int elapsedMs);

    /** Gives the component, if it still exists, its final alpha and bounds. */
    virtual void moveToFinalDestination();

    juce::Component* getComponent() const { return mComponent.get(); }
    juce::Rectangle<int> getDestination() const { return mDestination; }

protected:
    /** The bounds at the current elapsed time. */
    virtual juce::Rectangle<int> easedBounds() const;

    juce::WeakReference<juce::Component> mComponent;
    // Held weakly too: a parent that deletes its children may delete the proxy first.
    juce::Component::SafePointer<ProxyComponent> mProxy;
    juce::Rectangle<int> mDestination;
    float mDestAlpha = 1.0f;
    int mElapsed = 0;
    int mDuration = 1;
    double mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
    double mStartAlpha = 1.0;
    bool mIsMoving = false;
    bool mIsChangingAlpha = false;
    EasingType mCurve = 0;

private:
    bool mUsedProxy = false;
    JUCE_DECLARE_NON_COPYABLE(EaseComponentAnimatorAnimationTask)
};

/** A task whose component keeps its bottom edge on the top edge of a second (linked) component. */
class EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask : public EaseComponentAnimatorAnimationTask
{
public:
    EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask(juce::Component& component, juce::Component* linked);

    void moveToFinalDestination() override;

    /** Not owned; when it is deleted the task animates like a plain one. */
    juce::Component::SafePointer<juce::Component> mLinked;

protected:
    juce::Rectangle<int> easedBounds() const override;
};

/** Moves components to target bounds and alpha along easing curves. Sends a change message
    whenever a task is created or removed. Message thread only. */
class EaseComponentAnimator : public juce::ChangeBroadcaster, public juce::Timer
{
public:
    EaseComponentAnimator() = default;
    /** Deletes every task without moving its component to its final place. */
    ~EaseComponentAnimator() override;

    /** Starts, or retargets from where it stands, the animation of `component` (null is
        ignored). Removes the component's positioner; its stored layout expression stays. A
        duration below 1 ms counts as 1 ms. */
    virtual void animateComponent(juce::Component* component, juce::Rectangle<int> finalBounds, float finalAlpha,
                                  int milliseconds, bool useProxy, double startSpeed, double endSpeed,
                                  EasingType curve);

    /** Hides the component at once; when it is showing and `milliseconds` > 0 a picture of it
        fades out (curve 1) where it is or is heading. */
    void fadeOut(juce::Component* component, int milliseconds);

    /** Makes a hidden or transparent component visible and fades it in (curve 0); a fully
        visible one is left alone. */
    void fadeIn(juce::Component* component, int milliseconds);

    void cancelAllAnimations(bool moveComponentsToFinalPositions);
    void cancelAnimation(juce::Component* component, bool moveComponentToFinalPosition);

    bool isAnimating(juce::Component* component) const;
    bool isAnimating() const { return !mTasks.empty(); }

    /** The final bounds of the component's animation, or its current bounds when none runs. */
    juce::Rectangle<int> getComponentDestination(juce::Component* component) const;

    void timerCallback() override;
    /** Moves every animation on by `elapsedMs`, as a tick after that long would (tests drive the
        animator's clock through this). */
    void advanceBy(int elapsedMs);

protected:
    EaseComponentAnimatorAnimationTask* findTask(juce::Component* component) const;
    /** Keeps a new task (null when the component had one already) and tells listeners, then starts
        ticking if needed. */
    void startTask(std::unique_ptr<EaseComponentAnimatorAnimationTask> newTask);

    std::vector<std::unique_ptr<EaseComponentAnimatorAnimationTask>> mTasks;
    juce::uint32 mLastTime = 0;
};

/** An animator whose linked animations keep a component's bottom on another one's top. */
class EaseComponentAnimatorLinkedBottomToTopComponent : public EaseComponentAnimator
{
public:
    /** As animateComponent; while it runs the component's height follows `linked`'s top. */
    virtual void animateLinkedComponent(juce::Component* component, juce::Rectangle<int> finalBounds, float finalAlpha,
                                        int milliseconds, bool useProxy, double startSpeed, double endSpeed,
                                        EasingType curve, juce::Component* linked);
};
