// The program's entry point: hands a later launch's command line to the running instance, else
// runs the framework application, which owns the message loop.
#include "app/GenericApplication.h"
#include "platform/RawCommandLine.h"
#include "platform/SingleInstanceChannel.h"

namespace juce
{
extern int juce_argc;
extern const char* const* juce_argv;
} // namespace juce

int main(int argc, char* argv[])
{
    platform::setRawArguments(argc, argv);

    // The framework's own single-instance hand-over does nothing on Linux; ours runs before any
    // window or GPU work, so a second launch only passes its line on and ends.
    juce::juce_argc = argc;
    juce::juce_argv = argv;
    const auto commandLine = juce::JUCEApplicationBase::getCommandLineParameters();
    if (platform::SingleInstanceChannel::sendToRunningInstance("Tamsor", commandLine))
        return 0;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**)argv);
}
