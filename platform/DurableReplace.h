#pragma once
// Puts a newly written file in the place of an old one so that a power loss soon after leaves one
// of the two whole: the new file's bytes reach the disk before the rename, and the folder's changed
// entry after it. Without the first, the renamed name can point at a file still empty on the disk;
// without the second, the rename itself can be lost.
#include <string>

namespace platform
{
/** How a durable replace ended: the step that failed and the system's error number for it. */
struct ReplaceOutcome
{
    enum class Step
    {
        none,          ///< replaced, and on the disk
        syncingFile,   ///< the new file's bytes could not be written out: the target is as it was
        renaming,      ///< the rename failed: the target is as it was
        syncingFolder, ///< replaced, but the folder's entry could not be written out
    };
    Step failedStep = Step::none;
    int error = 0;

    bool succeeded() const { return failedStep == Step::none; }
};

/** Renames the complete file at `temporaryPath` over `targetPath` (both as the system's bytes),
    writing the file to the disk first and the target's folder after. */
ReplaceOutcome replaceFileDurably(const std::string& temporaryPath, const std::string& targetPath);

/** The same for a temporary file already open as `temporaryDescriptor`, named `temporaryName` in
    the folder open as `temporaryFolder`: a folder moved away meanwhile fails the rename, and the
    temporary file can still be reached through it. Without `replaceExisting`, a file at the target
    (even one that appeared a moment ago) fails the rename with EEXIST and stays as it was. */
ReplaceOutcome replaceFileDurably(int temporaryDescriptor, int temporaryFolder, const std::string& temporaryName,
                                  const std::string& targetPath, bool replaceExisting = true);

/** Renames `fromPath` to `toPath` (the system's bytes) only when nothing is at `toPath`: 0, or the
    system's error number (EEXIST when something is there, even if it appeared a moment ago). A file
    system that refuses the no-replace flag gets a hard link made and the old name removed, which no
    file at `toPath` survives either (should the old name not go, both names lead to the file). One that has no hard
   links either (FAT, some network shares) gets a plain rename once the name is seen free just before it: there only a
   file that appears in that moment is replaced. Where a plain rename would replace another's file (one a user or
    another start just put there), this keeps it. */
int renameWithoutReplacing(const std::string& fromPath, const std::string& toPath);

/** The same for the file named `fromName` in the folder open as `fromFolder` (AT_FDCWD: the working
    folder). */
int renameWithoutReplacing(int fromFolder, const std::string& fromName, const std::string& toPath);

/** Writes the file or folder at `path` to the disk; 0, or the system's error number. */
int syncToDisk(const std::string& path);

/** Writes the open file or folder to the disk; 0, or the system's error number. */
int syncDescriptorToDisk(int descriptor);
} // namespace platform
