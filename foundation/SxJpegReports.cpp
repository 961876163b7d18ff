/*
 * Prints what is known about a JPEG to a stdio stream, and renames files and makes folders on
 * disk. The full report and the one-line summary both read the record that getJpegMetadata
 * returns, where a zero or an empty string mostly stands for a value the picture does not give.
 * IPTC printing instead walks raw section bytes handed in by its caller. Numeric codes become
 * words through constant tables that share one lookup, and each call chooses the text for a code
 * its table lacks. The renaming function builds its targets with joinFolderAndName, while folder
 * creation stands alone and tells its failures on stderr.
 */
#include "foundation/SxJpegReports.h"

#include "foundation/SxExif.h"
#include "foundation/SxJpegSections.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
struct Named
{
    int code;
    const char* name;
};

// Searches the table from the front, so the first entry with a code wins. The array is taken by
// reference so that its length is deduced and cannot disagree with the table. With the default for
// otherwise, an unknown code gives null, which the caller must test before printing.
template <size_t N> const char* nameOf(const Named (&table)[N], int code, const char* otherwise = nullptr)
{
    for (const auto& entry : table)
        if (entry.code == code)
            return entry.name;
    return otherwise;
}

// Each text starts with a space because it is appended straight to "Yes" or "No". The codes are
// whole flash values, not single bits, so 0x18 and 0x19 need an entry each although both read
// "(auto)".
constexpr Named flashModes[] = {
    {0x05, " (Strobe light not detected)"},
    {0x07, " (Strobe light detected)"},
    {0x09, " (manual)"},
    {0x0D, " (manual, return light not detected)"},
    {0x0F, " (manual, return light detected)"},
    {0x10, " (off)"},
    {0x18, " (auto)"},
    {0x19, " (auto)"},
    {0x1D, " (auto, return light not detected)"},
    {0x1F, " (auto, return light detected)"},
    {0x41, " (red eye reduction mode)"},
    {0x45, " (red eye reduction mode, return light not detected)"},
    {0x47, " (red eye reduction mode, return light detected)"},
    {0x49, " (manual, red eye reduction mode)"},
    {0x4D, " (manual, red eye reduction mode, return light not detected)"},
    {0x4F, " (red eye reduction mode, return light detected)"},
    {0x59, " (auto, red eye reduction mode)"},
    {0x5D, " (auto, red eye reduction mode, return light not detected)"},
    {0x5F, " (auto, red eye reduction mode, return light detected)"},
};

constexpr Named lightSources[] = {{1, "Daylight"}, {2, "Fluorescent"},  {3, "Incandescent"},
                                  {4, "Flash"},    {9, "Fine weather"}, {11, "Shade"}};

constexpr Named meteringModes[] = {{1, "average"}, {2, "center weight"}, {3, "spot"},   {4, "multi spot"},
                                   {5, "pattern"}, {6, "partial"},       {255, "other"}};

constexpr Named exposurePrograms[] = {{1, "Manual"},
                                      {2, "program (auto)"},
                                      {3, "aperture priority (semi-auto)"},
                                      {4, "shutter priority (semi-auto)"},
                                      {5, "Creative Program (based towards depth of field)"},
                                      {6, "Action program (based towards fast shutter speed)"},
                                      {7, "Portrait mode"},
                                      {8, "LandscapeMode"}};

constexpr Named exposureModes[] = {{1, "Manual"}, {2, "Auto bracketing"}};
constexpr Named focusRanges[] = {{1, "macro"}, {2, "close"}, {3, "distant"}};

