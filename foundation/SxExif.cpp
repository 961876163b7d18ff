/*
 * Reads the camera data in a JPEG's Exif section into one shared metadata record, and can set the
 * orientation stored in such a block back to upright. parseExifSection checks the header, fixes
 * the byte order and starts an ExifBlockParser, which walks the linked directories and hands each
 * accepted entry to handleTag; values that depend on several tags are worked out after the walk.
 * The byte order is shared too, so the read and write helpers follow the block parsed last.
 * resetExifOrientation walks by itself and touches none of this state.
 */
#include "foundation/SxExif.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Several handlers fill a field only while it is still zero, so values left from an earlier image
// would win over the new ones unless clearJpegMetadata runs in between.
JpegMetadata metadata;

// Parser state of the block being parsed.
bool motorolaOrder = false;
int numOrientations = 0;
ExifOrientationSlot orientationSlots[2];
double exifImageWidth = 0;
double focalPlaneXResolution = 0;
double focalPlaneUnitsMm = 0;

// Bytes per component, indexed by the format code. Code 0 is no format and has size 0; codes 5 and
// 10 are fractions made of two 32-bit numbers, hence 8.
constexpr int bytesPerFormat[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr int numFormats = 13;
constexpr int maxNesting = 5;

enum ExifTag
{
    tagMake = 0x010F,
    tagModel = 0x0110,
    tagOrientation = 0x0112,
    tagXResolution = 0x011A,
    tagYResolution = 0x011B,
    tagResolutionUnit = 0x0128,
    tagDateTime = 0x0132,
    tagThumbnailOffset = 0x0201,
    tagThumbnailLength = 0x0202,
    tagExposureTime = 0x829A,
    tagFNumber = 0x829D,
    tagExifOffset = 0x8769,
    tagExposureProgram = 0x8822,
    tagGpsOffset = 0x8825,
    tagIsoSpeedRatings = 0x8827,
    tagDateTimeOriginal = 0x9003,
    tagDateTimeDigitized = 0x9004,
    tagShutterSpeedValue = 0x9201,
    tagApertureValue = 0x9202,
    tagExposureBiasValue = 0x9204,
    tagMaxApertureValue = 0x9205,
    tagSubjectDistance = 0x9206,
    tagMeteringMode = 0x9207,
    tagLightSource = 0x9208,
    tagFlash = 0x9209,
    tagFocalLength = 0x920A,
    tagMakerNote = 0x927C,
    tagUserComment = 0x9286,
    tagWindowsXpComment = 0x9C9C,
    tagExifImageWidth = 0xA002,
    tagExifImageLength = 0xA003,
    tagInteropOffset = 0xA005,
    tagFocalPlaneXResolution = 0xA20E,
    tagFocalPlaneResolutionUnit = 0xA210,
    tagExposureIndex = 0xA215,
    tagExposureMode = 0xA402,
    tagWhiteBalance = 0xA403,
    tagDigitalZoomRatio = 0xA404,
    tagFocalLengthIn35mmFilm = 0xA405,
    tagSubjectDistanceRange = 0xA40C,
};

// Values from files can be anything: conversions to integers saturate instead of overflowing.
int32_t toInt32(double v) noexcept
{
    if (!(v == v))
        return 0;
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

uint32_t toUint32(double v) noexcept
{
    // Written as a negated test so that NaN lands here along with zero and negatives: -1 gives 0,
    // while 5e9 is caught below and gives 0xFFFFFFFF.
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(v);
}

/** Copies at most maxChars characters, stopping at a NUL, and terminates dst. */
void copyText(char* dst, const uint8_t* src, uint64_t srcBytes, size_t maxChars) noexcept
{
    // dst needs room for maxChars + 1 bytes. The source may lack a NUL, so its own byte count
    // limits the copy as well.
    const size_t n = size_t(std::min<uint64_t>(srcBytes, maxChars));
    size_t i = 0;
    for (; i < n && src[i] != 0; ++i)
        dst[i] = char(src[i]);
    dst[i] = 0;
}

/** Walks the directories of one Exif block; every read is checked against [base, base + length). */
class ExifBlockParser
{
public:
    // The base is the start of the TIFF header, not of the section, because offsets stored in the
    // block count from there. The memory stays the caller's and must outlive the parser.
    ExifBlockParser(uint8_t* b, uint64_t len) : base(b), length(len) {}

    void parseDirectory(uint64_t dirOffset, int nesting);

private:
    uint8_t* base;
    uint64_t length;
    std::vector<uint64_t> visitedDirectories;

    // One directory entry after its checks. The value pointer leads into the block, either to the
    // entry's own last four bytes or to the place those bytes refer to.
    struct Entry
    {
        int tag = 0;
        int format = 0;
        uint32_t components = 0;
        uint64_t byteCount = 0;
        uint8_t* value = nullptr;
        uint64_t valueOffset = 0;
    };

    /** One component as a double; 0 when the value holds less than one component. */
    static double number(const Entry& e)
    {
        // An entry with no components points at its four inline bytes, so reading an 8-byte format
        // there could run past the block.
        if (e.format > 0 && e.format < numFormats && e.byteCount < uint64_t(bytesPerFormat[e.format]))
            return 0;
        return exifValueAsDouble(e.value, e.format);
    }

    void handleTag(Entry& e, int nesting, bool& hadThumbnailOffset, uint32_t& thumbOffset, uint32_t& thumbSize);
    void handleDate(const Entry& e);
    void handleUserComment(Entry& e);
    void followDirectoryLink(const Entry& e, int nesting);
    void parseGpsDirectory(uint64_t dirOffset);
    void parseCanonMakerDirectory(uint64_t noteOffset);
};

// Reads one directory: a 16-bit entry count, entries of 12 bytes, then a 32-bit link to the next
// directory. Entries are handled in file order, then the link is followed, and last the thumbnail
// found in this directory is recorded.
void ExifBlockParser::parseDirectory(uint64_t dirOffset, int nesting)
{
    if (nesting >= maxNesting)
    {
        reportJpegProblem("Maximum Exif directory nesting exceeded (corrupt Exif header)", 0, 0);
        return;
    }
    if (dirOffset + 2 > length)
        return;

    // A directory linked twice (a loop, or many links to one place) is walked once: otherwise a
    // small crafted block could make the walk exponential.
    if (std::find(visitedDirectories.begin(), visitedDirectories.end(), dirOffset) != visitedDirectories.end())
        return;
    visitedDirectories.push_back(dirOffset);

    const int numEntries = readExif16(base + dirOffset);
    const uint64_t dirEnd = dirOffset + 2 + 12 * uint64_t(numEntries);
    // A block that ends right after the entries, or two bytes later, is accepted without its link.
    // Each accepted case has dirEnd within length, which keeps the entry reads in the loop in
    // bounds. Offset 8 with 3 entries ends at 8 + 2 + 36 = 46.
    if (dirEnd + 4 > length && dirEnd != length && dirEnd + 2 != length)
    {
        reportJpegProblem("Illegally sized Exif subdirectory (%d entries)", numEntries, 0);
        return;
    }

    bool hadThumbnailOffset = false;
    uint32_t thumbOffset = 0, thumbSize = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        uint8_t* entry = base + dirOffset + 2 + 12 * uint64_t(i);
        Entry e;
        e.tag = readExif16(entry);
        e.format = readExif16(entry + 2);
        e.components = uint32_t(readExif32(entry + 4));

        if (e.format >= numFormats)
        {
            reportJpegProblem("Illegal number format %d for tag %04x in Exif", e.format, e.tag);
            continue;
        }
        if (e.components > 65536)
        {
            reportJpegProblem("Too many components %d for tag %04x in Exif", int(e.components), e.tag);
            continue;
        }
        e.byteCount = uint64_t(e.components) * uint64_t(bytesPerFormat[e.format]);
        // Up to four bytes sit in the entry itself: two 16-bit numbers are inline, while three
        // take 6 bytes and are stored elsewhere, with an offset in their place.
        if (e.byteCount > 4)
        {
            const uint64_t offset = uint32_t(readExif32(entry + 8));
            // The sum is in 64 bits, so a huge offset from the file cannot wrap round and pass.
            if (offset + e.byteCount > length)
            {
                reportJpegProblem("Illegal value pointer for tag %04x in Exif", e.tag, 0);
                continue;
            }
            e.value = base + offset;
            e.valueOffset = offset;
            // Tracks how far values and links reach; parseExifSection compares the thumbnail's
            // start with it.
            metadata.largestExifOffset = uint32_t(std::max<uint64_t>(metadata.largestExifOffset, offset + e.byteCount));
        }
        else
        {
            e.value = entry + 8;
            e.valueOffset = uint64_t(e.value - base);
        }
        handleTag(e, nesting, hadThumbnailOffset, thumbOffset, thumbSize);
    }

    if (dirEnd + 4 <= length)
    {
        const uint64_t link = uint32_t(readExif32(base + dirEnd));
        if (link != 0)
        {
            metadata.largestExifOffset = uint32_t(std::max<uint64_t>(metadata.largestExifOffset, link));
            if (link >= length)
            {
                if (link - length >= 20)
                    reportJpegProblem("Illegal subdirectory link in Exif header", 0, 0);
            }
            else
            {
                // The next directory counts as one level deeper, which is how handleTag tells the
                // thumbnail's directory from the main one at level 0.
                parseDirectory(link, nesting + 1);
            }
        }
    }

    // Offset and length are separate tags that may come in either order, so they are combined only
    // after the loop.
    if (hadThumbnailOffset)
    {
        metadata.thumbnailAtEnd = 0;
        if (thumbOffset <= length)
        {
            // The test above keeps the subtraction from wrapping. With length 1000 and offset 900,
            // a size of 500 is cut to 100.
            if (thumbSize > length - thumbOffset)
                thumbSize = uint32_t(length - thumbOffset);
            metadata.thumbnailOffset = thumbOffset;
            metadata.thumbnailSize = thumbSize;
        }
    }
}

// Stores one entry's value in the metadata. Some tags overwrite what is there, others only fill an
// empty field, so a plain exposure time or f-number wins over a derived one whichever comes first.
void ExifBlockParser::handleTag(Entry& e, int nesting, bool& hadThumbnailOffset, uint32_t& thumbOffset,
                                uint32_t& thumbSize)
{
    auto& m = metadata;
    switch (e.tag)
    {
    case tagMake:
        copyText(m.cameraMake, e.value, e.byteCount, 31);
        break;
    case tagModel:
        copyText(m.cameraModel, e.value, e.byteCount, 39);
        break;

    case tagOrientation:
        // There are two slots. Their offsets get 8 added because base lies 8 bytes into the
        // section: a value at block offset 18 is stored as 26.
        if (numOrientations >= 2)
        {
            reportJpegProblem("More than two orientation in Exif", 0, 0);
            break;
        }
        // Remembered so that a writer can set them to "normal" once the pixels are upright.
        orientationSlots[numOrientations] = {uint64_t(e.value - base) + 8, e.format};
        // Only the main image's directory says how to turn it; the thumbnail's (IFD1) describes the
        // thumbnail alone.
        if (++numOrientations == 1 && nesting == 0)
        {
            m.orientation = toInt32(number(e));
            if (m.orientation < 0 || m.orientation > 8)
            {
                reportJpegProblem("Undefined rotation value %d in Exif", m.orientation, 0);
                m.orientation = 0;
            }
        }
        break;

    case tagXResolution:
        if (nesting == 0)
        {
            // One resolution stands in for the other while only one is known; a later tag for the
            // other axis replaces it.
            m.xResolution = float(number(e));
            if (m.yResolution == 0)
                m.yResolution = m.xResolution;
        }
        break;
    case tagYResolution:
        if (nesting == 0)
        {
            m.yResolution = float(number(e));
            if (m.xResolution == 0)
                m.xResolution = m.yResolution;
        }
        break;
    case tagResolutionUnit:
        if (nesting == 0)
            m.resolutionUnit = toInt32(number(e));
        break;

    case tagDateTimeOriginal:
        // Copied without a test, so the original date replaces one stored earlier. If it starts
        // with a digit, handleDate then only records the offset.
        copyText(m.dateTime, e.value, e.byteCount, 19);
        handleDate(e);
        break;
    case tagDateTime:
    case tagDateTimeDigitized:
        handleDate(e);
        break;

    case tagThumbnailOffset:
        thumbOffset = toUint32(number(e));
        hadThumbnailOffset = true;
        break;
    case tagThumbnailLength:
        thumbSize = toUint32(number(e));
        m.thumbnailSizeOffset = int32_t(e.valueOffset);
        break;

    case tagExposureTime:
        m.exposureTime = float(number(e));
        break;
    case tagFNumber:
        m.apertureFNumber = float(number(e));
        break;
    case tagExposureProgram:
        m.exposureProgram = toInt32(number(e));
        break;
    case tagIsoSpeedRatings:
        m.isoEquivalent = toInt32(number(e));
        break;

    case tagShutterSpeedValue:
        // The tag holds a base-2 logarithm: 7 gives 2 to the power -7, or 1/128 second.
        if (m.exposureTime == 0)
            m.exposureTime = float(1.0 / std::exp(number(e) * std::log(2.0)));
        break;
    case tagApertureValue:
    case tagMaxApertureValue:
        // Here the logarithm is halved: 4 gives 2 to the power 4 * 0.5, which is f/4.
        if (m.apertureFNumber == 0)
            m.apertureFNumber = float(std::exp(number(e) * std::log(2.0) * 0.5));
        break;

    case tagExposureBiasValue:
        m.exposureBias = float(number(e));
        break;
    case tagSubjectDistance:
        m.subjectDistance = float(number(e));
        break;
    case tagMeteringMode:
        m.meteringMode = toInt32(number(e));
        break;
    case tagLightSource:
        m.lightSource = toInt32(number(e));
        break;
    case tagFlash:
        m.flashUsed = toInt32(number(e));
        break;
    case tagFocalLength:
        m.focalLength = float(number(e));
        break;

    case tagMakerNote:
        // The note's layout depends on the maker, so this works only if the make was read earlier.
        // The offset is passed, not the pointer, because the note is treated as one more directory
        // of the same block.
        if (std::strstr(m.cameraMake, "Canon") != nullptr)
            parseCanonMakerDirectory(e.valueOffset);
        break;

    case tagUserComment:
        handleUserComment(e);
        break;

    case tagWindowsXpComment:
        if (m.comment[0] == 0 && e.byteCount >= 2)
        {
            // Two bytes stay free so the UTF-16 text keeps its terminator.
            const size_t n = size_t(std::min<uint64_t>(e.byteCount, sizeof(m.comment) - 2));
            std::memcpy(m.comment, e.value, n);
            m.comment[n] = m.comment[n + 1] = 0;
            m.commentWidth = int32_t(n / 2);
        }
        break;

    case tagExifImageWidth:
    case tagExifImageLength:
        // Keeps the longer side, so the sensor width comes out the same for upright and sideways
        // pictures.
        exifImageWidth = std::max(exifImageWidth, number(e));
        break;

    case tagExifOffset:
    case tagInteropOffset:
        followDirectoryLink(e, nesting);
        break;

    case tagGpsOffset:
    {
        const uint64_t link = uint32_t(readExif32(e.value));
        if (link > length)
            reportJpegProblem("Illegal GPS directory link in Exif", 0, 0);
        else
            parseGpsDirectory(link);
        break;
    }

    case tagFocalPlaneXResolution:
        focalPlaneXResolution = number(e);
        break;
    case tagFocalPlaneResolutionUnit:
        // Millimetres per unit: 25.4 for an inch, 10 for a centimetre. An unknown code leaves the
        // factor alone, and while it is 0 the sensor width comes out as 0.
        switch (toInt32(number(e)))
        {
        case 1:
        case 2:
            focalPlaneUnitsMm = 25.4;
            break;
        case 3:
            focalPlaneUnitsMm = 10;
            break;
        case 4:
            focalPlaneUnitsMm = 1;
            break;
        case 5:
            focalPlaneUnitsMm = 0.001;
            break;
        default:
            break;
        }
        break;

    case tagExposureIndex:
        if (m.isoEquivalent == 0)
            m.isoEquivalent = toInt32(number(e));
        break;
    case tagExposureMode:
        m.exposureMode = toInt32(number(e));
        break;
    case tagWhiteBalance:
        m.whiteBalance = toInt32(number(e));
        break;
    case tagDigitalZoomRatio:
        m.digitalZoomRatio = float(number(e));
        break;
    case tagFocalLengthIn35mmFilm:
        m.focalLength35mm = int32_t(toUint32(number(e)));
        break;
    case tagSubjectDistanceRange:
        m.subjectDistanceRange = toInt32(number(e));
        break;
    default:
        break;
    }
}

void ExifBlockParser::handleDate(const Entry& e)
{
    auto& m = metadata;
    // A first character that is no digit means no usable date is stored yet, as with an empty
    // field or one filled with blanks.
    if (!std::isdigit(uint8_t(m.dateTime[0])))
        copyText(m.dateTime, e.value, e.byteCount, 19);

    if (m.numDateOffsets < 10)
        m.dateOffsets[m.numDateOffsets++] = uint32_t(e.valueOffset);
    else
        reportJpegProblem("More than %d date fields in Exif.  This is nuts", 10, 0);
}

void ExifBlockParser::handleUserComment(Entry& e)
{
    auto& m = metadata;
    if (m.comment[0] != 0)
        return;

    // Trailing spaces are turned into NULs inside the caller's block itself, so that copyText
    // stops before them.
    for (uint64_t a = e.byteCount; a > 0; --a)
    {
        if (e.value[a - 1] != ' ')
            break;
        e.value[a - 1] = 0;
    }

    uint64_t n = std::min<uint64_t>(e.byteCount, length - e.valueOffset);
    n = std::min<uint64_t>(n, 1999);

    // A comment may open with an 8-byte character code. The text starts at the first byte from 5
    // to 9 that is neither NUL nor space: after ASCII and three NULs, byte 8 is the first letter.
    if (n >= 6 && std::memcmp(e.value, "ASCII", 5) == 0)
    {
        for (uint64_t a = 5; a < 10 && a < n; ++a)
        {
            if (e.value[a] != 0 && e.value[a] != ' ')
            {
                copyText(m.comment, e.value + a, n - a, 1999);
                break;
            }
        }
    }
    else
    {
        copyText(m.comment, e.value, n, 1999);
    }
}

void ExifBlockParser::followDirectoryLink(const Entry& e, int nesting)
{
    // The four bytes are taken as the directory's offset from base, whatever format the entry
    // claims.
    const uint64_t link = uint32_t(readExif32(e.value));
    if (link > length)
        reportJpegProblem("Illegal Exif or interop ofset directory link", 0, 0);
    else
        parseDirectory(link, nesting + 1);
}

// Reads the GPS directory in one flat pass. It opens no further directories, so it needs neither
// the nesting limit nor the list of visited ones.
void ExifBlockParser::parseGpsDirectory(uint64_t dirOffset)
{
    auto& m = metadata;
    if (dirOffset + 2 > length)
        return;

    m.gpsPresent = 1;
    // Place 0 holds the hemisphere letter, place 1 a space, and the coordinate starts at 2. The
    // tags may come in any order, and a missing one leaves its question mark.
    std::strcpy(m.gpsLatitude, "? ?");
    std::strcpy(m.gpsLongitude, "? ?");
    m.gpsAltitude[0] = 0;

    const int numEntries = readExif16(base + dirOffset);
    for (int i = 0; i < numEntries; ++i)
    {
        const uint64_t entryOffset = dirOffset + 2 + 12 * uint64_t(i);
        if (entryOffset + 12 > length)
        {
            reportJpegProblem("GPS info directory goes past end of exif", 0, 0);
            return;
        }
        uint8_t* entry = base + entryOffset;
        Entry e;
        e.tag = readExif16(entry);
        e.format = readExif16(entry + 2);
        e.components = uint32_t(readExif32(entry + 4));
        if (e.format < 1 || e.format >= numFormats)
        {
            reportJpegProblem("Illegal number format %d for Exif gps tag %04x", e.format, e.tag);
            continue;
        }
        e.byteCount = uint64_t(e.components) * uint64_t(bytesPerFormat[e.format]);
        if (e.byteCount > 4)
        {
            const uint64_t offset = uint32_t(readExif32(entry + 8));
            if (offset + e.byteCount > length)
            {
                reportJpegProblem("Illegal value pointer for Exif gps tag %04x", e.tag, 0);
                continue;
            }
            e.value = base + offset;
        }
        else
        {
            e.value = entry + 8;
        }

        switch (e.tag)
        {
        case 1:
            m.gpsLatitude[0] = char(e.value[0]);
            break;
        case 3:
            m.gpsLongitude[0] = char(e.value[0]);
            break;
        case 5:
            // The sign takes place 0 and tag 6 writes the number from place 1. Until tag 5 arrives
            // place 0 is NUL, so the altitude reads as empty.
            m.gpsAltitude[0] = e.value[0] != 0 ? '-' : ' ';
            break;
        case 6:
            std::snprintf(m.gpsAltitude + 1, sizeof(m.gpsAltitude) - 1, "%.2fm", number(e));
            break;
        case 2:
        case 4:
        {
            if (e.format != 5)
                reportJpegProblem("Inappropriate format (%d) for Exif GPS coordinates!", e.format, 0);

            const int componentSize = bytesPerFormat[e.format];
            double values[3] = {};
            int precision[3] = {};
            for (int a = 0; a < 3; ++a)
            {
                if (uint64_t(a + 1) * uint64_t(componentSize) > e.byteCount)
                    break;
                const uint8_t* component = e.value + a * componentSize;
                values[a] = exifValueAsDouble(component, e.format);
                if (e.format == 5 || e.format == 10)
                {
                    uint32_t denominator = uint32_t(readExif32(component + 4));
                    // The number of decimals follows the size of the denominator: 100 gives 2, 1
                    // gives 0, and 6 is the most.
                    while (denominator >= 10 && precision[a] < 6)
                    {
                        denominator /= 10;
                        ++precision[a];
                    }
                }
            }

            char pattern[64];
            // The width counts two whole digits, the point and the decimals, or just 2 without
            // decimals. Precisions 0, 0 and 2 give the pattern %02.0fd %02.0fm %05.2fs, so 48, 51
            // and 29.5 print as 48d 51m 29.50s.
            auto width = [](int p) { return p != 0 ? p + 3 : 2; };
            std::snprintf(pattern, sizeof(pattern), "%%0%d.%dfd %%0%d.%dfm %%0%d.%dfs", width(precision[0]),
                          precision[0], width(precision[1]), precision[1], width(precision[2]), precision[2]);
            char text[200];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(text, sizeof(text), pattern, values[0], values[1], values[2]);
#pragma GCC diagnostic pop
            char* target = e.tag == 2 ? m.gpsLatitude : m.gpsLongitude;
            // The 3 bytes kept back are for the letter, the space and the terminator.
            copyText(target + 2, reinterpret_cast<const uint8_t*>(text), sizeof(text), sizeof(m.gpsLatitude) - 3);
            break;
        }
        default:
            break;
        }
    }
}

// Reads the Canon note as a directory whose value offsets count from base like those of the rest
// of the block. The read helpers take their order from motorolaOrder, so each return after the
// switch has to restore it.
void ExifBlockParser::parseCanonMakerDirectory(uint64_t noteOffset)
{
    auto& m = metadata;
    if (noteOffset + 2 > length)
        return;

    // Canon notes are little-endian whatever the block's order.
    const bool savedOrder = motorolaOrder;
    motorolaOrder = false;

    const int numEntries = readExif16(base + noteOffset);
    const uint64_t dirEnd = noteOffset + 2 + 12 * uint64_t(numEntries);
    if (dirEnd > length)
    {
        reportJpegProblem("Illegally sized Exif makernote subdir (%d entries)", numEntries, 0);
        motorolaOrder = savedOrder;
        return;
    }

    for (int i = 0; i < numEntries; ++i)
    {
        uint8_t* entry = base + noteOffset + 2 + 12 * uint64_t(i);
        const int tag = readExif16(entry);
        const int format = readExif16(entry + 2);
        const uint32_t components = uint32_t(readExif32(entry + 4));
        if (format < 1 || format >= numFormats)
        {
            reportJpegProblem("Illegal Exif number format %d for maker tag %04x", format, tag);
            continue;
        }
        if (components > 65536)
        {
            reportJpegProblem("Too many components (%d) for Exif maker tag %04x", int(components), tag);
            continue;
        }
        const uint64_t byteCount = uint64_t(components) * uint64_t(bytesPerFormat[format]);
        uint8_t* value = entry + 8;
        if (byteCount > 4)
        {
            const uint64_t offset = uint32_t(readExif32(entry + 8));
            if (offset + byteCount > length)
            {
                reportJpegProblem("Illegal value pointer for Exif maker tag %04x", tag, 0);
                continue;
            }
            value = base + offset;
        }

        // Component 16 is at byte 32, so 34 bytes are needed; the component count alone would not
        // do, since the entry may declare a one-byte format. Each code then doubles the value: 16
        // gives 50, 18 gives 200 and 24 gives 12800.
        if (tag == 1 && components > 16 && byteCount >= 34)
        {
            const int isoCode = readExif16(value + 32);
            if (isoCode >= 16 && isoCode <= 24)
                m.isoEquivalent = 50 << (isoCode - 16);
        }
        if (tag == 4 && format == 3)
        {
            if (components > 7)
            {
                // Component 7 is at byte 14. Its codes are translated to the numbering of
                // lightSource: 3 stays 3 while 4 becomes 2, and codes not listed leave the field
                // as it was.
                switch (readExif16(value + 14))
                {
                case 1:
                case 2:
                    m.lightSource = 1;
                    break;
                case 3:
                    m.lightSource = 3;
                    break;
                case 4:
                    m.lightSource = 2;
                    break;
                case 5:
                    m.lightSource = 4;
                    break;
                default:
                    break;
                }
            }
            // Applies only while no positive distance is known. A stored 250 becomes 2.5, and
            // 65535 becomes -1.
            if (components > 19 && m.subjectDistance <= 0)
            {
                const int distance = readExif16(value + 38);
                m.subjectDistance = distance == 65535 ? -1.0f : float(distance) / 100.0f;
            }
        }
    }
    motorolaOrder = savedOrder;
}
} // namespace

