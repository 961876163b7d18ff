#include "app/BusyGate.h"

#include <juce_events/juce_events.h>

BusyGate::~BusyGate()
{
    masterReference.clear();
}

BusyGate::Scope::Scope(BusyGate& gate) : mGate(&gate)
{
    ++gate.mDepth;
}

BusyGate::Scope::~Scope()
{
    auto* gate = mGate.get();
    if (gate == nullptr)
        return;
    if (--gate->mDepth == 0 && !gate->mWaiting.empty())
        gate->postTakeWaiting();
}

bool BusyGate::runWhenFree(std::function<void()> step)
{
    if (step == nullptr)
        return false;
    if (isBusy() || !mWaiting.empty())
    {
        mWaiting.push_back(std::move(step));
        return false;
    }
    step();
    return true;
}

void BusyGate::postTakeWaiting()
{
    juce::MessageManager::callAsync(
        [gate = juce::WeakReference<BusyGate>(this)]
        {
            if (auto* alive = gate.get())
                alive->takeWaiting();
        });
}

void BusyGate::takeWaiting()
{
    // One step per message, as each came: the window is drawn between them, and what the step
    // started (a preview) goes on as it would have without the wait.
    if (isBusy() || mWaiting.empty())
        return;
    auto step = std::move(mWaiting.front());
    mWaiting.pop_front();
    step();
    if (!isBusy() && !mWaiting.empty())
        postTakeWaiting();
}
