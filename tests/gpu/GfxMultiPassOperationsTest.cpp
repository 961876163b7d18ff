// The multi-pass operations: tiles against one piece, random moves that stay within their radius,
// the median and the widening smoothing against CPU versions, the edge-guided seed, the mask twins
// and the failures that change nothing.
#include "gpu/GfxMultiPassOperations.h"

#include "GpuTestSupport.h"
#include "SyntheticPhoto.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxTileLoop.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
MaskPtr filledMask(int width, int height, uint8_t value)
{
    MaskPtr mask(new SxImageAlphaByte(width, height));
    mask->fill(value);
    return mask;
}

// Every pixel's own position in its bytes, so a moved pixel tells where it came from.
ImagePtr positionImage(int width, int height)
{
    // x goes into red and y into green, which limits the picture to 256 pixels each way before
    // positions repeat.
    ImagePtr image(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixel(sxPackColour(255, uint8_t(x), uint8_t(y), 0), x, y);
    return image;
}

struct MultiPassOperation
{
    const char* name;
    std::function<juce::Result(SxImageRgbaBytes&)> run;
};

// The last two functions hold a reference to the edge map, so the map must outlive the returned
// list. Mind the argument order: plain diffusion takes radius, passes, seed, while the edge-guided
// calls end with seed, passes.
std::vector<MultiPassOperation> everyMultiPassOperation(const SxImageAlphaByte& edges)
{
    return {
        {"diffuse", [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 3.0f, 3, 7.0f); }},
        {"neighbourhood", [](SxImageRgbaBytes& i) { return neighbourhoodPassesOnGpu(i, 3); }},
        {"sampling", [](SxImageRgbaBytes& i) { return samplingPassesOnGpu(i, 5); }},
        {"jitterEdges", [&](SxImageRgbaBytes& i) { return jitterEdgesOnGpu(i, edges, 4.0f, 0.3f, 2.0f, 2); }},
        {"diffuseEdges", [&](SxImageRgbaBytes& i) { return diffuseEdgesOnGpu(i, edges, 4.0f, 2.0f, 2); }},
    };
}

// The CPU's 3 x 3 median of every channel, edges repeated.
ImagePtr cpuMedian(const SxImageRgbaBytes& image)
{
    ImagePtr out(new SxImageRgbaBytes(image.width, image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Nine values for each channel, alpha included, read from the untouched source and
                // never from the output. In the corner (0, 0) the clamping counts the corner pixel
                // four times.
                std::vector<int> values;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int sx = std::clamp(x + dx, 0, image.width - 1);
                        const int sy = std::clamp(y + dy, 0, image.height - 1);
                        values.push_back(image.getLinePointer(sy)[sx * 4 + c]);
                    }
                // Nine sorted values have their median at index 4. nth_element puts just that one
                // in place, which is all that is needed.
                std::nth_element(values.begin(), values.begin() + 4, values.end());
                out->getLinePointer(y)[x * 4 + c] = uint8_t(values[4]);
            }
    return out;
}

// The widening smoothing on the CPU, each pass rounded to bytes as a framebuffer keeps it.
ImagePtr cpuSampling(const SxImageRgbaBytes& image, int passes)
{
    ImagePtr current(image.clone());
    for (int pass = 0; pass < passes; ++pass)
    {
        // The spacing runs 1, 2, 4, 8 and then starts again, so five passes use 1, 2, 4, 8, 1.
        const int spacing = 1 << (pass % 4);
        ImagePtr next(new SxImageRgbaBytes(image.width, image.height));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    double sum = 0.0;
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i)
                        {
                            const int sx = std::clamp(x + i * spacing, 0, image.width - 1);
                            const int sy = std::clamp(y + j * spacing, 0, image.height - 1);
                            // The weights are 1 2 1, 2 4 2, 1 2 1. They add up to 16, so dividing
                            // by 16 keeps a flat area unchanged and the result within a byte.
                            sum += (2 - std::abs(i)) * (2 - std::abs(j)) * current->getLinePointer(sy)[sx * 4 + c];
                        }
                    next->getLinePointer(y)[x * 4 + c] = uint8_t(std::lround(sum / 16.0));
                }
        // The finished pass becomes the source of the next one. Writing into a separate picture
        // keeps each pass from reading pixels it has already changed.
        current = std::move(next);
    }
    return current;
}
} // namespace

