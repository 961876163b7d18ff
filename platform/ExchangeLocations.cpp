/*
 * Builds the paths of the data, settings and program folders from the environment, read again on
 * each call. Nothing here creates a folder or checks that one exists.
 */
#include "platform/ExchangeLocations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform
{
namespace
{
std::string homeFolderPath()
{
    // A relative or empty HOME counts as unset, so the password database is asked next.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

std::string withoutTrailingSlashes(std::string path)
{
    // "/data//" becomes "/data", while a lone "/" stays, so the result of a non-empty path is
    // never empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

std::string localDataFolderPath()
{
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && *dataHome == '/')
        return withoutTrailingSlashes(dataHome);
    return withoutTrailingSlashes(homeFolderPath()) + "/.local/share";
}

std::string configFolderPath()
{
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome != nullptr && *configHome == '/')
        return withoutTrailingSlashes(configHome);
    return withoutTrailingSlashes(homeFolderPath()) + "/.config";
}

std::string makerProgramsFolderPath()
{
    return localDataFilePath("Halvane Software");
}

std::string applicationProgramPath()
{
    return makerProgramsFolderPath() + "/Tamsor";
}

std::string localDataFilePath(const char* name)
{
    return localDataFolderPath() + "/" + name;
}
} // namespace platform
