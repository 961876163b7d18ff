#include "platform/ShellFolders.h"

#include "platform/ExchangeLocations.h"

namespace platform
{
juce::File roamingAppDataFolder()
{
    // The framework's folder is always ~/.config, whatever XDG_CONFIG_HOME says.
    return juce::File(configFolderPath());
}

juce::File localAppDataFolder()
{
    return juce::File(localDataFolderPath());
}

juce::File makerProgramsFolder()
{
    return juce::File(makerProgramsFolderPath());
}

juce::File picturesFolder()
{
    return juce::File::getSpecialLocation(juce::File::userPicturesDirectory);
}

juce::File executableFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}
} // namespace platform