// Keyed by the JPEG start-of-frame marker. 0xC4, 0xC8 and 0xCC are left out because those markers
// do not start a frame.
constexpr Named jpegProcesses[] = {{0xC0, "Baseline"},
                                   {0xC1, "Extended sequential"},
                                   {0xC2, "Progressive"},
                                   {0xC3, "Lossless"},
                                   {0xC5, "Differential sequential"},
                                   {0xC6, "Differential progressive"},
                                   {0xC7, "Differential lossless"},
                                   {0xC9, "Extended sequential, arithmetic coding"},
                                   {0xCA, "Progressive, arithmetic coding"},
                                   {0xCB, "Lossless, arithmetic coding"},
                                   {0xCD, "Differential sequential, arithmetic coding"},
                                   {0xCE, "Differential progressive, arithmetic coding"},
                                   {0xCF, "Differential lossless, arithmetic coding"}};

// These dataset numbers have this meaning in record 2 only; printIptcRecords looks them up for no
// other record.
constexpr Named iptcDatasets[] = {{0, "Record vers."},
                                  {3, "Object Type Ref"},
                                  {4, "Object Attribute Ref"},
                                  {5, "Object Name"},
                                  {7, "Edit Status"},
                                  {10, "Urgency"},
                                  {12, "Subject Reference"},
                                  {15, "Category"},
                                  {20, "Supplemental Category"},
                                  {22, "Fixture Identifier"},
                                  {25, "Keywords"},
                                  {26, "Content Location Code"},
                                  {27, "Content Location Name"},
                                  {30, "Release Date"},
                                  {35, "Release Time"},
                                  {37, "Expiration Date"},
                                  {38, "Expiration Time"},
                                  {40, "Special Instructions"},
                                  {45, "Reference Service"},
                                  {47, "Reference Date"},
                                  {50, "Reference Number"},
                                  {55, "Date Created"},
                                  {60, "Time Created"},
                                  {62, "Digital Creation Date"},
                                  {63, "Digital Creation Time"},
                                  {65, "Originating Program"},
                                  {70, "Program Version"},
                                  {75, "Object Cycle"},
                                  {80, "By-line"},
                                  {85, "By-line Title"},
                                  {90, "City"},
                                  {92, "Sub-location"},
                                  {95, "Province/State"},
                                  {100, "Country Code"},
                                  {101, "Country Name"},
                                  {103, "Original Transmission Ref"},
                                  {105, "Headline"},
                                  {110, "Credit"},
                                  {115, "Source"},
                                  {116, "Copyright Notice"},
                                  {118, "Contact"},
                                  {120, "Caption/Abstract"},
                                  {122, "Writer/Editor"}};

/** One UTF-16 code unit as UTF-8 (surrogates print as "?"). */
void printUtf16Unit(std::FILE* out, uint32_t unit)
{
    // The unit picks one, two or three bytes. For example 0xE9 gives 0xC3 0xA9, and 0x20AC gives
    // 0xE2 0x82 0xAC. Units are converted singly, so a surrogate pair comes out as two question
    // marks.
    if (unit < 0x80)
        std::fputc(int(unit), out);
    else if (unit < 0x800)
        std::fprintf(out, "%c%c", 0xC0 | (unit >> 6), 0x80 | (unit & 0x3F));
    else if (unit >= 0xD800 && unit < 0xE000)
        std::fputc('?', out);
    else
        std::fprintf(out, "%c%c%c", 0xE0 | (unit >> 12), 0x80 | ((unit >> 6) & 0x3F), 0x80 | (unit & 0x3F));
}

