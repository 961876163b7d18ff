/*
 * Generates a shell script that records its arguments, and polls for the record it leaves. The
 * script's final rename is the signal: once the record exists, it is complete.
 */
#include "tests/support/RecordingProgram.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace test_support
{
juce::File writeRecordingProgram(const juce::File& file, const juce::File& record)
{
    const auto target = record.getFullPathName().quoted('\'');
    const auto partial = (record.getFullPathName() + ".part").quoted('\'');
    file.getParentDirectory().createDirectory();
    file.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + partial + "\nmv " + partial +
                             " " + target + "\n",
                         false, false, "\n");
    ::chmod(file.getFullPathName().toRawUTF8(), 0755);
    return file;
}

juce::StringArray waitForRecordedArguments(const juce::File& record, int maxMs)
{
    // Only the sleeps are added up, so the default 10000 allows 500 polls of 20 ms.
    for (int waited = 0; waited < maxMs && !record.existsAsFile(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    juce::StringArray lines;
    record.readLines(lines);
    // An empty argument left an empty line and is dropped here too.
    lines.removeEmptyStrings(false);
    return lines;
}
} // namespace test_support
