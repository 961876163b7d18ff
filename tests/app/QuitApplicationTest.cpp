#include "app/QuitApplication.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
// A quit asked for right after a nested modal loop, in the same pass of the outer loop, with nothing
// else to wake that loop: the automated run's render-save-quit, without the window. The alarm turns
// a loop that sleeps on into a failure instead of a hung test.
void runNestedLoopThenQuit(bool withWakeUp, unsigned secondsAllowed)
{
    ::alarm(secondsAllowed);
    if (withWakeUp)
        installQuitWakeUp();
    juce::MessageManager::callAsync(
        []
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            quitApplication();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    removeQuitWakeUp();
    std::_Exit(0);
}
} // namespace

TEST(QuitApplication, EndsTheLoopWhenTheQuitFollowsANestedLoopInTheSamePass)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runNestedLoopThenQuit(true, 20), testing::ExitedWithCode(0), "");
}

TEST(QuitApplication, TheFrameworkQuitAloneSleepsOnInThatCase)
{
    // Shows the fault the wake-up mends; if the framework ever rechecks the flag itself, this fails
    // and the wake-up can go.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runNestedLoopThenQuit(false, 3), testing::KilledBySignal(SIGALRM), "");
}
