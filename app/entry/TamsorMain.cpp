// The program's entry point: hands a later launch's command line to the running instance, else
// runs the framework application, which owns the message loop.
#include "app/CommandLineParsing.h"
#include "app/GenericApplication.h"
#include "platform/ExchangeLocations.h"
#include "platform/OutsideBytes.h"
#include "platform/ProcessInfo.h"
#include "platform/RawCommandLine.h"
#include "platform/SingleInstanceChannel.h"

#include <signal.h>
#include <string>
#include <vector>

namespace juce
{
extern int juce_argc;
extern const char* const* juce_argv;
} // namespace juce

int main(int argc, char* argv[])
{
    // A crashed copy of the program starts this one to show its message box.
    if (argc == 2 && std::string(argv[1]) == crashMessageArgument)
        return showCrashMessageAndQuit();

    // Arguments become text, and paths relative to this launch's folder absolute, before anybody
    // reads them; a name that is not UTF-8 is reached through an alias.
    const auto workingFolder = platform::workingFolderBytes();
    const auto arguments = launchArguments(argc, argv, workingFolder);
    std::vector<std::string> storage{argv[0]};
    for (const auto& argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<const char*> pointers;
    for (const auto& text : storage)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    const int count = (int)storage.size();

    platform::setRawArguments(count, pointers.data());

    // The framework's own single-instance hand-over does nothing on Linux; ours runs before any
    // window or GPU work, so a second launch only passes its line on and ends.
    juce::juce_argc = count;
    juce::juce_argv = pointers.data();
    // The plug-in waits for the process it started, and an automated run's caller for its drawing
    // and status: that process must do the work, not an open copy. A later launch hands over the
    // path it names, as it was given; a relative one, which means something only in this launch's
    // folder, made absolute there even when it names no file, so that the open window tells of it.
    const bool automated = isAutomationRun(arguments);
    const bool startedByPlugin = argc == 2 && std::string(argv[1]) == platform::exchange::pluginArgument;
    if (!startedByPlugin && !automated &&
        platform::SingleInstanceChannel::sendToRunningInstance(
            "Tamsor", arguments.isEmpty()
                          ? juce::String()
                          : absoluteLaunchArgument(arguments[0], platform::fileFromOutside(workingFolder))))
        return 0;

    // A write beyond the user's file-size limit must fail with its error (EFBIG), which the writers
    // report and clean up after, not end the program and lose the open work. Caught, not ignored:
    // the programs it starts get the default back.
    struct sigaction fileSizeLimit
    {
    };
    fileSizeLimit.sa_handler = [](int) {};
    fileSizeLimit.sa_flags = SA_RESTART;
    sigemptyset(&fileSizeLimit.sa_mask);
    sigaction(SIGXFSZ, &fileSizeLimit, nullptr);

    // A run without a user must end, not wait for a click on the crash message.
    if (!automated)
    {
        setCrashMessageProgram(juce::File::getSpecialLocation(juce::File::currentExecutableFile));
        GenericApplication::setProgramForHandOvers(juce::File::getSpecialLocation(juce::File::currentExecutableFile));
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    // An interrupt, SIGTERM or a hang-up ends the window or a drawing run at once, by that signal,
    // and leaves no half-written file: a save in progress keeps the user's file as it was. The
    // framework's own SIGINT handler, installed with its message manager, only asks the message
    // loop to quit, which a drawing never heeds: the manager is made here first, so that this
    // handler replaces that one.
    juce::MessageManager::getInstance();
    platform::endAtOnceOnInterrupt();
    return juce::JUCEApplicationBase::main(count, pointers.data());
}
