#include "platform/ShellFolders.h"

#include "platform/ExchangeLocations.h"

namespace platform
{
juce::File roamingAppDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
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
