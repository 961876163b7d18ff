#include "services/crash/CrashDumpHandler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace crash
{
namespace
{
constexpr int crashSignals[6] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int maxInstalledHandlers = 16;

#if defined(__SANITIZE_ADDRESS__)
// The address checker's instrumentation needs more than the writer's 64 KB.
constexpr std::size_t dumpWriterStackBytes = 512 * 1024;
#else
constexpr std::size_t dumpWriterStackBytes = 64 * 1024;
#endif
constexpr std::size_t alternateStackBytes = 256 * 1024;

// The process-wide stack of installed handlers, guarded by the process lock.
CrashDumpHandler* installedHandlers[maxInstalledHandlers] = {};
int installedCount = 0;
int handlingDepth = 0;
std::atomic<int> handlersCreated{0};

// The process lock. A spin lock with sleeps: it is taken in signal handlers, where no mutex may
// be used, and it is recursive for the thread that holds it so that a handler can pass a signal to
// an older handler of this process.
std::atomic<pid_t> lockOwner{0};
int lockRecursion = 0;
// Set by a handler that calls an older handler directly while it holds the lock.
std::atomic<bool> passingToOlderHandler{false};

std::atomic<InvalidParameterHandler> invalidParameterHook{nullptr};
std::atomic<PureCallHandler> pureCallHook{nullptr};

pid_t currentThreadId()
{
    return (pid_t)syscall(SYS_gettid);
}

void lockProcess()
{
    const pid_t self = currentThreadId();
    if (lockOwner.load() == self)
    {
        ++lockRecursion;
        return;
    }
    pid_t expected = 0;
    while (!lockOwner.compare_exchange_weak(expected, self))
    {
        expected = 0;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    lockRecursion = 1;
}

void unlockProcess()
{
    if (--lockRecursion == 0)
        lockOwner.store(0);
}

int signalIndex(int signalNumber)
{
    for (int i = 0; i < 6; ++i)
        if (crashSignals[i] == signalNumber)
            return i;
    return -1;
}

void waitOn(sem_t& semaphore)
{
    while (sem_wait(&semaphore) != 0 && errno == EINTR)
    {
    }
}

// Restores the signal's default action and sends the signal to this thread again. In a handler,
// the signal is blocked until the handler returns, so the process ends right after it.
void endBySignal(int signalNumber)
{
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    syscall(SYS_tgkill, getpid(), currentThreadId(), signalNumber);
}

// Ends the process by SIGABRT from outside a signal handler.
[[noreturn]] void endByAbort()
{
    endBySignal(SIGABRT);
    sigset_t abortOnly;
    sigemptyset(&abortOnly);
    sigaddset(&abortOnly, SIGABRT);
    pthread_sigmask(SIG_UNBLOCK, &abortOnly, nullptr);
    syscall(SYS_tgkill, getpid(), currentThreadId(), SIGABRT);
    _exit(128 + SIGABRT); // not reached
}

void ensureAlternateStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= alternateStackBytes)
        return;
    void* memory = mmap(nullptr, alternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternateStackBytes;
    // Kept for the life of the thread: a crash may come at any time.
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, alternateStackBytes);
}

// Appends streams to a dump file and writes the directory and header at the end.
class DumpFileWriter
{
public:
    explicit DumpFileWriter(int fd) : mFd(fd)
    {
        const std::uint8_t zero[dumpHeaderSize] = {};
        append(zero, sizeof(zero));
    }

    void beginStream(std::uint32_t type)
    {
        mStreamType = type;
        mStreamStart = mOffset;
    }

    void append(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (mOk && size > 0)
        {
            const ssize_t written = write(mFd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                mOk = false;
                return;
            }
            bytes += written;
            size -= (std::size_t)written;
            mOffset += (std::uint64_t)written;
        }
    }

    void endStream()
    {
        if (mCount < maxStreams)
            mEntries[mCount++] = {mStreamType, (std::uint32_t)(mOffset - mStreamStart), mStreamStart};
    }

    void stream(std::uint32_t type, const void* data, std::size_t size)
    {
        beginStream(type);
        append(data, size);
        endStream();
    }

    /** Writes the directory and the header; true when every write succeeded. */
    bool finish(std::uint32_t dumpType)
    {
        const std::uint64_t directory = mOffset;
        for (int i = 0; i < mCount; ++i)
        {
            std::uint8_t entry[dumpDirectoryEntrySize];
            storeU32(entry, mEntries[i].type);
            storeU32(entry + 4, mEntries[i].size);
            storeU64(entry + 8, mEntries[i].offset);
            append(entry, sizeof(entry));
        }
        std::uint8_t header[dumpHeaderSize];
        std::memcpy(header, dumpMagic, 4);
        storeU32(header + 4, dumpFormatVersion);
        storeU32(header + 8, dumpType);
        storeU32(header + 12, (std::uint32_t)mCount);
        storeU64(header + 16, directory);
        return mOk && pwrite(mFd, header, sizeof(header), 0) == (ssize_t)sizeof(header);
    }

private:
    static constexpr int maxStreams = 16;
    int mFd;
    bool mOk = true;
    std::uint64_t mOffset = 0;
    std::uint32_t mStreamType = 0;
    std::uint64_t mStreamStart = 0;
    CrashDumpStream mEntries[maxStreams];
    int mCount = 0;
};

std::size_t readMemoryMap(std::vector<char>& buffer)
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t used = 0;
    while (used < buffer.size())
    {
        const ssize_t got = read(fd, buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += (std::size_t)got;
    }
    close(fd);
    return used;
}
} // namespace

