#pragma once
// Where the filter plug-in and the application meet: the local data folder, the exchange file names
// and the exit codes of the exchange. Free of the framework, because the plug-in links none.
#include <cstdint>
#include <string>

namespace platform
{
/** $XDG_DATA_HOME when it is an absolute path, else <home>/.local/share (home from $HOME, else the
    password database). No trailing separator. */
std::string localDataFolderPath();

/** $XDG_CONFIG_HOME when it is an absolute path, else <home>/.config: the settings folder of the
    application. No trailing separator. */
std::string configFolderPath();

/** Where the maker's applications are installed: <local data>/Halvane Software. */
std::string makerProgramsFolderPath();

/** The program the plug-in starts: <local data>/Halvane Software/Tamsor. */
std::string applicationProgramPath();

/** <local data>/<name>. */
std::string localDataFilePath(const char* name);

namespace exchange
{
inline constexpr const char* imageFileName = ".HalvImg.dat";
inline constexpr const char* startFlagFileName = ".HalvFlag.dat";
inline constexpr const char* resultMarkerFileName = ".HalvData.dat";
inline constexpr const char* actionDataFileName = ".HalvActionData.dat";
/** The one int32 in the start flag and result marker files; only their presence counts. */
inline constexpr int32_t markerValue = 32;
/** The application's exit code when a pixel-exchanging host started it without a usable request. */
inline constexpr int exitCodeMissingExchangeFile = 174;
/** The application's exit code when the plug-in ends it because the user cancelled the wait. */
inline constexpr int exitCodeCancelledByPlugin = 175;
/** The argument the plug-in starts the application with (trailing blank included). */
inline constexpr const char* pluginArgument = "photoshop ";

/** Bytes per pixel of a host layout both sides convert: grey (mode 1) and 16-bit grey (mode 10)
    with 1 or 2 planes, RGB (mode 3) and 48-bit RGB (mode 11) with 3 or 4; the second or fourth
    plane is alpha. 0 for any other layout, which the plug-in refuses. */
constexpr int bytesPerPixelOf(int imageMode, int planes)
{
    switch (imageMode)
    {
    case 1:
        return planes == 1 || planes == 2 ? planes : 0;
    case 3:
        return planes == 3 || planes == 4 ? planes : 0;
    case 10:
        return planes == 1 || planes == 2 ? planes * 2 : 0;
    case 11:
        return planes == 3 || planes == 4 ? planes * 2 : 0;
    default:
        return 0;
    }
}
} // namespace exchange
} // namespace platform
