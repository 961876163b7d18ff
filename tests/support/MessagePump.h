#pragma once
// Running the message loop in a test until something asynchronous has happened.
#include <juce_events/juce_events.h>

#include <memory>

namespace test_support
{
/** Runs the message loop for `ms` so timers and async messages are delivered. */
inline void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

/** Runs the message loop until `condition` holds, at most `maxMs` (a loaded machine may be slow
    to deliver timer ticks); answers whether it held. */
template <typename Condition> bool pumpUntil(Condition condition, int maxMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)maxMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump(10);
    }
    return true;
}
/** Runs the message loop until every message posted before this call has been delivered (the
    loop delivers them in order), at most `maxMs`; answers whether they were. */
inline bool flushMessages(int maxMs = 10000)
{
    auto delivered = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([delivered] { *delivered = true; });
    return pumpUntil([&] { return *delivered; }, maxMs);
}
} // namespace test_support
