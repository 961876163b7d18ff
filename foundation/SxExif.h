#pragma once
// The Exif block of a photo: its orientation, resolution and camera data, parsed into one shared
// record.
#include <cstddef>
#include <cstdint>
#include <ctime>

/** What the last JPEG file read (SxJpegSections.h) says about itself.

    One process-wide instance (getJpegMetadata). discardJpegSections clears it at the start of every
    read; the JFIF, frame-header, quantisation and comment fields come from the section reader, the
    rest from the Exif block. Texts are NUL-terminated within their arrays. The application reads
    orientation, xResolution and yResolution; the other fields describe the photo for reports.
*/
struct JpegMetadata
{
    char fileName[261];
    int64_t fileTime;
    uint8_t jfifPresent;
    uint8_t jfifUnits; ///< 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
    uint16_t jfifXDensity;
    uint16_t jfifYDensity;
    uint32_t fileSize;
    char cameraMake[32];
    char cameraModel[40];
    char dateTime[20]; ///< "year:month:day hour:minute:second"
    uint32_t height;
    uint32_t width;
    int32_t
        orientation; ///< of the first directory (IFD0); 0 none, 1..8 as Exif numbers them (6: turn clockwise to view)
    int32_t isColour;
    int32_t process; ///< the frame header's marker code (0xC0 baseline, 0xC2 progressive, ...)
    int32_t flashUsed;
    float focalLength;  ///< millimetres
    float exposureTime; ///< seconds
    float apertureFNumber;
    float subjectDistance; ///< metres; negative means infinity
    float ccdWidth;        ///< millimetres
    float exposureBias;
    float digitalZoomRatio;
    int32_t focalLength35mm;
    int32_t whiteBalance;
    int32_t meteringMode;
    int32_t exposureProgram;
    int32_t exposureMode;
    int32_t isoEquivalent;
    int32_t lightSource;
    int32_t subjectDistanceRange;
    float xResolution; ///< Exif XResolution of the first directory, in resolutionUnit; 0 when absent
    float yResolution;
    int32_t resolutionUnit; ///< 2 inch, 3 centimetre; 0 when absent
    char comment[2000];
    int32_t commentWidth;     ///< 16-bit characters when the comment is UTF-16, else 0
    uint32_t thumbnailOffset; ///< from the start of the Exif TIFF header
    uint32_t thumbnailSize;
    uint32_t largestExifOffset;
    uint8_t thumbnailAtEnd;
    int32_t thumbnailSizeOffset;
    uint32_t dateOffsets[10];
    int32_t numDateOffsets;
    int32_t gpsPresent;
    char gpsLatitude[31]; ///< "N 48d 51m 29.94s"
    char gpsLongitude[31];
    char gpsAltitude[20];
    int32_t qualityEstimate;
};

/** The process-wide record. Unlocked: readers and writers run one file at a time (see
    SxJpegSections.h for the lock that callers on several threads share). */
JpegMetadata& getJpegMetadata() noexcept;

/** Zeroes every field of the record. */
void clearJpegMetadata() noexcept;

/** Parses the Exif block of one APP1 section into the record.

    section starts with the segment's 2-byte big-endian length field, followed by "Exif\0\0" and a
    TIFF header; length counts the whole section (length field included) and bounds every read.
    A trailing-space run of a UserComment value is overwritten with NULs inside section. Problems
    are reported through reportJpegProblem and never stop the caller.
*/
void parseExifSection(uint8_t* section, size_t length);

/** One component of an Exif value (format codes 1..12) as a double; other formats report a
    problem and give 0. value must hold one component. Floats are taken in machine order. */
double exifValueAsDouble(const uint8_t* value, int format);

/** 16- and 32-bit access in the byte order of the Exif block being parsed. */
int readExif16(const uint8_t* p) noexcept;
int32_t readExif32(const uint8_t* p) noexcept;
void writeExif32(uint8_t* p, int32_t value) noexcept;
void writeExif16(uint8_t* p, int value) noexcept;

/** Where the last parsed block keeps an Orientation value: the offset from the start of the
    section handed to parseExifSection (its length field) and the value's format code. */
struct ExifOrientationSlot
{
    uint64_t offsetInSection = 0;
    int format = 0;
};

/** Copies the Orientation values the last parse saw (at most 2) into slots; returns how many.
    clearJpegMetadata forgets them. */
int getExifOrientationSlots(ExifOrientationSlot* slots) noexcept;

/** Reads an Exif date ("2024:05:17 14:03:22"; the seconds may be missing) into calendar: month
    0-based, year since 1900, weekday and daylight saving -1 (unknown). "05.17.2024 14:03" (month
    first, dots) is also understood. Returns 1, or 0 with calendar untouched when fewer than five
    numbers were found. */
int parseExifDateTime(std::tm& calendar, const char* text) noexcept;

/** A non-fatal problem in a photo's metadata: "\nNonfatal Error : " then the printf-formatted
    message with the two ints, to standard error. */
void reportJpegProblem(const char* format, int a, int b);

/** Sets every Orientation value (tag 0x0112) of the directories of an Exif APP1 payload to 1, in
    place. payload is the segment without marker and length ("Exif\0\0" then the TIFF header).
    Used when the writer copies a photo's Exif block onto pixels that are already upright.
    Returns the number of values changed; malformed blocks are left as they are. */
int resetExifOrientation(uint8_t* payload, size_t size) noexcept;
