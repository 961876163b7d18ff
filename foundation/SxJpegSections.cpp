/*
 * Reads a JPEG stream marker by marker into one process-wide list of sections, fills the metadata
 * record from them on the way, and can edit that list and write it back as a file. Control runs
 * from the path-based reader through the marker loop, which stores a segment first and then lets
 * its marker code decide whether it feeds the record, stays or is dropped again. The editing calls
 * work on what the last read left behind, so the order is discard, read, edit, write. Writing also
 * needs a read that kept the image data, which must remain the last section. List, flag, last
 * error and record are shared without locking here.
 */
#include "foundation/SxJpegSections.h"

#include "platform/KeptFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

namespace
{
// In file order after a read. When haveAll is set by the read, the last element is the image data,
// which has no marker or length field of its own; the functions that drop sections in place
// therefore spare the last element.
std::vector<JpegSection> sections;
bool haveAll = false; // the compressed image data was kept too
const char* lastFatal = "";

// The example quantisation tables of the JPEG standard (Annex K), in zigzag order, against which a
// file's luminance table is compared to estimate the quality it was written with.
constexpr int zigzagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int standardLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

/** A condition that ends the operation at once. Nothing is shown: the caller carries on with what
    the record holds. */
int fatalJpegError(const char* message)
{
    // Only the pointer is stored, so a message must outlive the call; the string literals passed
    // in this code do. The 0 lets callers return the failure in one statement.
    lastFatal = message;
    return 0;
}

void readFrameHeader(const JpegSection& s, int marker)
{
    // Indexes up to 7 are read below: length field, precision byte, height, width, component
    // count. A shorter segment leaves the record unchanged. Height bytes 01 E0 give 480.
    if (s.size < 8)
        return;
    auto& m = getJpegMetadata();
    m.height = uint32_t((s.data[3] << 8) | s.data[4]);
    m.width = uint32_t((s.data[5] << 8) | s.data[6]);
    m.isColour = s.data[7] == 3 ? 1 : 0;
    m.process = marker;
}

// Compares the luminance table with the standard one and turns the average ratio into a quality
// from the usual scaling rule run backwards. Without a complete table 0 the earlier estimate
// stays.
void estimateJpegQuality(const JpegSection& s)
{
    const uint8_t* d = s.data.data();
    size_t pos = 2;
    // One segment can hold several tables back to back, each led by a byte with the precision in
    // its high half and the index in its low half. Tables other than index 0 are stepped over, and
    // a truncated one ends the loop.
    while (pos < s.size)
    {
        const bool sixteenBit = (d[pos] >> 4) != 0;
        const int index = d[pos] & 15;
        ++pos;
        const size_t tableBytes = sixteenBit ? 128 : 64;
        if (pos + tableBytes > s.size)
            return;

        if (index == 0)
        {
            double sum = 0;
            bool allOnes = true;
            for (int k = 0; k < 64; ++k)
            {
                const int v = sixteenBit ? (d[pos + 2 * k] << 8) | d[pos + 2 * k + 1] : d[pos + k];
                // The file stores values in zigzag order, while standardLuminance is indexed by
                // natural row position. For k = 2 the map gives 8, where the standard value is 12,
                // so a stored 6 adds 50 percent.
                sum += 100.0 * v / standardLuminance[zigzagToNatural[k]];
                allOnes = allOnes && v == 1;
            }
            const double scale = sum / 64;
            // The scaling rule is 200 - 2q percent from quality 50 upwards and 5000 / q below it.
            // An average of 50 gives (200 - 50) / 2 = 75, and 200 gives 5000 / 200 = 25. A table
            // of ones is named 100 outright, since its average is above zero and the formula would
            // stay below 100. The division is reached only with a scale above 100, so never with
            // zero.
            const double quality = allOnes ? 100.0 : scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
            getJpegMetadata().qualityEstimate = int32_t(quality + 0.5);
        }
        pos += tableBytes;
    }
}

// Copies the text after the length field, cut to the record's buffer. CR LF becomes LF, while a
// lone CR and other control characters except tab and LF become '?'. Bytes from 128 up pass
// unchanged because c is unsigned.
void storeJpegComment(const JpegSection& s)
{
    auto& m = getJpegMetadata();
    const size_t length = std::min<size_t>(s.size, sizeof(m.comment));
    size_t n = 0;
    // Starting at 2 skips the length field, and the bound on n keeps one byte free for the closing
    // NUL. The look-ahead for LF is checked against length too, so it cannot run past the segment.
    for (size_t i = 2; i < length && n < sizeof(m.comment) - 1; ++i)
    {
        const uint8_t c = s.data[i];
        if (c == '\r' && i + 1 < length && s.data[i + 1] == '\n')
            continue;
        m.comment[n++] = (c >= 32 || c == '\t' || c == '\n') ? char(c) : '?';
    }
    m.comment[n] = 0;
    m.commentWidth = 0;
}
} // namespace