// A commentWidth above 0 marks a comment of 16-bit units and counts those units; otherwise the
// comment is bytes ended by a zero. An empty byte comment prints nothing, not even the label.
void printComment(std::FILE* out, const JpegMetadata& m)
{
    constexpr const char* label = "Comment      : ";
    if (m.commentWidth > 0)
    {
        std::fputs(label, out);
        // commentWidth counts units of two bytes, so it is limited to half the buffer's size to
        // keep the loop inside m.comment.
        const int units = std::min<int>(m.commentWidth, int(sizeof(m.comment) / 2));
        for (int i = 0; i < units; ++i)
        {
            // The low byte comes first: 0x41 0x00 is the letter A. Going through uint8_t keeps a
            // char above 0x7F from being sign-extended into the upper bits.
            const uint32_t unit = uint32_t(uint8_t(m.comment[2 * i])) | (uint32_t(uint8_t(m.comment[2 * i + 1])) << 8);
            if (unit == 0)
                break;
            printUtf16Unit(out, unit);
        }
        std::fputc('\n', out);
        return;
    }
    if (m.comment[0] == 0)
        return;
    std::fputs(label, out);
    // The size test comes first, so a comment that fills the whole buffer without a closing zero
    // still ends the loop.
    for (size_t i = 0; i < sizeof(m.comment) && m.comment[i] != 0; ++i)
    {
        // The label is repeated after a line break so that each line of the comment carries it.
        // Carriage returns are dropped, which makes CR LF a single break.
        if (m.comment[i] == '\n')
            std::fprintf(out, "\n%s", label);
        else if (m.comment[i] != '\r')
            std::fputc(m.comment[i], out);
    }
    std::fputc('\n', out);
}

// Reads the most significant byte first, so 0x01 0x02 gives 258. At most 4 bytes fit the result,
// and the caller must have checked that they are there.
uint32_t readBigEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

