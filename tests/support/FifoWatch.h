#pragma once
// A FIFO for tests of code that must never wait on one, and a watch that lets go of any reader
// that does: a faulty open then ends (at an end of file) instead of hanging the suite, and the
// watch counts it.
#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test_support
{
/** Makes a FIFO at file; false when the system refuses. */
inline bool makeFifo(const juce::File& file)
{
    return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0;
}

class FifoWatch
{
public:
    explicit FifoWatch(const juce::File& fifo) : mPath(fifo.getFullPathName().toStdString())
    {
        mThread = std::thread(
            [this]
            {
                while (!mStop.load())
                {
                    // Opening the writing end without waiting works only while a reader has it open.
                    const int writer = ::open(mPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (writer >= 0)
                    {
                        ++mReleased;
                        ::close(writer);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
    }
    ~FifoWatch() { stop(); }

    /** How many times a reader was found waiting on the FIFO (and let go). Stops the watch. */
    int readersLetGo()
    {
        stop();
        return mReleased.load();
    }

private:
    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }

    std::string mPath;
    std::atomic<bool> mStop{false};
    std::atomic<int> mReleased{0};
    std::thread mThread;
};
} // namespace test_support
