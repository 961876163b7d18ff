#include "platform/SettingsFile.h"

#include "platform/ShellFolders.h"

namespace platform
{
void pinToRoamingAppData(juce::PropertiesFile::Options& options)
{
    const auto folder = options.folderName.isNotEmpty() ? options.folderName : options.applicationName;
    // An absolute folder name survives the framework's own joining (getChildFile keeps it).
    options.folderName = roamingAppDataFolder().getChildFile(folder).getFullPathName();
}
} // namespace platform
