#include "platform/ApplicationQuit.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

// The framework's loop takes a quit asked after a nested loop within the same callback and then
// sleeps until some other event comes: none comes, and the loop would sleep for ever.
TEST(QuitMessageLoop, EndsALoopThatTookTheQuitWithinACallbackThatRanANestedLoop)
{
    // A fresh process: a loop, once quit, cannot run again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(20);
            juce::MessageManager::callAsync(
                []
                {
                    // As a busy overlay's modal loop does before the picture is handed back; its
                    // last look finds nothing.
                    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
                    platform::quitMessageLoop();
                });
            juce::MessageManager::getInstance()->runDispatchLoop();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
