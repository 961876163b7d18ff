// The chalk effect end to end: renders of a generated photo and of the sample photos, the stroke
// count the renderer receives, strokes erased on the canvas, stored strokes across picture sizes,
// the panel's keys, and the measured likeness of the drawings to their photos.
#include "layers/ChalkEffect.h"
#include "MediaTestSupport.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxBlendOperations.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTensorAngles.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxRandom.h"
#include "strokes/SpriteSheet.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/layers/LayerTestSupport.h"
#include "tests/layers/MediaTestSupport.h"
#include "tests/layers/StrokeLikeness.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"
#include "widgets/SxSlider.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace media_test;

namespace
{
// The product's names, so that the effects find the product's content bundle beside the tests.
/** The owner a layer reports to: the picture, tool activation and region renders. */
class TestOwner : public LayerCallback
{
public:
    SxImageRgbaBytes* source = nullptr;
    SxKitTool* current = nullptr;
    int snapshots = 0;
    int regionRenders = 0;
    std::function<void(const SxRect&)> onRegion;

    SxImageRgbaBytes* getSourceImage() override { return source; }
    void recordUndoSnapshot() override { ++snapshots; }
    void activateTool(SxKitTool* tool) override
    {
        if (tool == current)
            return;
        if (auto* old = dynamic_cast<SxTool*>(current))
            old->setActive(false);
        current = tool;
        if (auto* now = dynamic_cast<SxTool*>(tool))
            now->setActive(true);
    }
    SxKitTool* getCurrentTool() override { return current; }
    void renderRegionNow(const SxRect& region, bool) override
    {
        ++regionRenders;
        if (onRegion)
            onRegion(region);
    }
};

/** A chalk layer with fixed parameters: the defaults, no artistic finish, a given seed. */
std::unique_ptr<ChalkEffect> makeChalk(float seed)
{
    auto chalk = std::make_unique<ChalkEffect>();
    chalk->resetToDefaults();
    chalk->overlayStrength = 0.0f;
    chalk->saturation = 0.0f;
    chalk->seed = seed;
    return chalk;
}

/** A chalk layer that keeps what it hands the renderer. */
class RecordingChalk : public ChalkEffect
{
public:
    struct Stroke
    {
        float x, y, orientation, opacity, width;
        uint32_t colour;
    };
    std::vector<Stroke> strokes;
    float paperOffsetX = 0.0f;
    int spriteCount = -1;
    int entryCount = 0;
    bool draw = true;
    bool failDrawing = false;

    juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float grainScale, float offsetX,
                                   float offsetY, const SxImageRgbaBytes& reference, SpriteList& sprites,
                                   SxImageRgbaBytes& target) override
    {
        spriteCount = int(sprites.size());
        entryCount = sheet.getNumEntries();
        paperOffsetX = offsetX;
        strokes.clear();
        for (const Sprite* s : sprites)
            strokes.push_back({s->translation.x + s->size.x / 2, s->translation.y + s->size.y / 2, s->orientation,
                               s->opacity, s->size.x, s->colour});
        if (failDrawing)
        {
            target.fill(sxPackColour(255, 255, 0, 0)); // what a half-done pass might leave
            return juce::Result::fail("the test's renderer failed");
        }
        if (draw)
            return ChalkEffect::drawStrokeSprites(sheet, grain, grainScale, offsetX, offsetY, reference, sprites,
                                                  target);
        return juce::Result::ok();
    }
};

/** The direction the drawn marks of a region run along, in radians modulo pi (x right, y down),
    from the structure tensor of the drawing's alpha: the marks run across the mean gradient. */
double dominantMarkDirection(const SxImageRgbaBytes& picture, int left, int top, int right, int bottom)
{
    // Softened first, so the paper grain that breaks the marks does not count as structure.
    ImageRef softened(picture.clone());
    boxBlurRgbaFractional(picture, *softened, 2.0f);
    const SxImageRgbaBytes& drawing = *softened;
    double sxx = 0, syy = 0, sxy = 0;
    for (int y = top + 1; y < bottom - 1; ++y)
        for (int x = left + 1; x < right - 1; ++x)
        {
            const double gx = double(drawing.getPixel(x + 1, y).a) - double(drawing.getPixel(x - 1, y).a);
            const double gy = double(drawing.getPixel(x, y + 1).a) - double(drawing.getPixel(x, y - 1).a);
            sxx += gx * gx, syy += gy * gy, sxy += gx * gy;
        }
    const double gradient = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    return std::fmod(gradient + M_PI / 2.0 + M_PI, M_PI);
}

/** The difference of two directions modulo pi, 0 to pi / 2. */
double directionDifference(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), M_PI);
    return std::min(d, M_PI - d);
}

/** A chalk layer of the given draw type that records its strokes, on the default parameters. */
std::unique_ptr<RecordingChalk> makeRecordingChalk(int drawType, float seed)
{
    auto chalk = std::make_unique<RecordingChalk>();
    chalk->resetToDefaults();
    chalk->overlayStrength = 0.0f;
    chalk->saturation = 0.0f;
    chalk->seed = seed;
    chalk->drawType = drawType;
    return chalk;
}

/** The middle of a drawing on paper, as a framework image for a golden comparison. */
juce::Image middleOnPaper(const SxImageRgbaBytes& drawing)
{
    ImageRef picture = onPaper(drawing);
    return picture->createJuceImage().getClippedImage(
        {drawing.width / 4, drawing.height / 4, drawing.width / 2, drawing.height / 2});
}
} // namespace