JpegMetadata& getJpegMetadata() noexcept
{
    return metadata;
}

void clearJpegMetadata() noexcept
{
    // Zeroing by bytes requires JpegMetadata to hold plain data only. It also wipes fileName, so a
    // name for the error messages must be set afterwards.
    std::memset(&metadata, 0, sizeof(metadata));
    numOrientations = 0;
}

int getExifOrientationSlots(ExifOrientationSlot* slots) noexcept
{
    // The caller's array needs room for two entries. The offsets count from the start of the
    // section given to parseExifSection.
    for (int i = 0; i < numOrientations; ++i)
        slots[i] = orientationSlots[i];
    return numOrientations;
}

void writeExif16(uint8_t* p, int value) noexcept
{
    // Uses the order of the block parsed last, so changes to a section belong before another one
    // is parsed.
    if (motorolaOrder)
        p[0] = uint8_t(value >> 8), p[1] = uint8_t(value);
    else
        p[0] = uint8_t(value), p[1] = uint8_t(value >> 8);
}

int parseExifDateTime(std::tm& calendar, const char* text) noexcept
{
    int a = 0, b = 0, c = 0, hour = 0, minute = 0, second = 0;
    // Any single character may separate the date parts, so 2004:05:06 10:20:30 and
    // 2004-05-06T10:20:30 both give six numbers. Seconds may be absent, hence the minimum of five.
    // On failure calendar is left untouched.
    const int numbers = std::sscanf(text, "%d%*c%d%*c%d%*c%d:%d:%d", &a, &b, &c, &hour, &minute, &second);
    if (numbers < 5)
        return 0;
    // Year first is the usual order. In the exception below, 05.06.2004 10:20 gives a = 5 and c =
    // 2004 and becomes 6 May.
    int year = a, month = b, day = c;
    // "month.day.year hh:mm" as some cameras write it.
    if (a <= 12 && c > 2000 && std::strlen(text) > 2 && text[2] == '.')
        month = a, day = b, year = c;
    calendar = {};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = numbers >= 6 ? second : 0;
    // No weekday is -1, so a caller can tell whether mktime filled it in; the -1 for tm_isdst asks
    // mktime to work out daylight saving itself.
    calendar.tm_wday = -1;
    calendar.tm_isdst = -1;
    return 1;
}