const std::vector<JpegSection>& getJpegSections() noexcept
{
    return sections;
}

std::recursive_mutex& jpegSectionsLock() noexcept
{
    // Created on first use, which the language makes thread-safe. Nothing in this code takes the
    // lock itself: the caller holds it across discard, read and every use of the results. Being
    // recursive, it can be taken again by the thread that holds it.
    static std::recursive_mutex lock;
    return lock;
}

void forgetJpegData()
{
    sections.clear();
    // Clearing frees the bytes of each section but may keep the list's own allocation; this asks
    // for that back as well. Pointers and references to single sections are invalid from here on.
    sections.shrink_to_fit();
    haveAll = false;
    lastFatal = "";
    clearJpegMetadata();
}

bool jpegSectionsHaveAll() noexcept
{
    return haveAll;
}

const char* lastFatalJpegError() noexcept
{
    return lastFatal;
}

void discardJpegSections()
{
    forgetJpegData();
}

// Each round finds a marker code, reads the length, stores the whole segment and then switches on
// the code. The loop ends only by returning. Sections stored before a failure stay in the list,
// and readJpegFileSections decides whether they survive.
int scanJpegMarkers(std::FILE* file, int mode)
{
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8)
        return 0;

    auto& m = getJpegMetadata();
    // Defaults for a file without a usable JFIF header: 300 dots per inch, unit 1 being the inch.
    // writeJpegSections falls back on these values when the Exif data gives no unit.
    m.jfifXDensity = m.jfifYDensity = 300;
    m.jfifUnits = 1;
    m.orientation = 0;
    bool haveComment = false;

    for (;;)
    {
        int marker = 0, bytesBefore = 0, previous = 0;
        for (;;)
        {
            const int c = std::fgetc(file);
            if (c == EOF)
                return fatalJpegError("Unexpected end of file");
            // FF may be repeated as fill, so the code is the first other byte after an FF. In FF
            // FF C4 the marker is C4 and bytesBefore is 2, one of them padding.
            if (previous == 0xFF && c != 0xFF)
            {
                marker = c;
                break;
            }
            previous = c;
            ++bytesBefore;
        }
        // A plain marker already counts 1 for its own FF, hence the minus one in the report. Short
        // padding goes unreported; the first count to be reported is 10.
        if (bytesBefore > 10)
            reportJpegProblem("Extraneous %d padding bytes before section %02X", bytesBefore - 1, marker);

        const int hi = std::fgetc(file);
        const int lo = std::fgetc(file);
        if (hi == EOF || lo == EOF)
            return fatalJpegError("Unexpected end of file");
        const uint32_t length = uint32_t((hi << 8) | lo);
        // The length includes its own two bytes. Anything smaller would make the unsigned length -
        // 2 below wrap to a huge read.
        if (length < 2)
            return fatalJpegError("invalid marker");

        if (sections.size() >= maxJpegSections)
            return fatalJpegError("More than 10000 sections");
        JpegSection section;
        section.data.resize(length);
        section.data[0] = uint8_t(hi);
        section.data[1] = uint8_t(lo);
        if (std::fread(section.data.data() + 2, 1, length - 2, file) != length - 2)
            return fatalJpegError("Premature end of file?");
        section.type = marker;
        section.size = length;
        sections.push_back(std::move(section));
        // Both s and d are good only until the list grows or drops this element. The cases below
        // that push or pop do not use them afterwards.
        JpegSection& s = sections.back();
        const uint8_t* d = s.data.data();

        switch (marker)
        {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            readFrameHeader(s, marker);
            break;

        case 0xD9:
            std::fputs("No image in jpeg!\n", stderr);
            return 0;

        case 0xDA:
            // The start-of-scan header itself is already stored as a section. Without this flag it
            // ends the list, haveAll stays false and the sections cannot be written back.
            if ((mode & jpegReadImage) != 0)
            {
                const long start = std::ftell(file);
                if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
                    return fatalJpegError("could not read the rest of the image");
                const long end = std::ftell(file);
                // Seeking to the end and back gives the size, so the limit is tested before any
                // memory is taken. A failed ftell returns -1 and is caught by end < start.
                if (end < start || std::fseek(file, start, SEEK_SET) != 0)
                    return fatalJpegError("could not read the rest of the image");
                if (end - start > maxJpegImageDataBytes)
                    return fatalJpegError("Image data larger than 536870912 bytes");
                JpegSection rest;
                rest.data.resize(size_t(end - start));
                if (std::fread(rest.data.data(), 1, rest.data.size(), file) != rest.data.size())
                    return fatalJpegError("could not read the rest of the image");
                rest.type = JpegSection::typeImageData;
                rest.size = uint32_t(rest.data.size());
                sections.push_back(std::move(rest));
                haveAll = true;
            }
            return 1;

        case 0xDB:
            estimateJpegQuality(s);
            break;

        case 0xE0:
            if (length < 7 || std::memcmp(d + 2, "JFIF\0", 5) != 0)
                std::fputs("Header missing JFIF marker\n", stderr);
            if (length >= 16)
            {
                // Counted from the length field, the unit is byte 9 and the densities are the
                // big-endian pairs at 10 and 12; 00 48 means 72.
                m.jfifPresent = 1;
                m.jfifUnits = d[9];
                m.jfifXDensity = uint16_t((d[10] << 8) | d[11]);
                m.jfifYDensity = uint16_t((d[12] << 8) | d[13]);
            }
            else
            {
                std::fputs("Jfif header too short\n", stderr);
            }
            // The values now live in the record, so the segment is not kept; writeJpegSections
            // builds a new header from them when one is needed.
            sections.pop_back();
            break;

        case 0xE1:
            // Exif and XMP share the APP1 code and are told apart by their first bytes. XMP gets
            // its own type so that a search for APP1 does not find it. Other APP1 segments, and
            // all of them without the metadata flag, are dropped.
            if ((mode & jpegReadMetadata) != 0 && length >= 6 && std::memcmp(d + 2, "Exif", 4) == 0)
                parseExifSection(s.data.data(), length);
            else if ((mode & jpegReadMetadata) != 0 && length >= 7 && std::memcmp(d + 2, "http:", 5) == 0)
                s.type = JpegSection::typeXmp;
            else
                sections.pop_back();
            break;

        case 0xED:
            if ((mode & jpegReadMetadata) == 0)
                sections.pop_back();
            break;

        case 0xFE:
            // Only the first comment reaches the record and the list; later ones are dropped.
            if ((mode & jpegReadMetadata) != 0 && !haveComment)
            {
                storeJpegComment(s);
                haveComment = true;
            }
            else
            {
                sections.pop_back();
            }
            break;

        // Huffman tables, restart intervals, other application segments and the like stay as read,
        // so that a write-back can reproduce them.
        default:
            break;
        }
    }
}

