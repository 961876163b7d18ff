#pragma once
// Looking at and operating the update checker's dialogs from another thread, for tests: every call
// runs its work on the interface thread and waits for it.
#include <cstdint>
#include <string>
#include <vector>

namespace updater
{
namespace UITesting
{
struct ScreenRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** A shown control of a dialog: where it is on the screen and the size its content needs. */
struct ShownControl
{
    std::string name; ///< its label, or "gauge", "message", "notes"
    ScreenRect bounds;
    int neededWidth = 0, neededHeight = 0;
};

/** What the open dialog shows; `open` is false when there is none. */
struct DialogView
{
    /** The dialog's inside (without the window manager's frame) on the screen. */
    ScreenRect bounds;
    /** Every shown control, in the order the dialog holds them. */
    std::vector<ShownControl> controls;
    bool open = false;
    bool visible = false;
    /** The dialog stands on the screen as laid out: no fit is due, the X server has its window at
        the size the dialog believes, and it has painted since. Look at pictures only then. */
    bool settled = false;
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
/** Makes the shown dialog's buttons' texts larger by `points` behind its back, the way a theme's
    fonts and frames the toolkit applies late do. False when no dialog is shown. */
bool growButtonFonts(int points);
/** Closes the open dialog by its close box. */
bool closeWindow();
/** Writes the open dialog's inside, as the screen shows it, to a PNG file. */
bool saveScreenshot(const std::string& pngPath);
} // namespace UITesting
} // namespace updater
