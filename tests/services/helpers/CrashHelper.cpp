// Crashes on purpose, with the crash handler installed, so that the tests can look at what the
// handler leaves behind. Usage: crash_helper <how> <dump folder> [crash server pipe name]
// Prints "range <start> <end>" (where the crashing functions lie), then one
// "callback <succeeded> <dump id>" line per dump attempt.
#include "services/crash/CrashDumpHandler.h"

#include <atomic>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// No sibling calls either: an optimised build would jump to the last call and leave the crashing
// function off the stack.
#define CRASHING __attribute__((noinline, optimize("no-optimize-sibling-calls"), section("crashing_functions")))

extern "C" char __start_crashing_functions[];
extern "C" char __stop_crashing_functions[];

// Outside the anonymous namespace: with the whole hierarchy in view the optimiser would call the
// one overrider instead of the pure function.
struct PureBase
{
    __attribute__((noinline)) PureBase() { callFromConstructor(); }
    virtual ~PureBase() = default;
    void callFromConstructor();
    virtual void pureOperation() = 0;
};

CRASHING void PureBase::callFromConstructor()
{
    pureOperation();
}

struct PureDerived : PureBase
{
    void pureOperation() override {}
};

namespace
{
volatile int sink = 0;
bool callbackAnswersFalse = false;

void say(const char* text)
{
    (void)!write(STDOUT_FILENO, text, std::strlen(text));
}

bool reportDump(const char*, const char* dumpId, void*, const crash::CrashExceptionInfo*,
                const crash::CrashAssertionRecord*, bool succeeded)
{
    say(succeeded ? "callback 1 " : "callback 0 ");
    say(dumpId);
    say("\n");
    return callbackAnswersFalse ? false : succeeded;
}

bool refuseEveryDump(void*, const crash::CrashExceptionInfo*, const crash::CrashAssertionRecord*)
{
    say("filter asked\n");
    return false;
}

CRASHING void crashByBadWrite()
{
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

CRASHING int crashByStackOverflow(int depth)
{
    volatile char frame[512];
    frame[depth % 512] = (char)depth;
    if (depth < 0) // never: the stack runs out long before
        return 0;
    return crashByStackOverflow(depth + 1) + frame[(depth + 7) % 512];
}

CRASHING void crashByDivision()
{
#if defined(__x86_64__)
    int quotient = 1;
    __asm__ volatile("xorl %%ecx, %%ecx\n\tcltd\n\tidivl %%ecx" : "+a"(quotient) : : "ecx", "edx");
    sink = quotient;
#else
    raise(SIGFPE);
#endif
}

CRASHING void crashByTrap()
{
    __builtin_trap();
}

CRASHING void crashByBreakpoint()
{
#if defined(__x86_64__)
    __asm__ volatile("int3");
#else
    raise(SIGTRAP);
#endif
}

CRASHING void crashByAbort()
{
    abort();
}

CRASHING void crashByException()
{
    throw std::runtime_error("nobody catches this");
}

CRASHING void crashByBusError()
{
    char path[] = "/tmp/crash-helper-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    (void)!ftruncate(fd, 4096);
    auto* mapped = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    (void)!ftruncate(fd, 0);
    sink = mapped[16];
}

CRASHING void crashByPureCall()
{
    PureDerived derived;
}

CRASHING void crashByInvalidParameter()
{
    crash::CrashDumpHandler::onInvalidParameter("buffer != nullptr", "copyText", "TextCopy.cpp", 42, 0);
}

void crashOnTwoThreads()
{
    std::atomic<int> ready{0};
    auto crasher = [&ready]
    {
        ++ready;
        while (ready.load() < 2)
        {
        }
        crashByBadWrite();
    };
    std::thread first(crasher), second(crasher);
    first.join();
    second.join();
}

sigjmp_buf resumePoint;
void resumeAfterFault(int)
{
    siglongjmp(resumePoint, 1);
}

// A previous handler that resumes the program: the second fault of the run still finds the dump
// name taken.
void crashTwiceResuming()
{
    struct sigaction resume;
    std::memset(&resume, 0, sizeof(resume));
    resume.sa_handler = &resumeAfterFault;
    sigaction(SIGSEGV, &resume, nullptr);
    callbackAnswersFalse = true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const std::string how = argv[1];
    if (how == "resume")
        crashTwiceResuming();

    static const crash::CrashClientInfoEntry info[1] = {{u"prod", u"CrashHelper"}};
    if (how == "stacked")
    {
        // An older handler that can write, under a newer one whose folder is missing: the newer
        // one fails and passes the crash on to the older one.
        new crash::CrashDumpHandler(argv[2], nullptr, &reportDump, nullptr, crash::handleEverything, 0);
        new crash::CrashDumpHandler(juce::String(argv[2]) + "/missing", nullptr, &reportDump, nullptr,
                                    crash::handleEverything, 0);
        crashByBadWrite();
    }
    const juce::String pipeName = argc > 3 ? juce::String(argv[3]) : juce::String();
    // Never deleted, as in the application.
    auto* handler = new crash::CrashDumpHandler(argv[2], how == "filtered" ? &refuseEveryDump : nullptr, &reportDump,
                                                nullptr, crash::handleEverything, 0, pipeName, info, 1);
    char line[128];
    std::snprintf(line, sizeof(line), "range %" PRIxPTR " %" PRIxPTR "\nserver %d\n",
                  (std::uintptr_t)__start_crashing_functions, (std::uintptr_t)__stop_crashing_functions,
                  handler->hasCrashServer() ? 1 : 0);
    say(line);

    if (how == "size-limited")
    {
        // Files may not grow past 512 bytes, and SIGXFSZ is caught as the program catches it: the
        // dump's write fails with EFBIG. The lines said so far and the callback's fit below it.
        struct sigaction fileSizeLimit;
        std::memset(&fileSizeLimit, 0, sizeof(fileSizeLimit));
        fileSizeLimit.sa_handler = [](int) {};
        fileSizeLimit.sa_flags = SA_RESTART;
        sigaction(SIGXFSZ, &fileSizeLimit, nullptr);
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 512;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    if (how == "bad-write" || how == "filtered" || how == "size-limited")
        crashByBadWrite();
    else if (how == "stack-overflow")
        sink = crashByStackOverflow(0);
    else if (how == "division")
        crashByDivision();
    else if (how == "trap")
        crashByTrap();
    else if (how == "breakpoint")
        crashByBreakpoint();
    else if (how == "abort")
        crashByAbort();
    else if (how == "exception")
        crashByException();
    else if (how == "bus")
        crashByBusError();
    else if (how == "pure-call")
        crashByPureCall();
    else if (how == "invalid-parameter")
        crashByInvalidParameter();
    else if (how == "second-thread")
        std::thread(crashByBadWrite).join();
    else if (how == "two-threads")
        crashOnTwoThreads();
    else if (how == "resume")
    {
        static volatile int faults = 0;
        if (sigsetjmp(resumePoint, 1) != 0)
            ++faults;
        if (faults < 2)
            crashByBadWrite();
        say("resumed twice\n");
        return 3;
    }
    say("still running\n");
    return 4;
}
