// Smoothing along diffusion tensors on the GPU: the tiling rules, what changes nothing, masks and
// fields of other sizes, tiles against one piece, single tiles, and pictures of a smoothed photo.
#include "gpu/library/GfxTensorDiffusion.h"
#include "imaging/SxTensorStreamlines.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaFloat.h"
#include "foundation/SxNumCpusOverride.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxProcessSettings.h"
#include "tests/gpu/GpuTestSupport.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using FloatPtr = SxOwned<SxImageRgbaFloat>;

// The caller owns the new picture through the pointer.
ImagePtr photo(int width, int height)
{
    return ImagePtr(synthetic::makePhoto(width, height));
}

// The tensors come from a one-channel copy of the picture. Tests that compare two runs compute
// this once and pass it to both, so a difference between them cannot come from the field.
SxCImgFloat fieldOf(const SxImageRgbaBytes& image)
{
    return computeDiffusionTensors(SxImageAlphaByte(image));
}

// A walk samples at texture coordinates that every tile works out at its own scale, so the
// filtering may round a colour one step the other way in each pass that a tile adds up.
constexpr int walkRounding = 1;

bool leftAlone(const SxImageRgbaBytes& image, const SxImageRgbaBytes& original)
{
    return image.equals(original);
}
} // namespace

TEST(GfxTensorDiffusionSettings, TilingFollowsTheSizeTheProcessorsAndTheTextureLimit)
{
    // Fixes the texture limit, so that the table below does not depend on the machine's GPU.
    const GfxMaxTextureSizeOverride gpu(16384);
    // The first five members except documentScale are inputs; documentScale, margin and tileSize
    // are the results expected from them.
    struct Case
    {
        int width, height, processors;
        float sigma;
        float documentScale;
        int margin, tileSize;
    };
    // The scale is the longer side over 1024: 4096 gives 4 whichever side it is, and 300 gives
    // 0.29296875. Scale x 25 gives margins of 50 and 100 for the large pictures. For the small
    // ones it would give about 7 and 24, less than the walk needs, so its reach of 14 or 59 is
    // used. One processor halves the tile to 1000.
    for (const Case c : {Case{2048, 1024, 4, 8.0f, 2.0f, 50, 2000}, Case{1024, 4096, 4, 8.0f, 4.0f, 100, 2000},
                         Case{2048, 1024, 1, 8.0f, 2.0f, 50, 1000}, Case{300, 200, 4, 8.0f, 0.29296875f, 14, 2000},
                         Case{1000, 800, 4, 200.0f, 0.9765625f, 59, 2000}})
    {
        // Made anew in each round, so one case's processor count does not carry over to the next.
        const SxNumCpusOverride processors(c.processors);
        const GfxTensorDiffusionTiling tiling = tensorDiffusionTiling(c.width, c.height, c.sigma, 1.0f);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.processors << " processors");
        EXPECT_FLOAT_EQ(tiling.documentScale, c.documentScale);
        EXPECT_EQ(tiling.margin, c.margin) << "docScale x 25, or the walk's reach";
        EXPECT_EQ(tiling.tileSize, c.tileSize);
    }
    // Takes over from the limit of 16384 while both are in scope. A limit smaller than the wanted
    // tile becomes the tile size, as a larger tile would not fit a texture.
    const GfxMaxTextureSizeOverride smallGpu(1500);
    EXPECT_EQ(tensorDiffusionTiling(3000, 3000, 8.0f, 1.0f).tileSize, 1500);
}

TEST(GfxTensorDiffusionSettings, TheTensorImageHoldsTheFieldsThreeComponents)
{
    // Width, height, depth and channels: a flat field whose sides differ, so that swapped axes
    // cannot go unnoticed.
    SxCImgFloat field(3, 2, 1, 3);
    // Each value spells out its own place: channel 1, row 1, column 2 holds 1 x 100 + 1 x 10 + 2 =
    // 112. A component read from the wrong place can be told from its number.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                field(x, y, 0, c) = float(c * 100 + y * 10 + x);
    FloatPtr tensors(makeTensorImage(field));
    ASSERT_NE(tensors, nullptr);
    const SxFloatPixel p = tensors->getPixel(2, 1);
    // The first float of the pixel is not part of the tensor and stays 0, so channel c of the
    // field is found in component c + 1.
    EXPECT_EQ(p.c0, 0.0f);
    EXPECT_EQ(p.c1, 12.0f);
    EXPECT_EQ(p.c2, 112.0f);
    EXPECT_EQ(p.c3, 212.0f);
    // A field that is empty or lacks the third channel gives null instead of a partly filled
    // image, so callers have to check the result.
    EXPECT_EQ(makeTensorImage(SxCImgFloat()), nullptr);
    EXPECT_EQ(makeTensorImage(SxCImgFloat(3, 2, 1, 2)), nullptr);
}