InvalidParameterHandler setInvalidParameterHandler(InvalidParameterHandler handler)
{
    return invalidParameterHook.exchange(handler);
}

PureCallHandler setPureCallHandler(PureCallHandler handler)
{
    return pureCallHook.exchange(handler);
}

// Entered by every hook: takes the process lock and picks the handler whose turn it is (the
// newest first, the next older one for a signal passed on). While it is held, the report hooks
// are the handler's previous ones, so a report raised while handling goes to them. The signal
// hooks stay: a fault of this thread while handling is blocked by the handler's signal mask and
// ends the process by its default action, and a fault of another thread waits for the lock
// instead of ending the process under a half-written dump.
class CrashHandlerScope
{
public:
    CrashHandlerScope()
    {
        lockProcess();
        const int index = installedCount - 1 - handlingDepth;
        handler = index >= 0 ? installedHandlers[index] : nullptr;
        ++handlingDepth;
        if (handler != nullptr)
        {
            if ((handler->mHandlerTypes & handleInvalidParameter) != 0)
                setInvalidParameterHandler(handler->mPreviousInvalidParameter);
            if ((handler->mHandlerTypes & handlePureCall) != 0)
                setPureCallHandler(handler->mPreviousPureCall);
        }
    }
    ~CrashHandlerScope() { leave(); }
    CrashHandlerScope(const CrashHandlerScope&) = delete;
    CrashHandlerScope& operator=(const CrashHandlerScope&) = delete;

    void leave()
    {
        if (left)
            return;
        left = true;
        if (handler != nullptr)
        {
            if ((handler->mHandlerTypes & handleInvalidParameter) != 0)
                setInvalidParameterHandler(&CrashDumpHandler::onInvalidParameter);
            if ((handler->mHandlerTypes & handlePureCall) != 0)
                setPureCallHandler(&CrashDumpHandler::onPureCall);
        }
        --handlingDepth;
        unlockProcess();
    }

    CrashDumpHandler* handler = nullptr;

private:
    bool left = false;
};

// ---- installation -------------------------------------------------------------------------------

CrashDumpHandler::CrashDumpHandler(const juce::String& dumpFolder, CrashFilterCallback filter,
                                   CrashDumpWrittenCallback dumpWritten, void* callbackContext, int handlerTypes,
                                   std::uint32_t dumpType, const juce::String& pipeName,
                                   const CrashClientInfoEntry* clientInfo, int clientInfoCount)
    : mFilter(filter), mDumpWritten(dumpWritten), mCallbackContext(callbackContext), mHandlerTypes(handlerTypes),
      mDumpType(dumpType)
{
    const auto folder = dumpFolder.toStdString();
    if (folder.size() < sizeof(mDumpFolder))
        std::memcpy(mDumpFolder, folder.c_str(), folder.size() + 1);
    initialize(pipeName, clientInfo, clientInfoCount);
}