using GfxMultiPassOperations = GpuTest;

TEST_F(GfxMultiPassOperations, EveryOperationGivesTheSamePictureInTilesAsInOnePiece)
{
    // On a picture this small the margins of the tile rule alone (a fraction of max(w, h) / 1024)
    // would be a pixel or two: the passes' reach must widen them.
    const ImagePtr image(synthetic::makePhoto(300, 200));
    const MaskPtr edges = makeDiscMask(300, 200, 0.35, 230, 20);
    for (const auto& operation : everyMultiPassOperation(*edges))
    {
        SCOPED_TRACE(operation.name);
        ImagePtr whole(image->clone());
        ASSERT_TRUE(operation.run(*whole).wasOk());
        EXPECT_GT(countDifferentBytes(*whole, *image), 0u) << "the operation did nothing";
        ImagePtr tiled(image->clone());
        {
            // The inner block limits the small texture size to this run, so the next operation's
            // one-piece run is not tiled.
            const GfxMaxTextureSizeOverride smallGpu(110);
            const juce::Result result = operation.run(*tiled);
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        }
        // Exact equality, with no tolerance. Random moves must therefore depend on a pixel's place
        // in the whole picture and not on its place in the tile, and the margins must cover the
        // reach of all passes together.
        EXPECT_TRUE(tiled->equals(*whole)) << maxByteDifference(*tiled, *whole);
    }
}

TEST_F(GfxMultiPassOperations, DiffusionMovesPixelsWithinTheRadiusBySeedAndPass)
{
    const ImagePtr positions = positionImage(120, 100);
    ImagePtr moved(positions->clone());
    ASSERT_TRUE(diffuseOnGpu(*moved, 3.0f, 1, 4.0f).wasOk());
    // A border of 4 pixels is left out, one more than the radius, so that the picture's edge
    // cannot cut moves short and shift the averages. That leaves 92 rows of 112 pixels.
    int stayed = 0, farthest = 0;
    double sumX = 0.0, sumY = 0.0;
    for (int y = 4; y < 96; ++y)
        for (int x = 4; x < 116; ++x)
        {
            // Bytes 1 and 2 are red and green, the x and y the pixel came from, so the differences
            // are the move itself.
            const uint8_t* p = moved->getLinePointer(y) + x * 4;
            const int dx = p[1] - x, dy = p[2] - y;
            farthest = std::max(farthest, dx * dx + dy * dy);
            stayed += dx == 0 && dy == 0 ? 1 : 0;
            sumX += dx;
            sumY += dy;
        }
    const double count = 92.0 * 112.0;
    // Squared distances, and 13 is 3 x 3 + 2 x 2. A move of (2.5, 1.5) is 2.9 long, within the
    // radius, and can round to (3, 2). Reaching (3, 3) would take at least (2.5, 2.5), which is
    // 3.5 long.
    EXPECT_LE(farthest, 13) << "moved beyond radius 3 (rounded to whole pixels)";
    EXPECT_LT(stayed, count * 0.2) << "most pixels move";
    EXPECT_NEAR(sumX / count, 0.0, 0.15) << "moves are spread evenly";
    EXPECT_NEAR(sumY / count, 0.0, 0.15);

    struct Case
    {
        const char* name;
        std::function<juce::Result(SxImageRgbaBytes&)> run;
        // Whether the result must equal the reference picture, drawn with radius 3, one pass and
        // seed 4.
        bool same;
    };
    ImagePtr seedFour(positions->clone());
    ASSERT_TRUE(diffuseOnGpu(*seedFour, 3.0f, 1, 4.0f).wasOk());
    const std::vector<Case> cases = {
        {"same arguments", [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 3.0f, 1, 4.0f); }, true},
        {"passes 0 draws once", [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 3.0f, 0, 4.0f); }, true},
        {"passes -3 draws once", [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 3.0f, -3, 4.0f); }, true},
        {"two passes", [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 3.0f, 2, 4.0f); }, false},
        {"another seed", [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 3.0f, 1, 5.0f); }, false},
    };
    // Each case starts from a fresh copy, because the operation overwrites its picture. Pass
    // counts of 0 and -3 must count as one pass, while a second pass or another seed has to show.
    for (const auto& c : cases)
    {
        ImagePtr picture(positions->clone());
        ASSERT_TRUE(c.run(*picture).wasOk()) << c.name;
        EXPECT_EQ(picture->equals(*seedFour), c.same) << c.name;
    }
}