int readJpegFileSections(const char* path, int mode)
{
    std::FILE* file = platform::openRegularFileStream(path);
    if (file == nullptr)
    {
        std::fprintf(stderr, "can't open '%s'\n", path);
        return 0;
    }

    // The file's own facts, for the reports.
    auto& m = getJpegMetadata();
    std::strncpy(m.fileName, path, sizeof(m.fileName) - 1);
    // strncpy leaves no NUL when the path fills the buffer, so the last byte is set by hand.
    m.fileName[sizeof(m.fileName) - 1] = 0;
    struct stat status = {};
    if (::stat(path, &status) == 0)
    {
        // Sizes that do not fit 32 bits are held at the largest value instead of wrapping round to
        // a small one. If stat fails, size and time are left as they were.
        m.fileSize = uint32_t(std::min<int64_t>(status.st_size, int64_t(UINT32_MAX)));
        m.fileTime = int64_t(status.st_mtime);
    }

    int result = scanJpegMarkers(file, mode);
    if (result == 0)
    {
        // Mode 5 accepts any file that opens, with whatever was collected before the scan stopped.
        // For other modes a result of 0 clears everything below, the file name and size included.
        if (mode == (jpegReadMetadata | jpegReadAnyFile))
            result = 1;
        else
            std::fprintf(stderr, "Not JPEG: %s\n", path);
    }
    std::fclose(file);

    if (result == 0)
        forgetJpegData();
    return result;
}

