/*
 * Finds the applications a picture can be sent to, and performs the send by saving the picture and
 * starting the chosen program with its path. The constructor starts a worker that runs
 * scanApplications(), which adds each find to the shared lists under mLock, so the getters can be
 * called in the middle of a scan. The send functions are static and use none of that state.
 */
#include "services/online/SxShareSendTo.h"

#include "foundation/SxImageFormats.h"
#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"
#include "platform/ProcessInfo.h"
#include "platform/ShellFolders.h"
#include "services/online/OnlineFiles.h"

#include <iostream>
#include <unistd.h>

namespace services
{
namespace
{
bool isExecutableFile(const juce::File& file)
{
    // The file test comes first because folders usually carry the execute permission too and would
    // pass access() alone.
    return file.existsAsFile() && ::access(file.getFullPathName().toRawUTF8(), X_OK) == 0;
}
} // namespace

void FindHalvaneAppsThread::run()
{
    mOwner.scanApplications();
}

SxProShareSendToAppController::SxProShareSendToAppController(const juce::File& programsFolder,
                                                             const juce::File& runningProgram)
    : SxComponent("SxProShareSendToAppController"),
      mProgramsFolder(programsFolder == juce::File() ? platform::makerProgramsFolder() : programsFolder),
      mRunningProgram(runningProgram == juce::File() ? juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                                     : runningProgram)
{
    // The thread starts in the body, after the folder, lock and lists it uses have been
    // constructed.
    mScanThread = std::make_unique<FindHalvaneAppsThread>(*this);
    mScanThread->startThread();
}

SxProShareSendToAppController::~SxProShareSendToAppController()
{
    // Resetting the pointer joins the worker while the lock and lists still exist. The scan does
    // not look at the exit signal, so this waits until the whole folder has been read.
    mScanThread.reset();
}

juce::Array<juce::File> SxProShareSendToAppController::getApplications() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mApplications;
}

juce::Image SxProShareSendToAppController::getAppIcon(const juce::File& file) const
{
    std::lock_guard<std::mutex> lock(mLock);
    // mPaths and mIcons are parallel: an index in one is the same entry in the other.
    // mApplications is not part of that pairing, since it may hold a path twice.
    const int index = mPaths.indexOf(file.getFullPathName());
    return index >= 0 ? mIcons[index] : juce::Image();
}

void SxProShareSendToAppController::scanApplications()
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mApplications.isEmpty())
            return;
    }
    if (!mProgramsFolder.isDirectory())
        return;
    // Listed by the system's bytes: a name that is not UTF-8 is reached through an alias, where the
    // framework's listing would decode it to another name.
    const auto folder = platform::pathBytesOf(mProgramsFolder);
    for (const auto& name : platform::folderEntryNames(folder))
    {
        const auto file = platform::fileFromOutside(folder + "/" + name);
        if (file == juce::File() || !isExecutableFile(file) ||
            platform::isSameFile(file.getFullPathName().toStdString(), mRunningProgram.getFullPathName().toStdString()))
            continue;
        // Decoded outside the lock: a menu reading the lists never waits for a picture.
        const auto dot = name.find_last_of('.');
        // Only the last extension is dropped, so "Editor.bin" and plain "Editor" both look for
        // "Editor.png".
        const auto stem = dot == std::string::npos ? name : name.substr(0, dot);
        const auto iconFile = platform::fileFromOutside(folder + "/" + stem + ".png");
        const auto icon = iconFile.existsAsFile() ? SxImageFormatList::loadFrom(iconFile) : juce::Image();
        std::lock_guard<std::mutex> lock(mLock);
        mApplications.add(file);
        // A path already listed keeps its first icon. Both lists must grow together, or
        // getAppIcon() would return another program's picture.
        if (!mPaths.contains(file.getFullPathName()))
        {
            mPaths.add(file.getFullPathName());
            mIcons.add(icon);
        }
    }
}

juce::File SxProShareSendToAppController::uniquePictureFile(const juce::File& folder, const juce::String& name)
{
    auto file = folder.getChildFile(name + ".png");
    // With "Pic.png" and "Pic(1).png" present the result is "Pic(2).png". exists() is also true
    // for a folder of that name, so such a name is passed over as well.
    for (int n = 1; file.exists(); ++n)
        file = folder.getChildFile(name + "(" + juce::String(n) + ").png");
    return file;
}

juce::File SxProShareSendToAppController::saveAndLaunch(const juce::Image& picture, const juce::File& folder,
                                                        const juce::String& name, const juce::File& application)
{
    if (!picture.isValid() || !folder.createDirectory())
        return {};
    const auto target = uniquePictureFile(folder, name);
    if (!writePngFile(picture, target))
        return {};
    // A failed start is only reported on standard output. The picture is already saved by then, so
    // its file is returned either way and the caller cannot tell the two cases apart.
    std::cout << (launchApplication(application, target.getFullPathName()) ? "Yohoo!"
                                                                           : "The process could not be started...")
              << std::endl;
    return target;
}

bool SxProShareSendToAppController::launchApplication(const juce::File& application, const juce::String& argument)
{
    // The path travels as its own list element, so spaces in it need no quoting.
    return platform::startDetachedProcess({application.getFullPathName().toStdString(), argument.toStdString()});
}
} // namespace services