TEST_F(GfxMultiPassOperations, EdgeGuidedPassesUseTheSeedPlusOne)
{
    // Over a white edge map the edge diffusion moves every pixel by the full radius, and jitter with
    // no required difference moves every pixel: both are then plain diffusion with seed + 1.
    const ImagePtr image(synthetic::makePhoto(160, 120));
    const MaskPtr white = filledMask(160, 120, 255);
    ImagePtr plain(image->clone()), edges(image->clone()), jitter(image->clone());
    // Two passes with seed 6. The two calls below give seed 5 followed by 2 passes, so they match
    // only if they add one to their seed.
    ASSERT_TRUE(diffuseOnGpu(*plain, 4.0f, 2, 6.0f).wasOk());
    ASSERT_TRUE(diffuseEdgesOnGpu(*edges, *white, 4.0f, 5.0f, 2).wasOk());
    ASSERT_TRUE(jitterEdgesOnGpu(*jitter, *white, 4.0f, 0.0f, 5.0f, 2).wasOk());
    EXPECT_TRUE(edges->equals(*plain));
    EXPECT_TRUE(jitter->equals(*plain));

    // A flat edge map has no differences: jitter leaves everything; a black map stops diffusion.
    const MaskPtr flat = filledMask(160, 120, 90);
    const MaskPtr black = filledMask(160, 120, 0);
    ImagePtr calm(image->clone()), still(image->clone());
    // With a required difference of 0.1 a flat map allows no move, whatever its value. In the call
    // above the required difference was 0, which even a flat map meets.
    ASSERT_TRUE(jitterEdgesOnGpu(*calm, *flat, 4.0f, 0.1f, 5.0f, 2).wasOk());
    ASSERT_TRUE(diffuseEdgesOnGpu(*still, *black, 4.0f, 5.0f, 2).wasOk());
    EXPECT_TRUE(calm->equals(*image));
    EXPECT_TRUE(still->equals(*image));

    // Across a disc's outline only pixels near the outline move.
    const MaskPtr disc = makeDiscMask(160, 120, 0.35, 230, 20);
    ImagePtr frayed(image->clone());
    // The disc has its centre at (80, 60) and a radius of 0.35 x 120 = 42. One pass of radius 3
    // cannot reach from the outline to the centre, 42 pixels away, or to the pixel (3, 3), which
    // lies more than 50 pixels outside.
    ASSERT_TRUE(jitterEdgesOnGpu(*frayed, *disc, 3.0f, 0.5f, 5.0f, 1).wasOk());
    EXPECT_EQ(frayed->getPixel(80, 60).toPacked(), image->getPixel(80, 60).toPacked()) << "the centre";
    EXPECT_EQ(frayed->getPixel(3, 3).toPacked(), image->getPixel(3, 3).toPacked()) << "a corner";
    EXPECT_GT(countDifferentBytes(*frayed, *image), 200u);
}

