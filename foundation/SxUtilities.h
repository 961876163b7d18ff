#pragma once
// Small helpers shared across the subsystems: platform answers, min/max, debug timing, processor
// count and class-name keys.
#include <juce_core/juce_core.h>

//==================================================================================================
// Platform questions with fixed answers on this platform.

/** When true, the medium render size is 1000 instead of 1400. */
bool limitMediumRenderSizeTo1000() noexcept;

/** When true (and limitMediumRenderSizeTo1000 false), the medium render size is 1150. */
bool limitMediumRenderSizeTo1150() noexcept;

/** When true the desktop allows every display orientation, otherwise upright only. */
bool allowAllDisplayOrientations() noexcept;

//==================================================================================================
// Minimum and maximum. The exact expressions decide ties and NaNs: the float and double forms
// return b whenever their comparison is false, so a NaN in either argument gives b.

inline int maxInt(int a, int b) noexcept
{
    return b < a ? a : b;
}
inline int minInt(int a, int b) noexcept
{
    return b < a ? b : a;
}
inline float minFloat(float a, float b) noexcept
{
    return a < b ? a : b;
}
inline float maxFloat(float a, float b) noexcept
{
    return a > b ? a : b;
}
inline double minDouble(double a, double b) noexcept
{
    return a < b ? a : b;
}
inline double maxDouble(double a, double b) noexcept
{
    return a > b ? a : b;
}

/** a with its sign bit cleared (NaNs keep their payload). */
float absFloat(float a) noexcept;

//==================================================================================================
// Debug timing. Times are the framework's milliseconds since the epoch; texts go to
// juce::Logger::writeToLog, seconds written as C printf "%g" (6 significant digits) writes them.
// Any thread may call these.

/** Stores the current time as the start of stopwatch A. */
void startStopwatchA();

/** Stores the current time as the start of stopwatch B. */
void startStopwatchB();

/** Logs label + "Total : " + the seconds since stopwatch A was started (since the epoch when it
    never was). */
void logStopwatchA(const juce::String& label);

/** The same for stopwatch B. */
void logStopwatchB(const juce::String& label);

/** Replaces any earlier file log by a framework file logger on the file (no welcome text, initial
    size limit 131072 bytes) and starts its clock. The logger is not made current until
    logFileLogElapsed. */
void startFileLog(const juce::File& file);

/** When a file log exists: makes it the current logger and writes label + ":" + the seconds since
    startFileLog. Otherwise nothing. */
void logFileLogElapsed(const juce::String& label);

/** logFileLogElapsed(label), then closes the file log and removes it as current logger. */
void stopFileLog(const juce::String& label);

//==================================================================================================

/** The number of processors, asked of the framework once and then kept. Any thread. */
int getCachedNumCpus() noexcept;

/** The type name with every "Class " removed, in any letter case: "class ChalkEffect" gives
    "ChalkEffect"; "struct Foo" stays as it is. The key of layer classes and GPU programs. */
juce::String stripClassPrefix(const juce::String& typeName);
