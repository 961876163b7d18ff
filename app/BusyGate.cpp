#include "app/BusyGate.h"

#include <juce_events/juce_events.h>

#include <vector>

BusyGate::~BusyGate()
{
    masterReference.clear();
}

BusyGate::Scope::Scope(BusyGate& gate, Hold hold) : mGate(&gate), mHold(hold)
{
    ++gate.mDepth;
    if (hold == Hold::work)
        ++gate.mWorkDepth;
}

BusyGate::Scope::~Scope()
{
    auto* gate = mGate.get();
    if (gate == nullptr)
        return;
    if (mHold == Hold::work)
        --gate->mWorkDepth;
    if (--gate->mDepth == 0 && !gate->mWaiting.empty())
        gate->postTakeWaiting();
}

bool BusyGate::runWhenFree(std::function<void()> step)
{
    if (step == nullptr)
        return false;
    if (isBusy() || !mWaiting.empty())
    {
        mWaiting.push_back({std::move(step), false, {}});
        return false;
    }
    step();
    return true;
}

bool BusyGate::runWhenWorkDone(std::function<void()> step, std::function<void()> dropped)
{
    if (step == nullptr)
        return false;
    if (!isWorking())
    {
        step();
        return true;
    }
    mWaiting.push_back({std::move(step), true, std::move(dropped)});
    return false;
}

void BusyGate::markNotDone()
{
    std::vector<std::function<void()>> dropped;
    for (auto it = mWaiting.begin(); it != mWaiting.end();)
    {
        if (!it->needsWorkDone)
        {
            ++it;
            continue;
        }
        if (it->dropped != nullptr)
            dropped.push_back(std::move(it->dropped));
        it = mWaiting.erase(it);
    }
    // After the queue is settled: a dropped step may ask for more.
    for (auto& step : dropped)
        step();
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
    auto step = std::move(mWaiting.front().step);
    mWaiting.pop_front();
    step();
    if (!isBusy() && !mWaiting.empty())
        postTakeWaiting();
}