// Writes one labelled line per known value, in a fixed order. Without withFileLines the name, size
// and date of the file are left out, and the rest is the same.
void printImageInfoReport(bool withFileLines, std::FILE* out)
{
    const JpegMetadata& m = getJpegMetadata();
    if (withFileLines)
    {
        if (m.fileName[0] != 0)
            std::fprintf(out, "File name    : %s\n", m.fileName);
        if (m.fileSize != 0)
            std::fprintf(out, "File size    : %d bytes\n", int(m.fileSize));
        if (m.fileTime != 0)
        {
            char date[20];
            formatFileTime(date);
            std::fprintf(out, "File date    : %s\n", date);
        }
    }
    if (m.cameraMake[0] != 0)
    {
        std::fprintf(out, "Camera make  : %s\n", m.cameraMake);
        std::fprintf(out, "Camera model : %s\n", m.cameraModel);
    }
    // The precision stops after 19 characters, the length of an Exif date such as "2001:02:03
    // 04:05:06", whatever follows in the field.
    if (m.dateTime[0] != 0)
        std::fprintf(out, "Date/Time    : %.19s\n", m.dateTime);
    if (m.width != 0)
        std::fprintf(out, "Resolution   : %d x %d\n", int(m.width), int(m.height));
    if (m.orientation > 1 && m.orientation <= 8)
        std::fprintf(out, "Orientation  : %s\n", exifOrientationName(m.orientation));
    // An isColour of 0 counts as black and white only when a width is known; otherwise an unset
    // record would be reported as such.
    if (m.width != 0 && m.isColour == 0)
        std::fputs("Color/bw     : Black and white\n", out);
    // Bit 0 tells whether the flash fired: 0x10 prints "No (off)" and 0x19 prints "Yes (auto)". A
    // code missing from the table adds an empty text, so only Yes or No is left.
    if (m.flashUsed != 0)
        std::fprintf(out, "Flash used   : %s%s\n", (m.flashUsed & 1) != 0 ? "Yes" : "No",
                     nameOf(flashModes, m.flashUsed, ""));
    if (m.focalLength != 0)
    {
        std::fprintf(out, "Focal length : %4.1fmm", double(m.focalLength));
        if (m.focalLength35mm != 0)
            std::fprintf(out, "  (35mm equivalent: %dmm)", m.focalLength35mm);
        std::fputc('\n', out);
    }
    if (m.digitalZoomRatio > 1)
        std::fprintf(out, "Digital Zoom : %1.3fx\n", double(m.digitalZoomRatio));
    if (m.ccdWidth != 0)
        std::fprintf(out, "CCD width    : %4.2fmm\n", double(m.ccdWidth));
    if (m.exposureTime != 0)
    {
        const double t = m.exposureTime;
        // Times under 0.010 s get a fourth decimal. At 0.004 s the line reads 0.0040 s, followed
        // by 1/250, where adding 0.5 before the cast rounds the reciprocal to the nearest whole
        // number.
        std::fprintf(out, t < 0.010 ? "Exposure time: %6.4f s " : "Exposure time: %5.3f s ", t);
        if (t <= 0.5)
            std::fprintf(out, " (1/%d)", int(0.5 + 1.0 / t));
        std::fputc('\n', out);
    }
    if (m.apertureFNumber != 0)
        std::fprintf(out, "Aperture     : f/%3.1f\n", double(m.apertureFNumber));
    // The sign carries meaning: a negative distance stands for infinity, and 0 prints no line.
    if (m.subjectDistance > 0)
        std::fprintf(out, "Focus dist.  : %4.2fm\n", double(m.subjectDistance));
    else if (m.subjectDistance < 0)
        std::fputs("Focus dist.  : Infinite\n", out);
    if (m.isoEquivalent != 0)
        std::fprintf(out, "ISO equiv.   : %2d\n", m.isoEquivalent);
    if (m.exposureBias != 0)
        std::fprintf(out, "Exposure bias: %4.2f\n", double(m.exposureBias));
    if (m.whiteBalance != 0)
        std::fprintf(out, "Whitebalance : %s\n", m.whiteBalance == 1 ? "Manual" : "Auto");
    if (m.lightSource != 0)
        std::fprintf(out, "Light Source : %s\n", nameOf(lightSources, m.lightSource, "Unknown"));
    if (m.meteringMode != 0)
        std::fprintf(out, "Metering Mode: %s\n", nameOf(meteringModes, m.meteringMode, "unknown"));
    if (m.exposureProgram != 0)
        std::fprintf(out, "Exposure     : %s\n", nameOf(exposurePrograms, m.exposureProgram, "Unknown"));
    if (m.exposureMode != 0)
        std::fprintf(out, "Exposure Mode: %s\n", nameOf(exposureModes, m.exposureMode, "Unknown"));
    if (m.subjectDistanceRange != 0)
        std::fprintf(out, "Focus range  : %s\n", nameOf(focusRanges, m.subjectDistanceRange, "Unknown"));
    // Baseline, 0xC0, is the ordinary case and is not mentioned; only other processes get a line.
    if (m.process != 0 && m.process != 0xC0)
        std::fprintf(out, "Jpeg process : %s\n", nameOf(jpegProcesses, m.process, "Unknown"));
    if (m.gpsPresent != 0)
    {
        std::fprintf(out, "GPS Latitude : %s\n", m.gpsLatitude);
        std::fprintf(out, "GPS Longitude: %s\n", m.gpsLongitude);
        if (m.gpsAltitude[0] != 0)
            std::fprintf(out, "GPS Altitude : %s\n", m.gpsAltitude);
    }
    if (m.qualityEstimate != 0)
        std::fprintf(out, "JPEG Quality : %d\n", m.qualityEstimate);
    printComment(out, m);
}

// Puts the main values on one line, for example "a.jpg" 4000x3000 (1/250) f/2.8 f(35)=50mm
// (flash). The quoted name and the line end are written even when nothing else is known.
void printImageInfoLine(std::FILE* out)
{
    const JpegMetadata& m = getJpegMetadata();
    std::fprintf(out, "\"%s\"", m.fileName);
    if (m.width != 0)
        std::fprintf(out, " %dx%d", int(m.width), int(m.height));
    if (m.exposureTime != 0)
    {
        // Up to half a second is shown as a fraction, so 0.5 gives (1/2); a longer time is shown
        // in seconds, so 2 gives (2.0).
        if (m.exposureTime <= 0.5f)
            std::fprintf(out, " (1/%d)", int(0.5 + 1.0 / double(m.exposureTime)));
        else
            std::fprintf(out, " (%1.1f)", double(m.exposureTime));
    }
    if (m.apertureFNumber != 0)
        std::fprintf(out, " f/%3.1f", double(m.apertureFNumber));
    if (m.focalLength35mm != 0)
        std::fprintf(out, " f(35)=%dmm", m.focalLength35mm);
    if ((m.flashUsed & 1) != 0)
        std::fputs(" (flash)", out);
    if (m.width != 0 && m.isColour == 0)
        std::fputs(" (bw)", out);
    std::fputc('\n', out);
}

