#pragma once
// A stand-in for a program the application starts (another of the maker's applications, the
// desktop's opener): a shell script that records the arguments it was given.
#include <juce_core/juce_core.h>

namespace test_support
{
/** Makes `file` an executable script that writes each of its arguments as one line to `record`,
    through a temporary file and a rename, so a reader sees all of them or none. */
juce::File writeRecordingProgram(const juce::File& file, const juce::File& record);

/** The arguments in `record` once it exists, waiting at most `maxMs`; empty when it never appears. */
juce::StringArray waitForRecordedArguments(const juce::File& record, int maxMs = 10000);
} // namespace test_support
