// The paper layer: its defaults and keys, the canvas settings it publishes, the lit paper, the
// painted-edge mask, the finishing pass and its panel; and a photo drawn in chalk on paper.
#include "LayerTestSupport.h"

#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxSystemRandom.h"
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxRandom.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/layers/MediaTestSupport.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxLabelImageLists.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxSlider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** A paper layer with fixed values: white paper, no edge, canvas texture. */
std::unique_ptr<CanvasEffectV2> makePaper(int style, float depth)
{
    // A new layer draws its style, depth and edge strengths at random, so tests that compare
    // pixels pin what they depend on. The three strengths for blend, stroke size and painted edge
    // stay random here; a test with an edge sets those it needs.
    auto paper = std::make_unique<CanvasEffectV2>();
    paper->canvasStyle = style;
    paper->canvasDepth = depth;
    paper->canvasScale = 0.75f;
    paper->edgeImageName = "aNone";
    return paper;
}

/** A drawing: an opaque red disc and a half-transparent blue band on transparency. */
ImageRef makeDrawing(int width, int height)
{
    ImageRef drawing(new SxImageRgbaBytes(width, height));
    // In a 320 by 240 drawing the disc has its centre at (128, 120) and radius 60, so it starts
    // where the band of rows 30 to 59 ends. Other tests probe that centre, which scales with the
    // size: about (38, 32) at 96 by 64.
    drawing->fillCircle(float(width) * 0.4f, float(height) * 0.5f, float(height) * 0.25f,
                        sxPackColour(255, 200, 30, 30));
    for (int y = height / 8; y < height / 4; ++y)
        for (int x = 0; x < width; ++x)
            drawing->setPixel(sxPackColour(128, 20, 40, 220), x, y);
    return drawing;
}

// Standard deviation of the brightness, used as a measure of paper grain: 0 for a flat colour,
// larger the more the texture shows.
double luminanceSpread(const SxImageRgbaBytes& image)
{
    double sum = 0.0, squares = 0.0;
    const double n = double(image.width) * double(image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const SxPixel p = image.getPixel(x, y);
            const double l = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
            sum += l;
            squares += l * l;
        }
    const double mean = sum / n;
    // For a flat image the two terms are equal, and rounding can leave their difference slightly
    // below 0. Without the clamp the square root would then be NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}
} // namespace

//==================================================================================================
// Parameters, keys and the published settings

TEST(CanvasEffectV2, ANewPaperLayerHasItsDefaults)
{
    // The constructor draws some values at random, so one layer would test only one draw. Twenty
    // give the range checks below something to catch.
    for (int i = 0; i < 20; ++i)
    {
        CanvasEffectV2 paper;
        EXPECT_EQ(paper.getTypeName(), "Paper");
        EXPECT_EQ(paper.getClassName(), "CanvasEffectV2");
        EXPECT_TRUE(paper.isPaperLayer());
        EXPECT_TRUE(paper.needsFinishingPass());
        EXPECT_EQ(paper.edgeImageName, "aNone");
        EXPECT_EQ(paper.canvasImageName, "Tamsor_01");
        EXPECT_EQ(paper.imageStyleMode, 0);
        EXPECT_EQ(paper.canvasColor, sxPackColour(255, 255, 255, 255));
        EXPECT_EQ(paper.tintColor, sxPackColour(255, 255, 255, 255));
        EXPECT_FLOAT_EQ(paper.canvasScale, 0.75f);
        EXPECT_FLOAT_EQ(paper.canvasColorStrength, 1.0f);
        EXPECT_FLOAT_EQ(paper.tintColorStrength, 0.15f);
        // This is pi / 4.
        EXPECT_FLOAT_EQ(paper.direction, 0.7853982f);
        EXPECT_GE(paper.canvasStyle, 0);
        // The random choice stops at 3 although style 4 exists: loading accepts it and the
        // rendering tests below draw it.
        EXPECT_LE(paper.canvasStyle, 3);
        EXPECT_GE(paper.canvasDepth, 0.2f);
        EXPECT_LE(paper.canvasDepth, 0.5f);
        for (float value : {paper.strokeSizeStrength, paper.canvasBlendStrength, paper.paintedEdgeStrength})
        {
            EXPECT_GE(value, 0.25f);
            EXPECT_LE(value, 1.0f); // the saved digits can round up to the end
        }
        EXPECT_GE(paper.artisticEdge, 0.15f);
        EXPECT_LE(paper.artisticEdge, 0.4f);
    }
}

TEST(CanvasEffectV2, PublishesItsCanvasSettingsForTheEffectsAbove)
{
    ImageRef picture(new SxImageRgbaBytes(64, 48));
    PaperStack stack(*picture);
    // This layer stands for an effect above the paper. Its dirty flag shows whether a change of
    // the paper reaches the other layers.
    auto* counting = new IndependentLayer();
    stack.manager.appendLayer(counting);

    // Randomising publishes and marks every layer dirty.
    counting->dirty = false;
    stack.paper->randomizeDefaults();
    CanvasSettings published = readCanvasSettings(stack.manager);
    EXPECT_EQ(published.canvasStyle, stack.paper->canvasStyle);
    EXPECT_NEAR(published.canvasDepth, stack.paper->canvasDepth, 1e-5f); // stored with 6 digits
    EXPECT_TRUE(counting->dirty);

    // Loading publishes.
    SxPropertySet set;
    // Style 4 and depth 0.9 lie outside what a new layer draws (0 to 3 and 0.2 to 0.5), so values
    // left over from before can't be mistaken for the loaded ones.
    set.setInt("canvasStyle", 4);
    set.setFloat("canvasDepth", 0.9f);
    set.setFloat("canvasScale", 0.1f);
    stack.paper->loadFromPropertySet(set, {});
    published = readCanvasSettings(stack.manager);
    EXPECT_EQ(published.canvasStyle, 4);
    EXPECT_FLOAT_EQ(published.canvasDepth, 0.9f);
    EXPECT_FLOAT_EQ(published.canvasScale, 0.1f);

    // A render publishes what the layer holds now.
    stack.paper->canvasStyle = 1;
    stack.paper->canvasDepth = 0.3f;
    stack.paper->canvasScale = 0.5f;
    ImageRef result(stack.manager.renderStack(nullptr, false, true));
    published = readCanvasSettings(stack.manager);
    EXPECT_EQ(published.canvasStyle, 1);
    EXPECT_FLOAT_EQ(published.canvasDepth, 0.3f);
    EXPECT_FLOAT_EQ(published.canvasScale, 0.5f);

    // An empty set reads as the readers' defaults.
    LayerManager empty;
    published = readCanvasSettings(empty);
    EXPECT_EQ(published.canvasStyle, 0);
    EXPECT_FLOAT_EQ(published.canvasDepth, 0.0f);
    EXPECT_FLOAT_EQ(published.canvasScale, 0.0f);
}

