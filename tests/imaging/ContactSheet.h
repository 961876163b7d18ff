#pragma once
// Contact sheets of filter results for a person to look at: equal tiles laid out in a grid, left in
// the build folder (build/test/test-output) and kept as golden pictures.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <vector>

namespace imagingtest
{
/** The mask as an opaque grey tile. */
inline SxImageRgbaBytes greyTile(const SxImageAlphaByte& mask)
{
    SxImageRgbaBytes tile(mask.width, mask.height);
    tile.setGreyFromAlpha(mask);
    return tile;
}

/** The tiles (each tileWidth x tileHeight) in rows of the given number of columns, made opaque, as
    a framework image; also written to TAMSOR_TEST_OUTPUT_DIR/fileName. */
inline juce::Image contactSheet(const std::vector<SxImageRgbaBytes>& tiles, int columns, int tileWidth, int tileHeight,
                                const char* fileName)
{
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    ImageRef sheet(new SxImageRgbaBytes(tileWidth * columns, tileHeight * rows));
    for (size_t t = 0; t < tiles.size(); ++t)
        sheet->blitFrom(tiles[t], 0, 0, float(tileWidth - 1), float(tileHeight - 1),
                        float(int(t % size_t(columns)) * tileWidth), float(int(t / size_t(columns)) * tileHeight));
    for (int i = 0; i < sheet->width * sheet->height; ++i)
        sheet->data[i * 4] = 255;

    const juce::Image picture = sheet->createJuceImage();
    const juce::File output(TAMSOR_TEST_OUTPUT_DIR);
    output.createDirectory();
    juce::FileOutputStream stream(output.getChildFile(fileName));
    stream.setPosition(0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream(picture, stream);
    return picture;
}

/** The sheet of tiles (all of the first tile's size), written to <output>/<fileName>.png and compared
    with the golden picture goldenName. */
inline ::testing::AssertionResult writeSheetAndCompare(const std::vector<SxImageRgbaBytes>& tiles, int columns,
                                                       const char* fileName, const char* goldenName,
                                                       const test_support::GoldenTolerance& tolerance)
{
    const juce::Image picture = contactSheet(tiles, columns, tiles.front().width, tiles.front().height,
                                             (juce::String(fileName) + ".png").toRawUTF8());
    return test_support::matchesGolden(picture, goldenName, tolerance);
}
} // namespace imagingtest