void CrashDumpHandler::initialize(const juce::String& pipeName, const CrashClientInfoEntry* clientInfo,
                                  int clientInfoCount)
{
    ++handlersCreated;
    std::memset(mPreviousActions, 0, sizeof(mPreviousActions));

    if (pipeName.isNotEmpty())
    {
        mServerClient = std::make_unique<CrashServerClient>(pipeName, mDumpType, clientInfo, clientInfoCount);
        const int socket = mServerClient->openPipe();
        const bool registered = socket >= 0 && mServerClient->announce(socket);
        mServerClient->closePipe();
        if (!registered)
            mServerClient.reset();
    }

    if (mServerClient == nullptr)
    {
        mSemaphoresMade = sem_init(&mHandOverLock, 0, 1) == 0 && sem_init(&mStartSemaphore, 0, 0) == 0 &&
                          sem_init(&mDoneSemaphore, 0, 0) == 0;
        if (mSemaphoresMade)
        {
            mMapsBuffer.resize(maxMemoryMapBytes);
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, dumpWriterStackBytes);
            mWriterStarted = pthread_create(&mWriterThread, &attributes, &CrashDumpHandler::dumpWriterLoop, this) == 0;
            pthread_attr_destroy(&attributes);
        }
        // The first backtrace loads the unwinder; that must not happen inside a crash.
        void* warmUp[2];
        backtrace(warmUp, 2);
        updateNextDumpName();
    }
    else
        mDumpFolder[0] = 0;

    mMemoryRanges[0] = {};
    mMemoryRangeCount = 1;

    if (mHandlerTypes != 0)
    {
        lockProcess();
        if (installedCount < maxInstalledHandlers)
        {
            installedHandlers[installedCount++] = this;
            installHooks();
        }
        unlockProcess();
    }
}

CrashDumpHandler::~CrashDumpHandler()
{
    lockProcess();
    for (int i = 0; i < installedCount; ++i)
        if (installedHandlers[i] == this)
        {
            if (i == installedCount - 1)
                restorePreviousHooks();
            for (int j = i; j + 1 < installedCount; ++j)
                installedHandlers[j] = installedHandlers[j + 1];
            --installedCount;
            break;
        }
    unlockProcess();

    if (mWriterStarted)
    {
        mShuttingDown = true;
        sem_post(&mStartSemaphore);
        pthread_join(mWriterThread, nullptr);
    }
    if (mSemaphoresMade)
    {
        sem_destroy(&mHandOverLock);
        sem_destroy(&mStartSemaphore);
        sem_destroy(&mDoneSemaphore);
    }
}

void CrashDumpHandler::installHooks()
{
    if ((mHandlerTypes & handleCrashSignals) != 0)
    {
        ensureAlternateStack();
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = &CrashDumpHandler::onUnhandledException;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : crashSignals)
            sigaddset(&action.sa_mask, signalNumber);
        for (int i = 0; i < 6; ++i)
            sigaction(crashSignals[i], &action, &mPreviousActions[i]);
        mSignalsInstalled = true;
    }
    if ((mHandlerTypes & handleInvalidParameter) != 0)
        mPreviousInvalidParameter = setInvalidParameterHandler(&CrashDumpHandler::onInvalidParameter);
    if ((mHandlerTypes & handlePureCall) != 0)
        mPreviousPureCall = setPureCallHandler(&CrashDumpHandler::onPureCall);
}

void CrashDumpHandler::restorePreviousHooks()
{
    if (mSignalsInstalled)
        for (int i = 0; i < 6; ++i)
            sigaction(crashSignals[i], &mPreviousActions[i], nullptr);
    mSignalsInstalled = false;
    if ((mHandlerTypes & handleInvalidParameter) != 0)
        setInvalidParameterHandler(mPreviousInvalidParameter);
    if ((mHandlerTypes & handlePureCall) != 0)
        setPureCallHandler(mPreviousPureCall);
}

