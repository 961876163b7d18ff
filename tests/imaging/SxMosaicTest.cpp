// The mosaic: its gradient kernels, clipping and scan conversion, the run's named cases, and the
// mosaics of the made-up photo (build/test/test-output/imaging_mosaic{,_tiles}.png, golden pictures).
#include "imaging/SxMosaic.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

using imagingtest::noiseImage;
using imagingtest::sameBytes;

namespace
{
/** The mosaic of a copy, the draw counter started at a fixed value so runs repeat. */
SxImageRgbaBytes mosaicOf(const SxImageRgbaBytes& source, int size, int spacing, float neatness, uint8_t flag = 0,
                          SxImageAlphaByte* mask = nullptr, uint32_t counter = 1000)
{
    SxImageRgbaBytes out(source);
    mosaicDrawCounter = counter;
    mosaicFilter(out, mask, size, spacing, neatness, flag);
    return out;
}

int count255(const SxImageAlphaByte& mask)
{
    int n = 0;
    for (int i = 0; i < mask.width * mask.height; ++i)
        n += mask.data[i] == 255 ? 1 : 0;
    return n;
}
} // namespace

TEST(SxMosaic, GradientKernelsOnAStep)
{
    // Red steps from 0 to 200 at column 10; the other channels are flat.
    SxImageRgbaBytes step(24, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            step.setPixel(sxPackColour(255, x >= 10 ? 200 : 0, 50, 50), x, y);
    std::vector<SxImageAlphaByte> channels;
    gaussianDerivativeImage(step, 1.0f, true, channels);
    ASSERT_EQ(channels.size(), 4u);
    // Weights 8, 69, 154 over 462: 231 * 200 / 462 = 100 on both sides of the step, 8 * 200 / 462 = 3
    // two columns on.
    struct Case
    {
        int x, expected;
    };
    for (const Case c : {Case{9, 228}, Case{10, 228}, Case{8, 128 + 77 * 200 / 462}, Case{12, 131}, Case{3, 128}})
        EXPECT_EQ(int(channels[1].getLinePointer(4)[c.x]), c.expected) << c.x;
    EXPECT_EQ(int(channels[2].getLinePointer(4)[10]), 128);
    gaussianDerivativeImage(step, 1.0f, false, channels);
    EXPECT_EQ(int(channels[1].getLinePointer(4)[10]), 128); // no vertical change

    SxImageAlphaByte h(24, 8), v(24, 8), m(24, 8);
    findMosaicGradients(step, h, v, m);
    EXPECT_EQ(int(h.getLinePointer(4)[10]), 228);
    EXPECT_EQ(int(m.getLinePointer(4)[10]), 100);
    EXPECT_EQ(int(m.getLinePointer(4)[3]), 0);
    EXPECT_EQ(int(m.getLinePointer(0)[10]), 5); // border
    EXPECT_EQ(int(m.getLinePointer(4)[23]), 5);
}

TEST(SxMosaic, ClippingAndScanConversion)
{
    const std::vector<SxPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const TileSpans spans = scanConvertTile(square);
    EXPECT_EQ(spans.firstRow, 0);
    ASSERT_EQ(spans.rows.size(), 10u);
    for (const auto& row : spans.rows)
        EXPECT_EQ(row, std::make_pair(0, 10));

    // Keep x <= 4 (direction down through (4, 0): dx (y - py) - dy (x - px) = -(x - 4)).
    const std::vector<SxPoint> left = clipPolygonToHalfPlane(square, {4, 0}, {0, 1});
    ASSERT_EQ(left.size(), 4u);
    float maxX = 0;
    for (const SxPoint& p : left)
        maxX = std::max(maxX, p.x);
    EXPECT_FLOAT_EQ(maxX, 4.0f);
    // A line missing the polygon keeps all or nothing.
    EXPECT_EQ(clipPolygonToHalfPlane(square, {20, 0}, {0, 1}).size(), 4u);
    EXPECT_TRUE(clipPolygonToHalfPlane(square, {-5, 0}, {0, 1}).empty());
}

TEST(SxMosaic, UniformImageIsLitFromTheTopLeftAndGapsKeepTheImage)
{
    SxImageRgbaBytes uniform(64, 48);
    const uint32_t colour = sxPackColour(255, 100, 150, 200);
    uniform.fill(colour);
    SxImageAlphaByte mask(64, 48);
    const SxImageRgbaBytes tiles = mosaicOf(uniform, 16, 2, 1.0f, 0, &mask);
    // The tile of cell (0, 0) spans 8..24 and is shrunk to about 9..23.
    EXPECT_EQ(tiles.getPixel(16, 16).toPacked(), colour);
    EXPECT_GT(tiles.getPixel(16, 10).g, 150);            // top edge lighter
    EXPECT_GT(tiles.getPixel(10, 16).g, 150);            // left edge lighter
    EXPECT_LT(tiles.getPixel(16, 22).g, 150);            // bottom edge darker
    EXPECT_LT(tiles.getPixel(22, 16).g, 150);            // right edge darker
    EXPECT_EQ(tiles.getPixel(8, 16).toPacked(), colour); // gap
    EXPECT_EQ(mask.getLinePointer(16)[16], 255);
    EXPECT_EQ(mask.getLinePointer(16)[8], 0);
}

TEST(SxMosaic, SizeSpacingNeatnessAndFlag)
{
    const SxImageRgbaBytes noise = noiseImage(60, 44, 3);
    // A size below 4 acts as 4.
    EXPECT_TRUE(sameBytes(mosaicOf(noise, 3, 1, 0.5f), mosaicOf(noise, 4, 1, 0.5f)));
    EXPECT_TRUE(sameBytes(mosaicOf(noise, -2, 1, 0.5f), mosaicOf(noise, 4, 1, 0.5f)));
    // A size beyond the largest acts as the largest; its tiles reach far past the image but cost
    // memory only for the image's rows.
    {
        LargestAllocationProbe probe;
        const SxImageRgbaBytes huge = mosaicOf(noise, INT_MAX, 1, 0.5f);
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(64) << 10);
        }
        EXPECT_TRUE(sameBytes(huge, mosaicOf(noise, int(maxMosaicTileSize), 1, 0.5f)));
    }

    // Spacing above half the size halves the tiles: about a quarter of the area; spacing 0 about all.
    SxImageRgbaBytes flat(64, 64);
    flat.fill(sxPackColour(255, 90, 90, 90));
    SxImageAlphaByte half(64, 64), touching(64, 64), quarter(64, 64);
    mosaicOf(flat, 16, 9, 1.0f, 0, &half);
    mosaicOf(flat, 16, 30, 1.0f, 0, &quarter);
    mosaicOf(flat, 16, 0, 1.0f, 0, &touching);
    EXPECT_NEAR(count255(half) / 4096.0, 0.25, 0.05);
    EXPECT_TRUE(sameBytes(half, quarter));
    EXPECT_GT(count255(touching), 3700);

    // Neatness 1 keeps the square grid: the mask does not depend on the picture under it.
    SxImageRgbaBytes softNoise(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            softNoise.setPixel(sxPackColour(255, uint8_t(90 + (x * 7 + y * 3) % 5), 90, 90), x, y);
    SxImageAlphaByte neat(64, 64);
    mosaicOf(softNoise, 16, 9, 1.0f, 0, &neat);
    EXPECT_TRUE(sameBytes(neat, half));

    // The flag: every tile opaque black, the gaps keep the image.
    SxImageAlphaByte flagMask(60, 44);
    const SxImageRgbaBytes black = mosaicOf(noise, 12, 3, 0.6f, 1, &flagMask);
    for (int i = 0; i < 60 * 44; ++i)
    {
        const uint32_t p = sxLoadPacked(black.data + i * 4);
        if (flagMask.data[i] == 255 && p != sxPackColour(255, 0, 0, 0))
        {
            EXPECT_EQ(p, sxLoadPacked(noise.data + i * 4)); // a mask pixel the scan leaves to the gap
        }
        if (p != sxPackColour(255, 0, 0, 0))
        {
            ASSERT_EQ(p, sxLoadPacked(noise.data + i * 4)) << i;
        }
    }
    EXPECT_GT(count255(flagMask), 60 * 44 / 3);

    // Runs continue the draw counter: two draws per grid vertex (7 x 8 for 6 x 5 cells of 10) and two
    // per tile (7 x 6 with the margin); a repeated counter repeats the run.
    SxImageRgbaBytes first(noise);
    mosaicDrawCounter = 5;
    mosaicFilter(first, nullptr, 10, 1, 0.2f, 0);
    EXPECT_EQ(mosaicDrawCounter.load(), 5u + 2u * 56u + 2u * 42u);
    EXPECT_TRUE(sameBytes(mosaicOf(noise, 10, 1, 0.2f), mosaicOf(noise, 10, 1, 0.2f)));
    {
        imagingtest::ThreadLimit one(1);
        EXPECT_TRUE(sameBytes(mosaicOf(noise, 10, 1, 0.2f), mosaicOf(noise, 10, 1, 0.2f, 0, nullptr, 1000)));
    }
    // A tile mask of another size is drawn over its overlap.
    SxImageAlphaByte smallMask(10, 5);
    mosaicOf(noise, 10, 1, 0.2f, 0, &smallMask);
    EXPECT_GT(count255(smallMask), 0);
}

