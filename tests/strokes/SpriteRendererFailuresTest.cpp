// The sprite renderers report a shader that does not link and a target framebuffer that cannot be
// made, and leave the canvas as it was instead of reading back whatever the GPU holds.
#include "gpu/GfxFailures.h"
#include "strokes/SpriteRenderPath.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteRendererVBOTextured.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <functional>

using SpriteRendererFailures = GpuTest;

// Runs six ways of rendering against two forced failures. Each round first renders with the
// failure on and checks the error, the canvas and the context nesting, then renders again with it
// off to show that the failure leaves nothing broken behind.
TEST_F(SpriteRendererFailures, EveryRendererReportsAForcedFailureAndKeepsTheCanvas)
{
    // The failures of the GL passes: the CPU sprite renderer makes no GL call to fail.
    const ScopedSpriteRenderPath throughGl(SpriteRenderPath::gpu);
    auto sheet = makeTestSheet();
    const MaskPtr paper = makeNoiseMask(16, 16, 4);
    const ImagePtr photo = makeNoiseImage(40, 30, 6);
    OwnedSprites sprites;
    // The stamps start between (4, 8) and (37, 19), inside the 40 x 30 canvas, so a successful
    // render is certain to have something to draw.
    for (int i = 0; i < 12; ++i)
        sprites.add(*sheet, i % 2, 4.0f + float(i) * 3.0f, 8.0f + float(i), 10.0f, 6.0f, 0.3f * float(i),
                    sxPackColour(255, uint8_t(20 * i), 80, 200));
    const MaskPtr everywhere = makeUniformMask(40, 30, 255);

    struct Case
    {
        const char* name;
        // Each call constructs its own renderer, so the second render can only be spoilt by state
        // kept outside it. The callbacks capture by reference and must run while the test's locals
        // exist.
        std::function<juce::Result(SxImageRgbaBytes&)> render;
    };
    const std::vector<Case> cases = {
        {"per sprite",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRenderer renderer(sheet.get());
             return renderer.render(canvas, sprites.list, 40, 30, true, nullptr, true, true, 0.0f, 1.0f);
         }},
        {"per sprite, grey",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRendererTextured renderer(sheet.get(), paper.get(), 1.0f);
             return renderer.render(canvas, sprites.list, 40, 30, false, nullptr, true, true, 0.0f, 1.0f);
         }},
        {"region",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRenderer renderer(sheet.get());
             // The rectangle passed below has inclusive bounds: 0 to 39 and 0 to 29 cover the
             // whole canvas.
             SxRect dirty;
             return renderer.renderRegion(dirty, canvas, sprites.list, *everywhere, true, SxRect(0, 0, 39, 29), true,
                                          true, false);
         }},
        {"batched",
         [&](SxImageRgbaBytes& canvas)
         {
             // Width and height are passed as 0 below, yet the render must still draw, as the
             // final check expects changed pixels.
             SpriteRendererVBOTextured renderer(sheet.get(), paper.get(), 1.0f);
             return renderer.render(canvas, sprites.list, 0, 0, true, nullptr, true, true, 0.0f, 1.0f);
         }},
        {"batched in tiles",
         [&](SxImageRgbaBytes& canvas)
         {
             // Tiles of 16 split the 40 x 30 canvas into 3 columns and 2 rows, so the canvas must
             // stay untouched even when the picture is built in parts.
             SpriteRendererVBOTextured renderer(sheet.get(), nullptr, 1.0f);
             renderer.setMaxTileSize(16);
             return renderer.render(canvas, sprites.list, 0, 0, true, photo.get(), true, true, 0.0f, 1.0f);
         }},
        {"charcoal",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRendererCharcoal renderer(sheet.get(), paper.get(), 1.0f, 0.0f, 0.0f, photo.get(), 0.5f);
             return renderer.render(canvas, sprites.list, 0, 0, true, photo.get(), true, true, 0.0f, 1.0f);
         }},
    };

    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) +
                         (failure == GfxForcedFailure::shaderLink ? " (link)" : " (framebuffer)"));
            // Taken before the render, because an early return on failure must leave as many
            // contexts entered as it found.
            const int nesting = GfxOpenGLESContext::getNestingCount();
            // Noise instead of a blank canvas, so that reading back an empty framebuffer would
            // show as a change.
            const ImagePtr canvas = makeNoiseImage(40, 30, 12);
            const ImagePtr original(canvas->clone());
            // Declared outside the block so that it outlives the forced failure, which ends at the
            // closing brace; the second render relies on that end.
            juce::Result result = juce::Result::ok();
            {
                const GfxForcedFailureScope forced(failure);
                result = c.render(*canvas);
            }
            EXPECT_TRUE(result.failed());
            // The prefix shows that the error comes from a sprite pass and not from some other GL
            // step.
            EXPECT_TRUE(result.getErrorMessage().startsWith("sprite")) << result.getErrorMessage();
            EXPECT_TRUE(canvas->equals(*original)) << "a failed pass reached the canvas";
            EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), nesting);

            // The same render draws once the failure is gone.
            EXPECT_TRUE(c.render(*canvas).wasOk());
            // The canvas still equalled the original after the failed render, so any difference
            // now comes from the second one.
            EXPECT_FALSE(canvas->equals(*original));
        }
}