TEST(ChalkEffect, RendersAChalkDrawingOfTheGeneratedPhotoRepeatably)
{
    ImageRef photo = makeTestPhoto(640, 480);
    auto render = [&](float seed)
    {
        auto chalk = makeChalk(seed);
        RenderContext context = contextFor(*photo);
        SxImageRgbaBytes* output = chalk->renderIfNeeded(&context);
        EXPECT_NE(output, nullptr);
        return ImageRef(output != nullptr ? output->clone() : new SxImageRgbaBytes());
    };
    ImageRef first = render(12.0f), again = render(12.0f), other = render(13.0f);
    ASSERT_EQ(first->width, 640);
    ASSERT_EQ(first->height, 480);
    EXPECT_TRUE(first->equals(*again));
    EXPECT_FALSE(first->equals(*other));
    ImageRef picture = onPaper(*first);
    writePicturePng(*picture, outputFolder.getChildFile("chalk_generated_photo.png"), false);
    // The middle of the drawing as it was looked at. A chalk drawing passes through the GPU several
    // times (direction field, strokes, paper), so a rounding step there can move a stroke's edge
    // by a pixel: more pixels may differ than in a single GPU pass.
    constexpr test_support::GoldenTolerance chalkRendering{"chalkRendering", 6, 0.01};
    const juce::Image middle = picture->createJuceImage().getClippedImage({160, 120, 320, 240});
    EXPECT_TRUE(test_support::matchesGolden(middle, "layers/chalk_generated_photo", chalkRendering));

    // Strokes cover most of the picture, with paper showing between them, in the photo's colours.
    size_t covered = 0;
    double photoSum[3] = {}, drawingSum[3] = {};
    for (int y = 0; y < first->height; ++y)
        for (int x = 0; x < first->width; ++x)
        {
            const SxPixel d = first->getPixel(x, y);
            if (d.a < 64)
                continue;
            ++covered;
            const SxPixel p = photo->getPixel(x, y);
            photoSum[0] += p.r, photoSum[1] += p.g, photoSum[2] += p.b;
            drawingSum[0] += d.r, drawingSum[1] += d.g, drawingSum[2] += d.b;
        }
    const double coveredShare = double(covered) / (640.0 * 480.0);
    EXPECT_GT(coveredShare, 0.5);
    EXPECT_LT(coveredShare, 0.995);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(drawingSum[c] / double(covered), photoSum[c] / double(covered), 20.0) << "channel " << c;
}

TEST(ChalkEffect, LowMemoryRenderDrawsTheSamePicture)
{
    // The full-resolution path skips the smudged copy when nothing can show it; with a smudge stroke
    // it still makes it. Either way the picture is the preview path's.
    ImageRef photo = makeTestPhoto(320, 240);
    for (bool withSmudge : {false, true})
    {
        auto render = [&](bool lowMemory)
        {
            auto chalk = makeChalk(5.0f);
            if (withSmudge)
            {
                MaskStroke stroke;
                stroke.points = PointList(320, 240);
                stroke.points.add({160, 120});
                stroke.brushSize = 80;
                stroke.brushOpacity = 1;
                chalk->smudgeStrokes.push_back(stroke);
            }
            RenderContext context = contextFor(*photo);
            context.lowMemory = lowMemory;
            return ImageRef(chalk->renderIfNeeded(&context)->clone());
        };
        ImageRef preview = render(false), full = render(true);
        EXPECT_TRUE(preview->equals(*full)) << "smudge " << withSmudge;
    }
}

TEST(ChalkEffect, RendererReceivesTheFillGridOfStrokes)
{
    ImageRef photo = makeTestPhoto(800, 600);
    RecordingChalk chalk;
    chalk.resetToDefaults();
    chalk.overlayStrength = 0.0f;
    chalk.draw = false;
    RenderContext context = contextFor(*photo);
    chalk.renderIfNeeded(&context);

    // The grid the Fill layout asks for, from the same atlas.
    float density = chalk.strokeThicknessFactor(), sizeFactor = 1, pressureFactor = 1, atlasScale = 1, grainScale = 0,
          grainStrength = 0;
    juce::String description;
    SpriteSheet sheet;
    sheet.load(chalk.loadBrushAtlas(density, sizeFactor, pressureFactor, description, &context, atlasScale),
               description, atlasScale);
    MaskRef grain(chalk.getPaperGrain(grainScale, grainStrength));
    ASSERT_GT(sheet.getNumEntries(), 0);
    const float size = (chalk.brushSize * 25.0f + 15.0f) * context.renderScale;
    const float extent = sheet.getSmallestFittedExtent(size, size);
    const float k = chalk.bristleStrength * grainStrength * 0.25f + 1.0f;
    const int nx = int(800.0f / extent * k * density), ny = int(600.0f / extent * k * density);
    EXPECT_EQ(chalk.spriteCount, (nx + 2) * (ny + 2));
    EXPECT_EQ(chalk.entryCount, sheet.getNumEntries());
}

TEST(ChalkEffect, AnEmptyAtlasEndsTheRenderCleanly)
{
    // A draw type without an atlas: no strokes, a transparent drawing, no crash.
    ImageRef photo = makeTestPhoto(200, 150);
    RecordingChalk chalk;
    chalk.resetToDefaults();
    chalk.drawType = 7;
    chalk.overlayStrength = 0.0f;
    RenderContext context = contextFor(*photo);
    SxImageRgbaBytes* output = chalk.renderIfNeeded(&context);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(chalk.spriteCount, -1);
    EXPECT_EQ(output->findAlphaBoundsAbove(0).right, 0.0f);
}

