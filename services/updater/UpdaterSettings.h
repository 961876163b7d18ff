#pragma once
// The update checker's configuration, its settings file, the product's version constants and its
// error log.
//
// Settings live in "<appdata>/Halvane/Tamsor/Updater.conf" as "name=value" lines. Reads fall back,
// value by value, to the same relative path under each folder of $XDG_CONFIG_DIRS (default
// /etc/xdg), which an administrator may provide; writes and deletes touch the user's file only and
// replace it atomically (a temporary file renamed over it), so a crash never leaves half a file.
// A rewrite changes only the lines of the values it sets or removes: every other line (a comment, a
// line that is not UTF-8 text) stays as it was, byte for byte, in its place.
// Every call may run on any thread: the configuration and the settings each have a lock of their own.
// A write or delete also holds "Updater.conf.lock" beside the file (flock) from reading the file to
// replacing it, so processes of the program writing at once keep each other's values.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace updater
{
/** A failure with the system's text for errno appended: "<text>: <system text>" (the system text
    alone when `text` is empty). */
class SystemError : public std::runtime_error
{
public:
    explicit SystemError(const std::string& text = {});
    SystemError(const std::string& text, int errorNumber);
};

/** Writes "Updater: " + text + "\n" to standard error (the debugger output of this program), and
    hands the text to the log observer when one is set. */
void logUpdaterError(const std::string& text);
/** Logs the exception's text, or "Unknown error." for anything that is not a std::exception. Call
    inside a catch block. */
void logCurrentUpdaterError();
/** Observer of logged texts (without the "Updater: " prefix); null removes it. Tests watch the log. */
void setUpdaterLogObserver(void (*observer)(const std::string& text));

/** The product's identity, compiled in. */
namespace VersionInfo
{
std::string ProductName();    ///< "Tamsor"
std::string CompanyName();    ///< "Halvane"
std::string ProductVersion(); ///< "1.1.7"
} // namespace VersionInfo

/** The update checker's process-wide configuration (configuration lock). */
namespace UpdaterConfig
{
void setAppcastUrl(const std::string& url);
/** The URL given to setAppcastUrl; when none was set, the program's resource "FeedURL", read once.
    Throws SystemError "Failed to get resource "FeedURL" (type "APPCAST")" when it has none (this
    product has none). */
std::string AppcastUrl();
/** Interface language as a locale name ("de_DE"); empty means the system's. */
void setLanguage(const std::string& localeName);
std::string language();

using CanShutdownHook = int (*)();
using ShutdownRequestHook = void (*)();
void setCanShutdownHook(CanShutdownHook hook);
void setShutdownRequestHook(ShutdownRequestHook hook);
/** Asks the can-shut-down hook under the hooks lock; no hook counts as yes. */
bool askCanShutdown();
/** Calls the shut-down request hook under the hooks lock (nothing when none is set). */
void requestShutdown();
} // namespace UpdaterConfig

/** The settings file (settings lock held during each access). */
namespace UpdaterSettings
{
/** "Halvane/Tamsor/Updater.conf" (the company part left out when the company name is empty). */
std::string RelativePath();
/** The user's file under the roaming application-data folder. */
std::string UserFilePath();

/** The value's text: the user's file first, then the system folders. Absent when no file has
    the name. A value of 1024 bytes or more throws "Cannot read settings from registry", as does a
    file that exists but cannot be read or is larger than 64 KiB ("...: File too large"). */
std::optional<std::string> ReadValue(const std::string& name);
/** Typed readers: a text that does not parse as the type counts as absent. */
std::optional<int> ReadInt(const std::string& name);
std::optional<std::int64_t> ReadTime(const std::string& name);
/** "1" true, "0" false, anything else absent. */
std::optional<bool> ReadBool(const std::string& name);

/** Sets the value in the user's file, creating it; throws "Cannot write settings to registry". A
    name holding '=' or a line break, or a value holding a line break, is refused the same way. */
void WriteValue(const std::string& name, const std::string& value);
void WriteValue(const std::string& name, std::int64_t value);
void WriteBool(const std::string& name, bool value);
/** Removes the value from the user's file (nothing when it is not there); throws "Cannot delete
    settings from registry". */
void DeleteValue(const std::string& name);
} // namespace UpdaterSettings
} // namespace updater
