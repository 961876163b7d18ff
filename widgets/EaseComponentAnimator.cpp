/*
 * Moves and fades components over time with a list of tasks, one per component, which a shared 10
 * ms timer advances. A request finds or makes the component's task, resets it from the component's
 * current state and starts an idle timer. A slice turns elapsed time into bounds and alpha through
 * the numbered easing curves and applies them to the component, or to a snapshot while the real
 * one is hidden. Finished tasks are erased together with their snapshots, and the timer stops once
 * none are left.
 */
#include "widgets/EaseComponentAnimator.h"

#include "widgets/SxComponent.h"

#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;

// Four parabolas of equal steepness make the bounces, each lifted so that neighbours meet at c.
// 7.5625 is 2.75 squared, so the first reaches c at p = 1 / 2.75; the last gives 0.015625 +
// 0.984375 = 1 at p = 1.
float bounceOut(float t, float b, float c, float d)
{
    float p = t / d;
    if (p < 1.0f / 2.75f)
        return c * (7.5625f * p * p) + b;
    if (p < 2.0f / 2.75f)
    {
        p -= 1.5f / 2.75f;
        return c * (7.5625f * p * p + 0.75f) + b;
    }
    if (p < 2.5f / 2.75f)
    {
        p -= 2.25f / 2.75f;
        return c * (7.5625f * p * p + 0.9375f) + b;
    }
    p -= 2.625f / 2.75f;
    return c * (7.5625f * p * p + 0.984375f) + b;
}
} // namespace

// Returns a value that starts at b and has changed by c when t reaches d. Callers here keep t
// below d: the square root in case 6 has no real value beyond it. A curve number outside 0 to 17
// yields 0, whatever b and c are.
float selectEasing(EasingType curve, float t, float b, float c, float d)
{
    const float p = t / d;
    const float back = 1.70158f;
    switch (curve)
    {
    case 0:
        return c - c * std::cos(p * (pi / 2.0f)) + b;
    case 1:
        return c * std::sin(p * (pi / 2.0f)) + b;
    case 2:
        return b - (c / 2.0f) * (std::cos(pi * p) - 1.0f);
    case 3:
        return c * p * p + b;
    case 4:
        return b - c * p * (p - 2.0f);
    case 5:
    {
        const float q = t / (d / 2.0f);
        if (q < 1.0f)
            return (c / 2.0f) * q * q + b;
        return b - (c / 2.0f) * ((q - 1.0f) * (q - 3.0f) - 1.0f);
    }
    case 6:
        return b - c * (std::sqrt(1.0f - p * p) - 1.0f);
    case 7:
        return c * std::sqrt(1.0f - (p - 1.0f) * (p - 1.0f)) + b;
    case 8:
    {
        const float q = t / (d / 2.0f);
        if (q < 1.0f)
            return b - (c / 2.0f) * (std::sqrt(1.0f - q * q) - 1.0f);
        return (c / 2.0f) * (std::sqrt(1.0f - (q - 2.0f) * (q - 2.0f)) + 1.0f) + b;
    }
    case 9:
        return c * p * p * ((back + 1.0f) * p - back) + b;
    case 10:
    {
        const float r = p - 1.0f;
        return c * (r * r * ((back + 1.0f) * r + back) + 1.0f) + b;
    }
    case 11:
    {
        const float s = 2.5949095f;
        const float q = t / (d / 2.0f);
        if (q < 1.0f)
            return (c / 2.0f) * q * q * ((s + 1.0f) * q - s) + b;
        const float r = q - 2.0f;
        return (c / 2.0f) * (r * r * ((s + 1.0f) * r + s) + 2.0f) + b;
    }
    case 12:
    case 13:
    {
        // The decaying power is still about 0.001 at its far end, so both ends are returned
        // exactly instead of computed.
        if (t == 0.0f)
            return b;
        if (p == 1.0f)
            return b + c;
        const float period = 0.3f * d;
        // A quarter period of phase puts the sine at -1 where the power is 1, so case 12 arrives
        // at b + c and case 13 leaves from b without a jump.
        const float s = period / 4.0f;
        if (curve == 12)
        {
            const float r = p - 1.0f;
            return b - c * std::pow(2.0f, 10.0f * r) * std::sin((r * d - s) * (2.0f * pi) / period);
        }
        return c * std::pow(2.0f, -10.0f * p) * std::sin((p * d - s) * (2.0f * pi) / period) + c + b;
    }
    case 14:
    {
        if (t == 0.0f)
            return b;
        const float q = t / (d / 2.0f);
        if (q == 2.0f)
            return b + c;
        const float period = 0.45f * d;
        const float s = period / 4.0f;
        const float r = q - 1.0f;
        const float wave = std::sin((r * d - s) * (2.0f * pi) / period);
        if (q < 1.0f)
            return b - (c / 2.0f) * std::pow(2.0f, 10.0f * r) * wave;
        return (c / 2.0f) * std::pow(2.0f, -10.0f * r) * wave + c + b;
    }
    case 15:
        return c - bounceOut(d - t, 0.0f, c, d) + b;
    case 16:
        return bounceOut(t, b, c, d);
    case 17:
        // Each half plays a whole bounce at double speed and half height, the first one reversed:
        // t = d / 4 and t = 3d / 4 both ask bounceOut for d / 2.
        if (t < d / 2.0f)
            return (c - bounceOut(d - 2.0f * t, 0.0f, c, d)) / 2.0f + b;
        return bounceOut(2.0f * t - d, 0.0f, c, d) / 2.0f + c / 2.0f + b;
    default:
        return 0.0f;
    }
}

