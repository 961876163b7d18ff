#pragma once
// Writes a dump when the process crashes, tells the application, and lets the process end as the
// crash it is.
//
// Hooks: the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; SIGTRAP is taken only to hand
// it on undumped), the invalid-parameter report and the pure virtual call. The signal handler runs
// on an alternate stack and makes only async-signal-safe calls; the dump itself is written by a
// dedicated thread (64 KB stack) while the crashing thread waits, or by an out-of-process crash
// server when one answered at installation. After a dump the crash ends the process: a signal by
// its own default action, the two reports by SIGABRT.
//
// The dump goes to "<dump folder>/<id>.dmp" with one id (a random version-4 UUID) drawn at
// installation for the whole run; an existing file is never overwritten, so a second crash of the
// same run gets no dump.
#include "services/crash/CrashDumpFormat.h"
#include "services/crash/CrashServerClient.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <semaphore.h>
#include <vector>

namespace crash
{
/** Asked before a dump is written, on the thread that writes it; false means no dump. */
using CrashFilterCallback = bool (*)(void* context, const CrashExceptionInfo* exceptionInfo,
                                     const CrashAssertionRecord* assertion);
/** Told after every dump attempt, on the thread that made it (the dump-writer thread, or the
    crashing thread with a crash server); its answer replaces `succeeded`. Must be
    async-signal-safe in practice: the crashing thread may hold any lock. */
using CrashDumpWrittenCallback = bool (*)(const char* dumpFolder, const char* dumpId, void* context,
                                          const CrashExceptionInfo* exceptionInfo,
                                          const CrashAssertionRecord* assertion, bool succeeded);

/** The handler type bits. */
enum CrashHandlerType
{
    handleCrashSignals = 1,
    handleInvalidParameter = 2,
    handlePureCall = 4,
    handleEverything = 7,
};

/** The process's invalid-parameter and pure-call hooks: each setter installs a hook and returns
    the one it replaced (null when none). Parameter-validating code reports through
    reportInvalidParameter; a pure virtual call goes to the pure-call hook, else to the run time's
    own message and std::terminate. */
using InvalidParameterHandler = void (*)(const char* expression, const char* function, const char* file, unsigned line,
                                         std::uintptr_t reserved);
using PureCallHandler = void (*)();
InvalidParameterHandler setInvalidParameterHandler(InvalidParameterHandler handler);
PureCallHandler setPureCallHandler(PureCallHandler handler);

class CrashDumpHandler
{
public:
    /** Installs the handler. `dumpFolder` is where dumps go; it is not created here. With a
        `pipeName` and a crash server answering on it, dumps are the server's; otherwise the
        handler starts its dump-writer thread. `clientInfo` (count entries) must outlive the
        handler. The signal hooks also give the installing thread an alternate signal stack. */
    CrashDumpHandler(const juce::String& dumpFolder, CrashFilterCallback filter, CrashDumpWrittenCallback dumpWritten,
                     void* callbackContext, int handlerTypes, std::uint32_t dumpType, const juce::String& pipeName = {},
                     const CrashClientInfoEntry* clientInfo = nullptr, int clientInfoCount = 0);
    /** Puts the previous hooks back when this is the newest handler, and stops the dump-writer
        thread. The application never destroys its handler. */
    ~CrashDumpHandler();
    CrashDumpHandler(const CrashDumpHandler&) = delete;
    CrashDumpHandler& operator=(const CrashDumpHandler&) = delete;

    /** The id every dump of this run is named by (36 lower-case hexadecimal characters and
        hyphens), and the dump's full path. Empty when no dump can be written in-process. */
    const char* getDumpId() const { return mDumpId; }
    const char* getDumpPath() const { return mDumpPath; }
    bool hasCrashServer() const { return mServerClient != nullptr; }
    bool hasDumpWriterThread() const { return mWriterStarted; }

    /** The signal hook (SA_SIGINFO). */
    static void onUnhandledException(int signalNumber, siginfo_t* info, void* context);
    /** The invalid-parameter hook: dumps with an assertion record of type 1, calls the previous
        hook when the dump failed, and ends the process by SIGABRT. */
    static void onInvalidParameter(const char* expression, const char* function, const char* file, unsigned line,
                                   std::uintptr_t reserved);
    /** The pure-call hook: dumps with an assertion record of type 2 and ends the process by
        SIGABRT; when the dump failed and there is no previous hook it returns, so the run time's
        own handling goes on. */
    static void onPureCall();

private:
    friend class CrashHandlerScope;

    void initialize(const juce::String& pipeName, const CrashClientInfoEntry* clientInfo, int clientInfoCount);
    void updateNextDumpName();
    void installHooks();
    void restorePreviousHooks();
    /** Dumps through the server (on this thread) or the dump-writer thread. */
    bool dumpFromCrashingThread(const CrashExceptionInfo* exceptionInfo, const CrashAssertionRecord* assertion);
    bool writeDumpOnWorkerThread(const CrashExceptionInfo* exceptionInfo, const CrashAssertionRecord* assertion);
    static void* dumpWriterLoop(void* handler);
    bool produceDump(std::uint32_t requestingThreadId, const CrashExceptionInfo* exceptionInfo,
                     const CrashAssertionRecord* assertion);
    bool writeMinidump(std::uint32_t requestingThreadId, const CrashExceptionInfo* exceptionInfo,
                       const CrashAssertionRecord* assertion);
    void captureBacktrace(const CrashExceptionInfo* exceptionInfo);
    /** Hands a signal this handler does not end the process for to the hook it replaced. */
    void passToPrevious(int signalNumber, siginfo_t* info, void* context);

    CrashFilterCallback mFilter = nullptr;
    CrashDumpWrittenCallback mDumpWritten = nullptr;
    void* mCallbackContext = nullptr;
    int mHandlerTypes = 0;
    std::uint32_t mDumpType = 0;
    std::unique_ptr<CrashServerClient> mServerClient;

    // The in-process machinery: the handler's own lock (one crashing thread at a time), the
    // writer thread and its two semaphores, and what is being handed over.
    sem_t mHandOverLock;
    sem_t mStartSemaphore;
    sem_t mDoneSemaphore;
    bool mSemaphoresMade = false;
    pthread_t mWriterThread{};
    bool mWriterStarted = false;
    std::atomic<std::int32_t> mWriterThreadId{0};
    std::atomic<bool> mShuttingDown{false};
    std::uint32_t mRequestingThreadId = 0;
    const CrashExceptionInfo* mExceptionInfo = nullptr;
    const CrashAssertionRecord* mAssertion = nullptr;
    bool mWriterResult = false;

    char mDumpFolder[4096] = {};
    char mDumpId[40] = {};
    char mDumpPath[4096] = {};

    // Kept at installation.
    struct sigaction mPreviousActions[6];
    bool mSignalsInstalled = false;
    InvalidParameterHandler mPreviousInvalidParameter = nullptr;
    PureCallHandler mPreviousPureCall = nullptr;

    // Memory ranges to add to a dump; the first is the code around the faulting instruction.
    MappedRange mMemoryRanges[4] = {};
    int mMemoryRangeCount = 0;

    // Filled before a crash so that the dump needs no allocation.
    std::vector<char> mMapsBuffer;
    std::uint64_t mBacktrace[maxBacktraceFrames] = {};
    int mBacktraceCount = 0;
};
} // namespace crash