// Walks the image resource blocks of the section and prints the record 2 datasets found in blocks
// with id 0x0404. Each length is checked against the bytes left before it is used. The first bad
// one ends the report with a message, and what was printed before it stays.
void printIptcRecords(const uint8_t* section, size_t size, std::FILE* out)
{
    constexpr char signature[] = "Photoshop 3.0";
    // The signature is compared with its closing zero, 14 bytes in all, after two leading bytes.
    // The first block therefore starts at offset 16.
    if (section == nullptr || size < 2 + sizeof signature || std::memcmp(section + 2, signature, sizeof signature) != 0)
    {
        std::fputs("IPTC type signature mismatch\n", out);
        return;
    }
    const uint8_t* const end = section + size;
    const uint8_t* p = section + 2 + sizeof signature;
    std::fputs("======= IPTC data: =======\n", out);
    const auto corrupt = [&] { std::fputs("Pointer corruption in IPTC\n", out); };
    while (p < end)
    {
        // An image resource block: "8BIM", id, a padded Pascal name, a size, padded data.
        if (end - p < 12 || std::memcmp(p, "8BIM", 4) != 0)
            return corrupt();
        const uint32_t id = readBigEndian(p + 4, 2);
        // The name's length byte and its characters together are padded to an even count: length 0
        // takes 2 bytes, length 3 takes 4 and length 4 takes 6.
        const size_t nameBytes = (size_t(p[6]) + 2) & ~size_t(1);
        // The first test of 12 bytes covers only a block with the shortest name, so the size field
        // must be checked again once the name's real length is known.
        if (size_t(end - p) < 6 + nameBytes + 4)
            return corrupt();
        const uint8_t* sizeField = p + 6 + nameBytes;
        const size_t blockSize = readBigEndian(sizeField, 4);
        const uint8_t* data = sizeField + 4;
        // Compares with the bytes left instead of adding blockSize to the pointer, since a huge
        // size could carry the pointer out of range.
        if (blockSize > size_t(end - data))
            return corrupt();
        if (id == 0x0404)
        {
            for (const uint8_t* r = data; r < data + blockSize;)
            {
                // A dataset has a 5-byte header: marker 0x1C, record, dataset and a two-byte
                // length. One to four bytes left over at the end of the block count as corruption.
                if (data + blockSize - r < 5)
                    return corrupt();
                if (r[0] != 0x1C)
                {
                    std::fputs("IPTC type signature mismatch\n", out);
                    return;
                }
                const int record = r[1], dataset = r[2];
                const size_t length = readBigEndian(r + 3, 2);
                const uint8_t* value = r + 5;
                if (length > size_t(data + blockSize - value))
                    return corrupt();
                // Datasets of other records are stepped over without a message.
                if (record == 2)
                {
                    const char* name = nameOf(iptcDatasets, dataset);
                    // Both forms fill 21 columns before the colon, as "Dataset " takes 8 and the
                    // number is padded to 13.
                    if (name != nullptr)
                        std::fprintf(out, "%-21s: ", name);
                    else
                        std::fprintf(out, "Dataset %-13d: ", dataset);
                    // Dataset 0 holds a binary number, so the bytes 0x00 0x02 print as 2. Other
                    // values are written by length because no zero ends them.
                    if (dataset == 0 && length == 2)
                        std::fprintf(out, "%d", int(readBigEndian(value, 2)));
                    else
                        std::fwrite(value, 1, length, out);
                    std::fputc('\n', out);
                }
                r = value + length;
            }
        }
        // Block data is padded to an even length that blockSize does not count: after 5 bytes of
        // data the next block starts 6 bytes on.
        p = data + ((blockSize + 1) & ~size_t(1));
    }
}