using GfxTensorDiffusion = GpuTest;

TEST_F(GfxTensorDiffusion, NothingChangesForSigmaZeroBadMasksOrEmptyFields)
{
    const ImagePtr original = photo(120, 90);
    // Half the width but the full height: one wrong side is enough for a refusal.
    const MaskPtr smallMask(new SxImageAlphaByte(60, 90));
    const SxCImgFloat empty;
    // The size is right and just the channel count is wrong, so this tests the channels alone.
    const SxCImgFloat twoChannels(120, 90, 1, 2, 0.5f);
    struct Case
    {
        const char* name;
        std::function<juce::Result(SxImageRgbaBytes&)> run;
        bool fails;
    };
    // Sigma 0 is settled before the field is looked at, so an empty field does no harm there and
    // the call succeeds. With a sigma of 8 the same field is an error. A null field is different
    // from an empty one: it asks for the picture's own tensors.
    const std::vector<Case> cases = {
        {"sigma 0, even with an empty field",
         [&](SxImageRgbaBytes& i) { return anisotropicDiffusionOnGpu(i, 0.0f, 1.0f, 45.0f, 1.0f, &empty, nullptr); },
         false},
        {"mask of another size",
         [&](SxImageRgbaBytes& i)
         { return anisotropicDiffusionOnGpu(i, 8.0f, 1.0f, 45.0f, 1.0f, nullptr, smallMask.get()); },
         true},
        {"empty field",
         [&](SxImageRgbaBytes& i) { return anisotropicDiffusionOnGpu(i, 8.0f, 1.0f, 45.0f, 1.0f, &empty, nullptr); },
         true},
        {"field of two channels",
         [&](SxImageRgbaBytes& i)
         { return anisotropicSinglePassOnGpu(i, 8.0f, 0.0f, 1.0f, &twoChannels, nullptr, 0.0f); },
         true},
        {"single pass, mask of another size",
         [&](SxImageRgbaBytes& i)
         { return anisotropicSinglePassOnGpu(i, 8.0f, 0.0f, 1.0f, nullptr, smallMask.get(), 0.0f); },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so a change made by one cannot hide in the next.
        ImagePtr image(original->clone());
        const juce::Result result = c.run(*image);
        EXPECT_EQ(result.failed(), c.fails) << result.getErrorMessage();
        // Holds for success and failure alike: a refused call must not leave a half-smoothed
        // picture.
        EXPECT_TRUE(leftAlone(*image, *original));
    }

    // GPU failures are returned the same way.
    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
    {
        ImagePtr image(original->clone());
        // Both calls run under the forced failure, which ends with this round of the loop.
        const GfxForcedFailureScope forced(failure);
        EXPECT_TRUE(anisotropicDiffusionOnGpu(*image, 8.0f, 1.0f, 90.0f, 1.0f, nullptr, nullptr).failed());
        EXPECT_TRUE(anisotropicSinglePassOnGpu(*image, 8.0f, 0.0f, 1.0f, nullptr, nullptr, 0.3f).failed());
        EXPECT_TRUE(leftAlone(*image, *original));
    }
}

TEST_F(GfxTensorDiffusion, BelowATextureLimitOf2000TheCpuSmooths)
{
    // Large enough to show smoothing, yet it would fit in a texture of 1024: the limit itself and
    // not the picture's size sends the work to the CPU.
    const ImagePtr image = photo(160, 120);
    const SxCImgFloat field = fieldOf(*image);
    // The last argument picks nearest-neighbour sampling, so the small field holds unblended
    // tensors.
    const SxCImgFloat half = field.get_resize(80, 60, 1, 3, 1);
    MaskPtr mask(new SxImageAlphaByte(160, 120));
    // Two strengths, 255 in the upper half and 40 in the lower, so that a mask which is ignored or
    // turned upside down would show.
    for (int y = 0; y < 120; ++y)
        std::fill(mask->getLinePointer(y), mask->getLinePointer(y) + 160, uint8_t(y < 60 ? 255 : 40));
    struct Case
    {
        const char* name;
        const SxCImgFloat* field;
        const SxImageAlphaByte* mask;
    };
    for (const Case c : {Case{"the picture's own field", nullptr, nullptr}, Case{"a given field", &field, nullptr},
                         Case{"a field of half the size", &half, nullptr}, Case{"with a mask", &field, mask.get()}})
    {
        SCOPED_TRACE(c.name);
        ImagePtr expected(image->clone());
        // The CPU routine called directly with the same arguments gives the expected picture, so
        // this tests the choice of path and not the quality of the smoothing.
        smoothAlongTensorsRgba(*expected, 10.0f, 1.0f, 45.0f, 1.0f, c.field, c.mask);
        ImagePtr smoothed(image->clone());
        {
            // No GPU work at all: a GPU that cannot make a framebuffer does not matter.
            const GfxMaxTextureSizeOverride smallGpu(1024);
            // Any attempt to draw would now fail, so success below shows that the GPU was not used
            // for the smoothing.
            const GfxForcedFailureScope noGpu(GfxForcedFailure::framebuffer);
            ASSERT_TRUE(anisotropicDiffusionOnGpu(*smoothed, 10.0f, 1.0f, 45.0f, 1.0f, c.field, c.mask).wasOk());
        }
        // Without this the next check would also pass if neither copy had been smoothed.
        EXPECT_GT(countDifferentBytes(*smoothed, *image), 0u);
        // Exact, as both copies should have gone through the same CPU code; a tolerance would let
        // a GPU result slip by.
        EXPECT_TRUE(smoothed->equals(*expected));
    }
}

TEST_F(GfxTensorDiffusion, TilesAgreeWithOnePiece)
{
    // The multi-pass smoothing runs on the GPU from a texture limit of 2000: a picture a little
    // wider than that needs two tiles there.
    const ImagePtr wide = photo(2100, 96);
    const SxCImgFloat wideField = fieldOf(*wide);
    // Two copies, because the smoothing works in place and both runs must start from the same
    // pixels.
    ImagePtr whole(wide->clone()), tiled(wide->clone());
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*whole, 10.0f, 1.0f, 90.0f, 1.0f, &wideField, nullptr).wasOk());
    EXPECT_GT(countDifferentBytes(*whole, *wide), 0u);
    {
        // Exactly at the limit the GPU is still used, and 2100 columns do not fit in 2000.
        const GfxMaxTextureSizeOverride gpu(2000);
        ASSERT_TRUE(anisotropicDiffusionOnGpu(*tiled, 10.0f, 1.0f, 90.0f, 1.0f, &wideField, nullptr).wasOk());
    }
    // One step of rounding for each of the four passes, so at most 4.
    EXPECT_LE(maxByteDifference(*tiled, *whole), walkRounding * 4) << "four passes";

    const ImagePtr image = photo(300, 220);
    const SxCImgFloat field = fieldOf(*image);
    ImagePtr singleWhole(image->clone()), singleTiled(image->clone());
    ASSERT_TRUE(anisotropicSinglePassOnGpu(*singleWhole, 12.0f, 0.0f, 1.5f, &field, nullptr, 0.4f).wasOk());
    EXPECT_GT(countDifferentBytes(*singleWhole, *image), 0u);
    {
        // The single pass is tried with much smaller tiles: 300 x 220 needs at least three across
        // and two down at 120, so seams in both directions are covered.
        const GfxMaxTextureSizeOverride gpu(120);
        ASSERT_TRUE(anisotropicSinglePassOnGpu(*singleTiled, 12.0f, 0.0f, 1.5f, &field, nullptr, 0.4f).wasOk());
    }
    // One pass, so one step of rounding.
    EXPECT_LE(maxByteDifference(*singleTiled, *singleWhole), walkRounding);
}