//==================================================================================================
// Editing the sections of the last read

std::vector<JpegSection>& getMutableJpegSections() noexcept
{
    // Changes made through this reference do not update haveAll or the record. The image data has
    // to stay last, because writeJpegSections writes the last section without a marker.
    return sections;
}

namespace
{
constexpr int markerApp0 = 0xE0, markerApp1 = 0xE1, markerIptc = 0xED, markerComment = 0xFE;

void putBigEndian16(uint8_t* p, uint32_t value)
{
    // Only the low 16 bits are stored: 134 becomes 00 86.
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

bool isListedType(int type)
{
    // The first range includes C4, the Huffman tables, which a decoder needs as much as the frame
    // header. C8 and CC are left out.
    if ((type >= 0xC0 && type <= 0xC7) || (type >= 0xC9 && type <= 0xCB) || (type >= 0xCD && type <= 0xCF))
        return true;
    if (type >= 0xD8 && type <= 0xDB)
        return true;
    for (int listed : {0xDD, markerApp0, markerApp1, markerIptc, markerComment, int(JpegSection::typeXmp)})
        if (type == listed)
            return true;
    return false;
}

/** The first Exif APP1 section (an APP1 that holds XMP has its own type), or null. */
JpegSection* findExifSection()
{
    for (auto& s : sections)
        if (s.type == markerApp1 && s.size >= 8 && std::memcmp(s.data.data() + 2, "Exif", 4) == 0)
            return &s;
    return nullptr;
}

/** The thumbnail of the Exif section lies within it: its first byte, else null. */
uint8_t* thumbnailBytes(JpegSection& exif)
{
    const auto& m = getJpegMetadata();
    // Thumbnail offsets count from the TIFF header, which lies 8 bytes into the section, after the
    // length field and "Exif" with two zero bytes. The sum is done in 64 bits so that large values
    // from a file cannot wrap past the check.
    if (m.thumbnailSize == 0 || uint64_t(m.thumbnailOffset) + m.thumbnailSize + 8 > exif.data.size())
        return nullptr;
    return exif.data.data() + 8 + m.thumbnailOffset;
}

} // namespace

int writeJpegSections(const char* path)
{
    if (!haveAll || sections.empty())
        return fatalJpegError("Can't write back - didn't read all");
    platform::KeptFileWriter file(path);
    if (file.failed())
        return fatalJpegError("Could not open file for write");
    // Put together here and written in one piece: a write that fails leaves the old file whole.
    std::vector<uint8_t> bytes{0xFF, 0xD8};
    const auto put = [&bytes](const void* data, size_t size)
    { bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + size); };
    if (sections.front().type != markerApp0 && sections.front().type != markerApp1)
    {
        // Without an Exif or JFIF header first, a JFIF header carries the resolution.
        auto& m = getJpegMetadata();
        // Exif units 2 (inch) and 3 (centimetre) map to JFIF units 1 and 2. The clamp keeps the
        // conversion to 16 bits in range.
        if (m.resolutionUnit == 2 || m.resolutionUnit == 3)
        {
            m.jfifUnits = uint8_t(m.resolutionUnit - 1);
            m.jfifXDensity = uint16_t(std::clamp(m.xResolution, 0.0f, 65535.0f));
            m.jfifYDensity = uint16_t(std::clamp(m.yResolution, 0.0f, 65535.0f));
        }
        // The length 0x10 covers everything after the marker. The unit sits at index 11, the
        // densities follow at 12 and 14, and the last two bytes stay zero, meaning no thumbnail.
        uint8_t jfif[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, m.jfifUnits};
        putBigEndian16(jfif + 12, m.jfifXDensity);
        putBigEndian16(jfif + 14, m.jfifYDensity);
        put(jfif, sizeof jfif);
    }
    for (size_t i = 0; i + 1 < sections.size(); ++i)
    {
        const JpegSection& s = sections[i];
        // The low byte is the real marker code: XMP, kept as 0x10E1, goes out as E1 again. The
        // section's data already begins with its length field, so nothing else is added.
        const uint8_t marker[] = {0xFF, uint8_t(s.type & 0xFF)};
        put(marker, sizeof marker);
        put(s.data.data(), s.data.size());
    }
    const JpegSection& last = sections.back();
    // The image data follows its start-of-scan header directly, so it is written bare.
    put(last.data.data(), last.data.size());
    file.write(bytes.data(), bytes.size());
    const bool ok = file.commit().succeeded();
    return ok ? 1 : 0;
}

