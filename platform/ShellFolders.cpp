#include "platform/ShellFolders.h"

#include "platform/ExchangeLocations.h"
#include "platform/OutsideBytes.h"

namespace platform
{
juce::File roamingAppDataFolder()
{
    // The framework's folder is always ~/.config, whatever XDG_CONFIG_HOME says. The folders come
    // from the environment, which need not be UTF-8.
    return fileFromOutside(configFolderPath());
}

juce::File localAppDataFolder()
{
    return fileFromOutside(localDataFolderPath());
}

juce::File makerProgramsFolder()
{
    return fileFromOutside(makerProgramsFolderPath());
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