TEST(CanvasEffectV2, CanvasSettingsAreNeverReadHalfWritten)
{
    // The message thread publishes while the render thread reads: a reader must see one whole set.
    LayerManager manager;
    // The two sets differ in all three fields, so any mixture matches neither. The fractions are
    // exact in binary, which lets the reader compare with == and no tolerance.
    const CanvasSettings a{1, 0.25f, 0.5f}, b{3, 0.75f, 0.125f};
    // One set has to be in place before the writer starts: a reader that came first would get the
    // empty defaults, and those would count as torn.
    publishCanvasSettings(manager, a);
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            // Set a is already published, so the writer begins with b and each step is a real
            // change.
            for (int i = 0; i < 20000; ++i)
                publishCanvasSettings(manager, i % 2 == 0 ? b : a);
            done = true;
        });
    int torn = 0, reads = 0;
    // The second condition keeps the loop reading even if the writer is done before the first
    // pass; otherwise the test could pass with hardly any reads.
    while (!done || reads < 1000)
    {
        const CanvasSettings seen = readCanvasSettings(manager);
        const bool isA =
            seen.canvasStyle == a.canvasStyle && seen.canvasDepth == a.canvasDepth && seen.canvasScale == a.canvasScale;
        const bool isB =
            seen.canvasStyle == b.canvasStyle && seen.canvasDepth == b.canvasDepth && seen.canvasScale == b.canvasScale;
        torn += (isA || isB) ? 0 : 1;
        ++reads;
    }
    // The thread has to be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program. The lambda also refers to locals of this test.
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST(CanvasEffectV2, SavedKeysLoadBack)
{
    CanvasEffectV2 paper;
    paper.canvasStyle = 4;
    paper.canvasDepth = 0.41f;
    paper.canvasScale = 0.3f;
    paper.imageStyleMode = 1;
    paper.canvasColor = sxPackColour(200, 10, 20, 30);
    paper.canvasColorStrength = 0.6f;
    paper.tintColor = sxPackColour(255, 90, 80, 70);
    paper.tintColorStrength = 0.35f;
    paper.canvasImageName = "Tamsor_03";
    paper.edgeImageName = "Edge_02";
    paper.canvasBlendStrength = 0.2f;
    paper.strokeSizeStrength = 0.8f;
    paper.paintedEdgeStrength = 0.7f;
    paper.artisticEdge = 0.33f;
    paper.direction = 1.25f;
    paper.edgePlacement = SxPlacement(500.0f, 500.0f, 600.0f, 400.0f);
    SxPropertySet set;
    paper.saveToPropertySet(set, {});
    // The raw keys are checked as well as the round trip: if saving and loading both changed a key
    // name, the round trip would still pass, but settings saved earlier would no longer load. The
    // fallback -1 can't be a colour value.
    EXPECT_EQ(set.getValue("imageStyleMode"), "1");
    EXPECT_EQ(set.getIntValue("canvasColor.alpha", -1), 200);
    EXPECT_EQ(set.getIntValue("tintColor.red", -1), 90);

    CanvasEffectV2 loaded;
    loaded.loadFromPropertySet(set, {});
    EXPECT_EQ(loaded.canvasStyle, 4);
    EXPECT_FLOAT_EQ(loaded.canvasDepth, 0.41f);
    EXPECT_FLOAT_EQ(loaded.canvasScale, 0.3f);
    EXPECT_EQ(loaded.imageStyleMode, 1);
    EXPECT_EQ(loaded.canvasColor, paper.canvasColor);
    EXPECT_FLOAT_EQ(loaded.canvasColorStrength, 0.6f);
    EXPECT_EQ(loaded.tintColor, paper.tintColor);
    EXPECT_FLOAT_EQ(loaded.tintColorStrength, 0.35f);
    EXPECT_EQ(loaded.canvasImageName, "Tamsor_03");
    EXPECT_EQ(loaded.edgeImageName, "Edge_02");
    EXPECT_FLOAT_EQ(loaded.canvasBlendStrength, 0.2f);
    EXPECT_FLOAT_EQ(loaded.strokeSizeStrength, 0.8f);
    EXPECT_FLOAT_EQ(loaded.paintedEdgeStrength, 0.7f);
    EXPECT_FLOAT_EQ(loaded.artisticEdge, 0.33f);
    EXPECT_FLOAT_EQ(loaded.direction, 1.25f);
    // Neither layer has a callback, so there is no picture to ask for its size. The placement
    // still has to come back as it was.
    EXPECT_NEAR(loaded.edgePlacement.centreX, 500.0f, 0.01f);
    EXPECT_NEAR(loaded.edgePlacement.width, 600.0f, 0.01f);
    EXPECT_TRUE(loaded.dirty);
}