void CrashDumpHandler::updateNextDumpName()
{
    std::uint8_t id[16] = {};
    std::size_t filled = 0;
    while (filled < sizeof(id))
    {
        const ssize_t got = getrandom(id + filled, sizeof(id) - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += (std::size_t)got;
    }
    if (filled == sizeof(id))
    {
        id[6] = (std::uint8_t)((id[6] & 0x0F) | 0x40); // version 4
        id[8] = (std::uint8_t)((id[8] & 0x3F) | 0x80); // variant 1
    }
    else
        std::memset(id, 0, sizeof(id)); // no randomness: the all-zero id
    std::snprintf(mDumpId, sizeof(mDumpId), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13],
                  id[14], id[15]);
    // A path that does not fit is no path: a cut one would name some other file.
    mDumpPath[0] = 0;
    const std::size_t folderLength = std::strlen(mDumpFolder);
    const bool needsSeparator = folderLength > 0 && mDumpFolder[folderLength - 1] != '/';
    const std::size_t idLength = std::strlen(mDumpId);
    const std::size_t total = folderLength + (needsSeparator ? 1 : 0) + idLength + 4;
    if (folderLength == 0 || total >= sizeof(mDumpPath))
        return;
    char* end = mDumpPath;
    std::memcpy(end, mDumpFolder, folderLength);
    end += folderLength;
    if (needsSeparator)
        *end++ = '/';
    std::memcpy(end, mDumpId, idLength);
    std::memcpy(end + idLength, ".dmp", 5);
}

// ---- the hooks ----------------------------------------------------------------------------------

void CrashDumpHandler::onUnhandledException(int signalNumber, siginfo_t* info, void* context)
{
    const pid_t self = currentThreadId();
    bool faultWhileHandling = lockOwner.load() == self && !passingToOlderHandler.load();
    for (int i = 0; i < installedCount && !faultWhileHandling; ++i)
        faultWhileHandling = installedHandlers[i]->mWriterThreadId.load() == self;
    if (faultWhileHandling || signalIndex(signalNumber) < 0)
    {
        // The dump writer itself, or a thread already handling a crash: waiting for the lock it
        // holds would hang, so the process ends at once.
        endBySignal(signalNumber);
        return;
    }
    passingToOlderHandler = false;

    CrashHandlerScope scope;
    CrashDumpHandler* handler = scope.handler;
    if (handler == nullptr || !handler->mSignalsInstalled)
    {
        scope.leave();
        endBySignal(signalNumber);
        return;
    }
    // Breakpoints are for debuggers: never dumped.
    if (signalNumber != SIGTRAP)
    {
        CrashExceptionInfo exception;
        exception.record.code = (std::uint32_t)signalNumber;
        exception.record.signalNumber = signalNumber;
        exception.record.signalCode = info != nullptr ? info->si_code : 0;
        exception.record.faultAddress = info != nullptr ? (std::uint64_t)(std::uintptr_t)info->si_addr : 0;
        exception.context = static_cast<const ucontext_t*>(context);
        if (exception.context != nullptr)
            exception.record.instructionAddress = programCounterOf(*exception.context);
        if (handler->dumpFromCrashingThread(&exception, nullptr))
        {
            // The scope stays entered: other crashing threads wait until the process has ended.
            endBySignal(signalNumber);
            return;
        }
    }

    const struct sigaction& previous = handler->mPreviousActions[signalIndex(signalNumber)];
    const bool withInfo = (previous.sa_flags & SA_SIGINFO) != 0;
    if (withInfo && previous.sa_sigaction == &CrashDumpHandler::onUnhandledException)
    {
        // An older handler of this process: it takes its turn inside this scope.
        passingToOlderHandler = true;
        onUnhandledException(signalNumber, info, context);
        return;
    }
    scope.leave();
    if (withInfo)
        previous.sa_sigaction(signalNumber, info, context);
    else if (previous.sa_handler == SIG_DFL)
        endBySignal(signalNumber);
    else if (previous.sa_handler != SIG_IGN)
        previous.sa_handler(signalNumber);
}

namespace
{
// The report's exception record: its code, the expression text, the file text and the line.
void fillReportRecord(CrashExceptionInfo& exception, std::uint32_t code, const ucontext_t& captured,
                      const char* expression, const char* file, unsigned line)
{
    exception.record.code = code;
    exception.record.parameterCount = 3;
    exception.record.parameters[0] = (std::uint64_t)(std::uintptr_t)expression;
    exception.record.parameters[1] = (std::uint64_t)(std::uintptr_t)file;
    exception.record.parameters[2] = line;
    exception.record.instructionAddress = programCounterOf(captured);
    exception.context = &captured;
}
} // namespace

