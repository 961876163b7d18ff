#pragma once
// Where the application keeps its files: the Linux counterparts of the Windows shell folders.
#include <juce_core/juce_core.h>

namespace platform
{
/** Roaming application data (settings, crash dumps, caches): $XDG_CONFIG_HOME, else ~/.config. */
juce::File roamingAppDataFolder();

/** Local application data (plug-in exchange files): $XDG_DATA_HOME, else ~/.local/share. */
juce::File localAppDataFolder();

/** Where the maker's other applications are installed. */
juce::File makerProgramsFolder();

/** The user's pictures folder. */
juce::File picturesFolder();

/** The folder of the running executable (the content-bundle file lies there). */
juce::File executableFolder();
} // namespace platform
