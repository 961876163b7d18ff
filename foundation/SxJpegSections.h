#pragma once
// The marker sections of a JPEG file, read up to the compressed image data, and the metadata record
// they fill (SxExif.h).
#include "foundation/SxExif.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

/** One marker segment of the last file read. */
struct JpegSection
{
    /** Section types beyond the marker codes 0xC0..0xFE. */
    enum : int32_t
    {
        typeXmp = 0x10E1,      ///< an APP1 segment holding XMP
        typeImageData = 0x123, ///< the compressed data after the start of scan
    };

    /** For a marker segment: the 2-byte big-endian length field, then the payload. For the image
        data: the bytes up to the end of the file. */
    std::vector<uint8_t> data;
    int32_t type = 0;
    uint32_t size = 0; ///< segment length including its 2 length bytes; the byte count for image data
};

/** Read mode flags. The photo loaders pass 5. */
enum JpegReadMode
{
    jpegReadMetadata = 1, ///< parse Exif; keep XMP, IPTC and the first comment
    jpegReadImage = 2,    ///< also keep everything after the start of scan as one section
    jpegReadAnyFile = 4,  ///< a file that is not a JPEG still counts as read
};

/** Prepares for a new file: releases every kept section and clears the record (getJpegMetadata). */
void discardJpegSections();

/** Reads the sections of the file at path (UTF-8), from the start up to the start of scan.

    Returns 1 when the file was read, 0 when it could not be opened ("can't open '%s'" on standard
    error, the record stays cleared) or, unless mode is exactly 5, was no JPEG. A file that ends
    early keeps what was read before the end. Call discardJpegSections first. The sections and the
    record are process-wide: hold jpegSectionsLock() when other threads may read photos too.
*/
int readJpegFileSections(const char* path, int mode);

/** A file with more marker sections than this before its image data is refused ("More than 10000
    sections"): each costs an allocation, so small sections would turn a file into many times its
    size in memory. */
constexpr size_t maxJpegSections = 10000;
/** Image data after the start of scan longer than this is refused, before it is read ("Image data
    larger than 536870912 bytes"). */
constexpr int64_t maxJpegImageDataBytes = int64_t(1) << 29;

/** The marker loop on an open file: 1 when the start of scan was reached, 0 otherwise. */
int scanJpegMarkers(std::FILE* file, int mode);

/** Releases every kept section and clears the record. */
void forgetJpegData();

/** The sections kept by the last read, in file order. */
const std::vector<JpegSection>& getJpegSections() noexcept;

/** Serialises users of the process-wide sections and record (readers on several threads). */
std::recursive_mutex& jpegSectionsLock() noexcept;

//==================================================================================================
// Editing and writing back the sections of the last read. Message thread (or under
// jpegSectionsLock). A fatal condition ends an operation without effect; lastFatalJpegError names
// it until the next discardJpegSections.

/** True once the last read kept the compressed image data too (read mode 2). */
bool jpegSectionsHaveAll() noexcept;

/** The fatal condition that ended the last failed operation ("" when none since the last discard). */
const char* lastFatalJpegError() noexcept;

/** The kept sections, for the editing operations. */
std::vector<JpegSection>& getMutableJpegSections() noexcept;

/** Writes the sections back as a JPEG file: needs a read with mode 2 (else "Can't write back -
    didn't read all"). When the first section is neither APP0 nor APP1 a JFIF header goes first,
    its density the Exif resolution when the record has an inch or centimetre unit (which then also
    becomes the record's JFIF values), else the record's JFIF values. 1 when written. */
int writeJpegSections(const char* path);

/** Keeps the first Exif APP1, XMP, comment and IPTC sections, in the order Exif, comment, IPTC,
    XMP, and drops the rest (the image data included). */
void keepOnlyMetadataSections();

/** Drops the first section of the type, the last section excepted; 1 when one was dropped. */
int dropJpegSectionByMarker(int type);

/** Drops every section but the last whose type is no frame header, table, restart interval, APP0,
    APP1, IPTC, comment or XMP; 1 when any was dropped. */
int dropUnlistedJpegSections();

/** The first section of the type, or null. Valid until the sections change. */
JpegSection* findJpegSectionByMarker(int type);

/** Inserts a copy of data (the section as kept: 2-byte length field, then payload; size bytes): an
    APP1 first, any other type after the leading APP0 and APP1 sections (at most three). 1 when
    inserted. */
int insertJpegSection(int type, const uint8_t* data, uint32_t size);

/** Replaces the Exif APP1 by a 134-byte Intel-order block holding DateTime and DateTimeOriginal
    (the record's date when the last block had dates, else the file time) and an empty thumbnail
    at the block's end, and parses it into the record. 1 when done. */
int buildMinimalExif();

/** Sets every Orientation value the last Exif parse saw to 1 (normal) in the kept Exif section and
    returns the name of the orientation the record holds ("rotate 90", ...); null when no
    Orientation was seen or a value has a format other than byte, short or long. */
const char* resetOrientationTags();

/** The name of an Exif orientation value ("Normal", "rotate 90", ...); null outside 0 to 8. */
const char* exifOrientationName(int orientation);

/** Replaces the Exif thumbnail by the bytes of the file at path, or empties it (path null). Needs a
    thumbnail at the end of the Exif block ("Image contains no thumbnail to replace - add is not
    possible" on standard error when a path was given); the block may not grow beyond 65516 bytes.
    Rewrites the thumbnail length and the section's length field. 1 when done. */
int replaceExifThumbnail(const char* path);

/** Writes the Exif thumbnail's bytes to the file at path, or to standard output for "-". 0 with
    "Image contains no thumbnail" on standard error when there is none. */
int writeExifThumbnailFile(const char* path);

/** The record's file time as local time, "YYYY:MM:DD hh:mm:ss" with its NUL (20 bytes). */
void formatFileTime(char* buffer);
