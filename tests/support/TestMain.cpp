// Test entry point: the framework's message manager exists for every test (timers, async updates,
// images with properties), and the process runs without a real user's files.
#include "tests/support/KnownInputState.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <juce_events/juce_events.h>
#include <mutex>
#include <streambuf>
#include <string>

namespace
{
/** Every test starts with no key held and nothing focused, whatever the test before it did. */
class KnownKeyboardState : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { test_support::releaseKeysAndFocus(); }
};

/** Drops the framework's debug line for an expression that names a parent or sibling not yet there:
    a component placed by expression is placed again once they are added, but the debug build says so
    on the standard error each time, thousands of lines that bury a failing case's own output. Every
    other text goes on at once, as the standard error's own buffer passes it. It holds no object with
    a destructor: the framework still writes here from the handlers that run at exit. */
class FrameworkNoiseFilter : public std::streambuf
{
public:
    explicit FrameworkNoiseFilter(std::streambuf& target) : target(target) {}

protected:
    int_type overflow(int_type character) override
    {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        const char c = traits_type::to_char_type(character);
        xsputn(&c, 1);
        return character;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        std::string passed;
        for (std::streamsize i = 0; i < count; ++i)
            take(text[i], passed);
        write(passed);
        return count;
    }

    // The framework flushes after each piece it writes: the start of a line that may still turn out
    // to be a noise line is held until it does or does not.
    int sync() override
    {
        write({});
        return 0;
    }

private:
    static constexpr char noise[] = "Expression::EvaluationError: ";
    static constexpr int noiseLength = sizeof(noise) - 1;
    enum class Line
    {
        undecided, // the characters so far are the start of a noise line (`held` of them)
        passing,
        dropping
    };
    // Per thread, so that lines of two threads never mix here.
    static thread_local Line line;
    static thread_local int held;

    static void take(char c, std::string& passed)
    {
        if (line == Line::undecided)
        {
            if (c == noise[held])
            {
                if (++held == noiseLength)
                    line = Line::dropping;
                return;
            }
            passed.append(noise, (size_t)held);
            line = Line::passing;
        }
        if (line == Line::passing)
            passed += c;
        if (c == '\n')
            line = Line::undecided, held = 0;
    }

    void write(const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(writing);
        target.sputn(text.data(), (std::streamsize)text.size());
        target.pubsync();
    }

    std::streambuf& target;
    std::mutex writing;
};
thread_local FrameworkNoiseFilter::Line FrameworkNoiseFilter::line = FrameworkNoiseFilter::Line::undecided;
thread_local int FrameworkNoiseFilter::held = 0;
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
    // Never deleted: the standard error is flushed after main returns.
    std::cerr.rdbuf(new FrameworkNoiseFilter(*std::cerr.rdbuf()));
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    tests.listeners().Append(new KnownKeyboardState);
    const int result = RUN_ALL_TESTS();
    return result == 0 && skipped != 0 && tests.skipped_test_count() > 0 ? skipped : result;
}
