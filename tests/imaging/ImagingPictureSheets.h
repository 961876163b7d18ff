#pragma once
// Contact sheets of filter results for a person to look at: tiles of one size side by side,
// written to the test output folder as PNG and kept as golden pictures.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <vector>

namespace imagingtest
{
/** CPU filters with floating point in them: another processor's maths library may round a value
    the other way now and then. */
inline constexpr test_support::GoldenTolerance cpuFloatRounding{"cpuFloatRounding", 2, 0.002};

/** A mask as an opaque grey tile. */
inline SxImageRgbaBytes greyTile(const SxImageAlphaByte& mask)
{
    SxImageRgbaBytes tile(mask.width, mask.height);
    tile.setGreyFromAlpha(mask);
    return tile;
}

/** Lays the tiles (all of the first tile's size) out in rows of `columns`, opaque, writes
    <output>/<fileName>.png and compares the sheet with the golden picture goldenName. */
inline ::testing::AssertionResult writeSheetAndCompare(const std::vector<SxImageRgbaBytes>& tiles, int columns,
                                                       const char* fileName, const char* goldenName,
                                                       const test_support::GoldenTolerance& tolerance)
{
    const int tw = tiles.front().width, th = tiles.front().height;
    const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
    ImageRef sheet(new SxImageRgbaBytes(tw * columns, th * rows));
    for (size_t t = 0; t < tiles.size(); ++t)
        sheet->blitFrom(tiles[t], 0, 0, float(tw - 1), float(th - 1), float(int(t % size_t(columns)) * tw),
                        float(int(t / size_t(columns)) * th));
    for (int i = 0; i < sheet->width * sheet->height; ++i)
        sheet->data[i * 4] = 255;

    const juce::Image picture = sheet->createJuceImage();
    const juce::File output(TAMSOR_TEST_OUTPUT_DIR);
    output.createDirectory();
    juce::FileOutputStream stream(output.getChildFile(juce::String(fileName) + ".png"));
    stream.setPosition(0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream(picture, stream);
    return test_support::matchesGolden(picture, goldenName, tolerance);
}
} // namespace imagingtest
