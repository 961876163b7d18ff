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

    /** What a scope holds back. */
    enum class Hold
    {
        /** Work on the document (a save, a write): everything waits for it, a quit too. */
        work,
        /** A question about the document, open until answered: what would change the document
            waits, so the answer acts on the document the user was asked about. A quit does not
            wait for an answer. */
        question,
    };

    /** Marks the gate's owner busy while it lives; scopes nest. When the last one ends, what waits
        is taken by messages posted then, so the work that held the scope finishes first. */
    class Scope
    {
    public:
        explicit Scope(BusyGate& gate, Hold hold = Hold::work);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        juce::WeakReference<BusyGate> mGate;
        Hold mHold;
    };

    bool isBusy() const { return mDepth > 0; }
    /** True while work (not only a question) holds the gate. */
    bool isWorking() const { return mWorkDepth > 0; }

    /** Runs `step` now when the owner is not busy and nothing waits before it; otherwise keeps it
        for later, behind what already waits. True when it ran now. */
    bool runWhenFree(std::function<void()> step);

    /** Runs `step` now unless work holds the gate; otherwise keeps it, as runWhenFree, for when the
        work has ended, and drops it when the work did not get done (markNotDone), running
        `dropped` instead: a quit asked for during a save goes on only once the picture is written.
        True when it ran now. */
    bool runWhenWorkDone(std::function<void()> step, std::function<void()> dropped = {});

    /** Says that the work holding the gate did not get done (a save that wrote nothing): the steps
        that wait for it to be done are dropped, and their `dropped` steps run, in order. */
    void markNotDone();

    /** How many steps wait. */
    size_t waitingCount() const { return mWaiting.size(); }

private:
    struct Waiting
    {
        std::function<void()> step;
        bool needsWorkDone = false;
        std::function<void()> dropped;
    };

    /** Runs the first waiting step and posts the next, while the owner stays free. A step that
        makes it busy again (a question, another save) leaves the rest waiting for that work's end,
        which posts them again. */
    void takeWaiting();
    void postTakeWaiting();

    int mDepth = 0;
    int mWorkDepth = 0;
    std::deque<Waiting> mWaiting;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BusyGate)
};
