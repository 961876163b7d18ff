#pragma once
// Which image editor, if any, started the application: decided once at start-up from the command
// line or the parent process's image path.
#include <juce_core/juce_core.h>

/** Host type codes. 0 started normally; 2 the filter plug-in or a "photoshop" parent; 4
    "lightroom"; 9 "paintShop"; 10 an executable named "Photo" or a path holding "Affinity". */
enum SxHostType
{
    hostNone = 0,
    hostAnyEditor = 1, ///< a query code: any of 1, 2, 3, 4, 8, 9, 10
    hostPhotoshop = 2,
    hostAperture = 3,
    hostLightroom = 4,
    hostMobileGroup = 7, ///< a query code: any of 5, 6, 7
    hostPhotos = 8,
    hostPaintShop = 9,
    hostPhotoApp = 10,
};

/** The filter plug-in starts the application with exactly this command line (trailing blank). */
inline const char* const pluginCommandLine = "photoshop ";

/** The text that decides the host: the command line itself when it equals pluginCommandLine,
    else the parent's image path, else (no path) the command line. */
juce::String chooseHostText(const juce::String& commandLine, const juce::String& parentImagePath);

/** The file name of `path` without its extension: between the last separator ("\" or "/") and
    the last "." after it. */
juce::String hostBaseName(const juce::String& path);

/** The host type of a host text, by the first rule that applies: contains "lightroom" (any case) 4;
    "photoshop" 2; "paintShop" 9; base name exactly "Photo" 10; contains "Affinity" 10; else 0. */
int hostTypeFromText(const juce::String& hostText);

/** Whether `hostType` answers a query code: 1 any editor host, 7 the group 5-7, else equality. */
bool hostTypeMatches(int hostType, int queryType);
