/*
 * Keeps confirmed launch lines under rising numbers until settle removes them or stopAndTakeOwed
 * hands them back; one mutex guards list, counter and flag.
 */
#include "app/LaunchHandOvers.h"

#include <algorithm>

std::uint64_t LaunchHandOvers::take(const juce::String& line)
{
    const std::lock_guard<std::mutex> guard(mLock);
    if (!mTaking)
        return 0;
    // Counted up before use, so the first number is 1 and 0 stays free for a refusal.
    mOwed.emplace_back(++mLastNumber, line);
    return mLastNumber;
}

void LaunchHandOvers::settle(std::uint64_t number)
{
    const std::lock_guard<std::mutex> guard(mLock);
    mOwed.erase(std::remove_if(mOwed.begin(), mOwed.end(), [number](const auto& owed) { return owed.first == number; }),
                mOwed.end());
}

void LaunchHandOvers::stopTaking()
{
    const std::lock_guard<std::mutex> guard(mLock);
    mTaking = false;
}

void LaunchHandOvers::resumeTaking()
{
    const std::lock_guard<std::mutex> guard(mLock);
    mTaking = true;
}

bool LaunchHandOvers::isTaking() const
{
    const std::lock_guard<std::mutex> guard(mLock);
    return mTaking;
}

juce::StringArray LaunchHandOvers::stopAndTakeOwed()
{
    const std::lock_guard<std::mutex> guard(mLock);
    // Under the same lock as the copying, so take cannot add a line in between.
    mTaking = false;
    juce::StringArray lines;
    for (const auto& owed : mOwed)
        lines.add(owed.second);
    mOwed.clear();
    return lines;
}
