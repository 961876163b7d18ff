#pragma once
// Region maps: a label image (flat areas of single colours, such as a segmentation) turned into
// explicit regions, one per distinct colour, with the sorted list of region keys and the keys of
// the regions touching each one (8-connected). Regions can be merged, ordered by size and tested
// for uniformity against another image. A few small utilities of the segmentation code sit at the
// end. Everything runs on the calling thread; a map belongs to one thread.
#include "foundation/SxImageRgbaBytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct RegionPixel
{
    int32_t x = 0;
    int32_t y = 0;
};

/** Something a caller hangs on a region; the region owns and destroys it. */
class RegionAttachment
{
public:
    virtual ~RegionAttachment() = default;
};

/** One region of a map: its colour key, its pixels in the order they were added, and a colour that
    the palette painting fills in (unset, 0, until then). */
class Region
{
public:
    Region() = default;
    explicit Region(int32_t regionKey) : key(regionKey) {}

    void addPixel(int x, int y) { pixels.push_back({x, y}); }

    /** The smallest rectangle holding every pixel; an empty rectangle (0, 0, 0, 0) for a region
        without pixels. */
    void getBounds(int& x, int& y, int& width, int& height) const;

    float red = 0.0f, green = 0.0f, blue = 0.0f;
    int32_t key = 0;
    std::vector<RegionPixel> pixels;
    /** Two lists and a table for the caller's own use: nothing here fills them; a merge appends the
        absorbed region's lists to the survivor's. */
    std::vector<int32_t> extraValues;
    std::vector<int32_t> extraIndices;
    std::unique_ptr<std::map<int32_t, std::unique_ptr<RegionAttachment>>> attachments;
};

/** The regions of a label image. The Region objects belong to whoever holds the map and live until
    clearRegions; copying a map shares them. */
class RegionMap
{
public:
    using RegionTable = std::unordered_map<int32_t, Region*>;

    /** The map's slot for the key, or regions.end(). */
    RegionTable::iterator findRegion(int32_t key) { return regions.find(key); }

    /** The key's region, or null. */
    Region* getRegion(int32_t key) const;

    /** A copy of the key's neighbour list; empty when the key has none. */
    std::vector<int32_t> getNeighbours(int32_t key) const;

    /** Stores the list sorted ascending under the key. */
    void setNeighbours(int32_t key, std::vector<int32_t> list);

    void eraseNeighbours(int32_t key) { neighbours.erase(key); }

    /** Merges two present regions: the one with fewer pixels is absorbed (on equal counts the first
        of the pair survives); the survivor keeps its key and colour and takes over the absorbed
        region's pixels and neighbours. */
    void mergeRegions(std::pair<int32_t, int32_t> keyPair);

    /** Merges touching regions whose pixels all share one colour in the image. */
    void mergeUniformNeighbours(const SxImageRgbaBytes& image);

    /** True when every pixel of the present key's region has, in the image, the colour of the
        region's first pixel. */
    bool isRegionUniform(const SxImageRgbaBytes& image, int32_t key) const;

    /** False when the key is absent; else true when every pixel of its region has the image colour
        of the reference region's first pixel (true when the reference has no pixels). */
    bool matchesRegionColour(const SxImageRgbaBytes& image, const Region& reference, int32_t key) const;

    /** Reorders keys: more pixels first, equal counts by ascending key. */
    void sortKeysBySize();

    /** Destroys every region and empties the table; keys and neighbours stay. */
    void clearRegions();

    RegionTable regions;
    std::vector<int32_t> keys;
    std::unordered_map<int32_t, std::vector<int32_t>> neighbours;
};

/** Fills an empty map from the label image: each pixel's key is red * 65536 + green * 256 + blue
    + 1, except that white gives 0xFEFEFF (it shares the key of (254, 254, 254)); the key is written
    back into the pixel's red, green and blue (alpha stays). Keys are sorted ascending, then the
    neighbours are found. Returns true. */
bool buildRegionMap(SxImageRgbaBytes& labels, RegionMap& map);

/** The neighbour lists of every key from a label image already rewritten to keys. Returns true. */
bool buildRegionNeighbours(const SxImageRgbaBytes& labels, RegionMap& map);

/** (min(a, b), max(a, b)). */
std::pair<int32_t, int32_t> orderedKeyPair(int32_t a, int32_t b);

/** True for an empty list; else true when every listed pixel's colour (red * 65536 + green * 256 +
    blue, 0 outside the image) equals colourKey. */
bool isPixelListUniform(const SxImageRgbaBytes& image, int32_t colourKey, const std::vector<RegionPixel>& pixels);

// Small utilities of the segmentation code.

/** a before b when a has more pixels, or as many and a smaller key. */
bool compareRegionSize(const Region* a, const Region* b);

/** True when a's colour is brighter: sqrt(0.241 r^2 + 0.691 g^2 + 0.068 b^2) of colour / 255. */
bool compareRegionBrightness(const Region* a, const Region* b);

bool compareFloatLess(float a, float b);

/** The first value, then each value minus the one before it. */
std::vector<float> differencesOf(const std::vector<float>& values);

/** The 8 neighbours of a point packed as x | y << 16 that lie inside [0, width) x [0, height), in
    the order (1, 0), (0, -1), (-1, 0), (0, 1), (1, -1), (-1, -1), (-1, 1), (1, 1). */
std::vector<uint32_t> packedNeighbours(uint32_t packedPoint, int width, int height);

/** The truncated mean x and y of the mask's non-zero pixels (width * height bytes); (0, 0) when
    none is set. */
void maskCentroid(const uint8_t* mask, int width, int height, int& x, int& y);

/** Sorts the pairs by their first value, descending when asked (equal values keep their order). */
void sortPairsByFirst(std::vector<std::pair<int32_t, int32_t>>& pairs, bool descending);

/** Adler-32 continued from the running value over length bytes; 1 for a null buffer. With
    nonZero set a result of 0 is returned as 0xFFFFFFFF. */
uint32_t adler32Continue(uint32_t running, const uint8_t* bytes, size_t length, bool nonZero);
