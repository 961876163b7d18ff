#pragma once
// A crash server for the tests: registers one client and, when the client asks for a dump,
// reads the crashing thread's id and signal record from the client's memory and reports the dump
// done (or, told to die, goes away without answering).
#include "services/crash/CrashServerClient.h"

#include <atomic>
#include <mutex>
#include <thread>

class TestCrashServer
{
public:
    enum class Answer
    {
        dumpDone,
        dieOnRequest,
    };

    TestCrashServer(const juce::String& pipeName, Answer answer);
    ~TestCrashServer();

    /** Waits up to `timeoutMs` for a dump request to be handled. */
    bool waitForRequest(int timeoutMs);
    bool registered() const { return mRegistered; }
    pid_t clientProcessId() const { return mClientProcessId; }
    std::uint32_t requestingThreadId() const { return mRequestingThreadId; }
    crash::CrashSignalRecord signalRecord() const { return mRecord; }

private:
    void run();
    bool serveOneClient(int connection);

    Answer mAnswer;
    int mListenSocket = -1;
    juce::File mSocketFile;
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mRegistered{false};
    std::atomic<bool> mRequestHandled{false};
    pid_t mClientProcessId = 0;
    std::uint32_t mRequestingThreadId = 0;
    crash::CrashSignalRecord mRecord;
    std::thread mThread;
};