TEST(SxMosaic, MosaicsOfTheMadeUpPhoto)
{
    constexpr int w = 240, h = 180;
    const ImageRef photo(synthetic::makePhoto(w, h));
    std::vector<SxImageRgbaBytes> tiles;
    tiles.push_back(mosaicOf(*photo, 15, 1, 0.65f));
    tiles.push_back(mosaicOf(*photo, 9, 1, 0.3f));
    tiles.push_back(mosaicOf(*photo, 20, 4, 0.0f));
    SxImageAlphaByte mask(w, h);
    mosaicOf(*photo, 12, 2, 0.65f, 1, &mask);
    tiles.push_back(imagingtest::greyTile(mask));
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 2, "imaging_mosaic", "imaging/mosaic",
                                                  test_support::golden::cpuFloatRounding));
}

namespace
{
/** Settings for a run of the given tile type on a still grid: vertices stay put, nothing splits,
    no colour variation, one sample per pixel, the tiles coloured. */
MosaicSettings stillGrid(MosaicTileType type, float size, float spacing)
{
    MosaicSettings s;
    s.tileType = type;
    s.tileSize = size;
    s.tileSpacing = spacing;
    s.tileNeatness = 1.0f;
    s.allowSplit = false;
    s.colourVariation = 0.0f;
    s.antialiasing = false;
    s.tileMaskFlag = false;
    return s;
}

SxImageRgbaBytes mosaicWith(const SxImageRgbaBytes& source, const MosaicSettings& settings,
                            SxImageAlphaByte* mask = nullptr, uint32_t counter = 1000)
{
    SxImageRgbaBytes out(source);
    mosaicDrawCounter = counter;
    mosaicFilterWith(out, mask, settings);
    return out;
}

SxImageRgbaBytes uniformImage(int w, int h, uint32_t colour)
{
    SxImageRgbaBytes image(w, h);
    image.fill(colour);
    return image;
}
} // namespace

