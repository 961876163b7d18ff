#pragma once
// Every file the program keeps (settings, presets, projects, pictures, caches, downloads) is
// written here: into a hidden temporary file beside the target, each write checked, and put in the
// target's place only once the whole new file is on the disk. A failure at any step removes the
// temporary file, leaves the old target (or none) as it was and says which file and why. The
// framework's replaceWithData ignores a write that fails or comes up short (a full disk, the
// user's file-size limit) and renames the cut file over the target all the same.
#include "platform/DurableReplace.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace platform
{
/** The system's own words for an error number. */
juce::String systemErrorText(int error);

/** How writing a kept file ended: the step that failed, the system's error number for it and the
    target's path (as the system's bytes). */
struct KeptFileOutcome
{
    enum class Step
    {
        none,          ///< the new file is in the target's place, and on the disk
        opening,       ///< the target's folder could not be opened
        creating,      ///< the temporary file could not be made there
        writing,       ///< a write failed or the data could not be made
        syncingFile,   ///< the new bytes could not be written out to the disk
        renaming,      ///< the new file could not take the target's place
        syncingFolder, ///< replaced, but the folder's entry may not be on the disk
    };
    Step failedStep = Step::none;
    int error = 0;
    std::string target;

    bool succeeded() const { return failedStep == Step::none; }
    /** True when the target holds the new file, even if its folder's entry may not be on the disk. */
    bool replaced() const { return failedStep == Step::none || failedStep == Step::syncingFolder; }
    /** What went wrong at the step, as a phrase: "writing it failed". Empty for success. */
    juce::String stepText() const;
    /** The whole story for a log or standard error: "\"/path\": writing it failed (File too large)". */
    juce::String describe() const;
};

/** What a kept write does with a file it finds at its target as it puts the new one there. */
enum class ExistingTarget
{
    /** The new file takes its place, with its permission bits. */
    replace,
    /** It stays as it is, even when it appeared during the write: commit fails at renaming with
        EEXIST and keeps the new file, which commitAs can put under another name. (Where the file
        system has neither a rename that never replaces nor hard links, one that appears in the
        moment between the last look and the rename is replaced: renameWithoutReplacing.) */
    keep,
};

/** Writes one kept file. The target's folder is opened as the writer starts, and the temporary
    file is made, written, removed and renamed through it, so a folder moved away meanwhile keeps
    no temporary file. Not for use by two threads at once. */
class KeptFileWriter
{
public:
    /** Starts a new file for the target at `targetBytes` (the system's path), made with
        `permissions` (less the process's umask); a file it replaces passes on its own. */
    explicit KeptFileWriter(std::string targetBytes, unsigned permissions = 0644,
                            ExistingTarget existing = ExistingTarget::replace);
    /** Starts a new file for `target`; an alias of a name that is not UTF-8 writes where its bytes lead. */
    explicit KeptFileWriter(const juce::File& target, ExistingTarget existing = ExistingTarget::replace);
    /** Removes the temporary file unless commit put it in the target's place. */
    ~KeptFileWriter();
    KeptFileWriter(const KeptFileWriter&) = delete;
    KeptFileWriter& operator=(const KeptFileWriter&) = delete;

    /** Appends the bytes, over as many calls to the system as it takes; false once anything failed
        (the first failure is kept, later writes do nothing). */
    bool write(const void* data, size_t size);
    /** Records a failure of a writer that writes through descriptor() itself (0 is taken as EIO). */
    void fail(int error);
    bool failed() const { return mOutcome.failedStep != KeptFileOutcome::Step::none; }
    /** The temporary file, open for reading and writing; -1 when it could not be made. */
    int descriptor() const { return mDescriptor; }

    /** Puts the new file in the target's place when every byte was written, with both on the disk;
        otherwise removes it. The target is left as it was unless the outcome says replaced(). A
        file the new one replaces gives it its permission bits. A temporary name (this write's or an
        earlier one's) still left on the target's file, its removal after a link failed, goes. */
    KeptFileOutcome commit();
    /** After a commit that found the target taken (ExistingTarget::keep), tries the new file under
        `otherTarget` in the same folder, as commit does; any other outcome is returned as it was. */
    KeptFileOutcome commitAs(const juce::File& otherTarget);

private:
    void takePermissionsOfTarget();
    /** Ends the making of the temporary file: its slot listed, or free again. */
    void leaveSlot(int state);
    void removeTemporary();
    void forgetTemporary();

    KeptFileOutcome mOutcome;
    ExistingTarget mExisting;
    int mFolder = -1;
    int mDescriptor = -1;
    std::string mTemporaryName;
    int mSlot = -1; ///< where an end at once finds the temporary file
};

/** For the handler of a signal that ends the process at once: removes the temporary file of every
    kept write in progress, so that no half-written file is left behind, and ends the process by
    the signal, as with no handler. Async-signal-safe: no lock, no allocation, no wait. A writer
    that is making its temporary file at that moment may need what the interrupted thread holds:
    this then returns at once, and that writer ends the process as soon as its file is made (and
    removed). The first end asked for is the one; a write started after it makes no file. */
void endBySignalRemovingTemporariesOfKeptWrites(int signalNumber);

/** The same, ending the process with `exitStatus`. */
void exitRemovingTemporariesOfKeptWrites(int exitStatus);

/** The hidden name of a kept write's temporary file beside the file named `name` (a new one each
    call, so that no other writer of this process or another picks it at once). */
std::string keptTemporaryName(const std::string& name);

/** The name of the file whose kept write the temporary file named `name` belongs to, as far as the
    name keeps it; nothing when `name` is no such temporary name. */
std::optional<std::string> keptTemporaryTarget(const std::string& name);

/** Whether the entry at `path` in the folder open as `folder` (AT_FDCWD: the working folder) is the
    file or folder open as `descriptor`. A link there is never followed: it is only ever itself. */
bool isSameFile(int descriptor, int folder, const std::string& path);
/** Whether the paths name one file, links followed (a program found under another name). */
bool isSameFile(const std::string& first, const std::string& second);

/** Makes `folder` and each folder above it that is missing. A folder that another process makes
    meanwhile (two first starts make the same folders at once) is no failure, though the system's
    make then fails with EEXIST; a file in its place is. The system's words when it fails. */
juce::Result makeFolders(const juce::File& folder);

/** Writes `size` bytes as the whole new content of `target`. */
KeptFileOutcome writeKeptFile(const juce::File& target, const void* data, size_t size);

/** The same, made with exactly the permission bits `permissions`, the umask aside: for a copy of a
    file, or a file that takes the place of one moved away first, which a user who keeps it private
    must not find readable by others. A file it replaces still passes on its own. */
KeptFileOutcome writeKeptFile(const juce::File& target, const void* data, size_t size, unsigned permissions);

/** A stream into a kept file, for callers that write through the framework's streams. Buffered;
    nothing reaches the target until finish(), and a stream destroyed unfinished leaves the target
    as it was. */
class KeptFileOutputStream : public juce::OutputStream
{
public:
    static constexpr size_t defaultBufferSize = 1 << 16;

    explicit KeptFileOutputStream(const juce::File& target, size_t bufferSize = defaultBufferSize,
                                  ExistingTarget existing = ExistingTarget::replace);
    ~KeptFileOutputStream() override = default;

    bool write(const void* data, size_t size) override;
    void flush() override;
    juce::int64 getPosition() override { return mPosition; }
    /** A kept file is written from start to end: false. */
    bool setPosition(juce::int64) override { return false; }

    /** True while nothing has failed. */
    bool isOk() const { return !mWriter.failed(); }
    /** Records a failure the caller found in what it streamed (an encoder that gave up). */
    void fail(int error) { mWriter.fail(error); }
    /** Writes what is buffered and puts the file in the target's place (KeptFileWriter::commit). */
    KeptFileOutcome finish();
    /** After a finish that found the target taken, the file under `otherTarget` (KeptFileWriter::commitAs). */
    KeptFileOutcome finishAs(const juce::File& otherTarget) { return mWriter.commitAs(otherTarget); }

private:
    KeptFileWriter mWriter;
    std::vector<char> mBuffer;
    size_t mBufferSize;
    juce::int64 mPosition = 0;
};
} // namespace platform