void keepOnlyMetadataSections()
{
    std::vector<JpegSection> kept;
    for (int type : {markerApp1, markerComment, markerIptc, int(JpegSection::typeXmp)})
    {
        // The list is searched once per type, so the result follows the order of the types and not
        // that of the file. For APP1 the "Exif" text must match as well.
        auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const JpegSection& s)
                                  {
                                      if (s.type != type)
                                          return false;
                                      return type != markerApp1 ||
                                             (s.size >= 8 && std::memcmp(s.data.data() + 2, "Exif", 4) == 0);
                                  });
        if (found != sections.end())
            kept.push_back(std::move(*found));
    }
    sections = std::move(kept);
    // The image data is gone, so writeJpegSections has to refuse from now on.
    haveAll = false;
}

int dropJpegSectionByMarker(int type)
{
    // Writing the bound as i + 1 keeps an empty list out of the loop, where size() - 1 would wrap.
    // Dropping shifts the later sections, so pointers to them must be fetched again.
    for (size_t i = 0; i + 1 < sections.size(); ++i)
        if (sections[i].type == type)
        {
            sections.erase(sections.begin() + long(i));
            return 1;
        }
    return 0;
}

int dropUnlistedJpegSections()
{
    if (sections.empty())
        return 0;
    // The partition is stable because the remaining segments must keep their file order. With E0,
    // E2, DB and image data, E2 moves behind DB and is erased, leaving E0, DB and the image data.
    // The empty check above makes end() - 1 valid.
    const auto keptEnd = std::stable_partition(sections.begin(), sections.end() - 1,
                                               [](const JpegSection& s) { return isListedType(s.type); });
    const long dropped = (sections.end() - 1) - keptEnd;
    sections.erase(keptEnd, sections.end() - 1);
    return dropped > 0 ? 1 : 0;
}

JpegSection* findJpegSectionByMarker(int type)
{
    for (auto& s : sections)
        if (s.type == type)
            return &s;
    return nullptr;
}

int insertJpegSection(int type, const uint8_t* data, uint32_t size)
{
    size_t position = 0;
    // With E1, E0, DB at the front, a comment lands at index 2, after both headers.
    if (type != markerApp1)
        while (position < 3 && position < sections.size() &&
               (sections[position].type == markerApp0 || sections[position].type == markerApp1))
            ++position;
    if (sections.size() < position)
        return fatalJpegError("Too few sections!");
    JpegSection section;
    // The bytes are copied before the list changes, so data may point into a kept section. The
    // length field inside data is taken as it is and must already agree with size.
    section.data.assign(data, data + size);
    section.type = type;
    section.size = size;
    sections.insert(sections.begin() + long(position), std::move(section));
    return 1;
}

