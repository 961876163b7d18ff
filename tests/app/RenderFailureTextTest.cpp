// What a failed render tells the user, from whatever the render threw.
#include "app/RenderThreads.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

TEST(RenderFailureText, EveryThrowBecomesReadableTextAndBytesThatAreNotUtf8AreReplaced)
{
    struct Case
    {
        std::function<void()> render;
        juce::String expected;
    };
    const Case cases[] = {
        {[] {}, ""},
        {[] { throw std::runtime_error("The paper \xc3\xa9t\xc3\xa9 is missing."); },
         juce::String::fromUTF8("The paper \xc3\xa9t\xc3\xa9 is missing.")},
        // A path from an old card in the message: its Latin-1 byte would swallow the two after it.
        {[] { throw std::runtime_error("Cannot read voil\xe0.jpg"); },
         juce::String::fromUTF8("Cannot read voil\xef\xbf\xbd.jpg")},
        {[] { throw std::bad_alloc(); }, "There is not enough memory to draw the picture at this size."},
        {[] { throw 7; }, "An unknown error stopped the drawing."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catchRenderFailure(c.render), c.expected);
}
