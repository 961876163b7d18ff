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

/** The marker loop on an open file: 1 when the start of scan was reached, 0 otherwise. */
int scanJpegMarkers(std::FILE* file, int mode);

/** Releases every kept section and clears the record. */
void forgetJpegData();

/** The sections kept by the last read, in file order. */
const std::vector<JpegSection>& getJpegSections() noexcept;

/** Serialises users of the process-wide sections and record (readers on several threads). */
std::recursive_mutex& jpegSectionsLock() noexcept;
