#pragma once
// Photo files made in the tests: Exif blocks in either byte order, JPEGs and PNGs written with
// libjpeg and libpng directly (not through the formats under test), and segment splicing.
#include "tests/support/TempFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures
{
using Bytes = std::vector<uint8_t>;

/** Builds the TIFF structure of an Exif block: directories of entries with their values laid out
    after the directories, links by directory index. */
class ExifBuilder
{
public:
    explicit ExifBuilder(bool motorolaOrder);

    /** A new empty directory; the first one is IFD0. Returns its index. */
    int addDirectory();

    void addShorts(int dir, uint16_t tag, std::vector<uint16_t> values);
    void addLong(int dir, uint16_t tag, uint32_t value);
    void addRationals(int dir, uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values);
    void addText(int dir, uint16_t tag, const std::string& text);     // NUL added
    void addBytes(int dir, uint16_t tag, uint16_t format, Bytes raw); // undefined data as given
    /** An entry with every field given as is (value field = valueOrOffset, no data area). */
    void addRawEntry(int dir, uint16_t tag, uint16_t format, uint32_t count, uint32_t valueOrOffset);
    /** A LONG entry holding the offset of directory target (ExifOffset, GPS, interop). */
    void addLink(int dir, uint16_t tag, int target);
    /** The directory's next-directory link. */
    void setNext(int dir, int target);
    /** Offset of the first directory written into the header (default 8). */
    void setFirstOffset(uint32_t offset) { firstOffsetOverride = offset; }

    /** "Exif\0\0" + TIFF header + directories + data (an APP1 payload). */
    Bytes payload() const;
    /** The APP1 section as the section reader keeps it: 2-byte big-endian length, then payload. */
    Bytes section() const;

    void put16(Bytes& out, uint32_t v) const;
    void put32(Bytes& out, uint32_t v) const;

private:
    struct Entry
    {
        uint16_t tag, format;
        uint32_t count;
        Bytes data;          // encoded value bytes
        int linkTarget = -1; // directory index whose offset is the value
        bool raw = false;
        uint32_t rawValue = 0;
    };
    struct Directory
    {
        std::vector<Entry> entries;
        int next = -1;
    };
    bool motorola;
    std::vector<Directory> directories;
    int64_t firstOffsetOverride = -1;
};

/** Bytes of one marker segment: 0xFF, marker, big-endian length (payload + 2), payload. */
Bytes segment(int marker, const Bytes& payload);
Bytes textBytes(const std::string& text, bool withNul = false);

/** A baseline (or progressive) JPEG written by libjpeg from an RGB pixel function; the JFIF header
    carries the given density (unit 1 dpi, 0 aspect ratio, 2 per cm). restartRows > 0 puts a restart
    marker after every that many rows of blocks. */
Bytes writeJpeg(int width, int height, const std::function<juce::Colour(int, int)>& pixel, int quality = 90,
                bool progressive = false, int densityUnit = 1, int xDensity = 72, int yDensity = 72,
                int restartRows = 0);

/** A JPEG at quality 90 whose data is arithmetic coded, sequential or progressive. */
Bytes writeArithmeticJpeg(int width, int height, const std::function<juce::Colour(int, int)>& pixel,
                          bool progressive = false);

/** A 16 x 8 baseline JPEG of the four quadrant colours with the given quality and JFIF density. */
Bytes quadrantJpeg(int quality = 90, int densityUnit = 1, int density = 300);

/** How a four-colour JPEG keeps its inks: inverted (255 = no ink) under an Adobe marker, as CMYK
    or as YCCK, or as plain amounts without the marker. */
enum class CmykStorage
{
    adobeCmyk,
    adobeYcck,
    plain,
};

/** A four-colour JPEG of one colour, written by libjpeg at quality 100; inks 0 (none) to 255. */
Bytes writeCmykJpeg(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k,
                    CmykStorage storage = CmykStorage::adobeCmyk);

/** The JPEG with segments inserted after its JFIF header; dropApp0 removes that header first. */
Bytes insertSegments(const Bytes& jpeg, const std::vector<Bytes>& segments, bool dropApp0 = false);

/** A PNG written by libpng. colourType is a PNG_COLOR_TYPE_*; pixels come as 8-bit RGBA colours and
    are reduced to the type (grey from red). Optional pHYs in pixels per metre and palette tRNS. */
struct PngWriteOptions
{
    int width = 4, height = 3;
    int colourType = 2; // RGB
    int bitDepth = 8;
    bool interlaced = false;
    bool writePhys = false;
    uint32_t physX = 0, physY = 0;
    int physUnit = 1;
    bool transparentPaletteEntry = false; // palette images: entry 0 fully transparent
};
Bytes writePng(const PngWriteOptions& spec, const std::function<juce::Colour(int, int)>& pixel);

/** A minimal GIF: width x height, a 4-entry palette (red, green, blue, white), pixels as palette
    indices; with transparentIndex >= 0 a graphic control extension declares it transparent. */
Bytes writeGif(int width, int height, const std::vector<int>& indices, int transparentIndex = -1);

/** A TIFF written by libtiff: 8-bit RGB strips of the pixels as given (as stored, whatever the
    orientation tag says), in either byte order. orientation 0 writes no Orientation tag; resolutionUnit 0 writes no
    resolution tags, otherwise XResolution, YResolution and ResolutionUnit as given. */
struct TiffWriteOptions
{
    int orientation = 0;
    int resolutionUnit = 0; // 1 none, 2 inch, 3 centimetre
    float xResolution = 0, yResolution = 0;
    bool bigEndian = false;
    int compression = 1; // libtiff's COMPRESSION_ value
    int rowsPerStrip = 2;
};
bool writeTiff(const juce::File& file, int width, int height, const std::function<juce::Colour(int, int)>& pixel,
               const TiffWriteOptions& spec = {});

/** The pHYs values of a PNG (x, y, unit); unit -1 when the file has none. */
struct Phys
{
    uint32_t x = 0, y = 0;
    int unit = -1;
};
Phys readPhys(const Bytes& png);

/** The JPEG's marker segments up to the start of scan: (marker, payload) in file order. */
std::vector<std::pair<int, Bytes>> listJpegSegments(const Bytes& jpeg);

/** Distinct colours per quadrant: top-left red, top-right green, bottom-left blue, bottom-right
    white; a photo whose turns are easy to see. */
juce::Colour quadrantColour(int x, int y, int width, int height);

bool writeFile(const juce::File& file, const Bytes& bytes);
Bytes readFile(const juce::File& file);

using TempFolder = test_support::TempFolder;

/** True when the colours differ by at most tolerance in every channel. */
bool near(juce::Colour a, juce::Colour b, int tolerance);
} // namespace fixtures
