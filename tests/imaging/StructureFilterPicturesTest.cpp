// The structure filters on a made-up photo and a made-up shape, side by side for a person to look
// at (build/test/test-output/imaging_structure_*.png), each sheet kept as a golden picture.
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxBevelCallback.h"
#include "imaging/SxBevelProfiles.h"
#include "imaging/SxEdgeMasks.h"
#include "imaging/SxGradientWatershed.h"
#include "imaging/SxMaskRefinement.h"
#include "imaging/SxMaskThinning.h"
#include "imaging/SxSusanEdges.h"
#include "imaging/SxTensorSmoothing.h"
#include "imaging/SxTensorStreamlines.h"
#include "imaging/SxTint.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace imagingtest;

namespace
{
// Runs bevel, edge, smoothing, gradient and watershed filters on two made-up inputs, a hard-edged
// shape and a photo, and compares one contact sheet per test with its golden picture. The helpers
// build the inputs afresh for each test, so no image passes from one test to another. Filters that
// work in place get a copy already pushed onto the tile vector, while the others write to a blank
// image. Single-channel results pass through greyTile before they join the sheet. All inputs share
// one tile size, which the index arithmetic relies on.
constexpr int structureTileWidth = 240;
constexpr int structureTileHeight = 180;

/** An ellipse, a frame with a window and a thin bar: convex, concave and narrow edges. */
SxImageAlphaByte shapeMask()
{
    SxImageAlphaByte m(structureTileWidth, structureTileHeight);
    for (int y = 0; y < structureTileHeight; ++y)
        for (int x = 0; x < structureTileWidth; ++x)
        {
            // The ellipse is centred on (70, 90) with radii 48 and 62. The test below is strict,
            // so on the centre row x 22 gives exactly 1 and stays outside, while x 23 is the first
            // pixel inside.
            const double e = std::pow((x - 70) / 48.0, 2) + std::pow((y - 90) / 62.0, 2);
            // The window leaves walls 23 pixels wide at the sides and 25 high above and below. The
            // bar under the frame is just 8 rows high, so bevels from its two long edges soon
            // meet.
            const bool frame =
                x >= 135 && x <= 215 && y >= 25 && y <= 120 && !(x >= 158 && x <= 192 && y >= 50 && y <= 95);
            const bool bar = x >= 130 && x <= 225 && y >= 140 && y <= 147;
            // Values are 0 or 255 with no softened edge. The index assumes rows stored one after
            // another with no padding.
            m.data[y * structureTileWidth + x] = e < 1.0 || frame || bar ? 255 : 0;
        }
    return m;
}

SxImageRgbaBytes photoTile()
{
    const ImageRef photo(synthetic::makePhoto(structureTileWidth, structureTileHeight));
    return SxImageRgbaBytes(*photo);
}

/** The photo with coarse grain, so smoothing shows. */
SxImageRgbaBytes grainyPhotoTile()
{
    SxImageRgbaBytes image = photoTile();
    // The fixed seed gives the same grain on each run. The generator's sequence is set by the C++
    // standard, while the results of the standard distributions may differ between libraries, so
    // the range is made with a plain remainder below.
    std::mt19937 rng(5);
    for (int i = 0; i < structureTileWidth * structureTileHeight; ++i)
    {
        // The remainder is 0 to 60, so the offset runs from -30 to 30. One offset serves all three
        // colour channels, which makes the grain vary in brightness and not in hue, except where a
        // channel clamps.
        const int n = int(rng() % 61) - 30;
        // Starts at 1 to leave the alpha in byte 0 alone. The sum is an int and is clamped before
        // the cast: 240 plus 25 becomes 255, where a bare cast would wrap to 9.
        for (int c = 1; c < 4; ++c)
            image.data[i * 4 + c] = uint8_t(std::clamp(image.data[i * 4 + c] + n, 0, 255));
    }
    return image;
}
} // namespace

