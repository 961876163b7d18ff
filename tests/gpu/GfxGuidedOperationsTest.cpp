// Smoothing along a direction field and roughening masks with noise maps: the loop bound and
// margins, fields of half the picture's size, smoothing that follows the field, masks whose inside
// and outside stay put, tiles against one piece, and failures that change nothing.
#include "gpu/GfxGuidedOperations.h"

#include "GpuTestSupport.h"
#include "SyntheticPhoto.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxFilterOperations.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/GfxTileLoop.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/MaskComparison.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

namespace
{
// A stroke-direction field of one direction everywhere: (R - B, G - A) = (dx, dy).
ImagePtr constantField(int width, int height, int dx, int dy)
{
    // The differences sit around the middle byte 128. A component of 1 gives 128 + 127 = 255, so R
    // - B is 127, and 0 gives 128 and a difference of 0. The components must be -1, 0 or 1: a 2
    // would need 382, which does not fit a byte and would wrap round.
    ImagePtr field(new SxImageRgbaBytes(width, height));
    const uint8_t r = uint8_t(128 + dx * 127), g = uint8_t(128 + dy * 127);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            field->setPixel(sxPackColour(128, r, g, 128), x, y);
    return field;
}

// The C++ standard fixes the numbers std::mt19937 gives for a seed, so one seed gives the same map
// on every platform. The shift keeps the top eight of the 32 random bits, which spreads the bytes
// over 0 to 255.
MaskPtr randomMap(int width, int height, uint32_t seed)
{
    MaskPtr map(new SxImageAlphaByte(width, height));
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i)
        map->data[i] = uint8_t(random() >> 24);
    return map;
}

// Walks both masks with the width and height of a, so b must hold at least as many bytes. It does
// not compare the sizes itself.
int largestMaskDifference(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    int largest = 0;
    for (int i = 0; i < a.width * a.height; ++i)
        largest = std::max(largest, std::abs(int(a.data[i]) - int(b.data[i])));
    return largest;
}
} // namespace

TEST(GfxGuidedSettings, LoopBoundAndMarginsFollowLengthScaleAndPasses)
{
    // A NaN fails every ordered comparison, so it slips through a limit written the wrong way
    // round. That is why it has its own row here and in the margins below.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Bound
    {
        float length;
        const char* text;
    };
    // The bound is text because it becomes part of the shader. Fractions are cut off, not rounded
    // (7.9 gives 7). Zero, negative and NaN lengths still give one step, and a huge length stops
    // at 256.
    for (const Bound b : {Bound{0.0f, "1"}, Bound{1.9f, "1"}, Bound{2.0f, "2"}, Bound{7.9f, "7"}, Bound{-3.0f, "1"},
                          Bound{nan, "1"}, Bound{1.0e9f, "256"}})
        EXPECT_EQ(tensorSmoothingLoopBound(b.length), juce::String(b.text)) << b.length;

    // The first row traced: (4 + 0.5) x 1.5 = 6.75, rounded up to 7, plus 1 is 8, times 2 passes
    // is 16, plus 2 is 18. The row with 0 passes expects 8, which is the result for one pass, and
    // the scale of -2 counts as 2: 1.5 x 2 = 3, plus 1, plus 2 is 6. Two NaNs give 5, the same as
    // one step at scale 1.
    struct Margin
    {
        float length, scale;
        int passes, margin;
    };
    // (ceil((steps + 0.5) x scale) + 1) x passes + 2, unless length x scale is larger.
    for (const Margin m :
         {Margin{4.0f, 1.5f, 2, 18}, Margin{10.0f, 3.0f, 1, 35}, Margin{4.0f, 1.0f, 0, 8}, Margin{100.0f, 0.1f, 1, 14},
          Margin{20.0f, 2.0f, 1, 44}, Margin{1.0f, -2.0f, 1, 6}, Margin{nan, nan, 1, 5}})
        EXPECT_EQ(tensorSmoothingMargin(m.length, m.scale, m.passes), m.margin) << m.length << " " << m.scale;
}

