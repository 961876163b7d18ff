/*
 * Provides small process-wide services: two stopwatches, a timed file log, a processor count and a
 * few helpers for numbers and text. Each stopwatch is an atomic start time that its log function
 * reads back. The file log keeps its logger and start time under one mutex, and its elapsed and
 * stop calls write nothing until startFileLog has run. The processor count is looked up once and
 * cached, but a live SxNumCpusOverride with a positive count takes precedence.
 */
#include "foundation/SxUtilities.h"

#include "foundation/SxNumCpusOverride.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#if defined(__linux__)
#include <sched.h>
#endif

namespace
{
std::atomic<juce::int64> stopwatchAStart{0};
std::atomic<juce::int64> stopwatchBStart{0};
std::atomic<int> cachedNumCpus{-1};

// The lock guards both the logger and the start time.
struct FileLog
{
    std::mutex lock;
    std::unique_ptr<juce::FileLogger> logger;
    juce::int64 start = 0;
};

FileLog& fileLog()
{
    static FileLog log;
    return log;
}

juce::String formatSeconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return juce::String(text);
}

double secondsSince(juce::int64 start)
{
    return double(juce::Time::currentTimeMillis() - start) / 1000.0;
}

// Removes the file logger from the framework before it is deleted, so the framework never holds a
// dangling logger.
void closeFileLog(FileLog& log)
{
    // Detaches only our own logger; one installed by other code stays in place.
    if (log.logger != nullptr && juce::Logger::getCurrentLogger() == log.logger.get())
        juce::Logger::setCurrentLogger(nullptr);
    log.logger.reset();
}
} // namespace

bool limitMediumRenderSizeTo1000() noexcept
{
    return false;
}

bool limitMediumRenderSizeTo1150() noexcept
{
    return false;
}

bool allowAllDisplayOrientations() noexcept
{
    return false;
}

float absFloat(float a) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &a, 4);
    // Clears the sign bit alone, so -0 becomes 0 and a NaN stays a NaN.
    bits &= 0x7FFFFFFFu;
    std::memcpy(&a, &bits, 4);
    return a;
}

void startStopwatchA()
{
    stopwatchAStart = juce::Time::currentTimeMillis();
}

void startStopwatchB()
{
    stopwatchBStart = juce::Time::currentTimeMillis();
}

void logStopwatchA(const juce::String& label)
{
    juce::Logger::writeToLog(label + "Total : " + formatSeconds(secondsSince(stopwatchAStart)));
}

void logStopwatchB(const juce::String& label)
{
    juce::Logger::writeToLog(label + "Total : " + formatSeconds(secondsSince(stopwatchBStart)));
}

void startFileLog(const juce::File& file)
{
    auto& log = fileLog();
    const std::lock_guard<std::mutex> guard(log.lock);
    closeFileLog(log);
    log.logger = std::make_unique<juce::FileLogger>(file, juce::String(), 131072);
    // The logger is not yet the framework's current one; the first elapsed line installs it.
    log.start = juce::Time::currentTimeMillis();
}

// The caller must hold log.lock; locking again here would deadlock, as std::mutex is not
// recursive.
static void logFileLogElapsedLocked(FileLog& log, const juce::String& label)
{
    if (log.logger == nullptr)
        return;
    juce::Logger::setCurrentLogger(log.logger.get());
    juce::Logger::writeToLog(label + ":" + formatSeconds(secondsSince(log.start)));
}

void logFileLogElapsed(const juce::String& label)
{
    auto& log = fileLog();
    const std::lock_guard<std::mutex> guard(log.lock);
    logFileLogElapsedLocked(log, label);
}

void stopFileLog(const juce::String& label)
{
    auto& log = fileLog();
    const std::lock_guard<std::mutex> guard(log.lock);
    // The last line must be written before closing, which deletes the logger.
    logFileLogElapsedLocked(log, label);
    closeFileLog(log);
}

namespace
{
std::atomic<int> numCpusOverride{0};
}

// Keeping the replaced value lets overrides nest, provided they end in reverse order.
SxNumCpusOverride::SxNumCpusOverride(int count) : previous(numCpusOverride.exchange(count))
{
}

SxNumCpusOverride::~SxNumCpusOverride()
{
    numCpusOverride.store(previous);
}

int getCachedNumCpus() noexcept
{
    if (const int forced = numCpusOverride.load(std::memory_order_relaxed); forced > 0)
        return forced;
    int n = cachedNumCpus.load(std::memory_order_relaxed);
    if (n == -1)
    {
        n = juce::SystemStats::getNumCpus();
#if defined(__linux__)
        // Pinned to fewer cores (taskset, a container's quota of cpus), more bands than cores
        // only take turns on them.
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            n = std::min(n, CPU_COUNT(&allowed));
#endif
        // Threads racing here each do the lookup and store their result. Later affinity changes go
        // unnoticed.
        cachedNumCpus.store(n, std::memory_order_relaxed);
    }
    return n;
}

juce::String stripClassPrefix(const juce::String& typeName)
{
    // Ignores case and removes every occurrence, not just a leading one: "class Foo" becomes
    // "Foo".
    return typeName.replace("Class ", "", true);
}