TEST(ChalkEffect, AFailedStrokeDrawingIsReportedAndShowsNoStrokes)
{
    ImageRef photo = makeTestPhoto(200, 150);
    RecordingChalk chalk;
    chalk.resetToDefaults();
    chalk.overlayStrength = 0.0f;
    chalk.failDrawing = true;
    RenderContext context = contextFor(*photo);
    SxImageRgbaBytes* output = chalk.renderIfNeeded(&context);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(chalk.lastRenderResult.failed());
    EXPECT_EQ(output->findAlphaBoundsAbove(0).right, 0.0f);
    chalk.failDrawing = false;
    chalk.markDirty();
    chalk.renderIfNeeded(&context);
    EXPECT_TRUE(chalk.lastRenderResult.wasOk());
}

TEST(ChalkEffect, ErasingAStrokeShowsTheBackgroundAndRecordsOneStroke)
{
    ImageRef photo = makeTestPhoto(300, 200);
    TestOwner owner;
    owner.source = photo.get();
    auto chalk = makeChalk(3.0f);
    chalk->layerCallback = &owner;
    RenderContext context = contextFor(*photo);
    owner.onRegion = [&](const SxRect& region)
    {
        RenderContext regionContext = context;
        regionContext.updateRect = region;
        chalk->renderIfNeeded(&regionContext);
    };
    chalk->renderIfNeeded(&context);
    chalk->buildToolPanel();
    ASSERT_NE(chalk->brushOffTool, nullptr);
    owner.activateTool(chalk->brushOffTool);
    StudioBaseEffect::shared().brushSize = 40.0f;
    StudioBaseEffect::shared().paintOffOpacity = 1.0f;
    ASSERT_GT(chalk->outputImage->getPixel(148, 100).a, 0);
    ASSERT_GT(chalk->outputImage->getPixel(150, 100).a, 0);

    PointList points(300, 200);
    for (float x = 100; x <= 200; x += 8)
    {
        points.add({x, 100});
        chalk->dabPainted(chalk->brushOffTool, x, 100, x, 100, nullptr, 1);
    }
    EXPECT_GT(owner.regionRenders, 0);
    // While painting, the live stroke already hides the drawing. The soft dabs add up to 255 at
    // their centres; between them the paint rule's rounding down stops at 254, which leaves at most
    // a 255th of the drawing (as the replayed stroke does).
    EXPECT_EQ(chalk->outputImage->getPixel(148, 100).a, 0);
    EXPECT_LE(chalk->outputImage->getPixel(150, 100).a, 1);
    chalk->strokeFinished(chalk->brushOffTool, points);
    EXPECT_EQ(chalk->maskStrokes.size(), 1u);
    EXPECT_TRUE(chalk->maskStrokes[0].shouldRemove);
    EXPECT_EQ(owner.snapshots, 1);

    // A full render replays the stroke: transparent background under it, strokes elsewhere.
    chalk->markDirty();
    chalk->renderIfNeeded(&context);
    // Dab centres lie at 100, 108, ... 196.
    EXPECT_EQ(chalk->outputImage->getPixel(148, 100).toPacked(), 0u);
    EXPECT_EQ(chalk->outputImage->getPixel(124, 100).toPacked(), 0u);
    EXPECT_GT(chalk->outputImage->getPixel(150, 30).a, 0);
    chalk->clearControls();
}

TEST(ChalkEffect, StoredStrokesAndParametersFollowThePictureSize)
{
    ImageRef small(new SxImageRgbaBytes(1000, 800)), large(new SxImageRgbaBytes(2000, 1600));
    TestOwner owner;
    owner.source = small.get();
    auto chalk = makeChalk(42.0f);
    chalk->layerCallback = &owner;
    chalk->brushSize = 0.5f;
    chalk->charcoalColor = sxPackColour(200, 10, 20, 30);
    MaskStroke stroke;
    stroke.points = PointList(1000, 800);
    stroke.points.add({100, 80});
    stroke.points.add({500, 400});
    stroke.brushSize = 30.0f;
    stroke.brushOpacity = 0.75f;
    chalk->maskStrokes.push_back(stroke);
    chalk->smudgeStrokes.push_back(stroke);
    SxPropertySet set;
    chalk->saveToPropertySet(set, {});
    EXPECT_EQ(set.getValue("docSize.x"), "1000");

    owner.source = large.get();
    ChalkEffect loaded;
    loaded.layerCallback = &owner;
    loaded.loadFromPropertySet(set, {});
    ASSERT_EQ(loaded.maskStrokes.size(), 1u);
    EXPECT_FLOAT_EQ(loaded.maskStrokes[0].points[1].x, 1000.0f);
    EXPECT_FLOAT_EQ(loaded.maskStrokes[0].points[1].y, 800.0f);
    EXPECT_FLOAT_EQ(loaded.maskStrokes[0].brushSize, 60.0f);
    ASSERT_EQ(loaded.smudgeStrokes.size(), 1u);
    EXPECT_FLOAT_EQ(loaded.smudgeStrokes[0].points[1].x, 1000.0f);
    EXPECT_FLOAT_EQ(loaded.seed, 42.0f);
    EXPECT_FLOAT_EQ(loaded.brushSize, 0.5f);
    EXPECT_EQ(loaded.charcoalColor, sxPackColour(200, 10, 20, 30));

    // Without chalk keys: draw type 0, floats 0 except spill 0.3, a transparent colour; a colour
    // component of 300 keeps its low byte.
    SxPropertySet bare;
    bare.setInt("charcoalColor.red", 300);
    loaded.loadFromPropertySet(bare, {});
    EXPECT_EQ(loaded.drawType, 0);
    EXPECT_FLOAT_EQ(loaded.brushSize, 0.0f);
    EXPECT_FLOAT_EQ(loaded.spill, 0.3f);
    EXPECT_EQ(loaded.charcoalColor, sxPackColour(0, 44, 0, 0));
}