TEST_F(GfxTensorDiffusion, MasksFieldsOfOtherSizesAndSingleTiles)
{
    const ImagePtr image = photo(200, 150);
    const SxCImgFloat field = fieldOf(*image);

    // A mask of zeros keeps every pixel to itself: four passes of a quarter of its own colour.
    const MaskPtr zeros(new SxImageAlphaByte(200, 150));
    ImagePtr held(image->clone());
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*held, 10.0f, 1.0f, 90.0f, 1.0f, &field, zeros.get()).wasOk());
    // The expected result is the picture itself with full alpha, because the smoothing writes
    // opaque pixels.
    ImagePtr opaque(image->clone());
    // Alpha is the first of a pixel's four bytes, and the loop counts on rows following each other
    // without padding.
    for (int i = 0; i < 200 * 150; ++i)
        opaque->data[i * 4] = 255;
    // A quarter of a colour need not be a whole step, 101 / 4 = 25.25 for example, so four shares
    // added together may miss the colour slightly.
    EXPECT_LE(maxByteDifference(*held, *opaque), 2);

    // A field of half the size is scaled up by nearest neighbour.
    const SxCImgFloat half = field.get_resize(100, 75, 1, 3, 1);
    ImagePtr fromHalf(image->clone()), fromScaled(image->clone());
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*fromHalf, 10.0f, 1.0f, 90.0f, 1.0f, &half, nullptr).wasOk());
    // Scales the field outside the call with the same sampling. The exact match below then shows
    // that the call does the same inside, since blended tensors would steer the walks elsewhere.
    const SxCImgFloat scaled = half.get_resize(200, 150, 1, 3, 1);
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*fromScaled, 10.0f, 1.0f, 90.0f, 1.0f, &scaled, nullptr).wasOk());
    EXPECT_TRUE(fromHalf->equals(*fromScaled));

    // One tile: only its interior changes, as the whole operation changes it there.
    const GfxMaxTextureSizeOverride gpu(16384);
    // The single-tile call takes the tensors ready made as an image, not as a field, so a caller
    // drawing several tiles can convert once.
    FloatPtr tensors(makeTensorImage(field));
    ImagePtr whole(image->clone());
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*whole, 10.0f, 1.0f, 90.0f, 1.0f, &field, nullptr).wasOk());
    ImagePtr oneTile(image->clone());
    // With tiles of 80 this is the square of columns 80 to 159 and rows 0 to 79. It has neighbours
    // on both sides, so its margins reach into real picture on the left and right.
    const int column = 1, row = 0;
    ASSERT_TRUE(anisotropicDiffusionTile(*oneTile, 10.0f, 1.0f, 90.0f, 1.0f, 0.0f, *tensors, nullptr, &column, &row, 80)
                    .wasOk());
    int largestInside = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const uint8_t* got = oneTile->getLinePointer(y) + x * 4;
            // Inside the tile the result is measured against the whole operation. Outside, the
            // bytes must be the original's exactly: the margin is read for the walks but must not
            // be written back.
            if (x >= 80 && x < 160 && y < 80)
                for (int c = 0; c < 4; ++c)
                    largestInside = std::max(largestInside, std::abs(got[c] - whole->getLinePointer(y)[x * 4 + c]));
            else
                ASSERT_EQ(std::memcmp(got, image->getLinePointer(y) + x * 4, 4), 0) << x << ", " << y;
        }
    // The same allowance as for the tiled run: four passes of one step.
    EXPECT_LE(largestInside, walkRounding * 4);

    // A width of 200 gives columns 0 to 2, the last one 40 pixels wide, so 3 is the first that
    // does not exist.
    const int outside = 3;
    ImagePtr untouched(image->clone());
    // Column and row are pointers, and a missing one is refused; it does not stand for the first
    // tile or for all of them.
    EXPECT_TRUE(
        anisotropicDiffusionTile(*untouched, 10.0f, 1.0f, 90.0f, 1.0f, 0.0f, *tensors, nullptr, nullptr, &row, 80)
            .failed());
    EXPECT_TRUE(
        anisotropicDiffusionTile(*untouched, 10.0f, 1.0f, 90.0f, 1.0f, 0.0f, *tensors, nullptr, &column, nullptr, 80)
            .failed());
    EXPECT_TRUE(
        anisotropicDiffusionTile(*untouched, 10.0f, 1.0f, 90.0f, 1.0f, 0.0f, *tensors, nullptr, &outside, &row, 80)
            .failed());
    // One copy serves all three refused calls, so a change by any of them would be found here.
    EXPECT_TRUE(leftAlone(*untouched, *image));
}