TEST(GfxGuidedSettings, AHalfSizeFieldGivesHalfTilesAndMargins)
{
    const ImagePtr field = constantField(150, 100, 1, 0);
    struct Case
    {
        int column, row;
    };
    // The picked tiles differ in where they touch the picture's border, because a margin cannot
    // reach past the border and so changes a tile's size and origin.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}})
    {
        const GfxTile tile = gfxMakeTile(300, 200, 100, c.column, c.row, 10);
        const GfxFieldTile part = gfxCutFieldTile(*field, 300, 200, tile, 0);
        SCOPED_TRACE(testing::Message() << "tile " << c.column << ", " << c.row);
        // An odd size or origin would need half a field pixel and break this exact factor of two.
        EXPECT_EQ(part.image->width * 2, tile.width) << "tensorWidth";
        EXPECT_EQ(part.image->height * 2, tile.height) << "tensorHeight";
        // The window tells which part of the field's cut the tile covers. From 0 to 1 means the
        // cut matches the tile exactly, with no extra field pixels on either side.
        EXPECT_FLOAT_EQ(part.window[0], 0.0f);
        EXPECT_FLOAT_EQ(part.window[2], 1.0f);
    }
}

using GfxGuidedOperations = GpuTest;

TEST_F(GfxGuidedOperations, SmoothingFollowsTheFieldAtAnySize)
{
    // Stripes show the direction of smoothing: along their length equal colours are averaged and
    // nothing changes, while across them black and white mix to grey. A small largestGrey
    // therefore means crisp stripes.
    const ImagePtr rows = makeStripes(96, 64, true, 3);
    const ImagePtr columns = makeStripes(96, 64, false, 3);
    // Divisor 2 gives a 48 x 32 field for the 96 x 64 picture. Both sizes describe the same
    // direction, so both must pass the same limits.
    for (const int divisor : {1, 2})
    {
        SCOPED_TRACE(divisor);
        const ImagePtr alongX = constantField(96 / divisor, 64 / divisor, 1, 0);
        ImagePtr smoothRows(rows->clone()), smoothColumns(columns->clone());
        ASSERT_TRUE(smoothAlongTensorsOnGpu(*smoothRows, *alongX, 5.0f, 3.0f, 1.0f, 2.0f, 2).wasOk());
        ASSERT_TRUE(smoothAlongTensorsOnGpu(*smoothColumns, *alongX, 5.0f, 3.0f, 1.0f, 2.0f, 2).wasOk());
        EXPECT_LE(largestGrey(*smoothRows, 4), 2) << "smoothed across the field";
        EXPECT_GT(largestGrey(*smoothColumns, 4), 80) << "not smoothed along the field";
    }
    // The counter-check: with the field turned to run down the picture, the columns that turned
    // grey above must stay crisp. A filter that ignored the field and smoothed along x would fail
    // here.
    const ImagePtr downward = constantField(96, 64, 0, 1);
    ImagePtr smoothColumns(columns->clone());
    ASSERT_TRUE(smoothAlongTensorsOnGpu(*smoothColumns, *downward, 5.0f, 3.0f, 1.0f, 2.0f, 1).wasOk());
    EXPECT_LE(largestGrey(*smoothColumns, 4), 2);
}

TEST_F(GfxGuidedOperations, EveryOperationGivesTheSamePictureInTilesAsInOnePiece)
{
    // 150 x 110 is exactly half of 300 x 220. The second noise map is larger than the mask on
    // purpose, since a map only has to cover the mask.
    const ImagePtr image(synthetic::makePhoto(300, 220));
    const ImagePtr fullField = makeDirectionField(*image, 300, 220);
    const ImagePtr halfField = makeDirectionField(*image, 150, 110);
    const MaskPtr disc = makeDiscMask(300, 220, 0.33, 255, 0);
    const MaskPtr map1 = randomMap(300, 220, 1), map2 = randomMap(310, 230, 2);

    struct Colour
    {
        const char* name;
        std::function<juce::Result(SxImageRgbaBytes&)> run;
    };
    for (const Colour& c : {Colour{"full-size field", [&](SxImageRgbaBytes& i)
                                   { return smoothAlongTensorsOnGpu(i, *fullField, 6.0f, 3.0f, 1.5f, 1.0f, 2); }},
                            Colour{"half-size field", [&](SxImageRgbaBytes& i)
                                   { return smoothAlongTensorsOnGpu(i, *halfField, 4.0f, 2.0f, 1.0f, 1.0f, 3); }}})
    {
        SCOPED_TRACE(c.name);
        ImagePtr whole(image->clone()), tiled(image->clone());
        ASSERT_TRUE(c.run(*whole).wasOk());
        // Without this check an operation that did nothing would pass the tile comparison, because
        // both copies would still equal the source.
        EXPECT_GT(countDifferentBytes(*whole, *image), 0u);
        // Made only after the one-piece run, and gone at the end of the iteration, so the next
        // operation's first run is in one piece again. With textures limited to 130, a 300 x 220
        // picture has to be cut into tiles.
        const GfxMaxTextureSizeOverride smallGpu(130);
        ASSERT_TRUE(c.run(*tiled).wasOk());
        // The field is read with linear filtering at coordinates each tile computes for itself.
        EXPECT_LE(maxByteDifference(*tiled, *whole), 1);
    }

    struct Mask
    {
        const char* name;
        std::function<juce::Result(SxImageAlphaByte&)> run;
    };
    for (const Mask& m :
         {Mask{"one map", [&](SxImageAlphaByte& k) { return roughenWithNoiseMapOnGpu(k, *map1, 3.0f, 4.0f, false); }},
          Mask{"one map, displaced",
               [&](SxImageAlphaByte& k) { return roughenWithNoiseMapOnGpu(k, *map1, 3.0f, 4.0f, true); }},
          Mask{"two maps",
               [&](SxImageAlphaByte& k) { return roughenWithTwoNoiseMapsOnGpu(k, *map1, *map2, 3.0f, 4.0f, 2.0f); }}})
    {
        SCOPED_TRACE(m.name);
        MaskPtr whole(disc->createCopy()), tiled(disc->createCopy());
        ASSERT_TRUE(m.run(*whole).wasOk());
        // As with the pictures, the mask has to change before comparing tiles means anything.
        EXPECT_FALSE(sameMask(*whole, *disc));
        const GfxMaxTextureSizeOverride smallGpu(130);
        ASSERT_TRUE(m.run(*tiled).wasOk());
        EXPECT_LE(largestMaskDifference(*tiled, *whole), 1);
    }
}