TEST(CanvasEffectV2, MissingKeysLoadTheirDefaults)
{
    ImageRef picture(new SxImageRgbaBytes(300, 200));
    // The picture and the owner are declared before the layer that points to them, so they outlive
    // it.
    FakeOwner owner;
    owner.source = picture.get();
    CanvasEffectV2 paper;
    paper.layerCallback = &owner;
    // The constructor would leave random strengths here. Three different known values show that
    // each is kept and that none is swapped with another.
    paper.strokeSizeStrength = 0.61f;
    paper.canvasBlendStrength = 0.62f;
    paper.paintedEdgeStrength = 0.63f;
    paper.edgePlacement = SxPlacement(1.0f, 2.0f, 3.0f, 4.0f);
    SxPropertySet empty;
    paper.loadFromPropertySet(empty, {});

    EXPECT_EQ(paper.edgeImageName, "aNone");
    EXPECT_EQ(paper.canvasImageName, "");
    EXPECT_EQ(paper.canvasStyle, 0);
    EXPECT_FLOAT_EQ(paper.canvasDepth, 0.0f);
    EXPECT_FLOAT_EQ(paper.canvasScale, 0.75f);
    // A packed 0 is fully transparent black, unlike the opaque white of a new layer. An empty set
    // therefore does not restore the constructor's colours.
    EXPECT_EQ(paper.canvasColor, 0u);
    EXPECT_EQ(paper.tintColor, 0u);
    EXPECT_FLOAT_EQ(paper.canvasColorStrength, 1.0f);
    EXPECT_FLOAT_EQ(paper.tintColorStrength, 0.0f);
    EXPECT_FLOAT_EQ(paper.artisticEdge, 0.0f);
    EXPECT_EQ(paper.imageStyleMode, 0);
    EXPECT_FLOAT_EQ(paper.direction, 0.0f);
    // These three keep what the layer had.
    EXPECT_FLOAT_EQ(paper.strokeSizeStrength, 0.61f);
    EXPECT_FLOAT_EQ(paper.canvasBlendStrength, 0.62f);
    EXPECT_FLOAT_EQ(paper.paintedEdgeStrength, 0.63f);
    // No placement: centred on the picture at full size.
    EXPECT_FLOAT_EQ(paper.edgePlacement.centreX, 150.0f);
    EXPECT_FLOAT_EQ(paper.edgePlacement.centreY, 100.0f);
    EXPECT_FLOAT_EQ(paper.edgePlacement.width, 300.0f);
    EXPECT_FLOAT_EQ(paper.edgePlacement.height, 200.0f);

    // A style no control makes is brought into range.
    SxPropertySet odd;
    // 9 is brought down to 4, the highest style.
    odd.setInt("canvasStyle", 9);
    paper.loadFromPropertySet(odd, {});
    EXPECT_EQ(paper.canvasStyle, 4);
}

TEST(CanvasEffectV2, EdgePlacementFollowsThePictureSize)
{
    ImageRef small(new SxImageRgbaBytes(400, 300)), large(new SxImageRgbaBytes(1600, 1200));
    FakeOwner owner;
    owner.source = small.get();
    CanvasEffectV2 paper;
    paper.layerCallback = &owner;
    // The layer is saved on a 400 by 300 picture and loaded on one four times as large, so each
    // number has to come back times four: 100 to 400, 150 to 600, 200 to 800 and 120 to 480.
    paper.edgePlacement = SxPlacement(100.0f, 150.0f, 200.0f, 120.0f);
    SxPropertySet set;
    paper.saveToPropertySet(set, {});

    owner.source = large.get();
    CanvasEffectV2 loaded;
    loaded.layerCallback = &owner;
    loaded.loadFromPropertySet(set, {});
    EXPECT_NEAR(loaded.edgePlacement.centreX, 400.0f, 0.5f);
    EXPECT_NEAR(loaded.edgePlacement.centreY, 600.0f, 0.5f);
    EXPECT_NEAR(loaded.edgePlacement.width, 800.0f, 0.5f);
    EXPECT_NEAR(loaded.edgePlacement.height, 480.0f, 0.5f);

    // Swapping to a full-size picture and back stretches the placement there and back.
    loaded.sourceImagesSwapped(large.get(), small.get());
    EXPECT_NEAR(loaded.edgePlacement.centreX, 100.0f, 0.5f);
    EXPECT_NEAR(loaded.edgePlacement.height, 120.0f, 0.5f);
    loaded.sourceImagesRestored(large.get(), small.get());
    EXPECT_NEAR(loaded.edgePlacement.centreX, 400.0f, 0.5f);
    EXPECT_NEAR(loaded.edgePlacement.height, 480.0f, 0.5f);

    // A new picture re-centres it at full size.
    loaded.sourceImageChanged(small.get(), 0);
    // Nothing of the old placement is kept: the centre is half of the new 400 pixels and the width
    // all of them.
    EXPECT_FLOAT_EQ(loaded.edgePlacement.centreX, 200.0f);
    EXPECT_FLOAT_EQ(loaded.edgePlacement.width, 400.0f);
}

//==================================================================================================
// The paper and the finishing pass

