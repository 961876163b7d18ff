// The automatic stroke generators on the made-up photo, each list drawn as thin lines over the faded
// photo for a person to look at (build/test/test-output/imaging_stroke_generators.png), kept as a
// golden picture: the photo; jittered contours, dual contours, contours of the grey mask and of a
// grey band; chained segments and edge segments; pencil placement styles 0, 1, 7 and 9.
#include "imaging/SxContourStrokes.h"
#include "imaging/SxPencilStrokes.h"
#include "imaging/SxSegmentStrokes.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/RecordingDabBrush.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int strokeTileWidth = 240;
constexpr int strokeTileHeight = 180;

/** The photo faded most of the way to white, with every stroke drawn over it as a one-pixel line
    in a darker shade of its colour. */
SxImageRgbaBytes drawnStrokes(const SxImageRgbaBytes& photo, const SxStrokeList& strokes)
{
    SxImageRgbaBytes tile(photo);
    for (int i = 0; i < tile.width * tile.height; ++i)
        for (int c = 1; c < 4; ++c)
            tile.data[i * 4 + c] = uint8_t(255 - (255 - tile.data[i * 4 + c]) / 5);
    for (const SxStroke& stroke : strokes)
    {
        const SxPixel ink{255, uint8_t(stroke.mColor.r * 3 / 5), uint8_t(stroke.mColor.g * 3 / 5),
                          uint8_t(stroke.mColor.b * 3 / 5)};
        const SxPointVector& points = stroke.mLine.points;
        for (size_t i = 1; i < points.size(); ++i)
        {
            const SxPoint &a = points[i - 1], &b = points[i];
            const int steps = std::max(1, int(std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)))));
            for (int s = 0; s <= steps; ++s)
            {
                const float t = float(s) / float(steps);
                const int x = int(std::floor(a.x + (b.x - a.x) * t)), y = int(std::floor(a.y + (b.y - a.y) * t));
                if (x >= 0 && y >= 0 && x < tile.width && y < tile.height)
                    tile.setPixel(ink.toPacked(), x, y);
            }
        }
    }
    return tile;
}
} // namespace

TEST(StrokeGeneratorPictures, GeneratedStrokesFollowTheMadeUpPhoto)
{
    const ImageRef photo(synthetic::makePhoto(strokeTileWidth, strokeTileHeight));
    const SxImageAlphaByte grey(*photo);
    std::vector<SxImageRgbaBytes> tiles;
    tiles.emplace_back(*photo);
    const auto add = [&](const SxStrokeList& strokes)
    {
        EXPECT_FALSE(strokes.empty()) << "tile " << tiles.size();
        tiles.push_back(drawnStrokes(*photo, strokes));
    };

    SxStrokeList strokes;
    generateJitteredContourStrokes(*photo, strokes, 0, 0, 0, 0, 2.0f, 0.5f, 10.0f);
    add(strokes);
    strokes.clear();
    generateDualContourStrokes(*photo, strokes, 10.0f, 0, 2.0f, 0.5f, 10.0f);
    add(strokes);
    strokes.clear();
    generateMaskContourStrokes(*photo, grey, strokes, 0.0f, 0.0f, 0.0f);
    add(strokes);
    strokes.clear();
    generateBandContourStrokes(*photo, grey, 60, 140, strokes);
    add(strokes);

    imagingtest::RecordingDabBrush brush;
    strokes.clear();
    generateChainedSegmentStrokes(*photo, strokes, 100, 1, 10.0f, brush, 5.0f, 50.0f);
    add(strokes);
    strokes.clear();
    generateEdgeSegmentStrokes(*photo, strokes, 100, 1, 10.0f, brush, 5.0f, 25.0f, 0.5f);
    add(strokes);

    const struct
    {
        int style, count;
        float length;
    } pencils[] = {{0, 900, 12.0f}, {1, 700, 12.0f}, {7, 120, 30.0f}, {9, 120, 30.0f}};
    for (const auto& p : pencils)
    {
        generatePencilStrokes(*photo, nullptr, p.style, p.count, 0, p.length, 0.5f, 3.0f, 0.0f, brush, strokes, 360.0f,
                              0, 1, {255, 255, 255, 255});
        add(strokes);
    }

    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 4, "imaging_stroke_generators", "imaging/stroke_generators",
                                                  test_support::golden::cpuFloatRounding));
}
