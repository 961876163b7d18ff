/*
 * Groups the pixels of a label image by colour into heap-allocated regions and records which of
 * them touch. A map keeps three structures in step: the region table, the key list and the
 * neighbour lists, and a merge updates all of them. buildRegionMap must come first, because it
 * rewrites the label pixels to keys that buildRegionNeighbours then reads back. Merges change only
 * the map and leave the label image alone, so the image still shows absorbed keys afterwards. The
 * functions at the end work on plain values and need no map.
 */
#include "imaging/SxRegionMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The colour of a pixel as one number, without the map's +1 shift; 0 outside the image. */
int32_t colourKeyAt(const SxImageRgbaBytes& image, int x, int y)
{
    const SxPixel p = image.getPixel(x, y);
    return int32_t(p.r) * 65536 + int32_t(p.g) * 256 + int32_t(p.b);
}

void eraseAll(std::vector<int32_t>& list, int32_t value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

void Region::getBounds(int& x, int& y, int& width, int& height) const
{
    if (pixels.empty())
    {
        x = y = width = height = 0;
        return;
    }
    // The extremes start reversed, so the first pixel sets all four of them.
    int minX = std::numeric_limits<int>::max(), minY = minX;
    int maxX = std::numeric_limits<int>::min(), maxY = maxX;
    for (const RegionPixel& p : pixels)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    x = minX;
    y = minY;
    // Both ends are inclusive: pixels from x = 3 to x = 7 give a width of 5.
    width = maxX - minX + 1;
    height = maxY - minY + 1;
}

Region* RegionMap::getRegion(int32_t key) const
{
    const auto found = regions.find(key);
    return found == regions.end() ? nullptr : found->second;
}

// Returning a copy lets callers loop over the list while mergeRegions rewrites the stored one.
std::vector<int32_t> RegionMap::getNeighbours(int32_t key) const
{
    const auto found = neighbours.find(key);
    return found == neighbours.end() ? std::vector<int32_t>() : found->second;
}

// Replaces the whole list in one direction only. Whoever adds n to the list of key must also add
// key to the list of n, as mergeRegions does.
void RegionMap::setNeighbours(int32_t key, std::vector<int32_t> list)
{
    std::sort(list.begin(), list.end());
    neighbours[key] = std::move(list);
}

void RegionMap::mergeRegions(std::pair<int32_t, int32_t> keyPair)
{
    Region* a = getRegion(keyPair.first);
    Region* b = getRegion(keyPair.second);
    // An absent key, or the same key twice, leaves the map unchanged.
    if (a == nullptr || b == nullptr || a == b)
        return;
    Region* survivor = a;
    Region* absorbed = b;
    if (a->pixels.size() < b->pixels.size())
        std::swap(survivor, absorbed);
    const int32_t survivorKey = survivor->key, absorbedKey = absorbed->key;

    survivor->pixels.insert(survivor->pixels.end(), absorbed->pixels.begin(), absorbed->pixels.end());
    absorbed->pixels.clear();

    const auto firstKey = std::find(keys.begin(), keys.end(), absorbedKey);
    if (firstKey != keys.end())
        keys.erase(firstKey);

    std::vector<int32_t> survivorNeighbours = getNeighbours(survivorKey);
    eraseAll(survivorNeighbours, absorbedKey);
    setNeighbours(survivorKey, survivorNeighbours);

    // Each region that touched the absorbed one is pointed at the survivor. Say 5 absorbs 9, whose
    // neighbours are 5, 7 and 12, and 7 already touches 5: the list of 7 just loses 9, while 12
    // swaps 9 for 5 and 5 gains 12.
    for (const int32_t n : getNeighbours(absorbedKey))
    {
        // The survivor's own list was handled above; going on here would make it its own
        // neighbour.
        if (n == survivorKey)
            continue;
        std::vector<int32_t> list = getNeighbours(n);
        eraseAll(list, absorbedKey);
        if (!contains(list, survivorKey))
        {
            list.push_back(survivorKey);
            std::vector<int32_t> stored = getNeighbours(survivorKey);
            stored.push_back(n);
            setNeighbours(survivorKey, std::move(stored));
        }
        setNeighbours(n, std::move(list));
    }
    eraseNeighbours(absorbedKey);
    survivor->extraValues.insert(survivor->extraValues.end(), absorbed->extraValues.begin(),
                                 absorbed->extraValues.end());
    survivor->extraIndices.insert(survivor->extraIndices.end(), absorbed->extraIndices.begin(),
                                  absorbed->extraIndices.end());
    // From here on pointers to the absorbed region are invalid. Its attachments are destroyed with
    // it, since only the pixels and the two extra lists were handed over.
    regions.erase(absorbedKey);
    delete absorbed;
}

void RegionMap::mergeUniformNeighbours(const SxImageRgbaBytes& image)
{
    // The candidates are collected first because mergeRegions erases from keys, which would break
    // a loop running over it.
    std::vector<int32_t> uniform;
    for (const int32_t key : keys)
    {
        const Region* region = getRegion(key);
        if (region != nullptr && isRegionUniform(image, key))
            uniform.push_back(key);
    }
    for (const int32_t a : uniform)
    {
        const Region* region = getRegion(a);
        // An earlier round may have absorbed this candidate.
        if (region == nullptr)
            continue;
        // The list is a snapshot, so neighbours that a gains through a merge in this loop are not
        // visited in the same round.
        for (const int32_t n : getNeighbours(a))
        {
            // Fetched anew each time, because a merge with a larger neighbour deletes the region
            // of a.
            region = getRegion(a);
            if (region == nullptr)
                break; // a was absorbed by an earlier merge
            if (getRegion(n) != nullptr && matchesRegionColour(image, *region, n))
                mergeRegions(orderedKeyPair(a, n));
        }
    }
}

bool RegionMap::isRegionUniform(const SxImageRgbaBytes& image, int32_t key) const
{
    const Region* region = getRegion(key);
    // A missing region also counts as uniform, which is why mergeUniformNeighbours checks for null
    // as well.
    if (region == nullptr || region->pixels.empty())
        return true;
    const RegionPixel first = region->pixels.front();
    return isPixelListUniform(image, colourKeyAt(image, first.x, first.y), region->pixels);
}

bool RegionMap::matchesRegionColour(const SxImageRgbaBytes& image, const Region& reference, int32_t key) const
{
    const Region* region = getRegion(key);
    if (region == nullptr)
        return false;
    if (reference.pixels.empty())
        return true;
    const RegionPixel first = reference.pixels.front();
    return isPixelListUniform(image, colourKeyAt(image, first.x, first.y), region->pixels);
}

void RegionMap::sortKeysBySize()
{
    std::vector<const Region*> ordered;
    ordered.reserve(keys.size());
    // Keys without a region are dropped from the list here, not just moved.
    for (const int32_t key : keys)
        if (const Region* region = getRegion(key))
            ordered.push_back(region);
    std::sort(ordered.begin(), ordered.end(), compareRegionSize);
    keys.clear();
    for (const Region* region : ordered)
        keys.push_back(region->key);
}

void RegionMap::clearRegions()
{
    // Copies of the map hold the same pointers, so after this call their regions must not be used
    // or cleared again.
    for (auto& entry : regions)
        delete entry.second;
    regions = RegionTable(8);
}

bool buildRegionMap(SxImageRgbaBytes& labels, RegionMap& map)
{
    for (int y = 0; y < labels.height; ++y)
    {
        uint8_t* row = labels.getLinePointer(y);
        for (int x = 0; x < labels.width; ++x)
        {
            uint8_t* p = row + x * 4;
            const int32_t colour = int32_t(p[1]) * 65536 + int32_t(p[2]) * 256 + int32_t(p[3]);
            // The shift makes black key 1 and keeps 0 free. White would become 0x1000000, which
            // does not fit in three bytes, so it takes the key of (254, 254, 254). A second run
            // over the same image would shift the colours again.
            const int32_t key = colour == 0xFFFFFF ? 0xFEFEFF : colour + 1;
            p[1] = uint8_t(key >> 16);
            p[2] = uint8_t(key >> 8);
            p[3] = uint8_t(key);
            // The lookup inserts a null pointer for a new key, and the reference lets the next
            // lines fill that slot. Pixels arrive row by row, so a region's first pixel is the
            // leftmost one of its top row.
            Region*& region = map.regions[key];
            if (region == nullptr)
                region = new Region(key);
            region->addPixel(x, y);
        }
    }
    map.keys.clear();
    for (const auto& entry : map.regions)
        map.keys.push_back(entry.first);
    // The hash table has no defined order; sorting makes the key list the same on each run.
    std::sort(map.keys.begin(), map.keys.end());
    return buildRegionNeighbours(labels, map);
}

bool buildRegionNeighbours(const SxImageRgbaBytes& labels, RegionMap& map)
{
    static constexpr int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::unordered_map<int32_t, std::vector<int32_t>> working;
    for (int y = 0; y < labels.height; ++y)
        for (int x = 0; x < labels.width; ++x)
        {
            // No shift is added, as the label pixels already hold keys.
            const int32_t key = colourKeyAt(labels, x, y);
            std::vector<int32_t>& list = working[key];
            for (const auto& offset : offsets)
            {
                const int nx = x + offset[0], ny = y + offset[1];
                if (nx < 0 || ny < 0 || nx >= labels.width || ny >= labels.height)
                    continue;
                const int32_t other = colourKeyAt(labels, nx, ny);
                if (other != key && !contains(list, other))
                    list.push_back(other);
            }
        }
    // Lists are stored only for keys in map.keys, and a key that has no pixel in the image gets an
    // empty list.
    for (const int32_t key : map.keys)
    {
        const auto found = working.find(key);
        map.setNeighbours(key, found == working.end() ? std::vector<int32_t>() : std::move(found->second));
    }
    return true;
}

std::pair<int32_t, int32_t> orderedKeyPair(int32_t a, int32_t b)
{
    return {std::min(a, b), std::max(a, b)};
}

bool isPixelListUniform(const SxImageRgbaBytes& image, int32_t colourKey, const std::vector<RegionPixel>& pixels)
{
    for (const RegionPixel& p : pixels)
        if (colourKeyAt(image, p.x, p.y) != colourKey)
            return false;
    return true;
}

bool compareRegionSize(const Region* a, const Region* b)
{
    if (a->pixels.size() != b->pixels.size())
        return a->pixels.size() > b->pixels.size();
    return a->key < b->key;
}

bool compareRegionBrightness(const Region* a, const Region* b)
{
    auto brightness = [](const Region* region)
    {
        const float r = region->red / 255.0f, g = region->green / 255.0f, b = region->blue / 255.0f;
        // Green weighs most: pure green gives about 0.83 and pure blue about 0.26. Regions whose
        // colour is still unset give 0 and sort last.
        return std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
    };
    return brightness(a) > brightness(b);
}

bool compareFloatLess(float a, float b)
{
    return a < b;
}

std::vector<float> differencesOf(const std::vector<float>& values)
{
    std::vector<float> result(values.size());
    // The values 3, 5, 4 give 3, 2, -1, so a running sum restores the input.
    for (size_t i = 0; i < values.size(); ++i)
        result[i] = i == 0 ? values[0] : values[i] - values[i - 1];
    return result;
}

std::vector<uint32_t> packedNeighbours(uint32_t packedPoint, int width, int height)
{
    static constexpr int offsets[8][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    // Each coordinate has 16 bits, so both must stay below 65536. The point (2, 1) is packed as
    // 65538.
    const int x = int(packedPoint & 0xFFFFu), y = int(packedPoint >> 16);
    std::vector<uint32_t> result;
    for (const auto& offset : offsets)
    {
        // Signed arithmetic turns a step left of column 0 into -1, which the range test rejects.
        const int nx = x + offset[0], ny = y + offset[1];
        if (nx >= 0 && ny >= 0 && nx < width && ny < height)
            result.push_back(uint32_t(nx) | (uint32_t(ny) << 16));
    }
    return result;
}

void maskCentroid(const uint8_t* mask, int width, int height, int& x, int& y)
{
    uint64_t sumX = 0, sumY = 0, count = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (mask[size_t(row) * size_t(width) + size_t(column)] != 0)
            {
                sumX += uint64_t(column);
                sumY += uint64_t(row);
                ++count;
            }
    // Division truncates: set pixels in columns 2 and 5 give 3. The centroid may therefore fall on
    // a pixel that is not set.
    x = count == 0 ? 0 : int(sumX / count);
    y = count == 0 ? 0 : int(sumY / count);
}

void sortPairsByFirst(std::vector<std::pair<int32_t, int32_t>>& pairs, bool descending)
{
    std::stable_sort(pairs.begin(), pairs.end(),
                     [descending](const auto& a, const auto& b)
                     { return descending ? a.first > b.first : a.first < b.first; });
}

uint32_t adler32Continue(uint32_t running, const uint8_t* bytes, size_t length, bool nonZero)
{
    // 1 is the starting value of an Adler-32 sum, so a null buffer discards the running value and
    // begins afresh.
    if (bytes == nullptr)
        return 1;
    constexpr uint32_t modulus = 65521;
    constexpr size_t largestRun = 5552; // the most bytes before s2 could overflow 32 bits
    // The low half holds the byte sum and the high half the sum of those sums. Starting from 1,
    // the single byte 97 makes both 98, giving 0x00620062.
    uint32_t s1 = running & 0xFFFFu, s2 = running >> 16;
    while (length > 0)
    {
        const size_t run = std::min(length, largestRun);
        for (size_t i = 0; i < run; ++i)
        {
            s1 += bytes[i];
            s2 += s1;
        }
        s1 %= modulus;
        s2 %= modulus;
        bytes += run;
        length -= run;
    }
    const uint32_t result = (s2 << 16) | s1;
    return nonZero && result == 0 ? 0xFFFFFFFFu : result;
}
