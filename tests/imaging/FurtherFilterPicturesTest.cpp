// The further filters of the image library on a made-up photo, side by side in one picture for a
// person to look at (build/test/test-output/imaging_further_filters.png), kept as a golden picture.
#include "imaging/SxColourSpaces.h"
#include "imaging/SxLocalEqualize.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxPhotocopy.h"
#include "imaging/SxShapedBlurs.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

using namespace imagingtest;

namespace
{
// One photo is the common input; each step appends a result tile to a vector, which is finally
// laid out, written and compared. A tile's place in the vector is its place on the sheet, so
// adding, dropping or reordering a step breaks the match with the golden picture. Masks and float
// planes become grey tiles first.
constexpr int furtherTileWidth = 200;
constexpr int furtherTileHeight = 150;
} // namespace

TEST(FurtherFilterPictures, EveryFilterOnTheMadeUpPhoto)
{
    const ImageRef photo(synthetic::makePhoto(furtherTileWidth, furtherTileHeight));
    const SxImageAlphaByte lightness(*photo);
    std::vector<SxImageRgbaBytes> tiles;

    tiles.emplace_back(*photo);
    // The destination is appended first and filled through back(), fetched anew each time because
    // a growing vector may move its elements.
    tiles.emplace_back(furtherTileWidth, furtherTileHeight);
    stackBlurRgba(*photo, tiles.back(), 5.0f);
    tiles.emplace_back(furtherTileWidth, furtherTileHeight);
    motionBlurRgba(*photo, tiles.back(), 24.0f, 0.5f, true);

    SxImageRgbaBytes speckled(*photo); // salt and pepper for the median to remove
    // The odd step makes the two values alternate: i = 0 puts 0x000000ff at (0, 0), i = 37 puts
    // 0xffffffff at (37, 0), and i = 222 wraps to (22, 1).
    for (int i = 0; i < furtherTileWidth * furtherTileHeight; i += 37)
        speckled.setPixel(i % 2 ? 0xffffffffu : 0x000000ffu, i % furtherTileWidth, i / furtherTileWidth);
    tiles.emplace_back(furtherTileWidth, furtherTileHeight);
    medianFilterColor(speckled, tiles.back(), 2);

    // Blurred in place, so it works on a copy; lightness is read again for the height grid.
    SxImageAlphaByte smooth(lightness);
    gaussianBlurAlphaRuns(smooth, 4.0);
    tiles.push_back(imagingtest::greyTile(smooth));

    SxFloatGrid heights(furtherTileWidth, furtherTileHeight), relief(furtherTileWidth, furtherTileHeight);
    heights.setFromAlpha(lightness);
    cosineBlurFloatGrid(heights, relief, 6.0f);
    SxImageAlphaByte reliefMask(furtherTileWidth, furtherTileHeight);
    reliefMask.setFromFloatPlane(relief.data, furtherTileWidth, furtherTileHeight);
    tiles.push_back(imagingtest::greyTile(reliefMask));

    SxImageRgbaFloat lab(furtherTileWidth, furtherTileHeight);
    rgbaImageToLabFloat(*photo, lab);
    SxImageAlphaByte labLightness(furtherTileWidth, furtherTileHeight);
    labLightnessToAlpha(lab, labLightness);
    tiles.push_back(imagingtest::greyTile(labLightness));

    tiles.emplace_back(*photo);
    localEqualizeRgbaPreset(tiles.back());
    tiles.emplace_back(furtherTileWidth, furtherTileHeight);
    photocopyFilterRgba(*photo, tiles.back(), 8.0f, 0.7f, 0.5f);

    // Nine tiles in three columns give (9 + 2) / 3 = 3 rows, a sheet of 600 x 450.
    EXPECT_TRUE(writeSheetAndCompare(tiles, 3, "imaging_further_filters", "imaging/further_filters",
                                     test_support::golden::cpuFloatRounding));
}
