/*
 * Reduces the bytes of an image to a small set of levels fitted to it. quantizeToLevels gathers a
 * weighted histogram, seeds a level set, alternates nearest-level mapping with centroid moves
 * until the error stops changing, then rewrites the pixels through one or two lookup maps.
 * Distances are compared through the shared gamma table, while centroids are averaged on plain
 * byte values. Rows are counted and rewritten in bands; the fitting in between works on 256-entry
 * arrays.
 */
#include "imaging/SxLevelQuantise.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace
{
/** gamma(v) = (v / 255)^2.2 for every byte value. */
const std::array<double, 256>& gammaTable()
{
    // A function-local static is built once, on first use, and the language makes other threads
    // wait until it is complete.
    static const std::array<double, 256> table = []
    {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = std::pow(double(v) / 255.0, 2.2);
        return t;
    }();
    return table;
}

// Unused entries hold 0, which cannot equal an index above 0. 255 gets no exception here as 0
// does: initialLevels and updateLevels set its entry.
bool isLevel(const SxLevelSet& levels, int v) noexcept
{
    return v == 0 || levels[size_t(v)] == v;
}

/** The level maps as bytes, for the pixel pass. */
std::array<uint8_t, 256> toBytes(const SxLevelMap& map) noexcept
{
    std::array<uint8_t, 256> bytes{};
    for (size_t v = 0; v < 256; ++v)
        bytes[v] = uint8_t(std::clamp(map[v], 0, 255));
    return bytes;
}
} // namespace

void levelHistogram(const SxImageRgbaBytes& image, SxLevelHistogram& histogram)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    // Whole-number sums (alpha per colour value, pixel count per alpha value) are exact in any
    // order, so the split over the cores cannot change a level.
    std::array<uint64_t, 256> alphaSums{};
    std::array<uint64_t, 256> alphaCounts{};
    uint64_t transparent = 0;
    std::mutex merge;
    const int W = image.width;
    runInBands(image.height, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   // Band-local totals let the pixel loop run without the lock, which is taken
                   // once per band to merge.
                   std::array<uint64_t, 256> sums{};
                   std::array<uint64_t, 256> counts{};
                   uint64_t clear = 0;
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* p = image.getLinePointer(y);
                       for (int x = 0; x < W; ++x, p += 4)
                       {
                           const uint8_t a = p[0];
                           if (a == 0)
                           {
                               ++clear;
                               continue;
                           }
                           sums[p[1]] += a;
                           sums[p[2]] += a;
                           sums[p[3]] += a;
                           ++counts[a];
                       }
                   }
                   const std::lock_guard<std::mutex> hold(merge);
                   for (size_t v = 0; v < 256; ++v)
                   {
                       alphaSums[v] += sums[v];
                       alphaCounts[v] += counts[v];
                   }
                   transparent += clear;
               });
    // A transparent pixel weighs 4 to match an opaque one, whose three colour bytes add 255 / 255
    // each and whose alpha adds 1. With alpha 51 a colour byte adds 51 / 255 = 0.2 instead.
    histogram[0] += 4.0 * double(transparent);
    for (size_t v = 0; v < 256; ++v)
        histogram[v] += double(alphaSums[v]) / 255.0 + double(alphaCounts[v]);
}

void initialLevels(int count, SxLevelSet& levels)
{
    levels.fill(0);
    const int n = std::clamp(count, 2, 256);
    for (int i = 0; i < n; ++i)
    {
        // For count 3 the middle step is 255 * 0.5^(1 / 2.2) = 186.08, so the set is 0, 186 and
        // 255. n is at least 2, so the divisor is not 0.
        const int v = int(std::lround(255.0 * std::pow(double(i) / double(n - 1), 1.0 / 2.2)));
        levels[size_t(v)] = v;
    }
    levels[255] = 255;
}

void nearestLevelMap(const SxLevelSet& levels, SxLevelMap& map, bool biased)
{
    const auto& g = gammaTable();
    // nextAbove[i]: the first level above i, or -1.
    std::array<int, 257> nextAbove{};
    nextAbove[256] = -1;
    for (int i = 255; i >= 0; --i)
        nextAbove[size_t(i)] = (i + 1 <= 255 && isLevel(levels, i + 1)) ? i + 1 : nextAbove[size_t(i + 1)];

    int below = 0, above = 0;
    for (int i = 0; i < 256; ++i)
    {
        if (isLevel(levels, i))
        {
            below = i;
            // The highest level has no next one, so above keeps that level itself; values past it
            // then have a negative distance up and go to it under either rule.
            if (nextAbove[size_t(i)] >= 0)
                above = nextAbove[size_t(i)];
        }
        const double down = g[size_t(i)] - g[size_t(below)];
        const double up = g[size_t(above)] - g[size_t(i)];
        // With levels 0, 186 and 255, gamma(186) is about 0.4995. Unbiased, 136 is the first value
        // to go up to 186; biased, it is 155, where gamma first reaches two thirds of 0.4995.
        const bool goUp = biased ? up <= down * 0.5 : down >= up;
        map[size_t(i)] = goUp ? above : below;
    }
}