TEST(SxMosaic, EveryTileTypeTilesTheImageOnceWithRegularTiles)
{
    constexpr float size = 16.0f;
    struct Case
    {
        MosaicTileType type;
        std::vector<size_t> cornerCounts; // the kinds of tile, by corners
        float side;
    };
    const Case cases[] = {
        {MosaicTileType::squares, {4}, size},
        {MosaicTileType::hexagons, {6}, size / std::sqrt(3.0f)},
        {MosaicTileType::octagonsAndSquares, {4, 8}, size / (std::sqrt(2.0f) + 1.0f)},
        {MosaicTileType::triangles, {3}, size},
    };
    constexpr int w = 70, h = 50;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.type));
        const auto tiles = mosaicGridTiles(stillGrid(c.type, size, 0.0f), w, h);
        ASSERT_FALSE(tiles.empty());
        std::vector<size_t> kinds;
        for (const auto& tile : tiles)
        {
            if (std::find(kinds.begin(), kinds.end(), tile.size()) == kinds.end())
                kinds.push_back(tile.size());
            float twiceArea = 0.0f;
            for (size_t i = 0; i < tile.size(); ++i)
            {
                const SxPoint& a = tile[i];
                const SxPoint& b = tile[(i + 1) % tile.size()];
                ASSERT_NEAR(std::hypot(b.x - a.x, b.y - a.y), c.side, 1e-3f);
                twiceArea += a.x * b.y - b.x * a.y;
            }
            ASSERT_GT(twiceArea, 0.0f); // clockwise on the screen: edge normals point inward
        }
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, c.cornerCounts);

        // Every pixel lies in exactly one tile: no holes, no overlaps. The sample point sits off
        // the pixel centre so that it never lands on a shared edge.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const SxPoint p(float(x) + 0.37f, float(y) + 0.61f);
                int inside = 0;
                for (const auto& tile : tiles)
                {
                    bool in = true;
                    for (size_t i = 0; i < tile.size() && in; ++i)
                    {
                        const SxPoint& a = tile[i];
                        const SxPoint& b = tile[(i + 1) % tile.size()];
                        in = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0.0f;
                    }
                    inside += in ? 1 : 0;
                }
                ASSERT_EQ(inside, 1) << x << ", " << y;
            }
    }
}

