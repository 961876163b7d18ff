#pragma once
// A folder of one process's own inside a folder that every process of the program shares. Files
// named by what only one process knows (its photo as opened, its images' counter) go there, so two
// processes on one settings folder never read, replace or delete each other's.
#include <juce_core/juce_core.h>

#include <memory>

namespace platform
{
/** One process's folder "<parent>/<pid>-<random>", held from the moment it is made by an flock on
    its "owner.lock". A holder loses the lock with its descriptor however it ends (killed too), and
    the next claim in the parent deletes the folders nobody holds, never one that is held. Claims
    and their sweeps take turns under an flock on "<parent>/sweep.lock", so a sweep never meets a
    folder whose lock is not yet taken. */
class ProcessFolder
{
public:
    /** Makes `parent` when missing, deletes the folders in it whose holders have ended, then makes
        and holds a new folder (mode 0700). Null when the parent or a folder cannot be made or the
        sweep lock not be had in `waitMilliseconds`. Any thread. */
    static std::unique_ptr<ProcessFolder> claim(const juce::File& parent, int waitMilliseconds = 10000);

    /** Lets the folder go: it stays on disk until a later claim in the parent deletes it. */
    ~ProcessFolder();
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

    const juce::File& folder() const { return mFolder; }
    const juce::File& parent() const { return mParent; }

    /** False once the folder or its lock file is gone or replaced (someone deleted the folder), and
        in a child forked since the claim: the files put there would no longer be this process's
        alone. */
    bool stillHeld() const;

private:
    ProcessFolder(juce::File parent, juce::File folder, int lockDescriptor);

    juce::File mParent;
    juce::File mFolder;
    int mLockDescriptor = -1;
    long mClaimingProcess = 0;
};
} // namespace platform
