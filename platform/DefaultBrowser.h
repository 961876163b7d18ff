#pragma once
// Opening a web page or a new mail in the user's default programs: the desktop's opener
// ("xdg-open") started with the address as its one argument. The address never passes through a
// shell, so the blanks, quotes, "&" and ";" of an address that came from a feed stay in it.
#include <juce_core/juce_core.h>

namespace platform
{
/** True for an address the opener may be given: "http://", "https://" or "mailto:" (any case)
    followed by at least one character, and no control character anywhere. Files, other schemes
    and anything else that could make the opener run a program are refused. */
bool isBrowsableAddress(const juce::String& address);

/** Starts the opener found on PATH with the address and returns at once. False, starting nothing,
    when the address is not browsable or no opener is installed. */
bool openInDefaultBrowser(const juce::String& address);

/** Shows an existing folder in the user's file manager through the same opener. False, starting
    nothing, when it is not a folder or no opener is installed. */
bool openFolderOnDesktop(const juce::File& folder);

/** Whether the opener is on PATH. */
bool isDesktopOpenerInstalled();

/** What to tell the user when the opener is missing: what it is and what to install. */
juce::String missingDesktopOpenerText();
} // namespace platform
