#include "platform/RawCommandLine.h"

namespace platform
{
namespace
{
juce::String& recorded()
{
    static juce::String commandLine;
    return commandLine;
}
} // namespace

void setRawArguments(int argc, const char* const* argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    recorded() = arguments.joinIntoString(" ");
}

juce::String rawCommandLine()
{
    return recorded();
}
} // namespace platform
