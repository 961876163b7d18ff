#include "platform/ShellFolders.h"

#include <cstdlib>

namespace platform
{
juce::File roamingAppDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File localAppDataFolder()
{
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && *dataHome == '/')
        return juce::File(dataHome);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local").getChildFile("share");
}

juce::File makerProgramsFolder()
{
    return localAppDataFolder().getChildFile("Halvane Software");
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