void nearestLevelMapBiasedUp(const SxLevelSet& levels, SxLevelMap& map)
{
    const auto& g = gammaTable();
    // Above the highest level (a set without 255) the highest level is nearest.
    int top = 255;
    while (top > 0 && !isLevel(levels, top))
        --top;
    int at = top;
    for (int a = 255; a >= 0; --a)
    {
        if (isLevel(levels, a))
            at = a;
        int lower = at > 0 ? at - 1 : 0;
        while (lower > 0 && !isLevel(levels, lower))
            --lower;
        const double f = g[size_t(a)];
        // Both sides are negated distances: half the distance up against the distance down. With
        // levels 0 and 186, values from 113 go up here but from 155 in the biased map, so 113 to
        // 154 alternate under dither.
        map[size_t(a)] = (f - g[size_t(at)]) * 0.5 >= g[size_t(lower)] - f ? at : lower;
    }
}

double levelQuantError(const SxLevelHistogram& histogram, const SxLevelSet& levels)
{
    const auto& g = gammaTable();
    SxLevelMap map{};
    nearestLevelMap(levels, map, false);
    double error = 0.0;
    for (size_t i = 0; i < 256; ++i)
    {
        const double d = g[i] - g[size_t(map[i])];
        error += histogram[i] * d * d;
    }
    return error;
}

void updateLevels(const SxLevelHistogram& histogram, SxLevelSet& levels)
{
    SxLevelMap map{};
    nearestLevelMap(levels, map, false);
    std::array<double, 256> weight{};
    std::array<double, 256> moment{};
    for (size_t i = 0; i < 256; ++i)
    {
        const int v = map[i];
        if (v == 0 || v == 255)
            continue;
        weight[size_t(v)] += histogram[i];
        moment[size_t(v)] += double(i) * histogram[i];
    }
    levels.fill(0);
    for (size_t v = 1; v < 255; ++v)
        if (weight[v] != 0.0)
        {
            // The mean is of byte values, not gamma values: 100 and 103 with equal weight give
            // 101.5, floored to 101. Two levels whose centres land on the same byte merge, so the
            // set can shrink.
            const int centre = std::clamp(int(std::floor(moment[v] / weight[v])), 0, 255);
            levels[size_t(centre)] = centre;
        }
    levels[255] = 255;
}

int refineLevels(const SxLevelHistogram& histogram, SxLevelSet& levels, int maxIterations)
{
    double previous = 65535.0;
    int updates = 0;
    while (updates < maxIterations)
    {
        updateLevels(histogram, levels);
        ++updates;
        const double error = levelQuantError(histogram, levels);
        // Exact equality works as a stop because an unchanged level set repeats the same additions
        // in the same order and so gives the same double. maxIterations bounds a run whose error
        // keeps changing.
        if (error == previous)
            break;
        previous = error;
    }
    return updates;
}

void applyLevelMaps(SxImageRgbaBytes& image, const SxLevelSet& levels, bool dither)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    SxLevelMap first{}, second{};
    if (dither)
    {
        nearestLevelMapBiasedUp(levels, first);
        nearestLevelMap(levels, second, true);
    }
    else
    {
        nearestLevelMap(levels, first, false);
        second = first;
    }
    const std::array<uint8_t, 256> maps[2] = {toBytes(first), toBytes(second)};
    const int W = image.width;
    runInBands(image.height, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* p = image.getLinePointer(y);
                       for (int x = 0; x < W; ++x, p += 4)
                       {
                           const auto& map = maps[(x + y) & 1];
                           const uint8_t a = map[p[0]];
                           if (a == 0)
                           {
                               // With dither, whether a faint pixel is cleared depends on its
                               // place in the checkerboard as well as on its alpha.
                               p[0] = p[1] = p[2] = p[3] = 0;
                               continue;
                           }
                           p[0] = a;
                           p[1] = map[p[1]];
                           p[2] = map[p[2]];
                           p[3] = map[p[3]];
                       }
                   }
               });
}

void quantizeToLevels(SxImageRgbaBytes& image, int levelCount, bool dither)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    SxLevelHistogram histogram{};
    levelHistogram(image, histogram);

    int count = std::clamp(levelCount, 2, 256);
    // 0 and 255 are levels whatever happens: their pixels need no level of their own.
    if (histogram[0] != 0.0 && count > 2)
    {
        // A request for 8 levels on a picture with weight at 0 seeds 7. The test for more than 2
        // keeps the two fixed levels in the count.
        histogram[0] = 0.0;
        --count;
    }
    if (histogram[255] != 0.0 && count > 2)
        histogram[255] = 0.0;

    SxLevelSet levels{};
    initialLevels(count, levels);
    refineLevels(histogram, levels);
    applyLevelMaps(image, levels, dither);
}