TEST(CanvasEffectV2, WhitePaperUnderTheDrawingIsOpaqueAndShowsWhereNothingIsDrawn)
{
    ImageRef drawing = makeDrawing(320, 240);
    for (int style = 0; style < 5; ++style)
    {
        auto paper = makePaper(style, 0.4f);
        RenderContext context = media_test::contextAtScale(*drawing);
        // The render has to come before the finishing pass: it makes the lit paper that the pass
        // then lays under the drawing.
        ASSERT_NE(paper->renderIfNeeded(&context), nullptr);
        ASSERT_TRUE(paper->lastRenderResult.wasOk()) << paper->lastRenderResult.getErrorMessage();
        // The layer's own output stays clear: the effects above draw on transparency.
        for (int y = 0; y < 240; y += 17)
            for (int x = 0; x < 320; x += 13)
                ASSERT_EQ(paper->outputImage->getPixel(x, y).a, 0);
        ASSERT_NE(paper->paperImage, nullptr);
        EXPECT_EQ(paper->edgeMask, nullptr);

        SxImageRgbaBytes* result = paper->renderFinishingPass(&context);
        ASSERT_NE(result, nullptr);
        int opaque = 0, paperShown = 0, transparentInDrawing = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
            {
                const SxPixel r = result->getPixel(x, y);
                opaque += r.a == 255;
                if (drawing->getPixel(x, y).a == 0)
                {
                    ++transparentInDrawing;
                    // The packed values are compared, so where the drawing is clear the paper has
                    // to come through byte for byte, with no blending loss.
                    paperShown += result->getPixel(x, y).toPacked() == paper->paperImage->getPixel(x, y).toPacked();
                }
            }
        EXPECT_EQ(opaque, 320 * 240) << "style " << style;
        EXPECT_EQ(paperShown, transparentInDrawing) << "style " << style;
        // The red disc covers the paper where it is drawn.
        const SxPixel disc = result->getPixel(128, 120);
        EXPECT_EQ(disc.toPacked(), sxPackColour(255, 200, 30, 30)) << "style " << style;
    }
}

TEST(CanvasEffectV2, PaperGrainGrowsWithDepth)
{
    // The input is blank and serves only to give the paper its size.
    ImageRef input(new SxImageRgbaBytes(256, 256));
    for (int style = 0; style < 5; ++style)
    {
        // The start lies below any possible spread, so a flat paper with spread 0 still passes the
        // strict comparison at depth 0.
        double last = -1.0;
        for (float depth : {0.0f, 0.25f, 0.6f, 1.0f})
        {
            auto paper = makePaper(style, depth);
            RenderContext context = media_test::contextAtScale(*input);
            paper->renderIfNeeded(&context);
            ASSERT_NE(paper->paperImage, nullptr);
            const double spread = luminanceSpread(*paper->paperImage);
            EXPECT_GT(spread, last) << "style " << style << " depth " << depth;
            // Style 2 is left out because its paper is not expected to be flat at depth 0. For it
            // only the growth with depth is checked.
            if (depth == 0.0f && style != 2)
            {
                EXPECT_LT(spread, 0.5) << "style " << style; // flat paper: no grain at all
            }
            last = spread;
        }
        // By now this is the spread at depth 1. Rising steps alone could be tiny, so the deepest
        // paper must also have clearly visible grain.
        EXPECT_GT(last, 4.0) << "style " << style;
    }
}

TEST(CanvasEffectV2, PaperPictureAndColourGrounds)
{
    ImageRef input(new SxImageRgbaBytes(200, 150));
    // Mode 0 lays a plain colour and mode 1 a paper picture. A strength of 0.5 gives alpha 255 *
    // 0.5 = 127.5, cut to 127. An empty or unknown picture name gives a clear ground, not an
    // error.
    struct Case
    {
        int mode;
        juce::String name;
        uint32_t colour;
        float strength;
        int expectAlpha; // -1: opaque picture
    } cases[] = {
        {0, "", sxPackColour(255, 30, 90, 160), 1.0f, 255},
        {0, "", sxPackColour(255, 30, 90, 160), 0.5f, 127},
        {1, "", 0, 0.0f, 0},
        {1, "No_Such_Paper", 0, 0.0f, 0},
        {1, "Tamsor_01", 0, 0.0f, -1},
    };
    for (const Case& c : cases)
    {
        // Style 0 at depth 0 has no grain of its own, so the colours can be checked closely and
        // any texture found comes from the paper picture.
        auto paper = makePaper(0, 0.0f);
        paper->imageStyleMode = c.mode;
        paper->canvasImageName = c.name;
        paper->canvasColor = c.colour;
        paper->canvasColorStrength = c.strength;
        RenderContext context = media_test::contextAtScale(*input);
        paper->renderIfNeeded(&context);
        const SxPixel centre = paper->paperImage->getPixel(100, 75);
        if (c.expectAlpha >= 0)
        {
            EXPECT_EQ(centre.a, c.expectAlpha) << c.mode << " " << c.name;
            if (c.expectAlpha > 0)
            {
                // Blue stays near 160 in the half-transparent case too: the paper keeps its colour
                // beside the alpha and is not multiplied by it.
                EXPECT_NEAR(centre.b, 160, 2);
            }
        }
        else
        {
            EXPECT_EQ(centre.a, 255) << c.name;
            // A real paper picture has its own texture.
            EXPECT_GT(luminanceSpread(*paper->paperImage), 0.5) << c.name;
        }
    }
}

TEST(CanvasEffectV2, APaperPictureGrownToFullWidthLeavesTheDrawingOpaque)
{
    // The 2000-pixel paper grown to 6000 columns mixed two equal neighbours by a third in its
    // second column and gave alpha 254 there, which saved the PNG with an alpha channel. A few
    // rows of that width show it.
    const int width = 6000, height = 4;
    ImageRef drawing(new SxImageRgbaBytes(width, height));
    // Row 0 is half transparent, row 1 opaque and rows 2 and 3 stay clear, so the paper is tested
    // under each kind of drawing pixel. Every one of them has to end at alpha 255.
    for (int x = 0; x < width; ++x)
    {
        drawing->setPixel(sxPackColour(128, 20, 40, 220), x, 0);
        drawing->setPixel(sxPackColour(255, 200, 30, 30), x, 1);
    }
    // The two settings take different ways: one lays the paper cached by the render, the other
    // makes it in the finishing pass.
    for (const bool lowMemory : {false, true})
    {
        auto paper = makePaper(0, 0.3f);
        paper->imageStyleMode = 1;
        paper->canvasImageName = "Tamsor_01";
        RenderContext context = media_test::contextAtScale(*drawing);
        context.lowMemory = lowMemory;
        ASSERT_NE(paper->renderIfNeeded(&context), nullptr);
        SxImageRgbaBytes* result = paper->renderFinishingPass(&context);
        ASSERT_NE(result, nullptr);
        int notOpaque = 0, firstColumn = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (result->getPixel(x, y).a != 255)
                {
                    ++notOpaque;
                    // The rows are scanned one after the other, so the smallest column over all of
                    // them is kept; -1 means none was found.
                    firstColumn = firstColumn < 0 ? x : std::min(firstColumn, x);
                }
        EXPECT_EQ(notOpaque, 0) << "low memory " << lowMemory << ", first in column " << firstColumn;
    }
}

