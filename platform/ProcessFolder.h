#pragma once
// A folder of one process's own inside a folder that every process of the program shares. Files
// named by what only one process knows (its photo as opened, its images' counter) go there, so two
// processes on one settings folder never read, replace or delete each other's.
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

namespace platform
{
/** One process's folder "<parent>/<pid>-<8 hex digits>", held from the moment it has that name by
    an flock on its "owner.lock": a claim builds it under a hidden name (".new-<pid>-<hex>"), locks
    its lock file there and only then renames it, so a sweep never meets a folder of that name whose
    lock is not taken. A holder loses the lock with its descriptor however it ends (killed too), and
    the next claim in the parent deletes the folders nobody holds, never one that is held.

    The sweep deletes only what a claim made: folders of those two names, of this user, holding a
    lock file that is a plain file of this user, and in them only the files the program writes
    there; the lock file goes last, once nothing else is left and the folder can go, so a sweep cut
    short leaves a folder the next one knows. A half-made folder is first renamed to a half-made
    name of the sweep's own, which its maker (should one still be at it) cannot rename into place:
    so a sweep can let a lock go before deleting its file, as FUSE needs, and no claim ever gets a
    folder a sweep is emptying. A folder of those names without a lock file holds no live claim: it
    goes when only the program's files are in it. A lock file that FUSE kept renamed
    ".fuse_hidden..." (deleted while a descriptor still had it open) is known by its record and goes
    as the folder's lock file would. Nothing is followed through a
    link, whatever it names; a parent that is itself a link (the user's scratch folder elsewhere)
    is used where it leads, by the same rule.

    Where the file system refuses flock (ENOLCK: a network home without a lock service), the lock
    file names its holder instead: pid, start time and system (boot and pid namespace), checked in
    /proc. A holder of another boot or pid namespace (another machine, a container) cannot be
    checked, so its folder is kept. A record is written over the old one and then cut to its length,
    so a kill leaves it whole or leaves its first line whole; an empty lock file is one a claim was
    killed before recording (or an earlier version's quit), and holds nothing. Nothing waits for
    another process: "<parent>/sweep.lock" is only tried, and a sweep is left to the next claim
    while another process sweeps. */
class ProcessFolder
{
public:
    /** Whether a name in a process folder is a file the program writes there. "owner.lock" and the
        hidden temporaries of kept writes to such names (KeptFile.h) are known without it. */
    using FileNames = std::function<bool(const std::string& name)>;

    /** Makes `parent` when missing, deletes the folders in it whose holders have ended (their
        files named by `ownFiles`), then makes and holds a new folder (mode 0700). Null when the
        parent or a folder cannot be made, with why (the parent and the system's words) in `whyNot`
        when given. Never waits for another process. Any thread. */
    static std::unique_ptr<ProcessFolder> claim(const juce::File& parent, const FileNames& ownFiles,
                                                juce::String* whyNot = nullptr);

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

    /** Where locks are refused, records that the holder has ended, as letting go does, while the
        folder stays this process's: for a process's clean end, when files are still deleted in it
        after. Nothing where the flock is held (the process's end lets it go). */
    void recordEnded();

    /** The points between the steps of a claim, of a sweep and of a holder's record, where a test
        acts as another process would (or ends this one as a kill would). */
    enum class Step
    {
        claimMadeFolder,      ///< the half-made folder exists, without a lock file
        claimMadeLockFile,    ///< its lock file exists, not yet locked
        claimLocked,          ///< locked, or locks found refused; no record yet
        claimNamed,           ///< renamed to its claim's name, not yet checked
        recordWritten,        ///< a record written over the old one, not yet cut to its length
        sweepOpened,          ///< a folder and its lock file (if any) opened, nothing judged yet
        sweepJudged,          ///< its holder found ended (the lock taken, where locks are offered)
        sweepTookAside,       ///< a half-made folder renamed to a name of the sweep's own
        sweepRemovedFiles,    ///< the program's files deleted, the lock still taken
        sweepLetGo,           ///< the lock let go, the lock file still there
        sweepRemovedLockFile, ///< the lock file deleted, the folder still there
    };

    /** For tests: stands in for the system's flock (to refuse locks as some file systems do), and
        is called at each step with the folder's name. Empty: neither. */
    struct TestHooks
    {
        std::function<int(int descriptor, int operation)> flock;
        std::function<void(Step step, const std::string& folderName)> at;
    };
    static void setTestHooks(TestHooks hooks);

private:
    ProcessFolder(juce::File parent, juce::File folder, int lockDescriptor, bool locked);

    juce::File mParent;
    juce::File mFolder;
    int mLockDescriptor = -1;
    bool mLocked = false; ///< else the lock file's record alone tells that the folder is held
    long mClaimingProcess = 0;
    bool mEndRecorded = false;
};
} // namespace platform
