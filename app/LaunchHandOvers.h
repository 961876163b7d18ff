#pragma once
// The launch lines later starts handed over and this program confirmed but has not yet opened. A
// start that was told its photo was taken has ended: when this program ends before opening it, the
// photo goes to a copy of the program of its own instead of being lost. Any thread.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class LaunchHandOvers
{
public:
    /** Takes a handed-over launch line unless taking is stopped: the number it is owed by, or 0
        when refused (the start then opens a window of its own). */
    std::uint64_t take(const juce::String& line);
    /** The line of that number was opened, or passed over as nothing to open: no longer owed. */
    void settle(std::uint64_t number);

    /** Refuses lines from now on: a program that is going to end cannot promise to open them. */
    void stopTaking();
    /** Takes lines again: the end that stopped it did not come. */
    void resumeTaking();
    bool isTaking() const;

    /** Stops taking for good and hands back the lines still owed, in the order they came. */
    juce::StringArray stopAndTakeOwed();

private:
    mutable std::mutex mLock;
    bool mTaking = true;
    std::uint64_t mLastNumber = 0;
    std::vector<std::pair<std::uint64_t, juce::String>> mOwed;
};