TEST_F(GfxGuidedOperations, RougheningChangesOnlyTheEdges)
{
    const MaskPtr disc = makeDiscMask(200, 150, 0.33, 255, 0);
    const MaskPtr map1 = randomMap(200, 150, 5), map2 = randomMap(200, 150, 6);
    struct Case
    {
        const char* name;
        std::function<juce::Result(SxImageAlphaByte&)> run;
    };
    // Keeps the results in the order of the cases, push, displace, two maps. The comparisons after
    // the loop rely on these positions.
    std::vector<MaskPtr> results;
    for (const Case& c :
         {Case{"push", [&](SxImageAlphaByte& k) { return roughenWithNoiseMapOnGpu(k, *map1, 1.0f, 3.0f, false); }},
          Case{"displace", [&](SxImageAlphaByte& k) { return roughenWithNoiseMapOnGpu(k, *map1, 1.0f, 3.0f, true); }},
          Case{"two maps",
               [&](SxImageAlphaByte& k) { return roughenWithTwoNoiseMapsOnGpu(k, *map1, *map2, 1.0f, 3.0f, 1.5f); }}})
    {
        SCOPED_TRACE(c.name);
        MaskPtr mask(disc->createCopy());
        ASSERT_TRUE(c.run(*mask).wasOk());
        // Beyond the blurs' reach of the outline (radius 49.5) nothing changes.
        int changedAway = 0;
        // The disc's centre is (100, 75) and its radius 0.33 x 150 = 49.5. Pixels nearer to the
        // centre than 33.5 or farther than 65.5 are compared; the ring between them is left out
        // because it may change.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                if (std::abs(std::hypot(x - 100.0, y - 75.0) - 49.5) > 16.0)
                    changedAway += mask->getLinePointer(y)[x] != disc->getLinePointer(y)[x] ? 1 : 0;
        EXPECT_EQ(changedAway, 0);
        // On the outline (radius 49.5) values are neither inside nor outside everywhere alike.
        int lowest = 255, highest = 0;
        for (int x = 148; x <= 151; ++x)
            for (int y = 60; y < 90; ++y)
            {
                lowest = std::min<int>(lowest, mask->getLinePointer(y)[x]);
                highest = std::max<int>(highest, mask->getLinePointer(y)[x]);
            }
        EXPECT_GT(highest - lowest, 60);
        results.push_back(std::move(mask));
    }
    // The first two cases differ only in the last argument, so equal masks would mean that the
    // flag has no effect.
    EXPECT_FALSE(sameMask(*results[0], *results[1]));
    EXPECT_FALSE(sameMask(*results[0], *results[2]));

    // Only the third argument differs from the push case, 2 instead of 1, with the same map and
    // the same strength. A different mask can therefore come only from that argument.
    MaskPtr reseeded(disc->createCopy());
    ASSERT_TRUE(roughenWithNoiseMapOnGpu(*reseeded, *map1, 2.0f, 3.0f, false).wasOk());
    EXPECT_FALSE(sameMask(*reseeded, *results[0])) << "the seed reaches the grain";
}

