/*
 * Turns the start-up circumstances into a host type code in two steps: chooseHostText picks the
 * text to judge, and hostTypeFromText classifies it by the first rule that fits. hostTypeMatches
 * then answers queries about the code, including group queries.
 */
#include "app/HostDetection.h"

juce::String chooseHostText(const juce::String& commandLine, const juce::String& parentImagePath)
{
    if (commandLine == pluginCommandLine)
        return commandLine;
    return parentImagePath.isNotEmpty() ? parentImagePath : commandLine;
}

juce::String hostBaseName(const juce::String& path)
{
    // Without a separator both searches give -1, so the name starts at 0. "C:\Apps\Photo.exe"
    // gives "Photo".
    const int separator = juce::jmax(path.lastIndexOfChar('\\'), path.lastIndexOfChar('/'));
    const auto name = path.substring(separator + 1);
    const int dot = name.lastIndexOfChar('.');
    return dot >= 0 ? name.substring(0, dot) : name;
}

int hostTypeFromText(const juce::String& hostText)
{
    if (hostText.isEmpty())
        return hostNone;
    // The order decides when several names occur: a path holding both "lightroom" and "photoshop"
    // gives hostLightroom.
    if (hostText.containsIgnoreCase("lightroom"))
        return hostLightroom;
    if (hostText.containsIgnoreCase("photoshop"))
        return hostPhotoshop;
    if (hostText.containsIgnoreCase("paintShop"))
        return hostPaintShop;
    if (hostBaseName(hostText) == "Photo")
        return hostPhotoApp;
    if (hostText.containsIgnoreCase("Affinity"))
        return hostPhotoApp;
    return hostNone;
}

bool hostTypeMatches(int hostType, int queryType)
{
    switch (queryType)
    {
    case hostAnyEditor:
        return hostType == 1 || hostType == 2 || hostType == 3 || hostType == 4 || hostType == 8 || hostType == 9 ||
               hostType == 10;
    case hostMobileGroup:
        return hostType == 5 || hostType == 6 || hostType == 7;
    default:
        return hostType == queryType;
    }
}