TEST(ChalkEffect, PanelKeysSizeTheBrushAndPickTools)
{
    TestOwner owner;
    auto chalk = makeChalk(1.0f);
    chalk->layerCallback = &owner;
    EXPECT_FALSE(chalk->keyPressed(juce::KeyPress('['))); // no tool panel yet
    chalk->buildToolPanel();
    MediaEffectShared& shared = StudioBaseEffect::shared();

    struct Case
    {
        float before;
        int key;
        bool handled;
        float after;
    } cases[] = {{20, '[', true, 10},   {10, '[', false, 10},   {120, '[', true, 108},
                 {245, ']', true, 250}, {250, ']', false, 250}, {100, ']', true, 112}};
    for (const Case& c : cases)
    {
        shared.brushSize = c.before;
        EXPECT_EQ(chalk->keyPressed(juce::KeyPress(c.key)), c.handled) << c.before;
        EXPECT_FLOAT_EQ(shared.brushSize, c.after);
        EXPECT_FLOAT_EQ(float(chalk->brushSizeSliderOff->getSlider()->getValue()), c.after);
    }

    // B and E pick the restore and erase brushes and leave the key to others.
    EXPECT_FALSE(chalk->keyPressed(juce::KeyPress('B')));
    EXPECT_TRUE(chalk->brushOnTool->isActive());
    EXPECT_FALSE(chalk->keyPressed(juce::KeyPress('E')));
    EXPECT_TRUE(chalk->brushOffTool->isActive());
    EXPECT_FALSE(chalk->brushOnTool->isActive());
    // Nothing is handled while a stroke is painted.
    chalk->strokeInProgress = true;
    shared.brushSize = 100;
    EXPECT_FALSE(chalk->keyPressed(juce::KeyPress(']')));
    chalk->strokeInProgress = false;
    chalk->clearControls();
    // The sliders went with the panel: the keys no longer reach them.
    EXPECT_FALSE(chalk->keyPressed(juce::KeyPress(']')));
    shared.brushSize = 120.0f;
}

//==================================================================================================
// The sample photos

class ChalkLikeness : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ChalkLikeness, DrawingFollowsTonesAndStructureOfThePhoto)
{
    ImageRef photo = loadPhoto(GetParam(), samplePhotoSide);
    ASSERT_NE(photo, nullptr) << photosFolder().getChildFile(GetParam()).getFullPathName();
    RecordingChalk chalk;
    chalk.resetToDefaults();
    chalk.overlayStrength = 0.0f;
    chalk.saturation = 0.0f;
    chalk.seed = 30.0f;
    chalk.backgroundStrength = 0.7f;
    RenderContext context = contextFor(*photo);
    SxImageRgbaBytes* output = chalk.renderIfNeeded(&context);
    ASSERT_NE(output, nullptr);
    ImageRef picture = onPaper(*output);
    const juce::String stem = photosFolder().getChildFile(GetParam()).getFileNameWithoutExtension();
    writePicturePng(*picture, outputFolder.getChildFile("chalk_" + stem + ".png"), false);
    writePicturePng(*photo, outputFolder.getChildFile("chalk_" + stem + "_photo.png"), false);

    // Tones: the drawing's luminance, blurred past the strokes, against the photo's.
    const float radius = float(std::max(photo->width, photo->height)) / 60.0f;
    ImageRef blurredDrawing(picture->clone()), blurredPhoto(photo->clone());
    boxBlurRgbaFractional(*picture, *blurredDrawing, radius);
    boxBlurRgbaFractional(*photo, *blurredPhoto, radius);
    const double r = correlation(luminance(*blurredDrawing), luminance(*blurredPhoto));
    std::printf("%s: luminance correlation %.3f\n", GetParam(), r);
    EXPECT_GT(r, 0.95); // reached: 0.993 (bee), 0.993 (astronaut), 0.994 (citrus)

    // Structure: on the photo's strongest edges, the strokes nearby run along the edge.
    const double meanDegrees = meanEdgeAngleDifference(*blurredPhoto, chalk.strokes);
    std::printf("%s: mean stroke angle difference on edges %.1f degrees\n", GetParam(), meanDegrees);
    EXPECT_LT(meanDegrees, 12.0); // reached: 5.3 (bee), 3.8 (astronaut), 3.7 (citrus)
}

INSTANTIATE_TEST_SUITE_P(SamplePhotos, ChalkLikeness, ::testing::ValuesIn(samplePhotoNames));

TEST(ChalkEffect, ThumbnailAndSingleColourRenders)
{
    // A preset thumbnail: the quarter-size atlas at twice the scale, colours from the photo itself.
    ImageRef photo = makeTestPhoto(240, 180);
    RecordingChalk small;
    small.resetToDefaults();
    small.overlayStrength = 0.0f;
    RenderContext context = contextFor(*photo);
    context.renderScale = 0.25f;
    context.smallBrushes = true;
    SxImageRgbaBytes* thumbnail = small.renderIfNeeded(&context);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_GT(small.spriteCount, 100);
    EXPECT_GT(thumbnail->findAlphaBoundsAbove(64).right, 200.0f);

    // The single-colour look: strokes in tints of the stroke colour, not the photo's colours.
    ImageRef bee = loadPhoto("animal-bee-2mp.jpg", samplePhotoSide);
    ASSERT_NE(bee, nullptr);
    auto chalk = makeChalk(8.0f);
    chalk->effectStyleType = 1;
    chalk->charcoalColor = sxPackColour(255, 40, 30, 90);
    chalk->backgroundStrength = 0.7f;
    RenderContext beeContext = contextFor(*bee);
    SxImageRgbaBytes* drawing = chalk->renderIfNeeded(&beeContext);
    ASSERT_NE(drawing, nullptr);
    writePicturePng(*onPaper(*drawing), outputFolder.getChildFile("chalk_animal-bee-2mp_single_colour.png"), false);
    // Every well-covered stroke pixel leans to the stroke colour's hue: more blue than green.
    size_t covered = 0, bluish = 0;
    for (int y = 0; y < drawing->height; y += 7)
        for (int x = 0; x < drawing->width; x += 7)
        {
            const SxPixel p = drawing->getPixel(x, y);
            if (p.a < 128)
                continue;
            ++covered;
            bluish += p.b >= p.g ? 1 : 0;
        }
    ASSERT_GT(covered, 1000u);
    EXPECT_GT(double(bluish) / double(covered), 0.9);
}