TEST(CanvasEffectV2, LowMemoryFinishingPassLaysTheSamePaper)
{
    // The full-resolution render remakes the paper in the finishing pass: every style must come out
    // as the preview's cached paper does.
    ImageRef drawing = makeDrawing(200, 150);
    for (int style = 0; style < 5; ++style)
    {
        auto paper = makePaper(style, 0.5f);
        RenderContext context = media_test::contextAtScale(*drawing, 0.8f);
        paper->renderIfNeeded(&context);
        // The pass returns an image the layer keeps and draws into again. Without the clone the
        // second pass would overwrite the first result and the comparison would be of one image
        // with itself.
        ImageRef cached(paper->renderFinishingPass(&context)->clone());
        context.lowMemory = true;
        ImageRef direct(paper->renderFinishingPass(&context)->clone());
        int differing = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
            {
                const SxPixel a = cached->getPixel(x, y), b = direct->getPixel(x, y);
                // Colours may differ by two levels, which allows for rounding between the two
                // ways. Alpha has to match exactly.
                differing +=
                    std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2 || a.a != b.a;
            }
        EXPECT_EQ(differing, 0) << "style " << style;

        // A low-memory render leaves the paper to the finishing pass: it is lit once, there.
        paper->markDirty();
        paper->renderIfNeeded(&context);
        EXPECT_EQ(paper->paperImage, nullptr) << "style " << style;
        ImageRef once(paper->renderFinishingPass(&context)->clone());
        EXPECT_TRUE(once->equals(*direct)) << "style " << style;
    }
}

TEST(CanvasEffectV2, FinishingPassTakesTheGpuLock)
{
    ImageRef drawing = makeDrawing(64, 48);
    auto paper = makePaper(0, 0.3f);
    RenderContext context = media_test::contextAtScale(*drawing);
    // This has to run before the lock is taken, so that the thread below is left with the
    // finishing pass alone.
    paper->renderIfNeeded(&context);
    for (bool lowMemory : {false, true})
    {
        context.lowMemory = lowMemory;
        std::atomic<bool> finished{false};
        std::unique_lock<std::recursive_mutex> held(gpuRenderLock);
        // The pass runs on a second thread because the mutex is recursive: the thread that holds
        // it could take it again, and the test would prove nothing.
        std::thread pass(
            [&]
            {
                paper->renderFinishingPass(&context);
                finished = true;
            });
        // A pass that ignored the lock gets time to finish here. A slow machine can't cause a
        // false failure, since a late start also leaves the flag false.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(finished) << "lowMemory " << lowMemory;
        // The lock has to be released before the join, or both threads would wait for each other
        // for good.
        held.unlock();
        pass.join();
        EXPECT_TRUE(finished);
    }
}

TEST(CanvasEffectV2, AReusedFinishingImageShowsNothingOfTheLastResult)
{
    // A transparent paper (no picture) in the direct path draws no ground: the last drawing must
    // not show through the next one.
    ImageRef first = makeDrawing(96, 64), second(new SxImageRgbaBytes(96, 64));
    for (bool lowMemory : {true, false})
    {
        auto paper = makePaper(0, 0.0f);
        paper->imageStyleMode = 1;
        paper->canvasImageName = "";
        RenderContext context = media_test::contextAtScale(*first);
        context.lowMemory = lowMemory;
        paper->renderIfNeeded(&context);
        SxImageRgbaBytes* result = paper->renderFinishingPass(&context);
        ASSERT_NE(result, nullptr);
        // The centre of the disc in a 96 by 64 drawing, at 38.4 and 32. This makes sure there was
        // something to leave behind.
        EXPECT_EQ(result->getPixel(38, 32).a, 255);
        // Only the input changes. The layer stays the same, so the second pass works with the
        // image that holds the first drawing.
        context.inputImage = second.get();
        result = paper->renderFinishingPass(&context);
        ASSERT_NE(result, nullptr);
        // The second drawing is blank and the paper clear, so any alpha left over comes from the
        // first one.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                ASSERT_EQ(result->getPixel(x, y).a, 0) << x << ", " << y << " lowMemory " << lowMemory;
    }
}

TEST(CanvasEffectV2, RegionFinishingPassLeavesTheRestOfTheResult)
{
    ImageRef drawing = makeDrawing(120, 80);
    auto paper = makePaper(1, 0.3f);
    RenderContext context = media_test::contextAtScale(*drawing);
    paper->renderIfNeeded(&context);
    // The clone keeps the full result, because the region pass below draws into the same image.
    ImageRef whole(paper->renderFinishingPass(&context)->clone());
    ImageRef blank(new SxImageRgbaBytes(120, 80));
    context.inputImage = blank.get();
    // The region is given by its first and last pixel, both included: columns 10 to 29 and rows 10
    // to 19, 20 by 10 pixels.
    context.updateRect = {10.0f, 10.0f, 29.0f, 19.0f};
    SxImageRgbaBytes* result = paper->renderFinishingPass(&context);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
        {
            // Inside the region the blank input leaves bare paper; outside it the earlier drawing
            // has to remain untouched.
            const bool inside = x >= 10 && x <= 29 && y >= 10 && y <= 19;
            const uint32_t expected =
                inside ? paper->paperImage->getPixel(x, y).toPacked() : whole->getPixel(x, y).toPacked();
            ASSERT_EQ(result->getPixel(x, y).toPacked(), expected) << x << ", " << y;
        }
}