int readExif16(const uint8_t* p) noexcept
{
    return motorolaOrder ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
}

int32_t readExif32(const uint8_t* p) noexcept
{
    // Built in uint32_t so that no byte is shifted into the sign bit of an int. Callers reading an
    // offset cast the result back to unsigned, or a high one would turn negative when widened to
    // 64 bits.
    const uint32_t v = motorolaOrder ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                                     : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    return int32_t(v);
}

void writeExif32(uint8_t* p, int32_t value) noexcept
{
    const uint32_t v = uint32_t(value);
    if (motorolaOrder)
    {
        p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
    }
    else
    {
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
    }
}

// Turns the first component at value into a double. The caller has to make sure that enough bytes
// are there, as number does. Text and undefined formats end in the default branch, with a report
// and 0.
double exifValueAsDouble(const uint8_t* value, int format)
{
    switch (format)
    {
    case 1:
        return value[0];
    case 6:
        return int8_t(value[0]);
    case 3:
        return readExif16(value);
    case 8:
        return int16_t(readExif16(value));
    case 4:
        return uint32_t(readExif32(value));
    case 9:
        return readExif32(value);
    case 5:
    {
        const uint32_t num = uint32_t(readExif32(value)), den = uint32_t(readExif32(value + 4));
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case 10:
    {
        const int32_t num = readExif32(value), den = readExif32(value + 4);
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case 11:
    {
        float f;
        // The value may sit at an address not aligned for a float, so it is copied out, not read
        // through a cast pointer.
        std::memcpy(&f, value, sizeof(f));
        return f;
    }
    case 12:
    {
        double d;
        std::memcpy(&d, value, sizeof(d));
        return d;
    }
    default:
        reportJpegProblem("Illegal format code %d in Exif header", format, 0);
        return 0;
    }
}

// Writes a warning to stderr and returns, leaving it to the caller whether to go on. The format
// may use up to two int conversions; printf ignores arguments it does not need.
void reportJpegProblem(const char* format, int a, int b)
{
    std::fputs("\nNonfatal Error : ", stderr);
    if (metadata.fileName[0] != 0)
        std::fprintf(stderr, "'%s' ", metadata.fileName);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::fprintf(stderr, format, a, b);
#pragma GCC diagnostic pop
    std::fputs("\n", stderr);
}

// Expects the section with its two length bytes in front: the Exif mark at 2, the byte order at 8,
// the number 0x2A at 10 and the first directory's offset at 12. The 16 bytes required cover all of
// these.
void parseExifSection(uint8_t* section, size_t length)
{
    if (length < 16 || std::memcmp(section + 2, "Exif\0\0", 6) != 0)
    {
        reportJpegProblem("Incorrect Exif header", 0, 0);
        return;
    }
    if (std::memcmp(section + 8, "II", 2) == 0)
        motorolaOrder = false;
    else if (std::memcmp(section + 8, "MM", 2) == 0)
        motorolaOrder = true;
    else
    {
        reportJpegProblem("Invalid Exif alignment marker.", 0, 0);
        return;
    }
    // Also confirms the byte order, since the wrong one would read 0x2A00.
    if (readExif16(section + 10) != 0x2A)
    {
        reportJpegProblem("Invalid Exif start (1)", 0, 0);
        return;
    }

    const int64_t firstOffset = uint32_t(readExif32(section + 12));
    // Offsets 8 to 16 are accepted silently, smaller ones refused, larger ones reported but still
    // parsed up to length - 16: in a section of 100 bytes, 40 gets a warning and 90 is refused.
    if (firstOffset < 8 || firstOffset > 16)
    {
        if (firstOffset < 16 || firstOffset > int64_t(length) - 16)
        {
            reportJpegProblem("invalid offset for first Exif IFD value", 0, 0);
            return;
        }
        reportJpegProblem("Suspicious offset of first Exif IFD value", 0, 0);
    }

    // Working values of the previous block are dropped here; the metadata is not, so several
    // sections of one image add up.
    exifImageWidth = 0;
    focalPlaneXResolution = 0;
    focalPlaneUnitsMm = 0;
    numOrientations = 0;

    ExifBlockParser parser(section + 8, length - 8);
    parser.parseDirectory(uint64_t(firstOffset), 0);

    // Decided only now, as each directory can still push largestExifOffset up; this replaces the 0
    // set in parseDirectory.
    metadata.thumbnailAtEnd = metadata.thumbnailOffset >= metadata.largestExifOffset ? 1 : 0;

    if (focalPlaneXResolution != 0 && exifImageWidth != 0)
    {
        // Pixels times millimetres per unit, divided by pixels per unit: 3000 * 25.4 / 10000 is
        // 7.62 mm. A focal length of 10 mm then gives 10 / 7.62 * 36 = 47.2, rounded to 47, 36 mm
        // being the width of a film frame.
        metadata.ccdWidth = float(exifImageWidth * focalPlaneUnitsMm / focalPlaneXResolution);
        if (metadata.focalLength != 0 && metadata.focalLength35mm == 0 && metadata.ccdWidth != 0)
            metadata.focalLength35mm = toInt32(metadata.focalLength / metadata.ccdWidth * 36 + 0.5);
    }
}

//==================================================================================================

namespace
{
// Walks the directories and sets orientation entries to 1 in place. It carries its own byte order
// and visited list, so the state shared by the parser and the read helpers is not disturbed.
struct OrientationResetter
{
    uint8_t* tiff;
    uint64_t length;
    bool motorola;
    int changed = 0;
    std::vector<uint64_t> visited;

    uint32_t read16(const uint8_t* p) const { return motorola ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]; }
    uint32_t read32(const uint8_t* p) const
    {
        return motorola ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                        : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }

    // Follows the Exif directory and the link to the next one, so the thumbnail's orientation is
    // reset as well as the main one. An offset that is out of range or already visited ends that
    // branch without a report.
    void walk(uint64_t dirOffset, int depth)
    {
        if (depth >= maxNesting || dirOffset + 2 > length)
            return;
        if (std::find(visited.begin(), visited.end(), dirOffset) != visited.end())
            return;
        visited.push_back(dirOffset);

        const uint32_t numEntries = read16(tiff + dirOffset);
        const uint64_t dirEnd = dirOffset + 2 + 12 * uint64_t(numEntries);
        if (dirEnd > length)
            return;
        for (uint32_t i = 0; i < numEntries; ++i)
        {
            uint8_t* entry = tiff + dirOffset + 2 + 12 * uint64_t(i);
            const uint32_t tag = read16(entry), format = read16(entry + 2), count = read32(entry + 4);
            if (tag == tagOrientation && count >= 1)
            {
                uint8_t* v = entry + 8;
                if (format == 3 || format == 8)
                {
                    // Writes a 16-bit 1: bytes 00 01 in Motorola order, 01 00 otherwise. The other
                    // two value bytes are left alone.
                    v[0] = motorola ? 0 : 1, v[1] = motorola ? 1 : 0;
                    ++changed;
                }
                else if (format == 4 || format == 9)
                {
                    std::memset(v, 0, 4);
                    // The lowest byte is the last of the four in Motorola order and the first
                    // otherwise.
                    v[motorola ? 3 : 0] = 1;
                    ++changed;
                }
                else if (format == 1 || format == 6)
                {
                    v[0] = 1;
                    ++changed;
                }
            }
            else if (tag == tagExifOffset && count == 1)
            {
                walk(read32(entry + 8), depth + 1);
            }
        }
        if (dirEnd + 4 <= length)
            if (const uint32_t link = read32(tiff + dirEnd); link != 0)
                walk(link, depth + 1);
    }
};
} // namespace

int resetExifOrientation(uint8_t* payload, size_t size) noexcept
{
    // Unlike parseExifSection this takes the payload without the two length bytes, so the mark is
    // at 0. The 14 bytes are the mark and the 8-byte TIFF header.
    if (payload == nullptr || size < 14 || std::memcmp(payload, "Exif\0\0", 6) != 0)
        return 0;
    uint8_t* tiff = payload + 6;
    const bool motorola = tiff[0] == 'M' && tiff[1] == 'M';
    if (!motorola && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return 0;

    OrientationResetter resetter{tiff, uint64_t(size - 6), motorola, 0, {}};
    if (resetter.read16(tiff + 2) != 0x2A)
        return 0;
    // The walk checks the start offset itself, so one out of range simply gives 0 changes.
    resetter.walk(resetter.read32(tiff + 4), 0);
    return resetter.changed;
}