//==============================================================================
EaseComponentAnimatorAnimationTask::ProxyComponent::ProxyComponent(juce::Component& component)
{
    mImage = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    setBounds(component.getBounds());
    setTransform(component.getTransform());
    setAlpha(component.getAlpha());
    setInterceptsMouseClicks(false, false);

    if (auto* parent = component.getParentComponent())
        sx::addAndMakeVisible(*parent, this, -1);
    else if (component.isOnDesktop() && component.getPeer() != nullptr)
        addToDesktop(component.getPeer()->getStyleFlags() | juce::ComponentPeer::windowIgnoresKeyPresses);

    setVisible(true);
    toBehind(&component);
}

// The snapshot is stretched to the current bounds, so a resize scales the picture without laying
// out the hidden component again. The fade comes from the proxy's own alpha.
void EaseComponentAnimatorAnimationTask::ProxyComponent::paint(juce::Graphics& g)
{
    g.setOpacity(1.0f);
    g.drawImage(mImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
EaseComponentAnimatorAnimationTask::EaseComponentAnimatorAnimationTask(juce::Component& component)
    : mComponent(&component)
{
}

EaseComponentAnimatorAnimationTask::~EaseComponentAnimatorAnimationTask()
{
    delete mProxy.getComponent();
}

// Arms a new or already running task. Start values are read from the component itself, so a
// retargeted run continues from where that stands; the progress of a discarded proxy is not
// carried over. The two speeds are ignored.
void EaseComponentAnimatorAnimationTask::reset(juce::Rectangle<int> finalBounds, float finalAlpha, int milliseconds,
                                               bool useProxy, double, double, EasingType curve)
{
    auto* component = mComponent.get();
    if (component == nullptr)
        return;

    mElapsed = 0;
    // At least 1 ms, since the progress is divided by it.
    mDuration = milliseconds < 1 ? 1 : milliseconds;
    mDestination = finalBounds;
    mDestAlpha = finalAlpha;
    mCurve = curve;
    mIsMoving = component->getBounds() != finalBounds;
    mIsChangingAlpha = finalAlpha != component->getAlpha();
    mLeft = component->getX();
    mTop = component->getY();
    mRight = component->getRight();
    mBottom = component->getBottom();
    mStartAlpha = component->getAlpha();

    delete mProxy.getComponent();
    mProxy = nullptr;
    if (useProxy)
        mProxy = new ProxyComponent(*component);
    mUsedProxy = useProxy;

    // The component stays hidden while its proxy runs; moveToFinalDestination decides whether it
    // comes back.
    component->setVisible(!useProxy);
}

// Eases the four edges separately, then truncates left and top and rounds right and bottom up.
// Edges at 2.5 and 102.5 become 2 and 103, a width of 101, so a plain move can be a pixel wider on
// the way.
juce::Rectangle<int> EaseComponentAnimatorAnimationTask::easedBounds() const
{
    const auto t = (float)mElapsed;
    const auto d = (float)mDuration;
    const auto left = (float)mLeft, top = (float)mTop, right = (float)mRight, bottom = (float)mBottom;
    const int x = (int)selectEasing(mCurve, t, left, (float)mDestination.getX() - left, d);
    const int y = (int)selectEasing(mCurve, t, top, (float)mDestination.getY() - top, d);
    const int r = (int)std::ceil(selectEasing(mCurve, t, right, (float)mDestination.getRight() - right, d));
    const int b = (int)std::ceil(selectEasing(mCurve, t, bottom, (float)mDestination.getBottom() - bottom, d));
    return {x, y, r - x, b - y};
}

// Returns true while the task needs more slices. On false the final state has already been
// applied, and advanceBy erases the task.
bool EaseComponentAnimatorAnimationTask::useTimeslice(int elapsedMs)
{
    // A deleted component ends its task even while its picture is still fading: the picture
    // would otherwise outlive it for the rest of the animation.
    juce::Component* target =
        mProxy != nullptr ? static_cast<juce::Component*>(mProxy.getComponent()) : mComponent.get();
    if (target == nullptr || mComponent == nullptr)
    {
        moveToFinalDestination();
        return false;
    }

    mElapsed += elapsedMs;
    const double progress = (double)mElapsed / (double)mDuration;
    if (progress >= 0.0 && progress < 1.0)
    {
        bool moved = false;
        if (mIsMoving)
        {
            const auto bounds = easedBounds();
            // Rounded bounds that already equal the destination count as no move. Unless the alpha
            // is changing too, the task then ends before its duration is up.
            if (bounds != mDestination)
            {
                target->setBounds(bounds);
                moved = true;
            }
        }
        if (mIsChangingAlpha)
        {
            target->setAlpha(selectEasing(mCurve, (float)mElapsed, (float)mStartAlpha, mDestAlpha - (float)mStartAlpha,
                                          (float)mDuration));
            return true;
        }
        if (moved)
            return true;
    }

    moveToFinalDestination();
    return false;
}

// Works on the component, not the proxy. Visibility is touched only after a proxy run, because
// reset hid the component then: it is shown again unless it faded to 0.
void EaseComponentAnimatorAnimationTask::moveToFinalDestination()
{
    if (auto* component = mComponent.get())
    {
        component->setAlpha(mDestAlpha);
        component->setBounds(mDestination);
        if (mUsedProxy)
            component->setVisible(mDestAlpha > 0.0f);
    }
}

//==============================================================================
EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask::
    EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask(juce::Component& component, juce::Component* linked)
    : EaseComponentAnimatorAnimationTask(component), mLinked(linked)
{
}

// The bottom edge follows the linked component instead of being eased: top 40 and a linked y of
// 300 give height 260. That position is read afresh on each call, so the linked component may
// itself be moving.
juce::Rectangle<int> EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask::easedBounds() const
{
    if (mLinked == nullptr)
        return EaseComponentAnimatorAnimationTask::easedBounds();

    const auto t = (float)mElapsed;
    const auto d = (float)mDuration;
    const auto left = (float)mLeft, top = (float)mTop, right = (float)mRight;
    const int x = (int)selectEasing(mCurve, t, left, (float)mDestination.getX() - left, d);
    const int y = (int)selectEasing(mCurve, t, top, (float)mDestination.getY() - top, d);
    const int r = (int)selectEasing(mCurve, t, right, (float)mDestination.getRight() - right, d);
    return {x, y, r - x, mLinked->getY() - y};
}

void EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask::moveToFinalDestination()
{
    EaseComponentAnimatorAnimationTask::moveToFinalDestination();
    auto* component = mComponent.get();
    if (component != nullptr && mLinked != nullptr)
        component->setBounds(mDestination.getX(), mDestination.getY(), mDestination.getWidth(),
                             mLinked->getY() - mDestination.getY());
}

//==============================================================================
EaseComponentAnimator::~EaseComponentAnimator()
{
    stopTimer();
    mTasks.clear();
}

EaseComponentAnimatorAnimationTask* EaseComponentAnimator::findTask(juce::Component* component) const
{
    for (auto it = mTasks.rbegin(); it != mTasks.rend(); ++it)
        if ((*it)->getComponent() == component)
            return it->get();
    return nullptr;
}

// Takes ownership of a new task. Null means an existing one was reset in place: no change message,
// but the timer must still run.
void EaseComponentAnimator::startTask(std::unique_ptr<EaseComponentAnimatorAnimationTask> newTask)
{
    if (newTask != nullptr)
    {
        mTasks.push_back(std::move(newTask));
        sendChangeMessage();
    }
    if (!isTimerRunning())
    {
        // Time counts from here, so the first tick does not charge the idle period before it to
        // the new task.
        mLastTime = juce::Time::getMillisecondCounter();
        startTimer(10);
    }
}

// A second call for the same component resets its task instead of adding another, so two tasks do
// not pull it in different directions.
void EaseComponentAnimator::animateComponent(juce::Component* component, juce::Rectangle<int> finalBounds,
                                             float finalAlpha, int milliseconds, bool useProxy, double startSpeed,
                                             double endSpeed, EasingType curve)
{
    if (component == nullptr)
        return;
    sx::setPositioner(*component, nullptr);

    auto* task = findTask(component);
    std::unique_ptr<EaseComponentAnimatorAnimationTask> newTask;
    if (task == nullptr)
    {
        newTask = std::make_unique<EaseComponentAnimatorAnimationTask>(*component);
        task = newTask.get();
    }
    task->reset(finalBounds, finalAlpha, milliseconds, useProxy, startSpeed, endSpeed, curve);
    startTask(std::move(newTask));
}

void EaseComponentAnimatorLinkedBottomToTopComponent::animateLinkedComponent(
    juce::Component* component, juce::Rectangle<int> finalBounds, float finalAlpha, int milliseconds, bool useProxy,
    double startSpeed, double endSpeed, EasingType curve, juce::Component* linked)
{
    if (component == nullptr)
        return;
    sx::setPositioner(*component, nullptr);

    auto* existing = findTask(component);
    auto* task = dynamic_cast<EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask*>(existing);
    const bool isNew = task == nullptr;
    if (existing != nullptr && isNew)
    {
        // A plain task for this component gives way to a linked one.
        for (auto it = mTasks.begin(); it != mTasks.end(); ++it)
            if (it->get() == existing)
            {
                // Destroys the old task without moving the component to its destination, so the
                // new one starts from the present bounds. The pointer in existing is void from
                // here on.
                mTasks.erase(it);
                break;
            }
    }
    std::unique_ptr<EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask> newTask;
    if (isNew)
    {
        newTask = std::make_unique<EaseComponentAnimatorLinkedBottomToTopComponentAnimationTask>(*component, linked);
        task = newTask.get();
    }
    task->mLinked = linked;
    task->reset(finalBounds, finalAlpha, milliseconds, useProxy, startSpeed, endSpeed, curve);
    startTask(std::move(newTask));
}

// Hides the component at once while a snapshot fades in its place, still heading for the
// destination of any move under way. After the fade the component's alpha is 0, so making it
// visible is not enough to see it again; fadeIn also raises the alpha.
void EaseComponentAnimator::fadeOut(juce::Component* component, int milliseconds)
{
    if (component == nullptr)
        return;
    if (component->isShowing() && milliseconds > 0)
        animateComponent(component, getComponentDestination(component), 0.0f, milliseconds, true, 1.0, 1.0, 1);
    component->setVisible(false);
}

void EaseComponentAnimator::fadeIn(juce::Component* component, int milliseconds)
{
    if (component == nullptr || (component->isVisible() && component->getAlpha() == 1.0f))
        return;
    // Alpha drops to 0 before the component becomes visible, so it does not flash up at full
    // strength before the first slice. A half-faded component also restarts from 0.
    component->setAlpha(0.0f);
    component->setVisible(true);
    animateComponent(component, getComponentDestination(component), 1.0f, milliseconds, false, 1.0, 1.0, 0);
}

void EaseComponentAnimator::cancelAllAnimations(bool moveComponentsToFinalPositions)
{
    if (mTasks.empty())
        return;
    // Without this move, components stay as the last slice left them, and one animated through a
    // proxy stays hidden.
    if (moveComponentsToFinalPositions)
        for (auto it = mTasks.rbegin(); it != mTasks.rend(); ++it)
            (*it)->moveToFinalDestination();
    mTasks.clear();
    sendChangeMessage();
}

void EaseComponentAnimator::cancelAnimation(juce::Component* component, bool moveComponentToFinalPosition)
{
    if (component == nullptr)
        return;
    for (auto it = mTasks.begin(); it != mTasks.end(); ++it)
    {
        if ((*it)->getComponent() == component)
        {
            if (moveComponentToFinalPosition)
                (*it)->moveToFinalDestination();
            mTasks.erase(it);
            sendChangeMessage();
            return;
        }
    }
}

bool EaseComponentAnimator::isAnimating(juce::Component* component) const
{
    return component != nullptr && findTask(component) != nullptr;
}

juce::Rectangle<int> EaseComponentAnimator::getComponentDestination(juce::Component* component) const
{
    // While a task runs, its target counts and not the present position, which lets fadeIn and
    // fadeOut take over a move without losing where it was going.
    if (auto* task = findTask(component))
        return task->getDestination();
    return component != nullptr ? component->getBounds() : juce::Rectangle<int>();
}

void EaseComponentAnimator::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // With no earlier reading, elapsed comes out as 0 instead of the whole counter value.
    if (mLastTime == 0 || mLastTime == now)
        mLastTime = now;
    const int elapsed = (int)(now - mLastTime);
    mLastTime = now;
    advanceBy(elapsed);
}

void EaseComponentAnimator::advanceBy(int elapsedMs)
{
    // Runs from the back, so erasing task i does not shift the ones still to be visited.
    for (int i = (int)mTasks.size(); --i >= 0;)
    {
        if (i >= (int)mTasks.size())
            continue; // a task's move removed others
        if (!mTasks[(size_t)i]->useTimeslice(elapsedMs))
        {
            mTasks.erase(mTasks.begin() + i);
            sendChangeMessage();
        }
    }
    if (mTasks.empty())
        stopTimer();
}