void CrashDumpHandler::onInvalidParameter(const char* expression, const char* function, const char* file, unsigned line,
                                          std::uintptr_t reserved)
{
    {
        CrashHandlerScope scope;
        if (CrashDumpHandler* handler = scope.handler)
        {
            CrashAssertionRecord assertion;
            copyToUtf16Field(assertion.expression, 128, expression);
            copyToUtf16Field(assertion.function, 128, function);
            copyToUtf16Field(assertion.file, 128, file);
            assertion.line = line;
            assertion.type = invalidParameterAssertion;
            ucontext_t captured;
            getcontext(&captured);
            CrashExceptionInfo exception;
            fillReportRecord(exception, invalidParameterCode, captured, expression, file, line);
            const bool dumped = handler->dumpFromCrashingThread(&exception, &assertion);
            if (!dumped && handler->mPreviousInvalidParameter != nullptr)
                handler->mPreviousInvalidParameter(expression, function, file, line, reserved);
        }
    }
    // A report ends the process as the crash it is, never as a clean exit.
    endByAbort();
}

void CrashDumpHandler::onPureCall()
{
    CrashHandlerScope scope;
    CrashDumpHandler* handler = scope.handler;
    if (handler == nullptr)
        return;
    CrashAssertionRecord assertion;
    assertion.type = pureCallAssertion;
    ucontext_t captured;
    getcontext(&captured);
    CrashExceptionInfo exception;
    fillReportRecord(exception, pureCallCode, captured, nullptr, nullptr, 0);
    if (handler->dumpFromCrashingThread(&exception, &assertion))
        endByAbort();
    if (handler->mPreviousPureCall != nullptr)
    {
        handler->mPreviousPureCall();
        endByAbort();
    }
    // Without a previous hook the run time's own handling goes on.
}

// ---- producing the dump -------------------------------------------------------------------------

bool CrashDumpHandler::dumpFromCrashingThread(const CrashExceptionInfo* exceptionInfo,
                                              const CrashAssertionRecord* assertion)
{
    if (mServerClient != nullptr)
        return produceDump((std::uint32_t)currentThreadId(), exceptionInfo, assertion);
    return writeDumpOnWorkerThread(exceptionInfo, assertion);
}

bool CrashDumpHandler::writeDumpOnWorkerThread(const CrashExceptionInfo* exceptionInfo,
                                               const CrashAssertionRecord* assertion)
{
    if (!mWriterStarted)
        return false;
    waitOn(mHandOverLock);
    // Unwinding needs the crashing thread's own stack; the writer does the rest.
    captureBacktrace(exceptionInfo);
    mRequestingThreadId = (std::uint32_t)currentThreadId();
    mExceptionInfo = exceptionInfo;
    mAssertion = assertion;
    sem_post(&mStartSemaphore);
    waitOn(mDoneSemaphore);
    const bool result = mWriterResult;
    mRequestingThreadId = 0;
    mExceptionInfo = nullptr;
    mAssertion = nullptr;
    mBacktraceCount = 0;
    sem_post(&mHandOverLock);
    return result;
}

void CrashDumpHandler::captureBacktrace(const CrashExceptionInfo* exceptionInfo)
{
    // Room for this handler's own frames, which are dropped.
    void* frames[maxBacktraceFrames + 16];
    const int count = backtrace(frames, (int)std::size(frames));
    int first = 0;
    if (exceptionInfo != nullptr && exceptionInfo->context != nullptr)
        for (int i = 0; i < count; ++i)
            if ((std::uint64_t)(std::uintptr_t)frames[i] == exceptionInfo->record.instructionAddress)
            {
                first = i;
                break;
            }
    mBacktraceCount = 0;
    for (int i = first; i < count && mBacktraceCount < maxBacktraceFrames; ++i)
        mBacktrace[mBacktraceCount++] = (std::uint64_t)(std::uintptr_t)frames[i];
}

void* CrashDumpHandler::dumpWriterLoop(void* argument)
{
    auto* handler = static_cast<CrashDumpHandler*>(argument);
    handler->mWriterThreadId = currentThreadId();
    // Signals sent to the process go to the other threads; a fault of this one still arrives.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;)
    {
        waitOn(handler->mStartSemaphore);
        if (handler->mShuttingDown)
            return nullptr;
        handler->mWriterResult =
            handler->produceDump(handler->mRequestingThreadId, handler->mExceptionInfo, handler->mAssertion);
        sem_post(&handler->mDoneSemaphore);
    }
}