TEST(StructureFilterPictures, BevelProfiles)
{
    const SxImageAlphaByte shape = shapeMask();
    std::vector<SxImageRgbaBytes> tiles;
    // Gives each filter a new output mask, so no result can build on the one before.
    auto add = [&](auto&& filter)
    {
        SxImageAlphaByte out(structureTileWidth, structureTileHeight);
        filter(out);
        tiles.push_back(greyTile(out));
    };
    const SxBevelCallback passThrough;
    const SxBevelStraight straight;
    SxBevelZuzInside tornInside(1.5f);
    SxBevelZuzOutside tornOutside(1.5f);
    // The seeds are fixed before the filters use these callbacks, because the torn edges in the
    // golden picture depend on them. The two objects are not const for this reason.
    tornInside.noise.setSeed(3);
    tornOutside.noise.setSeed(5);
    tiles.push_back(greyTile(shape));
    // The first four bevels form two pairs that differ just in the flag, at the same size and
    // without a callback. The last four each pass a callback by address, so those objects must
    // outlive the calls.
    add([&](SxImageAlphaByte& d) { bevelHeightProfile(shape, d, 14, true, nullptr); });
    add([&](SxImageAlphaByte& d) { bevelHeightProfile(shape, d, 14, false, nullptr); });
    add([&](SxImageAlphaByte& d) { bevelBandProfile(shape, d, 14, true, nullptr); });
    add([&](SxImageAlphaByte& d) { bevelBandProfile(shape, d, 14, false, nullptr); });
    add([&](SxImageAlphaByte& d) { bevelHeightProfileBlurred(shape, d, 8, &passThrough); });
    add([&](SxImageAlphaByte& d) { bevelHeightProfile(shape, d, 9, true, &straight); });
    add([&](SxImageAlphaByte& d) { bevelHeightProfile(shape, d, 12, false, &tornInside); });
    add([&](SxImageAlphaByte& d) { bevelHeightProfile(shape, d, 12, true, &tornOutside); });
    EXPECT_TRUE(writeSheetAndCompare(tiles, 3, "imaging_structure_bevels", "imaging/structure_bevels",
                                     test_support::golden::cpuFloatRounding));
}

TEST(StructureFilterPictures, SusanEdgesAndSkeleton)
{
    const SxImageRgbaBytes photo = photoTile();
    const SxImageAlphaByte grey(photo);
    SxImageAlphaByte edges(grey);
    susanEdgeMask(edges);
    SxImageAlphaByte dark(grey);
    thresholdBand(dark, 0, 100, 255); // the dark shapes as 255
    // Thinning works in place, so it gets a copy and the thresholded shapes can still be shown
    // beside their skeleton.
    SxImageAlphaByte skeleton(dark);
    thinMask(skeleton);
    std::vector<SxImageRgbaBytes> tiles{photo, greyTile(edges), greyTile(dark), greyTile(skeleton)};
    EXPECT_TRUE(writeSheetAndCompare(tiles, 2, "imaging_structure_susan", "imaging/structure_susan",
                                     test_support::golden::cpuFloatRounding));
}

TEST(StructureFilterPictures, TensorSmoothing)
{
    const SxImageRgbaBytes grainy = grainyPhotoTile();
    std::vector<SxImageRgbaBytes> tiles{grainy};
    // Each filter starts again from the grainy photo and not from the previous result. Fetch
    // back() anew after each push, since a push may move the vector's storage and leave an older
    // reference dangling.
    tiles.push_back(grainy);
    smoothAlongTensorsRgba(tiles.back(), 20.0f, 1.0f, 30.0f, 1.0f, nullptr, nullptr);
    SxImageAlphaByte leftToRight(structureTileWidth, structureTileHeight); // path length growing across the picture
    // The ramp runs from 0 in the left column through 128 at x 120 to 255 in the last. Multiplying
    // before dividing matters in integers: x / 239 on its own would be 0 everywhere but the last
    // column.
    for (int y = 0; y < structureTileHeight; ++y)
        for (int x = 0; x < structureTileWidth; ++x)
            leftToRight.data[y * structureTileWidth + x] = uint8_t(x * 255 / (structureTileWidth - 1));
    tiles.push_back(grainy);
    smoothAlongTensorsRgba(tiles.back(), 40.0f, 1.0f, 45.0f, 1.0f, nullptr, &leftToRight);
    tiles.push_back(grainy);
    diffuseRgbaAlongTensors(tiles.back(), 4.0f, 0);
    tiles.push_back(grainy);
    smoothRgbaAlongOwnTensors(tiles.back(), 1.0f, 0.6f, 1);
    SxImageAlphaByte mask(grainy);
    smoothMaskAlongTensorsPreset(mask, 1.0f, 1.0f, true, 2, 2);
    tiles.push_back(greyTile(mask));
    EXPECT_TRUE(writeSheetAndCompare(tiles, 3, "imaging_structure_streamlines", "imaging/structure_streamlines",
                                     test_support::golden::cpuFloatRounding));
}