//==================================================================================================
// The painted edge

TEST(CanvasEffectV2, PreviewEdgeIsTheBlurredPlacedPictureAndANoneEdgeHasNoMask)
{
    ImageRef input(new SxImageRgbaBytes(240, 180));
    juce::StringArray edges;
    getBundleEntryNames(edges, "Thumbnail_Edges", false);
    ASSERT_TRUE(edges.contains("aNone"));
    ASSERT_GE(edges.size(), 2);
    // Takes the first entry that names a real edge. The size check above makes index 1 valid when
    // aNone comes first.
    const juce::String edgeName = edges[edges[0] == "aNone" ? 1 : 0];

    auto none = makePaper(0, 0.2f);
    RenderContext context = media_test::contextAtScale(*input);
    // With this flag the edge is made the quick way, as a blurred picture; the tests of the drawn
    // strokes below leave it unset.
    context.smallBrushes = true;
    none->renderIfNeeded(&context);
    EXPECT_EQ(none->edgeImage, nullptr);
    EXPECT_EQ(none->edgeMask, nullptr);

    auto paper = makePaper(0, 0.2f);
    paper->edgeImageName = edgeName;
    paper->canvasBlendStrength = 0.0f;
    // The layer has no callback to ask for the picture's size, so the placement is set to the full
    // 240 by 180 by hand.
    paper->resetEdgePlacement(240, 180);
    paper->renderIfNeeded(&context);
    ASSERT_NE(paper->edgeImage, nullptr);
    ASSERT_NE(paper->edgeMask, nullptr);
    // Without blur the mask is the placed picture: light in the middle, dark at the rim.
    EXPECT_GT(paper->edgeMask->data[90 * 240 + 120], 200);
    EXPECT_LT(paper->edgeMask->data[1 * 240 + 1], 60);
    // A blur softens it: fewer hard steps between neighbours.
    auto soft = makePaper(0, 0.2f);
    soft->edgeImageName = edgeName;
    soft->canvasBlendStrength = 1.0f;
    soft->resetEdgePlacement(240, 180);
    soft->renderIfNeeded(&context);
    // Adds up the differences between horizontal neighbours. Rows 10, 200, 10 and 10, 20, 30 give
    // 380 and 20, so a low total means soft transitions.
    auto steps = [](const SxImageAlphaByte& mask)
    {
        long total = 0;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 1; x < mask.width; ++x)
                total += std::abs(int(mask.data[y * mask.width + x]) - int(mask.data[y * mask.width + x - 1]));
        return total;
    };
    EXPECT_LT(steps(*soft->edgeMask), steps(*paper->edgeMask) / 2);

    // The finishing pass hides the drawing where the mask is dark.
    ImageRef drawing(new SxImageRgbaBytes(240, 180));
    // Black on white paper makes the result easy to read: a dark pixel is the drawing, and one
    // equal to the paper means the mask hid it.
    drawing->fill(sxPackColour(255, 0, 0, 0));
    context.inputImage = drawing.get();
    SxImageRgbaBytes* result = paper->renderFinishingPass(&context);
    EXPECT_LT(result->getPixel(120, 90).r, 40);
    EXPECT_EQ(result->getPixel(1, 1).toPacked(), paper->paperImage->getPixel(1, 1).toPacked());
}

TEST(CanvasEffectV2, FullSizeEdgeIsDrawnInStrokes)
{
    ImageRef input(new SxImageRgbaBytes(400, 300));
    juce::StringArray edges;
    getBundleEntryNames(edges, "Edges", false);
    ASSERT_FALSE(edges.isEmpty());
    auto paper = makePaper(0, 0.3f);
    paper->edgeImageName = edges[0];
    paper->canvasBlendStrength = 0.5f;
    paper->strokeSizeStrength = 0.5f;
    paper->resetEdgePlacement(400, 300);
    // The scale is the longer side over 1024, as for the photo further down.
    RenderContext context = media_test::contextAtScale(*input, 400.0f / 1024.0f);
    paper->renderIfNeeded(&context);
    ASSERT_TRUE(paper->lastRenderResult.wasOk()) << paper->lastRenderResult.getErrorMessage();
    ASSERT_NE(paper->edgeMask, nullptr);
    // Strokes carry the mask's tone: light in the middle, dark at the corners, textured between.
    long middle = 0, corner = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // Single pixels vary with the strokes, so blocks of 20 by 20 are averaged, hence the
            // division by 400. The middle block covers columns 190 to 209 and rows 140 to 159,
            // around the centre of the picture.
            middle += paper->edgeMask->data[(140 + y) * 400 + 190 + x];
            corner += paper->edgeMask->data[y * 400 + x];
        }
    EXPECT_GT(middle / 400, 150);
    EXPECT_LT(corner / 400, 80);
    // The mask is written out as a grey picture to look at; no check reads it.
    ImageRef view(new SxImageRgbaBytes(400, 300));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
        {
            const uint8_t v = paper->edgeMask->data[y * 400 + x];
            view->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    writePicturePng(*view, outputFolder.getChildFile("paper_edge_mask.png"), false);
}

