#include "platform/RawCommandLine.h"

#include "platform/OutsideBytes.h"

namespace platform
{
namespace
{
juce::StringArray& recorded()
{
    static juce::StringArray arguments;
    return arguments;
}
} // namespace

void setRawArguments(int argc, const char* const* argv)
{
    juce::StringArray arguments;
    // The entry point hands over arguments already made text; anything else is left out.
    for (int i = 1; i < argc; ++i)
        if (auto text = textFromOutside(argv[i]))
            arguments.add(*text);
    recorded() = arguments;
}

juce::String rawCommandLine()
{
    return recorded().joinIntoString(" ");
}

juce::StringArray rawArguments()
{
    return recorded();
}
} // namespace platform
