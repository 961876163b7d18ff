// GPU failures are values: a shader that does not link and a framebuffer that cannot be made are
// reported by every operation, and no operation copies back what a failed framebuffer holds.
#include "gpu/GfxFailures.h"

#include "GpuTestSupport.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxBlendOperations.h"
#include "gpu/GfxBumpMapLighting.h"
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/GfxTiledRunner.h"
#include "gpu/GfxTwoPassFilter.h"
#include "gpu/ProgramCache.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The single filter is both head and tail of the chain. A failed set-up returns before the image
// is touched, which the forced-failure test relies on.
juce::Result runPassThroughTiled(SxImageRgbaBytes& image, float margin, int tileSize)
{
    GfxFilter filter;
    if (!filter.initWithFragmentShader(gfxPassThroughFragmentShader))
        return juce::Result::fail("set-up failed");
    // The result is held in a variable so that the filter can be released before returning,
    // whether the run worked or not.
    const juce::Result result = runFilterChainTiled(image, &filter, &filter, margin, tileSize);
    filter.releaseResources();
    return result;
}
} // namespace

using GfxFailures = GpuTest;

TEST_F(GfxFailures, ABrokenShaderFailsTheFilterAndIsReportedWithItsLog)
{
    // The count is compared with its earlier value because other tests may already have reported
    // failures.
    const uint64_t before = gfxFailureCount();
    GfxFilter filter;
    EXPECT_FALSE(filter.initWithFragmentShader(brokenFragment));
    EXPECT_EQ(filter.getProgram(), nullptr);
    EXPECT_GT(gfxFailureCount(), before);
    EXPECT_TRUE(gfxLastFailure().contains("GfxFilter")) << gfxLastFailure();

    // It neither draws nor hands back pixels: a read-back would copy whatever the GPU holds.
    const ImagePtr image = makeNoiseImage(8, 8, 3);
    // The source is driven as for a working filter, so the failed one receives its texture, size
    // and render call and has to ignore them. The read must then give null and set the row size to
    // 0.
    GfxRawDataInput source;
    source.uploadBytes(image->data, 8.0f, 8.0f);
    source.addTarget(&filter);
    source.processData();
    unsigned int rowBytes = 0;
    EXPECT_EQ(filter.readPixels(rowBytes), nullptr);
    EXPECT_EQ(rowBytes, 0u);
    filter.freeReadPixels();
    source.releaseResources();
    filter.releaseResources();

    // The two-pass family fails the same way when either stage is broken.
    GfxTwoPassFilter twoPass;
    // The first stage is valid on purpose: the report has to name the second, which shows that
    // both stages are checked.
    EXPECT_FALSE(twoPass.initWithShaders(gfxPassThroughFragmentShader, brokenFragment));
    EXPECT_TRUE(gfxLastFailure().contains("second")) << gfxLastFailure();
    twoPass.releaseResources();
}

TEST_F(GfxFailures, AFramebufferBeyondTheTextureLimitFailsTheTiledRunWithoutWritingBack)
{
    // A margin so wide that an enlarged tile is larger than any texture the GPU can hold.
    GLint limit = 0;
    // The limit differs between machines, so it is asked for. With a limit of 16384 the picture
    // would be 16984 pixels wide.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    const int width = int(limit) + 600;
    const ImagePtr image = makeNoiseImage(width, 1, 9);
    const ImagePtr original(image->clone());
    // The tile size of 2000 would fit by itself; it is the margin, as wide as the picture, that
    // pushes the enlarged tile past the limit.
    const juce::Result result = runPassThroughTiled(*image, float(width), 2000);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().startsWith("runFilterChainTiled: ")) << result.getErrorMessage();
    EXPECT_TRUE(image->equals(*original)) << "the failed first tile was copied back";

    // The same image with a margin that fits runs through unchanged.
    EXPECT_TRUE(runPassThroughTiled(*image, 4.0f, 2000).wasOk());
    EXPECT_TRUE(image->equals(*original));
}

