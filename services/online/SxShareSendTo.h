#pragma once
// Sending the finished picture to another of the maker's applications: a scan of the maker's
// programs folder (on a worker thread at start-up), and the save-and-start step of a send (on the
// activity window's worker thread).
#include "widgets/SxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>

namespace services
{
class SxProShareSendToAppController;

/** The scan thread. */
class FindHalvaneAppsThread : public juce::Thread
{
public:
    explicit FindHalvaneAppsThread(SxProShareSendToAppController& owner) : juce::Thread({}), mOwner(owner) {}
    ~FindHalvaneAppsThread() override { stopThread(-1); }
    void run() override;

private:
    SxProShareSendToAppController& mOwner;
};

/** The send-to controller; also the invisible modal blocker while a send runs. The scan's lists are
    read under a lock, so a menu may read them while the scan runs (it then sees what was found so
    far). */
class SxProShareSendToAppController : public SxComponent
{
public:
    /** Starts the scan of `programsFolder` at once, leaving out `runningProgram` (the same file by
        device and inode). */
    SxProShareSendToAppController(const juce::File& programsFolder = {}, const juce::File& runningProgram = {});
    /** Joins the scan thread. */
    ~SxProShareSendToAppController() override;

    /** The maker's applications found so far, in the folder listing's order. Any thread. */
    juce::Array<juce::File> getApplications() const;
    /** The icon found for an executable's full path; a null image when none or not listed. */
    juce::Image getAppIcon(const juce::File& file) const;
    /** Blocks until the scan has ended. */
    void waitForScan() { mScanThread->waitForThreadToExit(-1); }

    /** Lists every executable file directly in the folder, less the running program; its icon is
        "<name>.png" beside it. Runs once (nothing happens when the list is not empty). */
    void scanApplications();

    /** The file a picture of that name is saved as: folder + name + ".png", or with "(n)" before
        ".png" for the first n = 1, 2, ... that is free. */
    static juce::File uniquePictureFile(const juce::File& folder, const juce::String& name);

    /** Writes the picture as PNG into `folder` (created when missing) under a temporary name and
        renames it to its unique name, then starts `application` with the picture's full path as
        one argument. A missing picture or a failed write stops quietly: no file is left and nothing
        starts. Returns the picture written, or an invalid file. Any thread. */
    static juce::File saveAndLaunch(const juce::Image& picture, const juce::File& folder, const juce::String& name,
                                    const juce::File& application);

    /** Starts a program with one argument (posix_spawn; not waited for). */
    static bool launchApplication(const juce::File& application, const juce::String& argument);

private:
    juce::File mProgramsFolder, mRunningProgram;
    mutable std::mutex mLock;
    juce::Array<juce::File> mApplications;
    juce::StringArray mPaths;
    juce::Array<juce::Image> mIcons;
    std::unique_ptr<FindHalvaneAppsThread> mScanThread;
};
} // namespace services