// Renames the files beside path that share its name up to the last dot, each keeping its own
// extension, and returns how many succeeded. With "a/x.jpg" and the new base "y", both x.jpg and
// x.thm in folder a are renamed, to y.jpg and y.thm.
int renameFilesWithSameBase(const char* path, const char* newBase, bool quiet, std::FILE* out)
{
    namespace fs = std::filesystem;
    const fs::path original(path);
    fs::path folder = original.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string name = original.filename().string();
    const size_t dot = name.rfind('.');
    // The dot belongs to the stem, so "IMG_1." matches "IMG_1.jpg" but not "IMG_10.jpg". A name
    // without a dot is taken whole.
    const std::string stem = name.substr(0, dot) + ".";

    std::error_code error;
    // Matches are gathered before the first rename, because changing a folder while iterating over
    // it leaves open which entries the iterator still visits.
    std::vector<fs::path> matches;
    for (const auto& entry : fs::directory_iterator(folder, error))
    {
        const std::string candidate = entry.path().filename().string();
        if (!entry.is_directory(error) && candidate.size() > stem.size() &&
            candidate.compare(0, stem.size(), stem) == 0)
            matches.push_back(entry.path());
    }
    int renamed = 0;
    for (const auto& match : matches)
    {
        // Starting one character before the stem's end keeps the dot: for "IMG_1.jpg" the stem has
        // 6 characters and position 5 gives ".jpg". All that follows the stem is kept, so
        // "IMG_1.tar.gz" gives ".tar.gz".
        const std::string extension = match.filename().string().substr(stem.size() - 1);
        const fs::path target = fs::path(joinFolderAndName(folder.string(), newBase) + extension);
        fs::rename(match, target, error);
        // A file that cannot be renamed is neither counted nor reported, and the others are still
        // tried.
        if (error)
            continue;
        ++renamed;
        if (!quiet)
            std::fprintf(out, "%s --> %s\n", match.string().c_str(), target.string().c_str());
    }
    return renamed;
}

// Makes the missing folders above the last part of path, outermost first, because create_directory
// makes one level at a time. For "a/b/c.jpg" it makes a and then a/b. A bare file name has no
// folders and succeeds at once. Folders made before a failure are left in place.
bool createPathFolders(const char* path)
{
    namespace fs = std::filesystem;
    fs::path partial;
    const fs::path folders = fs::path(path).parent_path();
    for (const auto& part : folders)
    {
        partial /= part;
        std::error_code error;
        // status follows symbolic links, so a link to a folder counts as a folder.
        const auto status = fs::status(partial, error);
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status))
        {
            std::fprintf(stderr, "Can't create path '%s' due to file conflict\n", partial.string().c_str());
            return false;
        }
        if (!fs::create_directory(partial, error))
        {
            std::fprintf(stderr, "Could not create directory '%s'\n", partial.string().c_str());
            return false;
        }
    }
    return true;
}

// Joins the two with exactly one separator added where the folder lacks it. A name that starts
// with a separator or a dot, or has a colon as its second character, is returned alone and the
// folder is ignored; renameFilesWithSameBase passes its new base through this rule too.
std::string joinFolderAndName(const std::string& folder, const std::string& name)
{
    // The cast is needed where the path type uses wide characters, as on Windows.
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const bool hasDriveLetter = name.size() >= 2 && name[1] == ':';
    if (folder.empty() || name.empty() || name[0] == separator || name[0] == '.' || hasDriveLetter)
        return name;
    if (folder.back() == separator)
        return folder + name;
    return folder + separator + name;
}
