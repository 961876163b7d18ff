#pragma once
// The update checker's threads: a named std::thread that reports when it is ready and can be asked
// to stop. A stop request is a flag the transfers poll (at least once a second, also while no data
// arrives) and that StopIfRequested turns into TerminateThreadException between steps.
//
// Threads that are not kept after their run (the checks) delete themselves; they are registered
// while they live so that stopAllSelfDeletingThreads can stop them and wait for them at shut-down.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace updater
{
class Thread
{
public:
    /** The way a thread leaves Run when asked to stop; swallowed by the entry point. */
    struct TerminateThreadException
    {
    };

    /** `name` is kept whole here; the kernel's thread name keeps its first 15 bytes. */
    explicit Thread(std::string name);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    const std::string& Name() const { return mName; }

    /** Starts the thread and waits without limit until it calls NotifyReady (or ends). Throws
        SystemError when the thread cannot be created. A self-deleting thread may be gone when this
        returns. */
    void StartAndWaitReady();
    /** Joins the thread (kept threads only). */
    void WaitForEnd();
    void RequestStop() { mStop.store(true); }
    void RequestStopAndWait();
    bool StopRequested() const { return mStop.load(); }
    /** The stop flag, for transfers to poll. */
    const std::atomic<bool>& StopFlag() const { return mStop; }

    /** Throws TerminateThreadException when a stop was asked for. */
    void StopIfRequested() const;

    /** True when the calling thread is one of these and was asked to stop (false on any other
        thread). Waits deep inside a step (the settings lock) end on it. */
    static bool CurrentThreadStopRequested();

    /** Asks every running self-deleting thread to stop and waits until all have ended. */
    static void stopAllSelfDeletingThreads();

protected:
    virtual void Run() = 0;
    /** True: whoever started the thread joins and deletes it; false: it deletes itself after Run. */
    virtual bool KeepAfterRun() const = 0;
    void NotifyReady();

private:
    static void EntryPoint(Thread* thread);

    std::string mName;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    /** Shared with the starter: a self-deleting thread may be gone before the starter wakes. */
    struct StartState
    {
        std::mutex lock;
        std::condition_variable changed;
        bool go = false;
        bool ready = false;
    };
    std::shared_ptr<StartState> mStart = std::make_shared<StartState>();
};
} // namespace updater
