// Grain, colour replacement, tone maps, the weighted mask and torn edges on a made-up photo, side by
// side in one picture for a person to look at (build/test/test-output/imaging_grain_colour.png),
// kept as a golden picture.
#include "imaging/SxColourReplacement.h"
#include "imaging/SxColourSelection.h"
#include "imaging/SxGrain.h"
#include "imaging/SxMaskEdges.h"
#include "imaging/SxToneMapping.h"
#include "imaging/SxWeightedMask.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/support/GoldenImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Two helpers draw exact binary masks, one as input for the torn edges and one as a brush, and the
// test runs each filter on them, on the photo or on a blank mask. Every result joins one vector of
// equal tiles, whose order fixes the layout that the golden picture expects. In-place filters
// start from a tile copied from the photo, the others from a new tile of the same size.
constexpr int grainTileWidth = 200;
constexpr int grainTileHeight = 150;

/** White paper shapes on black: a card, a disc and a thin strip, for the torn edges. */
SxImageAlphaByte paperShapes()
{
    SxImageAlphaByte mask(grainTileWidth, grainTileHeight);
    for (int y = 0; y < grainTileHeight; ++y)
        for (int x = 0; x < grainTileWidth; ++x)
        {
            // The upper bounds are exclusive, so the card covers x 14 to 103 and y 14 to 119. The
            // disc starts at x = 113, since x = 112 is exactly 38 from its centre and the test is
            // strict. No shape touches another or the border, so each has an edge all round.
            const bool card = x >= 14 && x < 104 && y >= 14 && y < 120;
            const bool disc = std::hypot(x - 150.0, y - 60.0) < 38.0;
            const bool strip = x >= 120 && x < 190 && y >= 118 && y < 124;
            mask.data[y * grainTileWidth + x] = card || disc || strip ? 255 : 0;
        }
    return mask;
}

// A filled disc of 255 in a square of side pixels. The extra 0.25 on the radius fills out the rim:
// for side 9 the centre is 4 and the limit 4.25, so offsets (4, 1) at 4.12 and (3, 3) at 4.24 are
// in, while (4, 2) at 4.47 is out.
SxImageAlphaByte roundBrush(int side)
{
    SxImageAlphaByte brush(side, side);
    const double c = (side - 1) * 0.5;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            brush.data[y * side + x] = std::hypot(x - c, y - c) <= c + 0.25 ? 255 : 0;
    return brush;
}
} // namespace

TEST(GrainColourPictures, EveryFilterOnTheMadeUpPhoto)
{
    const ImageRef photo(synthetic::makePhoto(grainTileWidth, grainTileHeight));
    std::vector<SxImageRgbaBytes> tiles;

    SxImageAlphaByte grain(grainTileWidth, grainTileHeight);
    generateGrainThreaded(grain, 15.0f, 1.0f, 4);
    tiles.push_back(imagingtest::greyTile(grain));

    tiles.emplace_back(*photo);
    applyGrainToImage(tiles.back(), nullptr, 45.0f, 1.0f, 4, 0.6f);

    const SxImageAlphaByte shapes = paperShapes();
    SxImageAlphaByte torn(shapes);
    tearMaskEdges(shapes, torn, 8, 3, 20.0);
    tiles.push_back(imagingtest::greyTile(torn));

    tiles.emplace_back(*photo);
    // The stops go from dark to light, so the order of the list matters.
    gradientMapFiveStops({sxPackColour(255, 20, 12, 60), sxPackColour(255, 110, 30, 110),
                          sxPackColour(255, 220, 80, 60), sxPackColour(255, 250, 190, 70),
                          sxPackColour(255, 255, 250, 225)},
                         tiles.back());

    tiles.emplace_back(*photo);
    weightedMaskThreaded(tiles.back(), roundBrush(9), 9.0f);

    tiles.emplace_back(*photo);
    // Used twice: for the replacement here and for the swatch grid in the last tile, which shows
    // the available colours beside the result.
    SxPalette palette{sxPackColour(255, 30, 40, 60),    sxPackColour(255, 90, 120, 160),
                      sxPackColour(255, 170, 200, 230), sxPackColour(255, 240, 240, 235),
                      sxPackColour(255, 120, 80, 40),   sxPackColour(255, 200, 150, 90),
                      sxPackColour(255, 60, 110, 50),   sxPackColour(255, 150, 170, 90)};
    replaceColorsThreaded(tiles.back(), palette, true);

    tiles.emplace_back(grainTileWidth, grainTileHeight);
    // The destination comes first here, whereas scatterPixels below takes the source first.
    randomToneImage(tiles.back(), *photo, 3, 1.0f, 1.0f, 1.0f);

    tiles.emplace_back(*photo);
    posteriseRgb(tiles.back(), 4);

    tiles.emplace_back(*photo);
    replaceHuesFromList({30, 210}, tiles.back());

    tiles.emplace_back(grainTileWidth, grainTileHeight);
    scatterPixels(*photo, tiles.back(), 8.0f, 5);

    const SxImageAlphaByte lightness(*photo);
    SxImageAlphaByte detail(grainTileWidth, grainTileHeight);
    detailMaskFromBlurs(lightness, detail, 2.0f);
    tiles.push_back(imagingtest::greyTile(detail));

    tiles.emplace_back(grainTileWidth, grainTileHeight);
    drawColourSwatchGrid(tiles.back(), palette);

    // Twelve tiles in four columns give (12 + 3) / 4 = 3 rows, 800 x 450. The helper takes the
    // file name with its extension and writes the sheet before the comparison, so a mismatch still
    // leaves a picture to look at.
    const juce::Image picture =
        imagingtest::contactSheet(tiles, 4, grainTileWidth, grainTileHeight, "imaging_grain_colour.png");
    EXPECT_TRUE(test_support::matchesGolden(picture, "imaging/grain_colour", test_support::golden::cpuFloatRounding));
}