TEST_F(GfxGuidedOperations, BadSidePicturesAndGpuFailuresChangeNothing)
{
    const ImagePtr image(synthetic::makePhoto(90, 60));
    const ImagePtr field = constantField(45, 30, 1, 0);
    const MaskPtr disc = makeDiscMask(90, 60, 0.33, 255, 0);
    // The small map is a single row short of the mask, the tightest case that must be refused.
    const MaskPtr map = randomMap(90, 60, 3), smallMap = randomMap(90, 59, 3);

    ImagePtr picture(image->clone());
    EXPECT_TRUE(smoothAlongTensorsOnGpu(*picture, SxImageRgbaBytes(), 4.0f, 2.0f, 1.0f, 1.0f, 1).failed());
    EXPECT_TRUE(picture->equals(*image));
    MaskPtr mask(disc->createCopy());
    EXPECT_TRUE(roughenWithNoiseMapOnGpu(*mask, *smallMap, 1.0f, 2.0f, false).failed());
    // The first map fits and only the second is too small, so both have to be checked before the
    // mask is written to.
    EXPECT_TRUE(roughenWithTwoNoiseMapsOnGpu(*mask, *map, *smallMap, 1.0f, 2.0f, 2.0f).failed());
    EXPECT_TRUE(sameMask(*mask, *disc));

    // The two failures hit different stages, the shader program and the render target. Picture and
    // mask are reused without fresh copies because every failed call must leave them as they were.
    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
    {
        const GfxForcedFailureScope forced(failure);
        EXPECT_TRUE(smoothAlongTensorsOnGpu(*picture, *field, 4.0f, 2.0f, 1.0f, 1.0f, 1).failed());
        EXPECT_TRUE(roughenWithNoiseMapOnGpu(*mask, *map, 1.0f, 2.0f, true).failed());
        EXPECT_TRUE(roughenWithTwoNoiseMapsOnGpu(*mask, *map, *map, 1.0f, 2.0f, 2.0f).failed());
        EXPECT_TRUE(picture->equals(*image));
        EXPECT_TRUE(sameMask(*mask, *disc));
    }
}

TEST_F(GfxGuidedOperations, SmoothedPhotoAndRoughenedMaskPictures)
{
    const ImagePtr image(synthetic::makePhoto(300, 200));
    const ImagePtr field = makeDirectionField(*image, 150, 100);
    ImagePtr smoothed(image->clone());
    ASSERT_TRUE(smoothAlongTensorsOnGpu(*smoothed, *field, 8.0f, 4.0f, 1.5f, 1.0f, 2).wasOk());

    MaskPtr mask = makeDiscMask(300, 200, 0.33, 255, 0);
    // Fixed seeds make the maps, and so the stored picture, repeatable.
    const MaskPtr map1 = randomMap(300, 200, 8), map2 = randomMap(300, 200, 9);
    // Coarse blotches for the first stage, fine grain for the second.
    ASSERT_TRUE(gaussianBlurAlphaOnGpu(*map1, 6.0f, 0).wasOk());
    // Blurring pulls the random values close to their mean, near 128, so the contrast around 128
    // is raised eightfold. A value of 140 becomes 12 x 8 + 128 = 224, and 100 would become -96 and
    // is held at 0. The clamp works on int before the cast, or such values would wrap round.
    for (int i = 0; i < 300 * 200; ++i)
        map1->data[i] = uint8_t(std::clamp((map1->data[i] - 128) * 8 + 128, 0, 255));
    ASSERT_TRUE(roughenWithTwoNoiseMapsOnGpu(*mask, *map1, *map2, 1.0f, 4.0f, 1.5f).wasOk());

    juce::Image sheet(juce::Image::ARGB, 600, 200, true);
    {
        // The block ends the Graphics object before the sheet is saved and compared, so all
        // drawing is finished by then.
        juce::Graphics g(sheet);
        g.drawImageAt(smoothed->createJuceImage(), 0, 0);
        SxOwned<SxImageRgbaBytes> grey(new SxImageRgbaBytes(300, 200));
        // A mask holds a single channel, so it is turned into grey to be drawn beside the photo.
        grey->setGreyFromAlpha(*mask);
        g.drawImageAt(grey->createJuceImage(), 300, 0);
    }
    test_support::writeSnapshot(sheet, "gpu_guided_operations.png");
    EXPECT_TRUE(test_support::matchesGolden(sheet, "gpu/guided_operations", test_support::golden::gpuRounding));
}
