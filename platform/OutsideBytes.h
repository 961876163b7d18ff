#pragma once
// Byte strings from outside the program (arguments, the environment, names the system lists,
// settings values) become text here. The framework's UTF-8 conversion trusts its input: bytes that
// are not UTF-8 overrun its buffers, and its file paths reach the system only as UTF-8.
//
// A value that is not UTF-8 is of no use as text and is refused. A file name that is not UTF-8
// (a photo named on an old card, "voil\xE0.jpg") must stay reachable, and no framework string
// turns back into those bytes: such a path is reached through an alias, a symbolic link in the
// program's runtime folder that points at the exact bytes and whose own name reads each byte that
// is not UTF-8 as Latin-1 ("voilà.jpg"). Opening the alias opens the file; writing "to" it goes to
// the bytes it stands for (replaceFileWith).
#include "platform/DurableReplace.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace platform
{
/** The bytes as text when they are valid UTF-8 without zero bytes (isValidUtf8), else nothing. */
std::optional<juce::String> textFromOutside(const char* bytes, size_t length);
/** The same for a zero-terminated string; nothing for a null pointer. */
std::optional<juce::String> textFromOutside(const char* zeroTerminated);

/** A path from outside as a file the framework reaches: UTF-8 as it is, other bytes through an
    alias (made or renewed here; the file itself need not exist yet). A relative path is taken
    under `workingFolder` (bytes, as workingFolderBytes gives). An invalid File for an empty path or
    when no alias can be made. */
juce::File fileFromOutside(const std::string& pathBytes, const std::string& workingFolder = {});

/** The bytes the system knows the file by: for an alias, or a path inside an alias of a folder,
    the bytes it stands for; else the path's UTF-8. */
std::string pathBytesOf(const juce::File& file);

/** The folder of the file the path's bytes name, as a file the framework reaches (an alias of the
    folder when the folder's bytes are not UTF-8). For a plain path its parent folder. */
juce::File reachableFolderOf(const juce::File& file);

/** Where a new file named like `file` is proposed: beside the file its bytes name, under the name
    its alias shows. An alias lives in a runtime folder that is cleared at logout, so a file saved
    into the alias's own folder would be lost. A plain path is its own answer. */
juce::File besideOriginalOf(const juce::File& file);

/** Renames the complete file `temporary` over the file `target` stands for (pathBytesOf), in one
    step, with both on the disk (replaceFileDurably). */
ReplaceOutcome replaceFileWith(const juce::File& temporary, const juce::File& target);

/** The folder the aliases live in: "Tamsor-names" in $XDG_RUNTIME_DIR (absolute and UTF-8), else
    "/tmp/Tamsor-names-<uid>". */
juce::File aliasFolder();

/** The process's working folder as the system gives it (getcwd); empty when it has none. */
std::string workingFolderBytes();

/** The names of the entries directly in the folder (not "." and ".."), as the system lists them
    (readdir); empty when it cannot be read. */
std::vector<std::string> folderEntryNames(const std::string& folderBytes);
} // namespace platform
