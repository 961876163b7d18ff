// Test entry point: the framework's message manager exists for every test (timers, async updates,
// images with properties), and the process runs without a real user's files.
#include "tests/support/KnownInputState.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
/** Every test starts with no key held and nothing focused, whatever the test before it did. */
class KnownKeyboardState : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { test_support::releaseKeysAndFocus(); }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // test.sh runs one case as its suite's test with the filter narrowed to the case. The variable
    // goes at once, so that a program this one starts with a filter of its own keeps that filter.
    // A listing is left whole: ctest keeps the list it reads for later runs of every suite.
    const char* oneCase = std::getenv("TAMSOR_GTEST_FILTER");
    if (oneCase != nullptr && *oneCase != 0 && !GTEST_FLAG_GET(list_tests))
        GTEST_FLAG_SET(filter, oneCase);
    ::unsetenv("TAMSOR_GTEST_FILTER");
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::UnitTest::GetInstance()->listeners().Append(new KnownKeyboardState);
    return RUN_ALL_TESTS();
}
