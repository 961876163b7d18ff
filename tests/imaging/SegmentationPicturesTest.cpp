// Segmentations of the made-up photo side by side for a person to look at
// (build/test/test-output/imaging_segmentation.png), kept as a golden picture: the photo, its graph
// segmentation in mean colours, the regions repainted from a palette, the graph segmentation with
// palette colours drawn per component, superpixel contours and superpixels in mean colours.
#include "imaging/SxGraphSegmentation.h"
#include "imaging/SxPaletteRegions.h"
#include "imaging/SxRandom.h"
#include "imaging/SxSeedsSuperpixels.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

namespace
{
constexpr int segmentationTileWidth = 240;
constexpr int segmentationTileHeight = 180;

/** The superpixels start from the GPU's Lab bytes: a byte rounded the other way on another
    processor moves a pixel to another bin and may move a few boundary pixels with it. */
constexpr test_support::GoldenTolerance superpixelBoundaries{"superpixelBoundaries", 255, 0.01};

std::vector<SxPixel> pastelPalette()
{
    const uint32_t colours[] = {0x2B2D42, 0x8D99AE, 0xEDF2F4, 0xEF233C, 0xF4A261,
                                0xE9C46A, 0x2A9D8F, 0x264653, 0x90BE6D, 0x577590};
    std::vector<SxPixel> palette;
    for (const uint32_t c : colours)
        palette.push_back(SxPixel::fromPacked(sxPackColour(255, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c))));
    return palette;
}
} // namespace

TEST(SegmentationPictures, SegmentationsOfTheMadeUpPhoto)
{
    const ImageRef photo(synthetic::makePhoto(segmentationTileWidth, segmentationTileHeight));
    std::vector<SxImageRgbaBytes> tiles;
    tiles.emplace_back(*photo);

    tiles.emplace_back(*photo);
    segmentAndPaintMeanRgba(tiles.back(), 0.8f, 300.0f, 40.0f);

    SxImageRgbaBytes labels(tiles.back());
    tiles.emplace_back(segmentationTileWidth, segmentationTileHeight);
    RegionMap regions = paintRegionsFromPalette(tiles.back(), *photo, labels, pastelPalette(), true, true, 1);
    regions.clearRegions();

    tiles.emplace_back(*photo);
    seedSharedRandom(4);
    segmentAndPaintPaletteRgba(tiles.back(), 0.8f, 300.0f, 40.0f, pastelPalette());

    SEEDSRevisedMeanPixels seeds(*photo, 120, 5, 1, 0.1f, 0.25f);
    seeds.initialize();
    seeds.iterate(4);
    const int32_t contourColour[3] = {40, 40, 230}; // blue, green, red
    const ImageRef contours(drawLabelContours(seeds.getLabels(), *photo, contourColour));
    tiles.emplace_back(*contours);
    tiles.emplace_back(*photo);
    paintLabelsMean(seeds.getLabels(), tiles.back());

    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 3, "imaging_segmentation", "imaging/segmentation",
                                                  superpixelBoundaries));
}