TEST(SxMosaic, EveryTileTypeFillsTheImageAndLeavesGapsBySpacing)
{
    const uint32_t colour = sxPackColour(255, 100, 150, 200), black = sxPackColour(255, 0, 0, 0);
    const SxImageRgbaBytes uniform = uniformImage(96, 80, colour);
    auto blackShare = [](const SxImageRgbaBytes& image, uint32_t blackColour)
    {
        int n = 0;
        for (int i = 0; i < image.width * image.height; ++i)
            n += sxLoadPacked(image.data + i * 4) == blackColour ? 1 : 0;
        return double(n) / double(image.width * image.height);
    };
    for (const MosaicTileType type : {MosaicTileType::squares, MosaicTileType::hexagons,
                                      MosaicTileType::octagonsAndSquares, MosaicTileType::triangles})
    {
        SCOPED_TRACE(int(type));
        // The flag draws tiles black: touching tiles leave no hole, spaced ones a gap along every edge.
        MosaicSettings touching = stillGrid(type, 20.0f, 0.0f), spaced = stillGrid(type, 20.0f, 4.0f);
        touching.tileMaskFlag = spaced.tileMaskFlag = true;
        EXPECT_GT(blackShare(mosaicWith(uniform, touching), black), 0.99);
        const double spacedShare = blackShare(mosaicWith(uniform, spaced), black);
        EXPECT_LT(spacedShare, 0.85);
        EXPECT_GT(spacedShare, 0.4);

        // Tile interiors keep the image's colour; lit edges lighten and shaded ones darken.
        SxImageAlphaByte mask(96, 80);
        const SxImageRgbaBytes tiles = mosaicWith(uniform, stillGrid(type, 20.0f, 4.0f), &mask);
        int same = 0, lighter = 0, darker = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x)
            {
                if (mask.getLinePointer(y)[x] != 255)
                    continue;
                const SxPixel p = tiles.getPixel(x, y);
                same += p.toPacked() == colour ? 1 : 0;
                lighter += p.g > 150 ? 1 : 0;
                darker += p.g < 150 ? 1 : 0;
            }
        EXPECT_GT(same, 0);
        EXPECT_GT(lighter, 0);
        EXPECT_GT(darker, 0);
    }
}

TEST(SxMosaic, AntialiasingCoversEdgePixelsByTheirSamples)
{
    // The tile of cell (0, 0) spans 8..24; spacing 3 shrinks it to 9.5..22.5, so the edge pixels
    // 9 hold two of three sample columns (rows) and pixel 22 one.
    const uint32_t colour = sxPackColour(255, 100, 150, 200);
    const SxImageRgbaBytes uniform = uniformImage(64, 48, colour);
    MosaicSettings settings = stillGrid(MosaicTileType::squares, 16.0f, 3.0f);
    settings.antialiasing = true;
    const SxImageRgbaBytes smooth = mosaicWith(uniform, settings);
    struct Case
    {
        int x, y, alpha;
    };
    for (const Case c : {Case{9, 16, 6 * 255 / 9}, Case{16, 9, 6 * 255 / 9}, Case{9, 9, 4 * 255 / 9}})
        EXPECT_EQ(int(smooth.getPixel(c.x, c.y).a), c.alpha) << c.x << ", " << c.y;
    EXPECT_LT(int(smooth.getPixel(22, 16).a), 255 * 3 / 9); // one third covered, and shaded
    EXPECT_EQ(smooth.getPixel(16, 16).toPacked(), colour);
    EXPECT_EQ(smooth.getPixel(8, 16).toPacked(), colour); // the gap keeps the image

    settings.antialiasing = false;
    EXPECT_EQ(int(mosaicWith(uniform, settings).getPixel(9, 16).a), 255);
}

