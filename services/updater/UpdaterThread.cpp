/*
 * Starts, stops and cleans up the updater's threads. StartAndWaitReady creates a std::thread that
 * waits in EntryPoint for "go" and then executes Run; the starter returns once ready has been
 * reported. A kept thread is joined through WaitForEnd, while a self-deleting one is detached and
 * entered in one process-wide record. stopAllSelfDeletingThreads uses that record to flag the
 * threads still running, then waits until its count of living ones is zero.
 */
#include "services/updater/UpdaterThread.h"

#include "services/updater/UpdaterSettings.h"

#include <pthread.h>

#include <set>
#include <system_error>

namespace updater
{
namespace
{
// A thread leaves `stoppable` before its object is deleted but counts in `alive` until afterwards.
// So a pointer in the set can be used under the lock, and zero means that no destructor is still
// running.
struct SelfDeletingThreads
{
    std::mutex lock;
    std::condition_variable changed;
    std::set<Thread*> stoppable; ///< running and not yet deleting themselves
    int alive = 0;               ///< started and not yet fully ended
};
thread_local const Thread* currentUpdaterThread = nullptr;

SelfDeletingThreads& selfDeleting()
{
    static auto* threads = new SelfDeletingThreads; // outlives static destruction: threads may still end
    return *threads;
}
} // namespace

Thread::Thread(std::string name) : mName(std::move(name))
{
}

Thread::~Thread()
{
    if (mThread.joinable())
        mThread.detach();
}

void Thread::StartAndWaitReady()
{
    const bool selfDeletes = !KeepAfterRun();
    // A self-deleting object may be gone before this function returns, so the start state is held
    // by a pointer of its own and `this` is not touched after "go".
    const auto start = mStart;
    if (selfDeletes)
    {
        std::lock_guard<std::mutex> hold(selfDeleting().lock);
        selfDeleting().stoppable.insert(this);
        ++selfDeleting().alive;
    }
    std::thread thread;
    try
    {
        thread = std::thread(&Thread::EntryPoint, this);
    }
    catch (const std::system_error& error)
    {
        if (selfDeletes)
        {
            std::lock_guard<std::mutex> hold(selfDeleting().lock);
            selfDeleting().stoppable.erase(this);
            --selfDeleting().alive;
        }
        throw SystemError(std::string(), error.code().value());
    }
    // The new thread waits for "go", so the object is still there while its handle is stored.
    if (selfDeletes)
        thread.detach();
    else
        mThread = std::move(thread);
    std::unique_lock<std::mutex> hold(start->lock);
    start->go = true;
    start->changed.notify_all();
    start->changed.wait(hold, [&] { return start->ready; });
}

void Thread::WaitForEnd()
{
    // A thread that joined itself would wait for its own end, so a call from the thread itself
    // returns at once.
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

void Thread::RequestStopAndWait()
{
    RequestStop();
    WaitForEnd();
}

void Thread::StopIfRequested() const
{
    if (mStop.load())
        throw TerminateThreadException{};
}

void Thread::NotifyReady()
{
    std::lock_guard<std::mutex> hold(mStart->lock);
    mStart->ready = true;
    mStart->changed.notify_all();
}

void Thread::EntryPoint(Thread* thread)
{
    ::pthread_setname_np(::pthread_self(), thread->mName.substr(0, 15).c_str());
    {
        std::unique_lock<std::mutex> hold(thread->mStart->lock);
        thread->mStart->changed.wait(hold, [&] { return thread->mStart->go; });
    }
    const bool keep = thread->KeepAfterRun();
    currentUpdaterThread = thread;
    try
    {
        thread->Run();
    }
    catch (const TerminateThreadException&)
    {
    }
    catch (...)
    {
        logCurrentUpdaterError();
    }
    currentUpdaterThread = nullptr;
    // A run that failed before reporting ready must not leave its starter waiting.
    thread->NotifyReady();
    if (keep)
        return;
    auto& threads = selfDeleting();
    {
        std::lock_guard<std::mutex> hold(threads.lock);
        // Taken out under the lock before the delete, so that stopAllSelfDeletingThreads cannot
        // call RequestStop on a deleted object.
        threads.stoppable.erase(thread);
    }
    delete thread;
    std::lock_guard<std::mutex> hold(threads.lock);
    --threads.alive;
    threads.changed.notify_all();
}

bool Thread::CurrentThreadStopRequested()
{
    return currentUpdaterThread != nullptr && currentUpdaterThread->StopRequested();
}

void Thread::stopAllSelfDeletingThreads()
{
    auto& threads = selfDeleting();
    std::unique_lock<std::mutex> hold(threads.lock);
    for (auto* thread : threads.stoppable)
        thread->RequestStop();
    threads.changed.wait(hold, [&] { return threads.alive == 0; });
}
} // namespace updater
