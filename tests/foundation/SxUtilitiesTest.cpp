// Shared helpers: min/max rules, class-name keys, processor count, debug timing logs.
#include "foundation/SxUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__linux__)
#include <sched.h>
#endif

namespace
{
// Collects what is written to the framework's log while it is installed.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    // The framework keeps a plain pointer and does not own the logger, so it has to be cleared
    // before this object goes. A logger that was installed earlier is not put back.
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};
} // namespace

TEST(SxUtilities, PlatformQueriesAreFixed)
{
    EXPECT_FALSE(limitMediumRenderSizeTo1000());
    EXPECT_FALSE(limitMediumRenderSizeTo1150());
    EXPECT_FALSE(allowAllDisplayOrientations());
}

TEST(SxUtilities, MinMaxTiesAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(maxInt(3, 3), 3);
    EXPECT_EQ(minInt(3, 3), 3);
    EXPECT_EQ(maxInt(-2, 5), 5);
    EXPECT_EQ(minInt(-2, 5), -2);
    // A comparison with NaN is false, so the second argument is returned. The result therefore
    // depends on the order: NaN first is dropped, NaN second comes through.
    EXPECT_EQ(minFloat(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(minFloat(1.0f, nan)));
    EXPECT_EQ(maxFloat(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(maxFloat(1.0f, nan)));
    EXPECT_EQ(minDouble(std::nan(""), 2.0), 2.0);
    EXPECT_EQ(maxDouble(1.0, 2.0), 2.0);
    // Ties return b: visible on signed zeros.
    EXPECT_TRUE(std::signbit(minFloat(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(maxFloat(-0.0f, 0.0f)));
    EXPECT_EQ(absFloat(-2.5f), 2.5f);
    // Zeros compare equal whatever their sign, so only the sign bit can show that it was cleared.
    EXPECT_FALSE(std::signbit(absFloat(-0.0f)));
}

TEST(SxUtilities, StripClassPrefix)
{
    // The "class " prefix is matched without regard to case; other keywords such as "struct " stay
    // in the name.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"class ChalkEffect", "ChalkEffect"},
        {"CLASS GfxBlurFilter", "GfxBlurFilter"},
        {"ChalkEffect", "ChalkEffect"},
        {"struct ChalkEffect", "struct ChalkEffect"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripClassPrefix(c.in), c.out) << c.in;
}

TEST(SxUtilities, CachedProcessorCountIsStableAndFollowsTheAffinity)
{
    const int n = getCachedNumCpus();
    EXPECT_GE(n, 1);
    int expected = juce::SystemStats::getNumCpus();
#if defined(__linux__)
    // The tests run pinned to a few cores (taskset): bands beyond them would only take turns.
    cpu_set_t allowed;
    // A failure here must end the test, because the set would be left uninitialised and CPU_COUNT
    // would read garbage.
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // The smaller number wins: 16 processors with 4 allowed gives 4.
    expected = std::min(expected, CPU_COUNT(&allowed));
#endif
    EXPECT_EQ(n, expected);
    EXPECT_EQ(getCachedNumCpus(), n);
}

TEST(SxUtilities, StopwatchesLogSeconds)
{
    // Installed before the first stopwatch call, so that its line is captured. The epoch check
    // below holds only while nothing earlier in this process has started stopwatch B.
    CapturingLogger log;
    // Never started: counted from the epoch, so a large number of seconds.
    logStopwatchB("Render Complete");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("Render CompleteTotal : "));
    EXPECT_GT(log.lines[0].fromFirstOccurrenceOf(": ", false, false).getDoubleValue(), 1.0e9);
    EXPECT_TRUE(log.lines[0].contains("e+09")) << "six significant digits, as %g writes them";

    startStopwatchA();
    startStopwatchB();
    logStopwatchA("a");
    logStopwatchB("b");
    ASSERT_EQ(log.lines.size(), 3);
    EXPECT_TRUE(log.lines[1].startsWith("aTotal : "));
    // A minute is a loose limit: it tolerates a slow machine yet still tells a started stopwatch
    // from one counted from the epoch.
    EXPECT_LT(log.lines[1].fromFirstOccurrenceOf(": ", false, false).getDoubleValue(), 60.0);
    EXPECT_LT(log.lines[2].fromFirstOccurrenceOf(": ", false, false).getDoubleValue(), 60.0);
}

TEST(SxUtilities, FileLogWritesElapsedTimesAndStepsAside)
{
    const juce::TemporaryFile temp(".log");
    const auto file = temp.getFile();

    // The null check that follows also relies on earlier tests having uninstalled their loggers.
    logFileLogElapsed("ignored"); // no file log yet: nothing happens
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);

    startFileLog(file);
    logFileLogElapsed("step");
    EXPECT_NE(juce::Logger::getCurrentLogger(), nullptr);
    stopFileLog("done");
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr) << "the framework must not keep a deleted logger";

    // Read after stopFileLog, which writes its own line with the elapsed time before it lets go of
    // the log.
    const auto text = file.loadFileAsString();
    // The elapsed figure has to begin with 0, so the step must be logged soon after the start.
    EXPECT_TRUE(text.contains("step:0")) << text;
    EXPECT_TRUE(text.contains("done:")) << text;

    // Starting again over a current file log replaces it cleanly.
    startFileLog(file);
    logFileLogElapsed("again");
    startFileLog(file);
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);
    // Stopping while no logger is current must also leave the framework without one.
    stopFileLog("end");
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);
}