TEST(SxMosaic, RoughSurfaceOwnPixelsAndColourVariation)
{
    const uint32_t colour = sxPackColour(255, 100, 150, 200);
    const SxImageRgbaBytes uniform = uniformImage(64, 64, colour);
    // Tile (0, 0) shrinks to 17..47: pixels more than the lit band from every edge.
    MosaicSettings settings = stillGrid(MosaicTileType::squares, 32.0f, 2.0f);
    const SxImageRgbaBytes smooth = mosaicWith(uniform, settings);
    settings.tileSurface = MosaicSurface::rough;
    const SxImageRgbaBytes rough = mosaicWith(uniform, settings);
    EXPECT_TRUE(sameBytes(rough, mosaicWith(uniform, settings))); // the counter repeats the speckle
    int inner = 0, speckled = 0;
    for (int y = 23; y < 42; ++y)
        for (int x = 23; x < 42; ++x)
        {
            ++inner;
            ASSERT_EQ(smooth.getPixel(x, y).toPacked(), colour);
            speckled += rough.getPixel(x, y).toPacked() != colour ? 1 : 0;
        }
    EXPECT_GT(speckled, inner / 5);
    EXPECT_LT(speckled, inner);

    // Averaging off: a ramp keeps its own pixels inside each tile, blended over 256 with the grout.
    SxImageRgbaBytes ramp(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ramp.setPixel(sxPackColour(255, uint8_t(x * 3), 50, 200), x, y);
    settings = stillGrid(MosaicTileType::squares, 32.0f, 2.0f);
    const SxImageRgbaBytes averaged = mosaicWith(ramp, settings);
    settings.colourAveraging = false;
    const SxImageRgbaBytes own = mosaicWith(ramp, settings);
    for (const int x : {28, 32, 36})
    {
        EXPECT_EQ(int(own.getPixel(x, 32).r), x * 3 * 255 / 256) << x;
        EXPECT_EQ(int(own.getPixel(x, 32).a), 254);
        EXPECT_EQ(averaged.getPixel(x, 32).toPacked(), averaged.getPixel(32, 32).toPacked());
    }

    // Full variation lightens every tile by its own draw.
    settings = stillGrid(MosaicTileType::squares, 16.0f, 2.0f);
    settings.colourVariation = 1.0f;
    const SxImageRgbaBytes varied = mosaicWith(uniform, settings);
    std::vector<int> greens;
    for (int y = 16; y < 64; y += 16)
        for (int x = 16; x < 64; x += 16)
        {
            greens.push_back(varied.getPixel(x, y).g);
            EXPECT_GE(greens.back(), 150);
        }
    std::sort(greens.begin(), greens.end());
    EXPECT_GT(std::unique(greens.begin(), greens.end()) - greens.begin(), 3);
}

TEST(SxMosaic, TileTypesOfTheMadeUpPhoto)
{
    constexpr int w = 240, h = 180;
    const ImageRef photo(synthetic::makePhoto(w, h));
    auto settingsFor = [](MosaicTileType type, float size, float neatness)
    {
        MosaicSettings s;
        s.tileType = type;
        s.tileSize = size;
        s.tileNeatness = neatness;
        s.tileMaskFlag = false;
        s.colourVariation = 0.0f;
        return s;
    };
    std::vector<SxImageRgbaBytes> tiles;
    tiles.push_back(mosaicWith(*photo, settingsFor(MosaicTileType::hexagons, 14.0f, 0.65f)));
    tiles.push_back(mosaicWith(*photo, settingsFor(MosaicTileType::octagonsAndSquares, 18.0f, 1.0f)));
    tiles.push_back(mosaicWith(*photo, settingsFor(MosaicTileType::triangles, 16.0f, 0.65f)));
    MosaicSettings rough = settingsFor(MosaicTileType::squares, 15.0f, 0.65f);
    rough.tileSurface = MosaicSurface::rough;
    tiles.push_back(mosaicWith(*photo, rough));
    MosaicSettings own = settingsFor(MosaicTileType::hexagons, 12.0f, 0.4f);
    own.colourAveraging = false;
    tiles.push_back(mosaicWith(*photo, own));
    MosaicSettings varied = settingsFor(MosaicTileType::triangles, 12.0f, 0.3f);
    varied.colourVariation = 0.2f;
    tiles.push_back(mosaicWith(*photo, varied));
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 3, "imaging_mosaic_tiles", "imaging/mosaic_tiles",
                                                  test_support::golden::cpuFloatRounding));
}
