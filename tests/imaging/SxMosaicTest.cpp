// The mosaic: its gradient kernels, clipping and scan conversion, the run's named cases, and the
// mosaic of the made-up photo (build/test/test-output/imaging_mosaic.png, a golden picture).
#include "imaging/SxMosaic.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"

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
            EXPECT_EQ(p, sxLoadPacked(noise.data + i * 4)); // a mask pixel the scan leaves to the gap
        if (p != sxPackColour(255, 0, 0, 0))
            ASSERT_EQ(p, sxLoadPacked(noise.data + i * 4)) << i;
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