TEST(ChalkEffect, ArtisticFinishChangesTheColoursOnlyWithANameAndStrength)
{
    ImageRef photo = makeTestPhoto(200, 150);
    ChalkEffect chalk;
    RenderContext context = contextFor(*photo);
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    struct Case
    {
        const char* name;
        float strength;
        bool smallBrushes;
        bool changes;
    } cases[] = {{"Artistic_01", 0.5f, false, true},
                 {"Artistic_01", 0.5f, true, true},
                 {"Artistic_01", 0.0f, false, false},
                 {"", 0.5f, false, false},
                 {"NoSuchOverlay", 0.5f, false, false}};
    for (const Case& c : cases)
    {
        chalk.overlayTextureFileName = c.name;
        chalk.overlayStrength = c.strength;
        context.smallBrushes = c.smallBrushes;
        ImageRef image(photo->clone());
        EXPECT_TRUE(chalk.applyArtisticOverlay(image.get(), &context).wasOk());
        EXPECT_EQ(!image->equals(*photo), c.changes) << c.name << " " << c.strength;
    }
    {
        // A blend the GPU fails is a failure the caller hears of, and leaves the picture alone.
        const GfxForcedFailureScope failing(GfxForcedFailure::framebuffer);
        chalk.overlayTextureFileName = "Artistic_01";
        chalk.overlayStrength = 0.5f;
        context.smallBrushes = false;
        ImageRef image(photo->clone());
        const juce::Result blend = chalk.applyArtisticOverlay(image.get(), &context);
        EXPECT_TRUE(blend.failed());
        EXPECT_TRUE(blend.getErrorMessage().startsWith("Artistic finish: ")) << blend.getErrorMessage();
        EXPECT_TRUE(image->equals(*photo));
    }
    {
        // The overlay is blurred once per scale: a second finish reads it from the process's cache
        // and draws what one blurred from the entry itself draws; another scale blurs anew.
        SxColorImageCache::getInstance().clear(); // no blurs of earlier scales to push out
        chalk.overlayTextureFileName = "Artistic_01";
        chalk.overlayStrength = 0.5f;
        context.smallBrushes = false;
        context.renderScale = 0.37f;
        ImageRef first(photo->clone());
        ASSERT_TRUE(chalk.applyArtisticOverlay(first.get(), &context).wasOk());
        const size_t held = SxColorImageCache::getInstance().getHeldBytes();
        ImageRef second(photo->clone());
        ASSERT_TRUE(chalk.applyArtisticOverlay(second.get(), &context).wasOk());
        EXPECT_EQ(SxColorImageCache::getInstance().getHeldBytes(), held);

        ImageRef overlay(loadBundleRgbaImage("Artistic_Overlay", "Artistic_01"));
        ASSERT_NE(overlay, nullptr);
        boxBlurRgbaFractional(*overlay, *overlay, 0.37f * 25.0f);
        ImageRef expected(photo->clone());
        ASSERT_TRUE(overlayImageOnGpu(*expected, *overlay, 0.5f * 0.75f).wasOk());
        EXPECT_TRUE(first->equals(*expected));
        EXPECT_TRUE(second->equals(*expected));

        context.renderScale = 0.5f;
        ImageRef wider(photo->clone());
        ASSERT_TRUE(chalk.applyArtisticOverlay(wider.get(), &context).wasOk());
        EXPECT_GT(SxColorImageCache::getInstance().getHeldBytes(), held);
        EXPECT_FALSE(wider->equals(*first));
        context = contextFor(*photo);
    }

    // The finish is the overlay blurred wide: on a flat grey picture it leaves soft tone changes, not
    // the overlay's own grain.
    ImageRef flat(new SxImageRgbaBytes(400, 300));
    flat->fill(sxPackColour(255, 128, 128, 128));
    chalk.overlayTextureFileName = "Artistic_01";
    chalk.overlayStrength = 1.0f;
    context = contextFor(*flat);
    ImageRef finished(flat->clone());
    chalk.applyArtisticOverlay(finished.get(), &context);
    double change = 0.0, grain = 0.0;
    for (int y = 0; y < finished->height; ++y)
        for (int x = 1; x < finished->width; ++x)
        {
            const SxPixel p = finished->getPixel(x, y), left = finished->getPixel(x - 1, y);
            change += std::abs(int(p.g) - 128);
            grain += std::abs(int(p.g) - int(left.g));
        }
    const double pixels = double(finished->height) * double(finished->width - 1);
    EXPECT_GT(change / pixels, 5.0); // reached 10.9
    EXPECT_LT(grain / pixels, 1.0);  // reached 0.56; the overlay unblurred gives 1.66
    GfxOpenGLESContext::releaseAll();
}