TEST_F(GfxFailures, EveryOperationReportsAForcedFailureAndLeavesASingleTilePictureAlone)
{
    // Overlay and mask have the picture's size, 24 x 16. The operations below capture them by
    // reference, so both must outlive the list.
    const ImagePtr overlay = makeNoiseImage(24, 16, 2);
    MaskPtr mask(new SxImageAlphaByte(24, 16));
    mask->fill(128);

    struct Operation
    {
        const char* name;
        std::function<juce::Result(SxImageRgbaBytes&)> run;
    };
    const std::vector<Operation> operations = {
        {"runFilterChainTiled", [](SxImageRgbaBytes& image) { return runPassThroughTiled(image, 2.0f, 2000); }},
        {"copyImageThroughGpu", [](SxImageRgbaBytes& image) { return copyImageThroughGpu(image); }},
        {"computeTensorAngles", [](SxImageRgbaBytes& image) { return computeTensorAngles(image, 1.0f, 12.0f, true); }},
        {"overlayImageOnGpu", [&](SxImageRgbaBytes& image) { return overlayImageOnGpu(image, *overlay, 0.5f); }},
        {"maskBlendOnGpu", [&](SxImageRgbaBytes& image) { return maskBlendOnGpu(image, *overlay, *mask, 0.5f); }},
        {"overlayMultiplyOnGpu", [&](SxImageRgbaBytes& image) { return overlayMultiplyOnGpu(image, *overlay, 0.5f); }},
        {"lightenOnGpu", [&](SxImageRgbaBytes& image) { return lightenOnGpu(image, *overlay, 0.5f); }},
        {"vividLightColorBurnOnGpu",
         [&](SxImageRgbaBytes& image) { return vividLightColorBurnOnGpu(image, *overlay, 0.5f); }},
        {"applyBumpMapLighting", [&](SxImageRgbaBytes& image)
         { return applyBumpMapLightingOnGpu(image, *mask, 1.0f, -45.0f, 55.0f, 5.0f, 1.0f, 1.0f); }},
    };

    // Nine operations under two kinds of failure give 18 runs, and the trace tells which one
    // broke.
    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
        for (const auto& operation : operations)
        {
            SCOPED_TRACE(std::string(operation.name) +
                         (failure == GfxForcedFailure::shaderLink ? " (link)" : " (framebuffer)"));
            // An operation that gives up early must still leave the GL context as often as it
            // entered it, or the count would differ afterwards.
            const int nesting = GfxOpenGLESContext::getNestingCount();
            // At 24 x 16 the picture fits in one tile, so no earlier tile can have been written
            // before the failure, and the whole picture must be unchanged.
            const ImagePtr image = makeNoiseImage(24, 16, 7);
            const ImagePtr original(image->clone());
            // Result has no public default constructor, so it starts as ok and is replaced inside
            // the block.
            juce::Result result = juce::Result::ok();
            {
                // The failure is forced for the length of this block. The checks and the second
                // run below happen after it has ended.
                const GfxForcedFailureScope forced(failure);
                result = operation.run(*image);
            }
            EXPECT_TRUE(result.failed());
            EXPECT_TRUE(image->equals(*original)) << "a failed pass reached the picture";
            EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), nesting);

            // Once the failure is gone the same operation works again (cached programs included).
            EXPECT_TRUE(operation.run(*image).wasOk());
        }
}

TEST_F(GfxFailures, AWatchSeesOnlyFailuresReportedWhileItLives)
{
    // This report comes before the watch exists, so it must affect neither anyFailed nor the
    // result, although it is still the last failure on record.
    gfxReportFailure("earlier trouble");
    const GfxFailureWatch watch;
    EXPECT_FALSE(watch.anyFailed());
    EXPECT_TRUE(watch.result("operation").wasOk());
    gfxReportFailure("texture upload failed");
    EXPECT_TRUE(watch.anyFailed());
    // The message is the operation's name, a colon and the failure reported since the watch began,
    // so the earlier trouble must not appear.
    EXPECT_EQ(watch.result("operation").getErrorMessage(), "operation: texture upload failed");
}