TEST_F(GfxMultiPassOperations, MedianAndWideningPassesMatchTheCpu)
{
    const ImagePtr image = makeNoiseImage(70, 50, 12);
    ImagePtr median(image->clone());
    ASSERT_TRUE(neighbourhoodPassesOnGpu(*median, 1).wasOk());
    // The median picks one of the nine bytes and computes no new value, so there is nothing to
    // round and the match must be exact.
    EXPECT_TRUE(median->equals(*cpuMedian(*image))) << maxByteDifference(*median, *cpuMedian(*image));

    // Five passes go past the fourth, which checks that the spacing falls back to 1.
    for (const int passes : {1, 2, 5})
    {
        ImagePtr smoothed(image->clone());
        ASSERT_TRUE(samplingPassesOnGpu(*smoothed, passes).wasOk());
        // A pass may round a half step the other way, and later passes carry that on.
        EXPECT_LE(maxByteDifference(*smoothed, *cpuSampling(*image, passes)), 1 + passes / 4) << passes;
    }
}

TEST_F(GfxMultiPassOperations, MaskTwinsReturnTheGreyAverageOfTheColourResult)
{
    const MaskPtr edges = makeDiscMask(90, 70, 0.35, 230, 20);
    MaskPtr source(new SxImageAlphaByte(90, 70));
    // A slanted ramp that wraps at 256, so neighbouring pixels differ and there are sharp jumps
    // for the operations to work on.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            source->getLinePointer(y)[x] = uint8_t((x * 7 + y * 13) % 256);
    // Each pair must have the same arguments in both functions, because the results are compared
    // byte for byte.
    struct Twin
    {
        const char* name;
        std::function<juce::Result(SxImageAlphaByte&)> mask;
        std::function<juce::Result(SxImageRgbaBytes&)> colour;
    };
    const std::vector<Twin> twins = {
        {"diffuse", [](SxImageAlphaByte& m) { return diffuseAlphaOnGpu(m, 2.0f, 2, 3.0f); },
         [](SxImageRgbaBytes& i) { return diffuseOnGpu(i, 2.0f, 2, 3.0f); }},
        {"neighbourhood", [](SxImageAlphaByte& m) { return neighbourhoodPassesAlphaOnGpu(m, 2); },
         [](SxImageRgbaBytes& i) { return neighbourhoodPassesOnGpu(i, 2); }},
        {"sampling", [](SxImageAlphaByte& m) { return samplingPassesAlphaOnGpu(m, 3); },
         [](SxImageRgbaBytes& i) { return samplingPassesOnGpu(i, 3); }},
        {"jitterEdges", [&](SxImageAlphaByte& m) { return jitterEdgesAlphaOnGpu(m, *edges, 3.0f, 0.2f, 1.0f, 2); },
         [&](SxImageRgbaBytes& i) { return jitterEdgesOnGpu(i, *edges, 3.0f, 0.2f, 1.0f, 2); }},
        {"diffuseEdges", [&](SxImageAlphaByte& m) { return diffuseEdgesAlphaOnGpu(m, *edges, 3.0f, 1.0f, 2); },
         [&](SxImageRgbaBytes& i) { return diffuseEdgesOnGpu(i, *edges, 3.0f, 1.0f, 2); }},
    };
    for (const auto& twin : twins)
    {
        SCOPED_TRACE(twin.name);
        MaskPtr mask(source->createCopy());
        ASSERT_TRUE(twin.mask(*mask).wasOk());
        // The expected mask is built by hand: the source as a grey picture, the colour operation
        // on it, then the average of its channels. Random moves carry whole pixels and so keep
        // them grey.
        ImagePtr grey(new SxImageRgbaBytes(90, 70));
        grey->setGreyFromAlpha(*source);
        ASSERT_TRUE(twin.colour(*grey).wasOk());
        MaskPtr expected(new SxImageAlphaByte(90, 70));
        expected->setFromRgbaGrey(*grey);
        EXPECT_TRUE(std::equal(expected->data, expected->data + 90 * 70, mask->data));
        EXPECT_FALSE(std::equal(mask->data, mask->data + 90 * 70, source->data)) << "the twin did nothing";
    }

    // What comes back is the average of the three channels, not one of them, and never alpha.
    MaskPtr mask(new SxImageAlphaByte(2, 1));
    // The function replaces the grey picture with two chosen pixels. The first averages (10 + 20 +
    // 61) / 3 = 30.3, cut to 30, which matches none of its channels. The second has full alpha and
    // black colour, so it must give 0.
    ASSERT_TRUE(gfxRunOnGreyPicture(*mask,
                                    [](SxImageRgbaBytes& work)
                                    {
                                        work.setPixel(sxPackColour(7, 10, 20, 61), 0, 0);
                                        work.setPixel(sxPackColour(255, 0, 0, 0), 1, 0);
                                        return juce::Result::ok();
                                    })
                    .wasOk());
    EXPECT_EQ(mask->data[0], 30);
    EXPECT_EQ(mask->data[1], 0);
}