TEST(CanvasEffectV2, AnEdgeRenderedFromTheSameRandomStatesHasTheSameBytes)
{
    // The edge strokes draw from both sequences; a replay of recorded settings sets both back.
    ImageRef input(new SxImageRgbaBytes(200, 150));
    juce::StringArray edges;
    getBundleEntryNames(edges, "Edges", false);
    ASSERT_FALSE(edges.isEmpty());
    // The layer is built inside the lambda because its constructor draws random strengths too, and
    // the blend strength is not pinned here. A replay has to start before that draw to give the
    // same edge.
    const auto edgeMask = [&]
    {
        auto paper = makePaper(0, 0.3f);
        paper->edgeImageName = edges[0];
        paper->strokeSizeStrength = 0.5f;
        paper->resetEdgePlacement(200, 150);
        RenderContext context = media_test::contextAtScale(*input, 200.0f / 1024.0f);
        paper->renderIfNeeded(&context);
        // ASSERT_NE returns without a value and so can't be used in a lambda that returns one. A
        // missing mask is reported here and then stands as an empty vector.
        EXPECT_NE(paper->edgeMask, nullptr);
        return paper->edgeMask != nullptr
                   ? std::vector<uint8_t>(paper->edgeMask->data, paper->edgeMask->data + 200 * 150)
                   : std::vector<uint8_t>();
    };
    // Both states have to be read before the first render, which moves the sequences on.
    const juce::int64 shared = sharedRandomState();
    const int64_t system = systemRandomState();
    const auto first = edgeMask();
    restoreSharedRandomState(shared);
    restoreSystemRandomState(system);
    EXPECT_EQ(edgeMask(), first);
    // Only one of the two sequences is set back this time, which shows that a replay needs both.
    restoreSharedRandomState(shared);
    EXPECT_NE(edgeMask(), first) << "the system sequence went on, and with it the strokes' grain";
}

//==================================================================================================
// Panel

TEST(CanvasEffectV2, PanelFollowsTheEdgeAndTheBackground)
{
    ImageRef picture(new SxImageRgbaBytes(64, 48));
    PaperStack stack(*picture);
    FakeOwner owner;
    owner.source = picture.get();
    CanvasEffectV2& paper = *stack.paper;
    paper.layerCallback = &owner;
    auto* counting = new IndependentLayer();
    stack.manager.appendLayer(counting);
    paper.buildControlPanel();
    ASSERT_NE(paper.edgeImageList, nullptr);
    ASSERT_NE(paper.canvasColorPicker, nullptr);

    paper.edgeImageName = "aNone";
    // The tests write the layer's fields directly, so the controls follow only after this call.
    paper.updateControls();
    EXPECT_EQ(paper.edgeImageList->getLabel()->getText(), "Artistic Edges");
    EXPECT_FALSE(paper.edgeImageList->getSlider()->isVisible());

    paper.edgeImageName = "Edge_01";
    paper.updateControls();
    EXPECT_EQ(paper.edgeImageList->getLabel()->getText(), "Edge Blend");
    EXPECT_TRUE(paper.edgeImageList->getSlider()->isVisible());

    paper.imageStyleMode = 1;
    // The mode is set by hand and the call then plays the part of the control reporting a change,
    // as a click would.
    paper.controlChanged(paper.imageStyleSegmentController.getComponent());
    EXPECT_TRUE(paper.canvasImageList->isVisible());
    EXPECT_EQ(paper.canvasColorPicker->getLabel().getText(), "Paper Tint");
    paper.imageStyleMode = 0;
    paper.controlChanged(paper.imageStyleSegmentController.getComponent());
    EXPECT_FALSE(paper.canvasImageList->isVisible());
    EXPECT_EQ(paper.canvasColorPicker->getLabel().getText(), "Paper Color");

    // The texture controls mark every layer dirty and publish the settings; others only the paper.
    for (auto [control, marksAll] : {std::pair<juce::Component*, bool>{paper.canvasStyleSegment.getComponent(), true},
                                     {paper.canvasSlider.getComponent(), true},
                                     {paper.canvasScaleSlider.getComponent(), true},
                                     {paper.strokeSizeSlider.getComponent(), false}})
    {
        // Cleared in every round, or the first control that marks all layers would hide what the
        // later ones do.
        counting->dirty = false;
        // The depth read back below has to be the new one in each round, the stroke size included:
        // there 0.0 replaces the 0.77 of the rounds before. What differs between the controls is
        // whether the other layer is marked dirty.
        paper.canvasDepth = marksAll ? 0.77f : 0.0f;
        const int snapshots = owner.undoSnapshots;
        paper.controlChanged(control);
        EXPECT_EQ(counting->dirty, marksAll) << control->getComponentID();
        // One change makes exactly one undo step.
        EXPECT_EQ(owner.undoSnapshots, snapshots + 1);
        EXPECT_FLOAT_EQ(readCanvasSettings(stack.manager).canvasDepth, paper.canvasDepth);
        EXPECT_TRUE(paper.dirty);
    }
    paper.canvasStyle = 2;
    paper.updateControls();
    EXPECT_EQ(paper.canvasStyleSegment->getLabel()->getText(), "Paper Style: Charcoal");
    paper.clearControls();
    // The members are safe pointers, which read as null once their component is deleted. This
    // shows that clearing really removes the controls.
    EXPECT_EQ(paper.edgeImageList, nullptr);
}

TEST(CanvasEffectV2, ToolPanelResetsThePlacement)
{
    ImageRef picture(new SxImageRgbaBytes(500, 400));
    FakeOwner owner;
    owner.source = picture.get();
    CanvasEffectV2 paper;
    paper.layerCallback = &owner;
    paper.buildToolPanel(); // the layer keeps its tool panel until a parent takes it
    ASSERT_NE(paper.placementTool, nullptr);
    EXPECT_EQ(paper.placementTool->callback, &paper);
    EXPECT_TRUE(paper.placementTool->clickOutsideDeselects);
    EXPECT_FALSE(paper.shouldRenderWhileDragging(paper.placementTool));
    ASSERT_EQ(paper.getPlacements(nullptr).size(), 1);
    // The address is compared, not the values: the tool has to move the layer's own placement,
    // since changes to a copy would be lost.
    EXPECT_EQ(paper.getPlacements(nullptr)[0], &paper.edgePlacement);

    paper.edgePlacement = SxPlacement(10.0f, 10.0f, 20.0f, 20.0f);
    // The reset centres the edge on the owner's 500 by 400 picture at full size and counts as one
    // step to undo.
    paper.controlChanged(paper.resetImageToolButton.getComponent());
    EXPECT_FLOAT_EQ(paper.edgePlacement.centreX, 250.0f);
    EXPECT_FLOAT_EQ(paper.edgePlacement.height, 400.0f);
    EXPECT_EQ(owner.undoSnapshots, 1);
    paper.clearControls();
}