TEST(ChalkEffect, ArtisticFinishAtManyScalesLeavesTheDecodedAtlasesCached)
{
    // Every preview size, zoom and photo blurs the overlay at a scale of its own: the blurs of the
    // last few are kept, and the atlas and paper decoded before stay in the cache. The cache gets
    // room for those two and a little over 40 MB, so six scales would push them out.
    ImageRef photo = makeTestPhoto(40, 30);
    ChalkEffect chalk;
    chalk.overlayTextureFileName = "Artistic_01";
    chalk.overlayStrength = 0.5f;
    RenderContext context = contextFor(*photo);
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    SxColorImageCache& cache = SxColorImageCache::getInstance();
    cache.clear();
    const ImageRef atlas(loadBundleRgbaImageCached("Charcoal", "charcoal_brushes"));
    const ImageRef paper(loadBundleRgbaImageCached("Corbenstudio_CanvasPapers", "Tamsor_01"));
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(paper, nullptr);
    const size_t decodedBytes = cache.getHeldBytes(), overlayBytes = size_t(1600) * 1200 * 4;
    struct Budget
    {
        SxColorImageCache& cache;
        const size_t kept = cache.byteLimit;
        ~Budget() { cache.byteLimit = kept; }
    } budget{cache};
    cache.byteLimit = decodedBytes + 11 * overlayBytes / 2;
    for (int i = 0; i < 6; ++i)
    {
        context.renderScale = 0.3f + 0.1f * float(i);
        ImageRef image(photo->clone());
        ASSERT_TRUE(chalk.applyArtisticOverlay(image.get(), &context).wasOk()) << context.renderScale;
    }
    const size_t blurredBytes = cache.getHeldBytes() - decodedBytes;
    EXPECT_LE(blurredBytes, size_t(32) << 20);
    EXPECT_GE(blurredBytes, overlayBytes) << "the last scale's blur is kept";
    // Found in the cache, not decoded again.
    EXPECT_EQ(ImageRef(loadBundleRgbaImageCached("Charcoal", "charcoal_brushes")).get(), atlas.get());
    EXPECT_EQ(ImageRef(loadBundleRgbaImageCached("Corbenstudio_CanvasPapers", "Tamsor_01")).get(), paper.get());
    GfxOpenGLESContext::releaseAll();
}

//==================================================================================================
// Detail and Shade

TEST(ChalkEffect, DrawTypeChoosesTheGenerator)
{
    // What the renderer receives for each draw type: Fill strokes are all opaque and follow the
    // photo; Detail strokes are as opaque as the detail under them; Shade strokes all share the
    // shade direction (cross-hatched by default); a type without an atlas draws nothing.
    ImageRef photo = makeTestPhoto(400, 300);
    struct Case
    {
        int drawType;
        bool drawn, allOpaque, oneDirection;
    } cases[] = {{0, true, true, false}, {1, true, false, false}, {2, true, true, true}, {3, false, true, true}};
    int fillCount = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drawType);
        auto chalk = makeRecordingChalk(c.drawType, 4.0f);
        chalk->draw = false;
        RenderContext context = contextFor(*photo);
        ASSERT_NE(chalk->renderIfNeeded(&context), nullptr);
        EXPECT_EQ(chalk->spriteCount > 0, c.drawn);
        if (!c.drawn)
            continue;
        const float along = chalk->shadeDirection;
        const float across = float(double(chalk->shadeDirection) + M_PI / 2.0);
        int translucent = 0, turnedBySetting = 0, crossing = 0;
        for (const auto& stroke : chalk->strokes)
        {
            translucent += stroke.opacity < 0.999f ? 1 : 0;
            const bool isAlong = std::fabs(stroke.orientation - along) < 1e-5f;
            const bool isAcross = std::fabs(stroke.orientation - across) < 1e-5f;
            turnedBySetting += isAlong || isAcross ? 1 : 0;
            crossing += isAcross ? 1 : 0;
        }
        const int n = int(chalk->strokes.size());
        EXPECT_EQ(translucent == 0, c.allOpaque);
        EXPECT_EQ(turnedBySetting == n, c.oneDirection);
        if (c.drawType == 0)
            fillCount = n;
        if (c.drawType == 1)
        {
            EXPECT_LT(n, fillCount * 2); // a denser grid, but flat areas are left out
        }
        if (c.drawType == 2)
        {
            EXPECT_EQ(crossing * 2, n);
        }
    }
}

