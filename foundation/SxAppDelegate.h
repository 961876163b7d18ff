#pragma once
// What the foundation needs of the application: the names under which it keeps its files.
#include <juce_core/juce_core.h>

#include <string>

/** Implemented by the application (its component registers itself at start-up) and by tests.

    The foundation asks only for names; it keeps no other use of the application. Register before
    any image is swapped or any raw image file or blob store is used, and unregister (nullptr)
    before the delegate is destroyed.
*/
class SxAppDelegate
{
public:
    virtual ~SxAppDelegate() = default;

    /** The application's name: its files live in a folder of this name inside the roaming
        application-data folder. */
    virtual juce::String getAppName() const = 0;

    /** The name of the application's data file (the content bundle is this name + ".bin" beside the
        executable). The application's name unless overridden. */
    virtual juce::String getDataFolderName() const { return getAppName(); }

    /** Registers the process's delegate (nullptr unregisters). Not owned. Any thread. */
    static void setInstance(SxAppDelegate* delegate) noexcept;

    /** The registered delegate, or nullptr before start-up. */
    static SxAppDelegate* getInstance() noexcept;
};

/** The registered application name, or empty when no delegate is registered. */
juce::String getSxAppName();

/** The registered data-file name, or empty when no delegate is registered. */
juce::String getSxDataFolderName();

/** The application's own folder inside the roaming application-data folder (not created here); an
    invalid File when no delegate is registered or its name is empty. */
juce::File getSxAppDataFolder();

/** A folder of this process's own inside getSxAppDataFolder: "Processes/<pid>-<random>", claimed on
    first use, when the folders of processes that have ended are deleted (platform/ProcessFolder.h).
    The files only this process may read go there: the photo as opened and the swap files. The
    same folder for the process's life, unless the data folder changes or the folder is deleted
    meanwhile: then a new one is claimed. An invalid File when no delegate is registered or no
    folder can be made. Any thread. */
juce::File getSxProcessFolder();

/** Why getSxProcessFolder's last claim made no folder (the folder and the system's words); empty
    when it made one or made no claim. */
juce::String getSxProcessFolderProblem();

/** The photo's raw copy as opened, in the process folder (for the crop panel). */
inline constexpr const char* sxPhotoCopyFileName = "origBeforeEdit.tmp";

/** Whether a file of this name in a process folder is one the program writes there: swap files
    "<id>.tmp", the photo's copy and its ".part" while it is written. A sweep of an ended process's
    folder deletes these and nothing else. */
bool isSxProcessFolderFileName(const std::string& name);