bool CrashDumpHandler::produceDump(std::uint32_t requestingThreadId, const CrashExceptionInfo* exceptionInfo,
                                   const CrashAssertionRecord* assertion)
{
    if (mFilter != nullptr && !mFilter(mCallbackContext, exceptionInfo, assertion))
        return false;
    const bool result = mServerClient != nullptr ? mServerClient->askForDump(exceptionInfo, assertion)
                                                 : writeMinidump(requestingThreadId, exceptionInfo, assertion);
    if (mDumpWritten != nullptr)
        return mDumpWritten(mDumpFolder, mDumpId, mCallbackContext, exceptionInfo, assertion, result);
    return result;
}

bool CrashDumpHandler::writeMinidump(std::uint32_t requestingThreadId, const CrashExceptionInfo* exceptionInfo,
                                     const CrashAssertionRecord* assertion)
{
    if (mDumpPath[0] == 0)
        return false;
    const int fd = open(mDumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    DumpFileWriter writer(fd);

    const CrashThreadIds ids{3, (std::uint32_t)currentThreadId(), requestingThreadId};
    writer.stream(threadIdsStream, &ids, sizeof(ids));
    if (assertion != nullptr)
        writer.stream(assertionStream, assertion, sizeof(*assertion));

    const std::size_t mapsLength = readMemoryMap(mMapsBuffer);
    if (exceptionInfo != nullptr)
    {
        writer.stream(signalStream, &exceptionInfo->record, sizeof(exceptionInfo->record));
        if (exceptionInfo->context != nullptr)
        {
            std::uint64_t values[64];
            const std::uint32_t header[2] = {
                (std::uint32_t)thisArchitecture(),
                (std::uint32_t)registersFromContext(*exceptionInfo->context, values, std::size(values))};
            writer.beginStream(registersStream);
            writer.append(header, sizeof(header));
            writer.append(values, header[1] * sizeof(std::uint64_t));
            writer.endStream();
        }
        const std::uint64_t pc = exceptionInfo->record.instructionAddress;
        MappedRange mapping;
        if (findMapping(mMapsBuffer.data(), mapsLength, pc, mapping))
            mMemoryRanges[0] = rangeAround(pc, mapping, codeBytesAroundPc / 2, codeBytesAroundPc / 2);
    }
    for (int i = 0; i < mMemoryRangeCount; ++i)
    {
        const MappedRange range = mMemoryRanges[i];
        if (range.end <= range.start)
            continue; // the empty first range
        std::uint8_t code[codeBytesAroundPc];
        iovec local{code, (std::size_t)std::min<std::uint64_t>(range.end - range.start, sizeof(code))};
        iovec remote{(void*)(std::uintptr_t)range.start, local.iov_len};
        // Read through the kernel: an unreadable page gives an error, not a second fault.
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got <= 0)
            continue;
        writer.beginStream(codeBytesStream);
        writer.append(&range.start, sizeof(range.start));
        writer.append(code, (std::size_t)got);
        writer.endStream();
    }
    const std::uint32_t backtraceHeader[2] = {0, (std::uint32_t)mBacktraceCount};
    writer.beginStream(backtraceStream);
    writer.append(backtraceHeader, sizeof(backtraceHeader));
    writer.append(mBacktrace, (std::size_t)mBacktraceCount * sizeof(std::uint64_t));
    writer.endStream();
    writer.stream(memoryMapStream, mMapsBuffer.data(), mapsLength);

    const bool ok = writer.finish(mDumpType);
    close(fd);
    // A dump cut short (a full disk, the file-size limit) has no header and reads as no dump; left
    // there, the next start would offer it to be sent. Written in the crash itself, so not through
    // the kept-file writer, which allocates.
    if (!ok)
        unlink(mDumpPath);
    return ok;
}
} // namespace crash

// The run time calls this for a pure virtual call: the installed hook first, then what the run
// time itself does.
extern "C" void __cxa_pure_virtual()
{
    if (auto hook = crash::pureCallHook.load())
        hook();
    static const char message[] = "pure virtual method called\n";
    (void)!write(STDERR_FILENO, message, sizeof(message) - 1);
    std::terminate();
}
