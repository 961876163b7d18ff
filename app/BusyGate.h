#pragma once
// Work that blocks in a loop of its own (a save behind its activity window, a question box) keeps
// running the message loop, so anything posted meanwhile is delivered inside it: a second start's
// photo, a drop, a timer's step. What would change the document waits here until the outermost
// such work has ended, and then runs in the order it came. Message thread only.
#include <juce_core/juce_core.h>

#include <deque>
#include <functional>

class BusyGate
{
public:
    BusyGate() = default;
    ~BusyGate();

    /** Marks the gate's owner busy while it lives; scopes nest. When the last one ends, what waits
        is taken by messages posted then, so the work that held the scope finishes first. */
    class Scope
    {
    public:
        explicit Scope(BusyGate& gate);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        juce::WeakReference<BusyGate> mGate;
    };

    bool isBusy() const { return mDepth > 0; }

    /** Runs `step` now when the owner is not busy and nothing waits before it; otherwise keeps it
        for later, behind what already waits. True when it ran now. */
    bool runWhenFree(std::function<void()> step);

    /** How many steps wait. */
    size_t waitingCount() const { return mWaiting.size(); }

private:
    /** Runs the first waiting step and posts the next, while the owner stays free. A step that
        makes it busy again (a question, another save) leaves the rest waiting for that work's end,
        which posts them again. */
    void takeWaiting();
    void postTakeWaiting();

    int mDepth = 0;
    std::deque<std::function<void()>> mWaiting;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BusyGate)
};
