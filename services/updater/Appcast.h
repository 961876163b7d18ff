#pragma once
// The appcast feed: an RSS 2.0 document whose items describe releases with names of the appcast
// namespace. parseAppcastText reads the first channel and chooses the item that fits this computer;
// CompareVersionStrings orders version texts such as "1.10", "1.0b1" and "1.0.1".
// Pure functions; any thread.
#include <string>

namespace updater
{
inline constexpr const char* appcastNamespace = "http://www.halvane.com/xml-namespaces/appcast";

/** One release; every text as the feed gives it (UTF-8), empty when absent. */
struct AppcastItem
{
    std::string version;
    std::string shortVersion;
    std::string downloadUrl;
    std::string releaseNotesUrl;
    std::string webPageUrl;
    std::string title;
    std::string description;
    std::string os;
    std::string minimumOsVersion;
    std::string installerArguments;
    /** The enclosure's plain "length" attribute: the installer's size in bytes, when stated. */
    std::string length;
};

/** The chosen item: the first that matches this system, else the first whose minimum system is met,
    else an empty item. Throws std::runtime_error "XML parser error: <expat's text>" for a malformed
    feed (an entity-expansion bomb included). Only the first channel is read; parsing stops at the
    first item that matches this system. */
AppcastItem parseAppcastText(const std::string& feedText);

/** True when the item names no minimum version, or when `kernelRelease` (uname's release, such as
    "6.1.0-18-amd64") is at least that version; both are read as major.minor.patch, missing fields 0. */
bool itemMinimumSystemMet(const AppcastItem& item, const std::string& kernelRelease);
bool itemMinimumSystemMet(const AppcastItem& item);
/** The minimum system is met and the OS is "linux" or "linux-x64". */
bool itemMatchesThisSystem(const AppcastItem& item);
/** The running kernel's release text. */
std::string kernelRelease();

/** Negative when a is older than b, 0 when equal, positive when newer. Digit runs compare by value
    at any length; runs of other bytes compare bytewise; a trailing run of other bytes marks a
    pre-release ("1.0b1" < "1.0" < "1.0.1"). */
int CompareVersionStrings(const std::string& a, const std::string& b);
} // namespace updater