int buildMinimalExif()
{
    // Intel order. Offsets from the TIFF header: IFD0 at 8 (DateTime, ExifOffset, link to IFD1),
    // the Exif directory at 38 (DateTimeOriginal), IFD1 at 56 (an empty thumbnail at 126), the two
    // date texts at 86 and 106.
    constexpr int total = 134, tiff = 8;
    constexpr uint32_t exifDirectory = 38, thumbnailDirectory = 56, dateText = 86, originalText = 106, thumbnail = 126;
    uint8_t block[total] = {};
    // The segment length is big-endian as in any JPEG marker, although the TIFF block after it is
    // little-endian.
    putBigEndian16(block, total);
    std::memcpy(block + 2, "Exif\0\0II\x2A\0", 10);
    const auto put16 = [&](uint32_t at, uint32_t v)
    { block[tiff + at] = uint8_t(v), block[tiff + at + 1] = uint8_t(v >> 8); };
    const auto put32 = [&](uint32_t at, uint32_t v)
    {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // A directory entry takes 12 bytes. A single long (format 4) is stored in the value field
    // itself, while the 20-byte texts (format 2) do not fit its four bytes, so there the value is
    // an offset from the TIFF header.
    const auto entry = [&](uint32_t at, uint32_t tag, uint32_t format, uint32_t count, uint32_t value)
    {
        put16(at, tag);
        put16(at + 2, format);
        put32(at + 4, count);
        put32(at + 8, value);
    };
    put32(4, 8);
    put16(8, 2);
    entry(10, 0x0132, 2, 20, dateText);
    entry(22, 0x8769, 4, 1, exifDirectory);
    put32(34, thumbnailDirectory);
    put16(exifDirectory, 1);
    entry(exifDirectory + 2, 0x9003, 2, 20, originalText);
    put32(exifDirectory + 14, 0);
    put16(thumbnailDirectory, 2);
    entry(thumbnailDirectory + 2, 0x0201, 4, 1, thumbnail);
    entry(thumbnailDirectory + 14, 0x0202, 4, 1, 0);
    put32(thumbnailDirectory + 26, 0);

    auto& m = getJpegMetadata();
    char date[20] = {};
    // The date must be taken before the record is parsed anew below. Copying 19 characters leaves
    // the twentieth byte as the NUL.
    if (m.numDateOffsets > 0)
        std::memcpy(date, m.dateTime, 19);
    else
        formatFileTime(date);
    std::memcpy(block + tiff + dateText, date, 20);
    std::memcpy(block + tiff + originalText, date, 20);

    dropJpegSectionByMarker(markerApp1);
    if (insertJpegSection(markerApp1, block, total) == 0)
        return 0;
    // The old block's offsets point into memory that is gone.
    m.numDateOffsets = 0;
    m.thumbnailOffset = m.thumbnailSize = m.largestExifOffset = 0;
    m.thumbnailSizeOffset = 0;
    // An APP1 is inserted at index 0, so front() is the new block. The kept copy is parsed and not
    // the local array, which ends with this function.
    parseExifSection(sections.front().data.data(), total);
    return 1;
}

const char* resetOrientationTags()
{
    ExifOrientationSlot slots[2];
    const int count = getExifOrientationSlots(slots);
    JpegSection* exif = findExifSection();
    if (count == 0 || exif == nullptr)
        return nullptr;
    // Every slot is checked before the first is written, so a bad format or an offset outside the
    // section leaves the block untouched.
    for (int i = 0; i < count; ++i)
    {
        const int format = slots[i].format;
        const int bytes = format == 1 || format == 6 ? 1 : format == 3 ? 2 : format == 4 || format == 9 ? 4 : 0;
        if (bytes == 0 || slots[i].offsetInSection + uint64_t(bytes) > exif->data.size())
            return nullptr;
    }
    for (int i = 0; i < count; ++i)
    {
        uint8_t* value = exif->data.data() + slots[i].offsetInSection;
        const int format = slots[i].format;
        if (format == 1 || format == 6)
            value[0] = 1;
        else if (format == 3)
            writeExif16(value, 1);
        else
            writeExif32(value, 1);
    }
    // The record still holds the orientation from the parse, so the caller learns which turn the
    // pixels need: a former 6 returns "rotate 90" though the block now says 1.
    const int orientation = getJpegMetadata().orientation;
    return exifOrientationName(orientation);
}

const char* exifOrientationName(int orientation)
{
    static constexpr const char* names[] = {"Undefined", "Normal",    "flip horizontal", "rotate 180", "flip vertical",
                                            "transpose", "rotate 90", "transverse",      "rotate 270"};
    return orientation >= 0 && orientation <= 8 ? names[orientation] : nullptr;
}

int replaceExifThumbnail(const char* path)
{
    auto& m = getJpegMetadata();
    JpegSection* exif = findExifSection();
    // Only a thumbnail that ends the block can change size without moving anything else.
    if (exif == nullptr || m.thumbnailSizeOffset <= 0 || m.thumbnailOffset == 0 || !m.thumbnailAtEnd ||
        uint64_t(m.thumbnailOffset) + 8 > exif->data.size() ||
        uint64_t(m.thumbnailSizeOffset) + 8 + 4 > exif->data.size())
    {
        if (path != nullptr)
            std::fputs("Image contains no thumbnail to replace - add is not possible\n", stderr);
        return 0;
    }
    std::vector<uint8_t> thumbnail;
    if (path != nullptr)
    {
        std::FILE* file = platform::openRegularFileStream(path);
        if (file == nullptr)
            return fatalJpegError("Could not read thumbnail file");
        uint8_t buffer[16384];
        size_t got = 0;
        // Reading stops once more than 65536 bytes are collected, enough for the size check below
        // to refuse the file without loading all of it.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && thumbnail.size() <= 65536)
            thumbnail.insert(thumbnail.end(), buffer, buffer + got);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed)
            return fatalJpegError("Could not read thumbnail file");
        // Adding the 8 leading bytes gives at most 65524, which fits the 16-bit length field. With
        // the thumbnail at offset 126 the largest one accepted is 65390 bytes.
        if (uint64_t(m.thumbnailOffset) + thumbnail.size() > 65516)
            return fatalJpegError("Thumbnail is too large to insert into exif header");
    }
    const size_t newSize = size_t(m.thumbnailOffset) + thumbnail.size() + 8;
    // Since the thumbnail ends the block, resizing cuts or extends nothing else; a null path
    // leaves the block ending at the thumbnail's offset. Offset 126 with 1000 new bytes gives
    // 1134.
    exif->data.resize(newSize);
    std::copy(thumbnail.begin(), thumbnail.end(), exif->data.begin() + 8 + long(m.thumbnailOffset));
    writeExif32(exif->data.data() + 8 + m.thumbnailSizeOffset, int32_t(thumbnail.size()));
    // The length field, the thumbnail length in the block, the section's size and the record must
    // all change together, or later edits and the written file would disagree.
    putBigEndian16(exif->data.data(), uint32_t(newSize));
    exif->size = uint32_t(newSize);
    m.thumbnailSize = uint32_t(thumbnail.size());
    return 1;
}

int writeExifThumbnailFile(const char* path)
{
    JpegSection* exif = findExifSection();
    const uint8_t* bytes = exif != nullptr ? thumbnailBytes(*exif) : nullptr;
    if (bytes == nullptr)
    {
        std::fputs("Image contains no thumbnail\n", stderr);
        return 0;
    }
    const size_t size = getJpegMetadata().thumbnailSize;
    bool ok = false;
    // Output to stdout is buffered, so a failure may show only at the flush; both results count.
    if (std::strcmp(path, "-") == 0)
        ok = std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0;
    else
    {
        platform::KeptFileWriter file(path);
        file.write(bytes, size);
        ok = file.commit().succeeded();
    }
    return ok ? 1 : fatalJpegError("Could not write thumbnail file");
}

void formatFileTime(char* buffer)
{
    const std::time_t time = std::time_t(getJpegMetadata().fileTime);
    std::tm local = {};
    localtime_r(&time, &local);
    // The text takes 19 characters and a NUL, so buffer must hold at least 20 bytes. It is the
    // same colon-separated form that Exif dates use, which lets buildMinimalExif store it
    // directly.
    std::strftime(buffer, 20, "%Y:%m:%d %H:%M:%S", &local);
}