TEST_F(GfxTensorDiffusion, SmoothedPhotoPictures)
{
    // The synthetic photo, guarded: paint drawn along the contours of the head, balls and cloth.
    const ImagePtr image = photo(320, 240);
    const SxCImgFloat field = fieldOf(*image);
    ImagePtr smoothed(image->clone());
    // Uses stronger settings than the other tests, so that the strokes along the contours can be
    // seen by eye.
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*smoothed, 40.0f, 1.0f, 45.0f, 2.0f, &field, nullptr).wasOk());
    test_support::writeSnapshot(smoothed->createJuceImage(), "gpu_tensor_diffusion_synthetic.png");
    EXPECT_TRUE(test_support::matchesGolden(smoothed->createJuceImage(), "gpu_library/tensor_diffusion",
                                            test_support::golden::gpuRounding));

    // A real photo, for looking at only.
    ImagePtr real = loadPhotoToLookAt(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("citrus.jpg"));
    // Stops the test here when the photo cannot be loaded, as the next line uses the pointer.
    ASSERT_NE(real, nullptr);
    // With a null field the tensors are worked out from the photo by the call. There is no golden
    // picture for it, so success is all that is checked.
    ASSERT_TRUE(anisotropicDiffusionOnGpu(*real, 60.0f, 1.0f, 45.0f, 2.0f, nullptr, nullptr).wasOk());
    test_support::writeSnapshot(real->createJuceImage(), "gpu_tensor_diffusion_photo.png");
}