TEST(ChalkEffect, DetailDrawingIsRepeatableAndDrawsWhereThePhotoHasDetail)
{
    ImageRef photo = makeTestPhoto(640, 480);
    auto render = [&](float seed, int generatorStart)
    {
        auto chalk = makeRecordingChalk(1, seed);
        RenderContext context = contextFor(*photo);
        seedSharedRandom(generatorStart);
        SxImageRgbaBytes* output = chalk->renderIfNeeded(&context);
        EXPECT_NE(output, nullptr);
        return std::make_pair(ImageRef(output->clone()), std::move(chalk));
    };
    auto [first, firstChalk] = render(12.0f, 99);
    auto [again, againChalk] = render(12.0f, 99);
    auto [moved, movedChalk] = render(12.0f, 5);
    auto [other, otherChalk] = render(13.0f, 99);
    EXPECT_TRUE(first->equals(*again));
    EXPECT_FALSE(first->equals(*other));
    // The layer's seed decides the paper offset and the strokes, whatever ran before, so the saved
    // drawing repeats the preview.
    EXPECT_EQ(firstChalk->paperOffsetX, movedChalk->paperOffsetX);
    ASSERT_EQ(firstChalk->strokes.size(), movedChalk->strokes.size());
    for (size_t i = 0; i < firstChalk->strokes.size(); ++i)
    {
        EXPECT_EQ(firstChalk->strokes[i].x, movedChalk->strokes[i].x);
        EXPECT_EQ(firstChalk->strokes[i].colour, movedChalk->strokes[i].colour);
    }

    writePicturePng(*onPaper(*first), outputFolder.getChildFile("chalk_detail_generated_photo.png"), false);
    constexpr test_support::GoldenTolerance chalkRendering{"chalkRendering", 6, 0.01};
    EXPECT_TRUE(
        test_support::matchesGolden(middleOnPaper(*first), "layers/chalk_detail_generated_photo", chalkRendering));

    // Near the photo's edges (the disc's rim, the band's sides) the strokes lie far denser, and
    // more opaque, than on the smooth sky.
    const std::vector<float> lum = luminance(*photo);
    auto nearEdge = [&](int x, int y)
    {
        for (int dy = -6; dy <= 6; dy += 3)
            for (int dx = -6; dx <= 6; dx += 3)
            {
                const int px = std::clamp(x + dx, 1, 638), py = std::clamp(y + dy, 1, 478);
                const float gx = lum[size_t(py) * 640 + px + 1] - lum[size_t(py) * 640 + px - 1];
                const float gy = lum[size_t(py + 1) * 640 + px] - lum[size_t(py - 1) * 640 + px];
                if (gx * gx + gy * gy > 40.0f * 40.0f)
                    return true;
            }
        return false;
    };
    int edgePixels = 0, pixels = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4, ++pixels)
            edgePixels += nearEdge(x, y) ? 1 : 0;
    const double edgeShare = double(edgePixels) / double(pixels);
    double edgeInk = 0, flatInk = 0;
    for (const auto& stroke : firstChalk->strokes)
        (nearEdge(std::clamp(int(stroke.x), 0, 639), std::clamp(int(stroke.y), 0, 479)) ? edgeInk : flatInk) +=
            stroke.opacity;
    const double edgeDensity = edgeInk / edgeShare, flatDensity = flatInk / (1.0 - edgeShare);
    std::printf("detail: edges cover %.2f of the picture; ink per share there %.0f, elsewhere %.0f\n", edgeShare,
                edgeDensity, flatDensity);
    ASSERT_GT(edgeInk, 100.0);
    EXPECT_GT(edgeDensity, 10.0 * flatDensity);
}

TEST(ChalkEffect, DetailOfAFlatPhotoIsNearlyEmptyAndThumbnailsDrawNoStrokes)
{
    ImageRef flat(new SxImageRgbaBytes(400, 300));
    flat->fill(sxPackColour(255, 150, 140, 120));
    auto chalk = makeRecordingChalk(1, 2.0f);
    chalk->draw = false;
    RenderContext context = contextFor(*flat);
    chalk->renderIfNeeded(&context);
    EXPECT_LT(chalk->spriteCount, 20); // -1: nothing reached the renderer at all

    // A thumbnail: the photo through the detail mask, broken by the paper; no sprite is made.
    ImageRef photo = makeTestPhoto(320, 240);
    for (int style : {0, 1})
    {
        SCOPED_TRACE(style);
        auto small = makeRecordingChalk(1, 2.0f);
        small->effectStyleType = style;
        small->charcoalColor = sxPackColour(255, 30, 20, 80);
        RenderContext smallContext = contextFor(*photo);
        smallContext.renderScale = 0.3f;
        smallContext.smallBrushes = true;
        SxImageRgbaBytes* thumbnail = small->renderIfNeeded(&smallContext);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(small->spriteCount, -1);
        // Drawn along the disc's rim (radius 0.2 of the picture at (0.35, 0.55)), not in the sky.
        int rim = 0, sky = 0;
        for (int i = 0; i < 64; ++i)
        {
            const double a = i * 2.0 * M_PI / 64.0;
            const SxPixel p = thumbnail->getPixel(int(112 + 62 * std::cos(a)), int(132 + 47 * std::sin(a)));
            rim = std::max(rim, int(p.a));
        }
        for (int x = 200; x < 300; ++x)
            sky = std::max(sky, int(thumbnail->getPixel(x, 10).a));
        EXPECT_GT(rim, 100);
        EXPECT_LT(sky, 40);
        if (style == 1)
        {
            const SxPixel p = thumbnail->getPixel(112 + 62, 132);
            EXPECT_GE(p.b, p.g);
        }
    }
}

