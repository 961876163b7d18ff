/*
 * Hands web addresses, mail addresses and folders to the desktop's xdg-open as a detached process.
 * Both open functions check their argument first, then search PATH afresh on each call, so an
 * opener installed while the program runs is found without a restart.
 */
#include "platform/DefaultBrowser.h"

#include "platform/OutsideBytes.h"
#include "platform/ProcessInfo.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform
{
namespace
{
// Takes the first match in PATH order and skips relative entries, so the working folder cannot
// decide which program runs. An empty File means not found.
juce::File findOnPath(const juce::String& program)
{
    const auto path = textFromOutside(std::getenv("PATH"));
    if (!path)
        return {};
    for (const auto& folder : juce::StringArray::fromTokens(*path, ":", ""))
    {
        if (!juce::File::isAbsolutePath(folder))
            continue;
        const auto candidate = juce::File(folder).getChildFile(program);
        // Folders usually pass the X_OK test too, hence the check for a file first.
        if (candidate.existsAsFile() && ::access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

bool isBrowsableAddress(const juce::String& address)
{
    bool schemeAllowed = false;
    // The length test refuses a bare scheme: "mailto:" has 7 characters and fails, "mailto:a" has
    // 8 and passes.
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (address.startsWithIgnoreCase(scheme) && address.length() > (int)std::strlen(scheme))
            schemeAllowed = true;
    if (!schemeAllowed)
        return false;
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return false;
    return true;
}

bool openInDefaultBrowser(const juce::String& address)
{
    if (!isBrowsableAddress(address))
        return false;
    const auto opener = findOnPath("xdg-open");
    if (opener == juce::File())
        return false;
    // The accepted address begins with a scheme, so it cannot be read as an option.
    return startDetachedProcess({opener.getFullPathName().toStdString(), address.toStdString()});
}

bool openFolderOnDesktop(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    const auto opener = findOnPath("xdg-open");
    if (opener == juce::File())
        return false;
    // An absolute path: the opener cannot take it for an option or an address.
    return startDetachedProcess({opener.getFullPathName().toStdString(), folder.getFullPathName().toStdString()});
}

bool isDesktopOpenerInstalled()
{
    return findOnPath("xdg-open") != juce::File();
}

juce::String missingDesktopOpenerText()
{
    return "Web pages and folders open through the desktop's opener, xdg-open, which is not installed. "
           "Please install the package xdg-utils (for example: sudo apt install xdg-utils).";
}
} // namespace platform
