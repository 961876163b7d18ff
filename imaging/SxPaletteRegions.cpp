/*
 * Turns a label image into flat areas of palette colour. The region map is the shared state: it is
 * built from the labels, then each stage rewrites the colours held in its regions and the next
 * stage reads them. Averaging must come before snapping, since snapping measures from the mean,
 * and snapping before merging, since merging finds its regions by exact palette colour. Painting
 * comes last and reads just the map, so it works the same on merged and unmerged regions.
 */
#include "imaging/SxPaletteRegions.h"

#include <cmath>
#include <cstdlib>

RegionMap paintRegionsFromPalette(SxImageRgbaBytes& destination, const SxImageRgbaBytes& colourSource,
                                  SxImageRgbaBytes& labels, const std::vector<SxPixel>& palette, bool paint,
                                  bool mergeSameColour, unsigned seed)
{
    RegionMap map;
    buildRegionMap(labels, map);
    destination.clear();
    std::srand(seed);
    if (!palette.empty())
    {
        computeRegionColours(map, colourSource);
        snapRegionsToPalette(map, palette);
        mergeAndPaintRegions(map, destination, palette, paint, mergeSameColour);
    }
    return map;
}

void computeRegionColours(RegionMap& map, const SxImageRgbaBytes& colourSource)
{
    for (const int32_t key : map.keys)
    {
        Region* region = map.getRegion(key);
        // Skipping empty regions also keeps the divisions by count below from dividing by zero.
        if (region == nullptr || region->pixels.empty())
            continue;
        float red = 0.0f, green = 0.0f, blue = 0.0f, count = 0.0f;
        for (const RegionPixel& p : region->pixels)
        {
            const SxPixel colour = colourSource.getPixel(p.x, p.y);
            red += float(colour.r);
            green += float(colour.g);
            blue += float(colour.b);
            count += 1.0f;
        }
        region->red = red / count;
        region->green = green / count;
        region->blue = blue / count;
    }
}

void snapRegionsToPalette(RegionMap& map, const std::vector<SxPixel>& palette)
{
    if (palette.empty())
        return;
    for (const int32_t key : map.keys)
    {
        Region* region = map.getRegion(key);
        if (region == nullptr)
            continue;
        // Larger than any distance between two byte colours (at most about 441.7), so the first
        // entry always replaces it.
        float best = 65535.0f;
        const SxPixel* nearest = &palette.front();
        for (const SxPixel& entry : palette)
        {
            const float dr = float(entry.r) - region->red, dg = float(entry.g) - region->green,
                        db = float(entry.b) - region->blue;
            const float distance = float(std::sqrt(double(dr * dr + dg * dg + db * db)));
            // Strictly less, so a tie keeps the earlier entry: a mean of (100, 0, 0) is 10 away
            // from both (90, 0, 0) and (110, 0, 0), and whichever is listed first wins.
            if (distance < best)
            {
                best = distance;
                nearest = &entry;
            }
        }
        region->red = float(nearest->r);
        region->green = float(nearest->g);
        region->blue = float(nearest->b);
    }
}

void mergeAndPaintRegions(RegionMap& map, SxImageRgbaBytes& destination, const std::vector<SxPixel>& palette,
                          bool paint, bool mergeSameColour)
{
    if (mergeSameColour)
    {
        RegionMap::RegionTable merged;
        std::vector<int32_t> mergedKeys;
        for (size_t entry = 0; entry < palette.size(); ++entry)
        {
            const SxPixel colour = palette[entry];
            // A second pass over the same colour would collect the same regions again, replace the
            // merged entry under the same key and list that key twice. Alpha is not compared.
            bool repeated = false;
            for (size_t earlier = 0; earlier < entry && !repeated; ++earlier)
                repeated =
                    palette[earlier].r == colour.r && palette[earlier].g == colour.g && palette[earlier].b == colour.b;
            if (repeated)
                continue;
            Region* joined = nullptr;
            for (const int32_t key : map.keys)
            {
                const Region* region = map.getRegion(key);
                // Exact float comparison works because snapping stored whole byte values. A region
                // whose colour equals no palette entry is not carried into the merged map.
                if (region == nullptr || region->red != float(colour.r) || region->green != float(colour.g) ||
                    region->blue != float(colour.b))
                    continue;
                if (joined == nullptr)
                {
                    joined = new Region(region->key);
                    joined->red = region->red;
                    joined->green = region->green;
                    joined->blue = region->blue;
                }
                // The pixels are copied because the source regions are dropped by clearRegions
                // below, which therefore has to wait until every palette entry is done.
                joined->pixels.insert(joined->pixels.end(), region->pixels.begin(), region->pixels.end());
            }
            if (joined != nullptr)
            {
                merged[joined->key] = joined;
                mergedKeys.push_back(joined->key);
            }
        }
        map.clearRegions();
        map.regions = std::move(merged);
        map.keys = std::move(mergedKeys);
    }
    if (!paint)
        return;
    for (const int32_t key : map.keys)
    {
        const Region* region = map.getRegion(key);
        if (region == nullptr)
            continue;
        const uint32_t colour =
            sxPackColour(255, uint8_t(int(region->red)), uint8_t(int(region->green)), uint8_t(int(region->blue)));
        // The regions take their positions from the label image, so a smaller destination is
        // painted just where the two overlap.
        for (const RegionPixel& p : region->pixels)
            if (p.x >= 0 && p.y >= 0 && p.x < destination.width && p.y < destination.height)
                destination.setPixel(colour, p.x, p.y);
    }
}