TEST_F(GfxMultiPassOperations, BadEdgeMapsAndGpuFailuresChangeNothing)
{
    const ImagePtr image(synthetic::makePhoto(100, 80));
    // One column narrower than the picture, so it cannot cover the last pixel of a row.
    const MaskPtr small = filledMask(99, 80, 200);
    const MaskPtr larger = makeDiscMask(140, 120, 0.35, 230, 20);
    ImagePtr picture(image->clone());
    EXPECT_TRUE(jitterEdgesOnGpu(*picture, *small, 3.0f, 0.1f, 1.0f, 1).failed());
    EXPECT_TRUE(diffuseEdgesOnGpu(*picture, SxImageAlphaByte(), 3.0f, 1.0f, 1).failed());
    EXPECT_TRUE(picture->equals(*image));
    EXPECT_TRUE(jitterEdgesOnGpu(*picture, *larger, 3.0f, 0.1f, 1.0f, 1).wasOk()) << "its top-left part is used";

    // Four passes reach 1 + 2 + 4 + 8 = 15 pixels, so 100000 passes reach 375000. No margin of
    // that size fits into a texture, and the call has to fail instead of trying.
    EXPECT_TRUE(samplingPassesOnGpu(*picture, 100000).failed()) << "a reach beyond any texture";
    SxImageRgbaBytes empty;
    // A picture without pixels is no error: there is nothing to do, and the call succeeds.
    EXPECT_TRUE(diffuseOnGpu(empty, 3.0f, 2, 1.0f).wasOk());

    const MaskPtr edges = makeDiscMask(100, 80, 0.35, 230, 20);
    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
        for (const auto& operation : everyMultiPassOperation(*edges))
        {
            SCOPED_TRACE(operation.name);
            // A new copy for each operation, made before the failure is switched on, so a change
            // can be traced to the operation named in the trace.
            ImagePtr victim(image->clone());
            const GfxForcedFailureScope forced(failure);
            EXPECT_TRUE(operation.run(*victim).failed());
            EXPECT_TRUE(victim->equals(*image));
        }
}

TEST_F(GfxMultiPassOperations, JitteredEdgesPicture)
{
    // A photo's disc frayed by jitter across the disc's outline, and diffusion where it is bright.
    const ImagePtr image(synthetic::makePhoto(240, 160));
    const MaskPtr disc = makeDiscMask(240, 160, 0.35, 230, 20);
    ImagePtr jittered(image->clone()), diffused(image->clone());
    // The radius is 5, the required difference 0.5, the seed 3 and the passes 3. In the diffusion
    // below, seed 3 comes before its 2 passes.
    ASSERT_TRUE(jitterEdgesOnGpu(*jittered, *disc, 5.0f, 0.5f, 3.0f, 3).wasOk());
    ASSERT_TRUE(diffuseEdgesOnGpu(*diffused, *disc, 3.0f, 3.0f, 2).wasOk());
    juce::Image sheet(juce::Image::ARGB, 480, 160, true);
    {
        // The Graphics object ends with this block, before the sheet is written and compared.
        juce::Graphics g(sheet);
        g.drawImageAt(jittered->createJuceImage(), 0, 0);
        g.drawImageAt(diffused->createJuceImage(), 240, 0);
    }
    test_support::writeSnapshot(sheet, "gpu_jittered_edges.png");
    EXPECT_TRUE(test_support::matchesGolden(sheet, "gpu/jittered_edges", test_support::golden::gpuRounding));
}
