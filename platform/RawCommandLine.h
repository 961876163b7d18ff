#pragma once
// The command line exactly as the launcher passed it. The framework rebuilds the command line on
// Linux and quotes arguments that hold blanks, so "photoshop " (the filter plug-in's marker, with
// its trailing blank) would reach the application as "\"photoshop \"". The entry point records the
// raw arguments here before the framework starts.
#include <juce_core/juce_core.h>

namespace platform
{
/** Records the program's arguments (argv[0] is the program and is skipped). Call once, from main. */
void setRawArguments(int argc, const char* const* argv);

/** The recorded arguments joined by single blanks, without any quoting; empty before
    setRawArguments or when there were no arguments. For comparing the whole line ("photoshop ")
    only: what the arguments ask for is read from rawArguments, since a name may hold blanks. */
juce::String rawCommandLine();

/** The recorded arguments, each as it was given. */
juce::StringArray rawArguments();
} // namespace platform