TEST(StructureFilterPictures, GradientsAndWatershed)
{
    const SxImageRgbaBytes photo = photoTile();
    std::vector<SxImageRgbaBytes> tiles{photo};
    tiles.push_back(photo);
    gradientMagnitudeRgba(tiles.back(), 1.0f, 0.7f, true);
    SxImageAlphaByte maskGradient(photo);
    gradientMagnitudeAlpha(maskGradient, 1.0f, 1.0f, false);
    tiles.push_back(greyTile(maskGradient));
    tiles.push_back(photo);
    watershedSegmentRgba(tiles.back(), 0.05f, 1.0f);
    tiles.push_back(photo);
    // Repeats the segmentation on a fresh copy with a smaller second and a larger third argument,
    // so the sheet shows how the settings change the regions.
    watershedSegmentRgba(tiles.back(), 0.02f, 3.0f);
    SxImageAlphaByte greyRegions(photo);
    watershedSegmentAlpha(greyRegions, 8.0f, 1.5f);
    tiles.push_back(greyTile(greyRegions));
    EXPECT_TRUE(writeSheetAndCompare(tiles, 3, "imaging_structure_watershed", "imaging/structure_watershed",
                                     test_support::golden::cpuFloatRounding));
}

TEST(StructureFilterPictures, EdgeMasks)
{
    const SxImageRgbaBytes photo = photoTile();
    const SxImageAlphaByte grey(photo);
    std::vector<SxImageRgbaBytes> tiles;
    // This filter reads the photo and writes elsewhere, so its tile starts blank and not as a
    // copy.
    tiles.emplace_back(structureTileWidth, structureTileHeight);
    sobelEdgesRgba(photo, tiles.back());
    SxImageAlphaByte glow(structureTileWidth, structureTileHeight);
    edgeGlowMask(grey, glow, 1.0f, 120.0f);
    tiles.push_back(greyTile(glow));
    // A separate copy goes in as the source, because grey is const and is still needed for the
    // fitted and Sobel masks below.
    SxImageAlphaByte source(grey), strokes(structureTileWidth, structureTileHeight);
    buildEdgeStrokeMask(source, strokes, 1.0f, 0.2f, 1.5f, false, 0.5f);
    tiles.push_back(greyTile(strokes));
    SxImageAlphaByte fitted(grey);
    buildEdgeStrokeMaskFitted(fitted, 1.0f, 0.7f, 160.0f);
    tiles.push_back(greyTile(fitted));
    SxImageAlphaByte refined(strokes); // dark strokes on white, cleaned along the photo's structure
    refined.invert();
    const juce::Result refinedOk = refineMaskAlongTensors(refined, 0.5f, 30.0f, 6.0f);
    // The contexts are released before the result is checked. A failing ASSERT leaves the test at
    // once, so with the order reversed a failed refinement would skip the release.
    GfxOpenGLESContext::releaseAll();
    ASSERT_TRUE(refinedOk.wasOk()) << refinedOk.getErrorMessage();
    tiles.push_back(greyTile(refined));
    SxImageAlphaByte sobel(structureTileWidth, structureTileHeight);
    sobelEdgesAlpha(grey, sobel);
    tiles.push_back(greyTile(sobel));
    // The software GPU's rounding joins the CPU's in the refined tile.
    EXPECT_TRUE(writeSheetAndCompare(tiles, 3, "imaging_structure_edges", "imaging/structure_edges",
                                     test_support::golden::gpuRounding));
}
