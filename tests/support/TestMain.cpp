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
    // A case that skips (it needs root, a display, ...) would leave its suite counted as passed:
    // under ctest a run with no failure but a skip ends with the code ctest reports as skipped
    // (cmake/TamsorTestSuitesAdd.cmake). A run by hand keeps GoogleTest's code.
    const char* skippedCode = std::getenv("TAMSOR_SKIPPED_EXIT_CODE");
    const int skipped = skippedCode != nullptr ? std::atoi(skippedCode) : 0;
    ::unsetenv("TAMSOR_SKIPPED_EXIT_CODE");
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    tests.listeners().Append(new KnownKeyboardState);
    const int result = RUN_ALL_TESTS();
    return result == 0 && skipped != 0 && tests.skipped_test_count() > 0 ? skipped : result;
}