TEST(CanvasEffectV2, DraggingTheEdgeDrawsAVeilPreview)
{
    ImageRef input(new SxImageRgbaBytes(200, 100));
    auto paper = makePaper(0, 0.2f);
    auto* edge = new SxImageAlphaByte(10, 10);
    edge->fill(255);
    // The edge and the preview are set by hand, so the drawing can be tested without a render or
    // an edge picture from the bundle. The edge is solid, so the veil has the same strength all
    // over.
    paper->edgeImage = edge;
    paper->edgePreview = new SxImageRgbaBytes(100, 50);
    // Around the centre (100, 50) this covers x 50 to 150 and y 20 to 80 of the picture.
    paper->edgePlacement = SxPlacement(100.0f, 50.0f, 100.0f, 60.0f);
    paper->drawEdgePreview();
    // Half size: the placement covers x 25..74 and y 10..39 of the preview, at 100 / 255.
    EXPECT_EQ(paper->edgePreview->getPixel(50, 25).toPacked(), sxPackColour(100, 0, 0, 0));
    EXPECT_EQ(paper->edgePreview->getPixel(20, 25).a, 0);
    EXPECT_EQ(paper->edgePreview->getPixel(50, 5).a, 0);
    // The last pixel inside, in the lower right corner: a veil one pixel short would miss it.
    EXPECT_EQ(paper->edgePreview->getPixel(74, 39).a, 100);
}

//==================================================================================================
// A photo drawn in chalk on paper

TEST(CanvasEffectV2, PhotoInChalkOnLitPaper)
{
    ImageRef photo = media_test::loadPhoto("citrus.jpg");
    ASSERT_NE(photo, nullptr);
    const float scale = float(std::max(photo->width, photo->height)) / 1024.0f;
    FakeOwner owner;
    // The owner is declared outside the loop because the layers of each stack point to it and have
    // to be gone before it is.
    owner.source = photo.get();

    for (bool withEdge : {false, true})
    {
        PaperStack stack(*photo, scale);
        CanvasEffectV2& paper = *stack.paper;
        paper.layerCallback = &owner;
        paper.canvasStyle = 0;
        paper.canvasDepth = 0.45f;
        paper.canvasScale = 0.75f;
        paper.canvasColor = sxPackColour(255, 248, 244, 234);
        paper.resetEdgePlacement(photo->width, photo->height);
        if (withEdge)
        {
            juce::StringArray edges;
            getBundleEntryNames(edges, "Edges", false);
            ASSERT_FALSE(edges.isEmpty());
            // Without this the layer keeps the aNone it was made with, so the first round has no
            // edge.
            paper.edgeImageName = edges[0];
            paper.canvasBlendStrength = 0.5f;
            paper.strokeSizeStrength = 0.5f;
        }
        auto* chalk = new ChalkEffect();
        chalk->resetToDefaults();
        chalk->overlayStrength = 0.0f;
        chalk->saturation = 0.0f;
        chalk->seed = 30.0f;
        chalk->layerCallback = &owner;
        // The chalk is appended after the paper and so lies above it: it draws on transparency,
        // and the paper is laid under it in the finishing pass.
        stack.manager.appendLayer(chalk);
        ImageRef drawn(stack.manager.renderStack(nullptr, false, true));
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(paper.lastRenderResult.wasOk()) << paper.lastRenderResult.getErrorMessage();
        writePicturePng(*drawn, outputFolder.getChildFile(withEdge ? "paper_chalk_edge.png" : "paper_chalk.png"),
                        false);
        int opaque = 0;
        for (int y = 0; y < drawn->height; y += 7)
            for (int x = 0; x < drawn->width; x += 7)
                opaque += drawn->getPixel(x, y).a == 255;
        // Counts the samples of a step of 7, rounded up: a height of 15 gives rows 0, 7 and 14,
        // and (15 + 6) / 7 = 3. All of them have to be opaque, with an edge as well as without.
        EXPECT_EQ(opaque, ((drawn->height + 6) / 7) * ((drawn->width + 6) / 7));
    }
}

TEST(CanvasEffectV2, LitPaperLooksAsBefore)
{
    // A small patch of each lit paper, side by side, guards what the paper looks like.
    ImageRef input(new SxImageRgbaBytes(160, 160));
    ImageRef sheet(new SxImageRgbaBytes(160 * 5, 160));
    for (int style = 0; style < 5; ++style)
    {
        auto paper = makePaper(style, 0.45f);
        paper->canvasColor = sxPackColour(255, 248, 244, 234);
        RenderContext context = media_test::contextAtScale(*input, 1.0f);
        paper->renderIfNeeded(&context);
        ASSERT_NE(paper->paperImage, nullptr);
        // The last two corner values are included, so 0 to 159 copies all 160 columns and rows.
        // Style 3, for example, lands at column 480 of the sheet.
        sheet->blitFrom(*paper->paperImage, 0, 0, 159, 159, float(style * 160), 0);
    }
    // The sheet is saved before the comparison, so after a mismatch there is a picture to look at.
    writePicturePng(*sheet, outputFolder.getChildFile("paper_styles.png"), false);
    const juce::Image image = toFrameworkImage(*sheet);
    // The stored picture is matched with the allowance for GPU rounding, since different graphics
    // hardware may give slightly different bytes.
    EXPECT_TRUE(test_support::matchesGolden(image, "layers/paper_styles", test_support::golden::gpuRounding));
}
