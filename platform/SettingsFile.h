#pragma once
// Where the application's settings file lives: "<roaming application data>/<folder>/<name>.<suffix>".
// The framework's Linux default would put the folder straight into the home folder, so the options
// are pinned to the roaming application-data folder before a settings object opens the file.
#include <juce_data_structures/juce_data_structures.h>

namespace platform
{
/** Rewrites `options.folderName` into the absolute folder under roamingAppDataFolder() (the
    application name when the folder name is empty); the other options stay as given. Afterwards
    `options.getDefaultFile()` is "<appdata>/<folder>/<applicationName>.<filenameSuffix>". */
void pinToRoamingAppData(juce::PropertiesFile::Options& options);
} // namespace platform
