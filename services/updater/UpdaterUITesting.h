#pragma once
// Looking at and operating the update checker's dialogs from another thread, for tests: every call
// runs its work on the interface thread and waits for it.
#include <cstdint>
#include <string>

namespace updater
{
namespace UITesting
{
/** What the open dialog shows; `open` is false when there is none. */
struct DialogView
{
    bool open = false;
    bool visible = false;
    bool permission = false; ///< the permission question rather than the update dialog
    std::string heading, message, progressLabel, closeLabel, installLabel;
    bool headingShown = false, gaugeShown = false, progressShown = false, updateButtonsShown = false,
         closeRowShown = false, runInstallerShown = false, releaseNotesShown = false, pulsing = false,
         resizable = false;
    int gaugeRange = 0, gaugeValue = 0;
    /** The text of the release notes as shown (without markup). */
    std::string releaseNotesText;
    std::string defaultButtonLabel;
};

enum class Button
{
    install,
    remindLater,
    skip,
    close,
    runInstaller,
    permissionYes,
    permissionNo
};

/** False when the interface is not running (or its toolkit did not start). */
bool interfaceReady();
DialogView inspect();
/** Queues the button's click event to the open dialog. False when there is no such dialog. */
bool press(Button button);
/** Closes the open dialog by its close box. */
bool closeWindow();
/** Writes the open dialog, as the screen shows it, to a PNG file. */
bool saveScreenshot(const std::string& pngPath);
} // namespace UITesting
} // namespace updater
