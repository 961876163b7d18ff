// The tiled filter operations: every one gives the same picture in tiles as in one piece, the tile
// rules, the failures that leave the picture alone, and pictures of each filter for looking at.
#include "gpu/GfxFilterOperations.h"

#include "GpuTestSupport.h"
#include "SyntheticPhoto.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxNumCpusOverride.h"
#include "gpu/GfxBilateralFilters.h"
#include "gpu/GfxColourFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxImageOperations.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxResizeFilters.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/GfxTensorFlowFilters.h"
#include "gpu/GfxTileLoop.h"
#include "gpu/GfxTiledRunner.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
ImagePtr photo(int width, int height)
{
    return ImagePtr(synthetic::makePhoto(width, height));
}

// A direction field of half the picture's size, as the drawing effects compute it.
ImagePtr halfSizeField(const SxImageRgbaBytes& image)
{
    // Integer halving, so the 280 x 210 picture gets a 140 x 105 field and the 120 x 90 one a 60 x
    // 45 field. Both sides shrink alike, which keeps the field in the picture's proportions.
    return makeDirectionField(image, image.width / 2, image.height / 2);
}

// Two flat halves with a hard step, not a ramp: 30 left of width / 2 and 220 from there on. For a
// width of 64, columns 0 to 31 hold 30 and column 32 is the first with 220. The blur test below
// depends on both that position and those values.
MaskPtr gradientMask(int width, int height)
{
    MaskPtr mask(new SxImageAlphaByte(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask->getLinePointer(y)[x] = uint8_t(x < width / 2 ? 30 : 220);
    return mask;
}

// A 512 x 512 lookup picture (red across and green down each 64 x 64 square, blue choosing the
// square) whose entries are the given colour of each grid colour.
ImagePtr colourLookup(const std::function<uint32_t(uint8_t, uint8_t, uint8_t)>& colourOf)
{
    ImagePtr lookup(new SxImageRgbaBytes(512, 512));
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
        {
            // Eight squares to a row, so blue runs from 0 to 63. For x = 130, y = 70 this gives 1
            // * 8 + 2 = 10. The remainders inside the square are 2 and 6, and scaling by 255 / 63
            // in integers makes the colour red 8, green 24, blue 40. The ends 0 and 63 land
            // exactly on 0 and 255.
            const int blue = (y / 64) * 8 + x / 64;
            lookup->setPixel(
                colourOf(uint8_t((x % 64) * 255 / 63), uint8_t((y % 64) * 255 / 63), uint8_t(blue * 255 / 63)), x, y);
        }
    return lookup;
}

// One table entry: run edits the picture it is given in place and reports success or failure.
// Because of that, the tests hand each run a fresh clone and keep the original for comparison.
struct FilterOperation
{
    // Serves as the failure trace and also as part of the snapshot's file name, so two entries
    // with the same name would write to the same picture.
    const char* name;
    std::function<juce::Result(SxImageRgbaBytes&)> run;
    // Tiles read their texture coordinates from other origins, so a pixel may round one step the
    // other way; the chain's two sharpening stages magnify that step.
    int tiledTolerance = 1;
};

// Each operation with settings small enough that a 200-pixel texture limit still leaves tiles.
std::vector<FilterOperation> everyFilterOperation(const SxImageRgbaBytes& field, const SxImageAlphaByte& mask)
{
    // This array is gone once the function returns, so the lambda that uses it captures with [=],
    // which copies all four values. The lambdas with [&] refer to field and mask instead, which
    // belong to the caller and must outlive the returned list.
    const float weights[4] = {0.0f, 0.2125f, 0.7154f, 0.0721f};
    // Red and blue trade places, so a lookup that reads the wrong square shows.
    const std::shared_ptr<SxImageRgbaBytes> swapRedBlue(
        colourLookup([](uint8_t r, uint8_t g, uint8_t b) { return sxPackColour(255, b, g, r); }).release(),
        [](SxImageRgbaBytes* lookup) { lookup->release(); });
    return {
        {"anisotropicSmooth", [&](SxImageRgbaBytes& i) { return anisotropicSmoothOnGpu(i, field, 4.0f, 1.5f, 2); }},
        {"edgeFlow", [&](SxImageRgbaBytes& i) { return edgeFlowOnGpu(i, field, 5.0f, 2, 1.0f); }},
        {"edgeFlowEdgeAware",
         [&](SxImageRgbaBytes& i) { return edgeFlowEdgeAwareOnGpu(i, field, mask, 5.0f, 0.2f, 1.0f, 2); }},
        {"smoothAndSharpen",
         [&](SxImageRgbaBytes& i)
         {
             // The chain takes a destination and a source as separate pictures. The copy gives it
             // a source that stays unchanged while i is written, and it only has to last for this
             // call.
             const ImagePtr source(i.clone());
             return smoothAndSharpenChainOnGpu(i, *source, field, 3.0f, 5.0f, 0.4f, 2.0f, 0.8f, 1.5f, 0.5f, 1.0f);
         },
         3},
        {"bilateral", [](SxImageRgbaBytes& i) { return bilateralOnGpu(i, 6.0f, 0.4f, 1.5f); }},
        {"singlePassBilateral", [](SxImageRgbaBytes& i) { return singlePassBilateralOnGpu(i, 5.0f, 0.4f, 1.0f, 2); }},
        {"bilateralEdge", [](SxImageRgbaBytes& i) { return bilateralEdgeOnGpu(i, 5.0f, 0.4f, 1.0f, 1); }},
        {"gaussianBlur", [](SxImageRgbaBytes& i) { return gaussianBlurOnGpu(i, 6.0f, 0); }},
        {"boxBlur", [](SxImageRgbaBytes& i) { return boxBlurOnGpu(i, 5.0f, 1.5f, 2); }},
        {"motionBlur", [](SxImageRgbaBytes& i) { return motionBlurOnGpu(i, 9.0f, 0.6f); }},
        {"unsharpMask", [](SxImageRgbaBytes& i) { return unsharpMaskOnGpu(i, 3.0f, 1.2f); }},
        {"unsharpMaskLab", [](SxImageRgbaBytes& i) { return unsharpMaskLabOnGpu(i, 3.0f, 1.0f, 0.5f, 0.5f); }},
        {"localContrast", [](SxImageRgbaBytes& i) { return localContrastOnGpu(i, 20.0f, 0.8f); }},
        {"saturateContrastGamma",
         [=](SxImageRgbaBytes& i) { return saturateContrastGammaOnGpu(i, 1.4f, 1.2f, 0.9f, weights); }},
        {"rgbToLab", [](SxImageRgbaBytes& i) { return convertRgbToLabOnGpu(i); }},
        {"labToRgb", [](SxImageRgbaBytes& i) { return convertLabToRgbOnGpu(i); }},
        {"colourLookup", [=](SxImageRgbaBytes& i) { return applyColorLookupOnGpu(i, *swapRedBlue, 0.8f); }},
    };
}
} // namespace

using GfxFilterOperations = GpuTest;

TEST_F(GfxFilterOperations, EveryOperationGivesTheSamePictureInTilesAsInOnePiece)
{
    // Both sides are above the limit of 200 set below, so neither direction fits in one tile. A
    // margin of 12, for example, leaves tiles of at most 200 - 24 = 176.
    const ImagePtr image = photo(280, 210);
    const ImagePtr field = halfSizeField(*image);
    const MaskPtr mask = gradientMask(280, 210);
    for (const auto& operation : everyFilterOperation(*field, *mask))
    {
        SCOPED_TRACE(operation.name);
        // This run comes before the override, so it works under the real texture limit and serves
        // as the reference.
        ImagePtr whole(image->clone());
        ASSERT_TRUE(operation.run(*whole).wasOk());
        // Without this check an operation that left the picture alone would pass, since two
        // untouched copies are equal.
        EXPECT_GT(countDifferentBytes(*whole, *image), 0u) << "the operation did nothing";

        ImagePtr tiled(image->clone());
        {
            // The override lives only inside this block. If it reached the next round of the loop,
            // that operation's reference would be tiled as well and the comparison would prove
            // nothing.
            const GfxMaxTextureSizeOverride smallGpu(200); // tiles of 200 less twice the margin
            const juce::Result result = operation.run(*tiled);
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        }
        // The largest difference of a single byte counts, not the number of bytes that differ, so
        // rounding by one step may happen anywhere in the picture while a visible seam fails.
        EXPECT_LE(maxByteDifference(*tiled, *whole), operation.tiledTolerance);
    }
}

TEST_F(GfxFilterOperations, TilesFollowTheTextureLimitAndTheProcessorCount)
{
    {
        const GfxMaxTextureSizeOverride gpu(2048);
        EXPECT_EQ(anisotropicTileSize(), 1945);
        // 1945 + 2 * 12 = 1969 stays below 2048, so the wanted size is returned unchanged.
        EXPECT_EQ(gfxFitTileSize(anisotropicTileSize(), 12), 1945) << "margin 12 for r 4, s 1.5";
        // 2000 + 2 * 40 = 2080 would be too large, so the tile shrinks to 2048 - 80 = 1968.
        EXPECT_EQ(gfxFitTileSize(2000, 40), 1968) << "an enlarged tile never passes the limit";
        // 2048 - 2 * 1100 is negative: no tile is left between the margins. A result below 1 is
        // how the caller learns that the work cannot be done.
        EXPECT_LT(gfxFitTileSize(2000, 1100), 1);
    }
    // Declared after the block above has closed, so the two overrides are never active together.
    // This one holds for the rest of the test.
    const GfxMaxTextureSizeOverride gpu(16384);
    struct Case
    {
        int processors, labColumns, labRows, bilateral, gaussian, motion;
    };
    // With the texture limit fixed, only the processor count differs between the cases. One
    // processor gets smaller tiles than four, so the same 5000 x 3000 picture is cut into 3 x 2
    // tiles instead of 2 x 1.
    for (const Case c : {Case{4, 2, 1, 1000, 2000, 2000}, Case{1, 3, 2, 768, 768, 1000}})
    {
        const SxNumCpusOverride processors(c.processors);
        int columns = 0, rows = 0;
        getTileCounts(5000.0f, 3000.0f, labTileSize(), columns, rows);
        EXPECT_EQ(columns, c.labColumns) << c.processors;
        EXPECT_EQ(rows, c.labRows) << c.processors;
        EXPECT_EQ(bilateralTileSize(), c.bilateral);
        EXPECT_EQ(gaussianTileSize(), c.gaussian);
        EXPECT_EQ(motionBlurTileSize(), c.motion);
    }
    // The limit itself is still allowed; one pixel more is not.
    EXPECT_TRUE(isTextureSizeSupported(16384));
    EXPECT_FALSE(isTextureSizeSupported(16385));
}

TEST_F(GfxFilterOperations, WrongSideImagesAndImpossibleTilesChangeNothing)
{
    const ImagePtr image = photo(120, 90);
    const ImagePtr field = halfSizeField(*image);
    // A square field cannot be a scaled copy of a 120 x 90 picture, whatever the factor.
    ImagePtr squareField = makeNoiseImage(40, 40, 1);
    // This is the size of the field, not of the picture, so checking the mask against the field by
    // mistake would let it through.
    const MaskPtr smallMask = gradientMask(60, 45);
    ImagePtr wrongDestination(new SxImageRgbaBytes(50, 50));
    const std::vector<FilterOperation> failing = {
        {"field of another shape",
         [&](SxImageRgbaBytes& i) { return anisotropicSmoothOnGpu(i, *squareField, 3.0f, 1.0f, 1); }},
        {"empty field", [&](SxImageRgbaBytes& i) { return edgeFlowOnGpu(i, SxImageRgbaBytes(), 3.0f, 1, 1.0f); }},
        {"mask of another size",
         [&](SxImageRgbaBytes& i) { return edgeFlowEdgeAwareOnGpu(i, *field, *smallMask, 3.0f, 0.2f, 1.0f, 1); }},
        {"destination of another size",
         [&](SxImageRgbaBytes& i) {
             // Here the picture under test is the source and the destination is the one with the
             // wrong size. The loop below checks that the source is unchanged, and the check after
             // the loop covers the destination.
             return smoothAndSharpenChainOnGpu(*wrongDestination, i, *field, 3.0f, 4.0f, 0.0f, 2.0f, 1.0f, 2.0f, 1.0f,
                                               1.0f);
         }},
        {"margin beyond the limit",
         [](SxImageRgbaBytes& i)
         {
             // A tile must keep at least one pixel after twice the margin is taken off, so with a
             // limit of 64 a margin of 32 or more leaves nothing.
             const GfxMaxTextureSizeOverride smallGpu(64);
             return gaussianBlurOnGpu(i, 40.0f, 0);
         }},
        {"hand tint beyond the limit",
         [&](SxImageRgbaBytes& i)
         {
             // The 120 x 90 picture is over 64 in both directions, and this operation is expected
             // to refuse it instead of cutting it into tiles.
             const GfxMaxTextureSizeOverride smallGpu(64);
             return applyHandTintOnGpu(i, *image, 0, 1.0f);
         }},
        {"lookup of another size",
         [](SxImageRgbaBytes& i) { return applyColorLookupOnGpu(i, SxImageRgbaBytes(64, 64), 1.0f); }},
    };
    for (const auto& operation : failing)
    {
        SCOPED_TRACE(operation.name);
        ImagePtr picture(image->clone());
        EXPECT_TRUE(operation.run(*picture).failed());
        EXPECT_TRUE(picture->equals(*image));
    }
    // Relies on a new image starting out as zeros; it is shared by the whole list and only the one
    // entry passes it as a destination.
    EXPECT_EQ(wrongDestination->getPixel(10, 10).toPacked(), 0u);

    // Failures of the GPU itself are reported the same way.
    const MaskPtr mask = gradientMask(120, 90);
    // Runs the full list once for each kind of failure, this time with a field and mask that fit,
    // so a failed result comes from the forced failure and not from the size checks.
    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
        for (const auto& operation : everyFilterOperation(*field, *mask))
        {
            SCOPED_TRACE(operation.name);
            ImagePtr picture(image->clone());
            // Starts as ok, so the failure expected below has to come from the operation. It is
            // declared outside the block because the forced failure must end before the checks.
            juce::Result result = juce::Result::ok();
            {
                const GfxForcedFailureScope forced(failure);
                result = operation.run(*picture);
            }
            EXPECT_TRUE(result.failed());
            EXPECT_TRUE(picture->equals(*image));
        }
}

TEST_F(GfxFilterOperations, SmallPicturesMasksAndLookupsWork)
{
    ImagePtr tiny = makeNoiseImage(5, 6, 3);
    EXPECT_TRUE(localContrastOnGpu(*tiny, 10.0f, 1.0f).wasOk()) << "under 8 pixels: a 1 x 1 copy";
    EXPECT_EQ(tiny->width, 5);

    // The mask's values travel through the red byte of a colour picture and come back blurred.
    MaskPtr mask = gradientMask(64, 40);
    ASSERT_TRUE(gaussianBlurAlphaOnGpu(*mask, 4.0f, 0).wasOk());
    EXPECT_EQ(mask->width, 64);
    // Column 5 lies 27 columns from the step at 32, out of reach of this blur, so it must come
    // back as exactly 30. A byte taken from the wrong channel would show here.
    EXPECT_EQ(mask->getLinePointer(20)[5], 30);
    // Column 32 held 220 and sits right at the step, so the blur pulls it towards the middle of 30
    // and 220, which is 125. The wide bounds prove mixing without fixing the exact kernel.
    EXPECT_GT(mask->getLinePointer(20)[32], 40);
    EXPECT_LT(mask->getLinePointer(20)[32], 210);

    // The identity lookup (red across, green down each square, blue choosing the square).
    const ImagePtr lookup = colourLookup([](uint8_t r, uint8_t g, uint8_t b) { return sxPackColour(255, r, g, b); });
    const ImagePtr image = makeNoiseImage(40, 30, 17);
    ImagePtr mapped(image->clone());
    ASSERT_TRUE(applyColorLookupOnGpu(*mapped, *lookup, 1.0f).wasOk());
    // The lookup has 64 levels for each channel, about 4 byte steps apart, and its entries are
    // rounded down, so even the identity cannot return every colour exactly.
    EXPECT_LE(maxByteDifference(*mapped, *image), 4);
}

TEST_F(GfxFilterOperations, ReadBackCopiesTakeTheRedByteAndClipToTheMask)
{
    // 6 x 5 pixels of four bytes make 120 bytes, so each holds its own index without wrapping, and
    // a value found in the mask tells exactly which byte was copied.
    std::vector<uint8_t> pixels(6 * 5 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    MaskPtr mask(new SxImageAlphaByte(4, 4));
    mask->fill(0);
    // The rectangle hangs over the right and bottom edges: only the part inside is written.
    copyReadbackRedToAlpha(*mask, pixels.data(), 6 * 4, 2.0f, 1.0f, 7.0f, 5.0f);
    // The rectangle starts at column 2, row 1, so this is the first pixel of the buffer, and red
    // is its byte 1.
    EXPECT_EQ(mask->getLinePointer(1)[2], pixels[1]);
    // One pixel right and one down from the start: 24 bytes for the row, 4 for the pixel and 1 for
    // red give byte 29.
    EXPECT_EQ(mask->getLinePointer(2)[3], pixels[6 * 4 + 4 + 1]);
    EXPECT_EQ(mask->getLinePointer(0)[2], 0);

    mask->fill(0);
    // The last four values take one pixel off each side. Source and destination move inwards
    // together, so mask position (1, 1) receives buffer pixel (1, 1), byte 29 again, and not the
    // buffer's first pixel.
    copyReadbackInteriorRedToAlpha(*mask, pixels.data(), 6 * 4, 0.0f, 0.0f, 5.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(mask->getLinePointer(1)[1], pixels[6 * 4 + 4 + 1]);
    EXPECT_EQ(mask->getLinePointer(0)[0], 0) << "the margin stays";
}

TEST_F(GfxFilterOperations, DeletingEveryFilterFreesItsTextures)
{
    const ImagePtr image = makeNoiseImage(20, 16, 4);
    // Half of 40 x 32 is 20 x 16, the size of the image and mask. The temporary noise picture
    // lasts until the end of this statement, long enough for the field to be computed from it.
    const ImagePtr field = halfSizeField(*makeNoiseImage(40, 32, 2));
    const MaskPtr mask = gradientMask(20, 16);
    // Functions instead of finished filters, so that each filter is built, drawn and deleted
    // before the next one exists. Each sets its filter up completely, since the loop only sees the
    // GfxOutput base.
    const std::vector<std::function<std::unique_ptr<GfxOutput>()>> makers = {
        []
        {
            auto f = std::make_unique<GfxColorConversion>();
            f->initialise();
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxRGBToLabColorConversion>();
            f->initialise();
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxContrastFilter>();
            f->initialise();
            return f;
        },
        []
        {
            auto f = std::make_unique<Gfx3x3ConvolutionFilter>();
            f->initialise();
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxSaturateContrastGamma>();
            f->initialise();
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxMotionBlur>();
            f->initWithLength(3.0f);
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxBilateralFilter>();
            f->initialise();
            f->setRangeSigma(1.0f);
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxQuiddleBilateralFilter>();
            f->initialise();
            f->setRangeSigma(1.0f);
            return f;
        },
        [&]
        {
            auto f = std::make_unique<GfxAnisotropicSmooth>();
            f->initWithTensors(field.get(), 3.0f, 1.0f);
            return f;
        },
        [&]
        {
            auto f = std::make_unique<GfxEdgeFlowEdgeAware>();
            f->initWithTensors(*field, *mask, 3.0f, 0.2f, 1.0f);
            return f;
        },
        []
        {
            auto f = std::make_unique<GfxUnsharpMaskChannelFilter>();
            f->configure(2.0f, 1.0f, 0.0f, 0.0f);
            return f;
        },
    };
    for (const auto& make : makers)
    {
        std::unique_ptr<GfxOutput> filter = make();
        SCOPED_TRACE(filter->getClassName());
        // The same filter is passed as both ends of the chain, so it is drawn alone.
        renderWhole(*image, filter.get(), filter.get());
        // The name has to be read while the filter still holds its texture; after the release
        // there would be nothing left to ask about.
        const GLuint texture = filter->getOutputTexture();
        filter->releaseResources();
        filter.reset();
        // Zero names no texture, and glIsTexture would return GL_FALSE for it anyway, so the check
        // would say nothing.
        if (texture != 0)
        {
            EXPECT_EQ(glIsTexture(texture), GL_FALSE);
        }
    }
}

TEST_F(GfxFilterOperations, PicturesOfEachFilterOnASyntheticPhoto)
{
    const ImagePtr image = photo(400, 300);
    const ImagePtr field = halfSizeField(*image);
    const MaskPtr mask = gradientMask(400, 300);
    test_support::writeSnapshot(image->createJuceImage(), "gpu_filters_original.png");
    for (const auto& operation : everyFilterOperation(*field, *mask))
    {
        ImagePtr picture(image->clone());
        ASSERT_TRUE(operation.run(*picture).wasOk()) << operation.name;
        EXPECT_TRUE(test_support::writeSnapshot(picture->createJuceImage(),
                                                juce::String("gpu_filters_") + operation.name + ".png"));
    }
    // Resizing stands apart from the list because it changes the picture's size, here by 1.5 in
    // both directions, while the comparisons made with the list need equal sizes.
    ImagePtr bigger(image->clone());
    ASSERT_TRUE(resizeOnGpu(*bigger, 600.0f, 450.0f, 1).wasOk());
    test_support::writeSnapshot(bigger->createJuceImage(), "gpu_filters_resize.png");
}
