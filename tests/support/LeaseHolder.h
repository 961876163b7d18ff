#pragma once
// A lease another process holds on a file, for the tests of what waits for its holder.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_support
{
/** A child process holding a lease of the given type on file, as a file-sync program or a file
    server's oplock does: asked to let go (SIGIO), it lets go a moment later and ends with 0; it
    ends with 1 when nobody asks within a minute. Made to hold `untilTold`, it lets go only once
    letGo is called, however often it is asked, as a holder that does not answer. */
struct LeaseHolder
{
    enum Release
    {
        whenAsked,
        untilTold
    };
    LeaseHolder(const juce::File& file, int leaseType, Release release = whenAsked)
    {
        int ready[2], go[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(go, O_CLOEXEC) != 0)
        {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const std::string path = file.getFullPathName().toStdString();
        pid = ::fork();
        if (pid == 0)
        {
            ::close(ready[0]);
            ::close(go[1]);
            sigset_t leaseBreak;
            sigemptyset(&leaseBreak);
            sigaddset(&leaseBreak, SIGIO);
            ::sigprocmask(SIG_BLOCK, &leaseBreak, nullptr);
            const int descriptor = ::open(path.c_str(), (leaseType == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            const char held = descriptor >= 0 && ::fcntl(descriptor, F_SETLEASE, leaseType) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1 || held != 'y')
                ::_exit(2);
            if (release == untilTold)
            {
                char told = 0;
                if (::read(go[0], &told, 1) != 1)
                    ::_exit(1);
            }
            else
            {
                const timespec patience{60, 0}, aMoment{0, 100 * 1000 * 1000};
                if (::sigtimedwait(&leaseBreak, nullptr, &patience) != SIGIO)
                    ::_exit(1);
                ::nanosleep(&aMoment, nullptr);
            }
            ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        tell = go[1];
        char answer = 0;
        held = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    /** Tells a holder made to hold untilTold to let go; once: a holder told has ended. */
    void letGo()
    {
        const char go = 'g';
        if (tell >= 0 && ::write(tell, &go, 1) != 1)
            ADD_FAILURE() << "the holder could not be told to let go";
        if (tell >= 0)
            ::close(tell);
        tell = -1;
    }
    /** How the holder ended: 0 when it was asked to let go and did. */
    int end()
    {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~LeaseHolder()
    {
        if (tell >= 0)
            ::close(tell);
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            end();
        }
    }
    pid_t pid = -1;
    int tell = -1;
    bool held = false;
};

/** Tells a holder made to hold untilTold to let go once `bound` has passed, unless the scope ends
    first: a call that wrongly waits in the kernel for the holder then ends long before the kernel
    would break the lease, and fired() shows it waited. */
class LetGoAfter
{
public:
    LetGoAfter(LeaseHolder& holder, std::chrono::milliseconds bound)
        : mThread(
              [this, &holder, bound]
              {
                  std::unique_lock<std::mutex> lock(mLock);
                  if (!mEnding.wait_for(lock, bound, [this] { return mEnded; }))
                  {
                      mFired = true;
                      holder.letGo();
                  }
              })
    {
    }
    ~LetGoAfter()
    {
        {
            const std::lock_guard<std::mutex> lock(mLock);
            mEnded = true;
        }
        mEnding.notify_all();
        mThread.join();
    }
    LetGoAfter(const LetGoAfter&) = delete;
    LetGoAfter& operator=(const LetGoAfter&) = delete;

    bool fired() const { return mFired; }

private:
    std::mutex mLock;
    std::condition_variable mEnding;
    bool mEnded = false;
    std::atomic<bool> mFired{false};
    std::thread mThread;
};
} // namespace test_support
