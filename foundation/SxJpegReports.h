#pragma once
// Text reports of the last JPEG file read (SxJpegSections.h) and the file helpers that go with
// them: renaming a photo with its side files, creating a path's folders, joining folder and name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/** The record as labelled lines ("Camera make  : ...", "Resolution   : 640 x 480", ...), each only
    when its field is set; the file name, size and date lines only withFileLines. */
void printImageInfoReport(bool withFileLines, std::FILE* out = stdout);

/** The record on one line: the quoted file name, size, exposure, aperture, 35 mm focal length and
    the flash and black-and-white marks. */
void printImageInfoLine(std::FILE* out = stdout);

/** The IPTC records of a "Photoshop 3.0" APP13 section (as kept: length field first; size bytes),
    the record-2 datasets by name under "======= IPTC data: =======". Bad data ends the listing
    with "Pointer corruption in IPTC" or "IPTC type signature mismatch". */
void printIptcRecords(const uint8_t* section, size_t size, std::FILE* out = stdout);

/** Renames every file beside path whose name is path's name up to its last dot, then a dot and
    any extension, to newBase (a name in the same folder, or a path) with that file's extension.
    Prints "old --> new" for each unless quiet. Returns how many were renamed. */
int renameFilesWithSameBase(const char* path, const char* newBase, bool quiet, std::FILE* out = stdout);

/** Creates the missing folders of a file path (its last part is the file). False, with the
    reason on standard error, when a part is a file or a folder cannot be made. */
bool createPathFolders(const char* path);

/** folder + separator + name, with no doubled separator. An empty folder, or a name that is
    absolute, starts with "." or has a drive letter, gives the name alone. */
std::string joinFolderAndName(const std::string& folder, const std::string& name);
