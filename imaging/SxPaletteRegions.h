#pragma once
// Repaints a picture with a fixed palette region by region: a label image defines the regions,
// each region takes the mean colour of a colour image over its pixels, that mean snaps to the
// nearest palette colour, regions of one palette colour may merge, and the regions are painted.
// Runs on the calling thread.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "imaging/SxRegionMap.h"

#include <vector>

/** Builds the region map of the label image (whose pixels become region keys), clears the
    destination and, when the palette holds a colour, colours, snaps, optionally merges and
    optionally paints the regions. srand(seed) is called for callers that draw afterwards. The
    returned map's regions belong to the caller (RegionMap::clearRegions). With an empty palette the
    destination stays cleared and the regions keep unset colours. */
RegionMap paintRegionsFromPalette(SxImageRgbaBytes& destination, const SxImageRgbaBytes& colourSource,
                                  SxImageRgbaBytes& labels, const std::vector<SxPixel>& palette, bool paint,
                                  bool mergeSameColour, unsigned seed);

/** Each region's colour = the mean red, green and blue of the source over its pixels (positions
    outside the source read 0); a region without pixels keeps its colour. */
void computeRegionColours(RegionMap& map, const SxImageRgbaBytes& colourSource);

/** Each region's colour = the nearest palette colour (the first of equally near ones). An empty
    palette leaves the colours. */
void snapRegionsToPalette(RegionMap& map, const std::vector<SxPixel>& palette);

/** With mergeSameColour, the regions of each palette colour (in palette order; a repeated colour
    counts as its first entry) become one region, keyed and coloured by the first of them in key
    order; the neighbour table is left describing the regions as they were. With paint, every
    region's pixels are set to its colour (truncated) at alpha 255. */
void mergeAndPaintRegions(RegionMap& map, SxImageRgbaBytes& destination, const std::vector<SxPixel>& palette,
                          bool paint, bool mergeSameColour);