TEST(ChalkEffect, ShadeDrawingIsRepeatableAndHatchesAlongTheShadeDirection)
{
    ImageRef photo = makeTestPhoto(640, 480);
    auto render = [&](float direction, int style)
    {
        auto chalk = makeRecordingChalk(2, 6.0f);
        chalk->shadeDirection = direction;
        chalk->shadeStyle = style;
        RenderContext context = contextFor(*photo);
        SxImageRgbaBytes* output = chalk->renderIfNeeded(&context);
        EXPECT_NE(output, nullptr);
        for (const auto& stroke : chalk->strokes)
            EXPECT_TRUE(stroke.orientation == direction ||
                        (style == 0 && std::fabs(stroke.orientation - float(double(direction) + M_PI / 2.0)) < 1e-5f));
        return ImageRef(output->clone());
    };
    ImageRef hatched = render(5.497787f, 0), again = render(5.497787f, 0);
    EXPECT_TRUE(hatched->equals(*again)); // seeded before every value it draws
    writePicturePng(*onPaper(*hatched), outputFolder.getChildFile("chalk_shade_generated_photo.png"), false);
    constexpr test_support::GoldenTolerance chalkRendering{"chalkRendering", 6, 0.01};
    EXPECT_TRUE(
        test_support::matchesGolden(middleOnPaper(*hatched), "layers/chalk_shade_generated_photo", chalkRendering));

    // Plain hatching: the marks run along the shade direction across the whole picture, whatever
    // the photo does under them, and turn with it.
    const double direction = 5.497787, turn = 0.6;
    ImageRef plain = render(float(direction), 1), turned = render(float(direction + turn), 1);
    writePicturePng(*onPaper(*turned), outputFolder.getChildFile("chalk_shade_generated_photo_turned.png"), false);
    for (int q = 0; q < 4; ++q)
    {
        const int left = (q % 2) * 320, top = (q / 2) * 240;
        const double before = dominantMarkDirection(*plain, left, top, left + 320, top + 240);
        const double after = dominantMarkDirection(*turned, left, top, left + 320, top + 240);
        std::printf("quadrant %d: marks at %.2f, turned %.2f\n", q, before, after);
        EXPECT_LT(directionDifference(before, direction), 0.15) << q;
        EXPECT_LT(directionDifference(after, direction + turn), 0.15) << q;
    }
}

class ChalkDetailShadeOnPaper : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ChalkDetailShadeOnPaper, DrawingsFollowThePhoto)
{
    ImageRef photo = loadPhoto(GetParam(), samplePhotoSide);
    ASSERT_NE(photo, nullptr);
    const juce::String stem = photosFolder().getChildFile(GetParam()).getFileNameWithoutExtension();
    const float scale = float(std::max(photo->width, photo->height)) / 1024.0f;
    const float radius = float(std::max(photo->width, photo->height)) / 60.0f;
    ImageRef blurredPhoto(photo->clone());
    boxBlurRgbaFractional(*photo, *blurredPhoto, radius);
    FakeOwner owner;
    owner.source = photo.get();
    for (int drawType : {1, 2})
    {
        SCOPED_TRACE(drawType);
        PaperStack stack(*photo, scale);
        stack.paper->layerCallback = &owner;
        stack.paper->canvasStyle = 0;
        stack.paper->canvasDepth = 0.45f;
        stack.paper->canvasScale = 0.75f;
        stack.paper->canvasColor = sxPackColour(255, 248, 244, 234);
        auto* chalk = makeRecordingChalk(drawType, 30.0f).release();
        chalk->layerCallback = &owner;
        chalk->backgroundStrength = drawType == 2 ? 0.7f : 0.0f;
        stack.manager.appendLayer(chalk);
        ImageRef drawn(stack.manager.renderStack(nullptr, false, true));
        ASSERT_NE(drawn, nullptr);
        writePicturePng(
            *drawn,
            outputFolder.getChildFile("chalk_" + juce::String(drawType == 1 ? "detail_" : "shade_") + stem + ".png"),
            false);
        ImageRef blurredDrawing(drawn->clone());
        boxBlurRgbaFractional(*drawn, *blurredDrawing, radius);
        const double r = correlation(luminance(*blurredDrawing), luminance(*blurredPhoto));
        std::printf("%s draw type %d: %d strokes, luminance correlation %.3f\n", GetParam(), drawType,
                    chalk->spriteCount, r);
        if (drawType == 1)
        {
            // Detail: outlines along the photo's contours (not its tones: the flat areas stay paper).
            const double degrees = meanEdgeAngleDifference(*blurredPhoto, chalk->strokes);
            std::printf("%s detail: mean stroke angle difference on edges %.1f degrees\n", GetParam(), degrees);
            EXPECT_LT(degrees, 12.0);
        }
        else
        {
            // Shade: hatching over the whole picture in the photo's colours and tones.
            EXPECT_GT(r, 0.9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SamplePhotos, ChalkDetailShadeOnPaper, ::testing::ValuesIn(samplePhotoNames));

TEST(ChalkEffect, OnlyFillAndShadeStrokesTakeTheWidthFactor)
{
    // A subclass's width factor (a rough pencil style) widens Fill and Shade strokes and leaves
    // Detail strokes as they are.
    class WideChalk : public RecordingChalk
    {
    public:
        float strokeWidthFactor() override { return 2.0f; }
    };
    ImageRef photo = makeTestPhoto(300, 200);
    for (int drawType : {0, 1, 2})
    {
        SCOPED_TRACE(drawType);
        auto plain = makeRecordingChalk(drawType, 3.0f);
        WideChalk wide;
        wide.resetToDefaults();
        wide.overlayStrength = 0.0f;
        wide.saturation = 0.0f;
        wide.seed = 3.0f;
        wide.drawType = drawType;
        for (RecordingChalk* chalk : {plain.get(), static_cast<RecordingChalk*>(&wide)})
        {
            chalk->draw = false;
            RenderContext context = contextFor(*photo);
            chalk->renderIfNeeded(&context);
        }
        ASSERT_GT(plain->spriteCount, 0);
        double plainWidth = 0, wideWidth = 0;
        for (const auto& stroke : plain->strokes)
            plainWidth += stroke.width;
        for (const auto& stroke : wide.strokes)
            wideWidth += stroke.width;
        plainWidth /= double(plain->strokes.size());
        wideWidth /= double(std::max<size_t>(1, wide.strokes.size()));
        if (drawType == 1)
        {
            EXPECT_DOUBLE_EQ(wideWidth, plainWidth);
        }
        else
        {
            EXPECT_NEAR(wideWidth, 2.0 * plainWidth, 0.2 * plainWidth);
        }
    }
}
