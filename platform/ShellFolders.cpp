#include "platform/ShellFolders.h"

#include "platform/ExchangeLocations.h"
#include "platform/OutsideBytes.h"
#include "platform/Utf8Text.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform
{
namespace
{
// A folder whose path is not UTF-8 is reached through an alias, a link to its bytes; the program
// creates its files below it, and nothing can be created below a link to a folder that is not
// there yet. So such a folder is made by its bytes first.
juce::File dataFolderFromOutside(const std::string& pathBytes)
{
    if (!isValidUtf8(pathBytes.data(), pathBytes.size()))
        for (auto slash = pathBytes.find('/', 1);; slash = pathBytes.find('/', slash + 1))
        {
            const auto prefix = pathBytes.substr(0, slash);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                break;
            if (slash == std::string::npos)
                break;
        }
    return fileFromOutside(pathBytes);
}
} // namespace

juce::File roamingAppDataFolder()
{
    // The framework's folder is always ~/.config, whatever XDG_CONFIG_HOME says. The folders come
    // from the environment, which need not be UTF-8.
    return dataFolderFromOutside(configFolderPath());
}

juce::File localAppDataFolder()
{
    return dataFolderFromOutside(localDataFolderPath());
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
