// The pastel effects: defaults and keys, the brush styles, the paper settings read from the
// manager (and the path without them), the relief of each paper style, repeatable renders, the
// abstract variant, the panel, and the measured likeness of the drawings to the sample photos.
#include "layers/PastelEffect.h"
#include "MediaTestSupport.h"
#include "layers/PastelAbstract.h"

#include "LayerTestSupport.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxResampling.h"
#include "foundation/SxSystemRandom.h"
#include "gpu/GfxBumpMapLighting.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxMaskMultiply.h"
#include "imaging/SxRandom.h"
#include "strokes/SpriteSheet.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/layers/MediaTestSupport.h"
#include "tests/layers/StrokeLikeness.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/MaskComparison.h"
#include "tests/support/RenderFaults.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

#include <cmath>

using namespace media_test;

namespace
{
/** A pastel layer that keeps what it hands the renderer. */
template <typename Base> class Recording : public Base
{
public:
    // One recorded sprite as plain values, so a test can still read it after the render that made
    // the sprite has finished. x and y are the sprite's centre, not its corner.
    struct Stroke
    {
        float x, y, orientation, textureStrength;
        uint32_t colour;
    };
    std::vector<Stroke> strokes;
    // -1 cannot come from a real render, so a texture scale or spill still at -1 proves that
    // drawStrokeSprites was not called. The test of a brush style without an atlas depends on
    // this.
    float textureScale = -1.0f, offsetX = 0.0f, offsetY = 0.0f, spill = -1.0f;
    bool hadBackground = false;
    int entryCount = 0;
    // When false, the arguments are still recorded but nothing is drawn. Tests that compare
    // numbers and not pixels switch it off to skip the drawing work.
    bool draw = true;

    // Stands between the effect and its renderer: it copies the arguments into the fields, then
    // passes the call on unchanged. Each call replaces the previous record, so after two renders
    // of one layer only the second can be read; copy the strokes first if both are needed.
    juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float scale, float x, float y,
                                   const SxImageRgbaBytes& photo, float spillAmount, SpriteList& sprites,
                                   SxImageRgbaBytes& target, const SxImageRgbaBytes* background) override
    {
        textureScale = scale;
        offsetX = x;
        offsetY = y;
        spill = spillAmount;
        hadBackground = background != nullptr;
        entryCount = sheet.getNumEntries();
        strokes.clear();
        // The translation is treated as the sprite's corner, so half the size is added to get the
        // centre. A sprite at x 10 with width 20 is recorded at x 20.
        for (const Sprite* s : sprites)
            strokes.push_back({s->translation.x + s->size.x / 2, s->translation.y + s->size.y / 2, s->orientation,
                               s->textureStrength, s->colour});
        // Success is reported although nothing was drawn, so the render carries on to its later
        // steps. The relief tests need that, because they read the relief report of a render that
        // drew no strokes.
        if (!draw)
            return juce::Result::ok();
        return Base::drawStrokeSprites(sheet, grain, scale, x, y, photo, spillAmount, sprites, target, background);
    }
};
using RecordingPastel = Recording<PastelEffect>;
using RecordingAbstract = Recording<PastelAbstract>;

/** Fixed parameters: the defaults, no colour enhance or artistic finish, a given seed. */
template <typename Effect> void fixParameters(Effect& effect, float seed)
{
    // The reset has to come first: it sets the seed to 0 and gives the overlay strength a random
    // value, so it would undo the three assignments below. Tests that change a parameter do so
    // after calling this helper for the same reason.
    effect.resetToDefaults();
    effect.overlayStrength = 0.0f;
    effect.saturation = 0.0f;
    effect.seed = seed;
}

/** A manager whose shared settings hold the given paper keys (none when style is negative). */
struct PaperSettingsStack
{
    // The settings an effect sees are those of the manager it was appended to, so a test appends
    // its layer before rendering. Two layers in one stack share the same paper.
    LayerManager manager;
    explicit PaperSettingsStack(int style, float depth = 0.0f, float scale = 0.0f)
    {
        // Returning before any key is written is not the same as writing zeros: it leaves the keys
        // absent, and so exercises how an effect reads a missing paper setting.
        if (style < 0)
            return;
        manager.sharedSettings.setInt("canvasStyle", style);
        manager.sharedSettings.setFloat("canvasDepth", depth);
        manager.sharedSettings.setFloat("canvasScale", scale);
    }
};

// Renders at the photo's full size and returns a copy the caller owns. A null output or a failed
// result is reported as a test failure, but an empty image is still returned so that the caller
// can go on. Renders that are meant to fail or be cancelled call renderIfNeeded directly instead.
ImageRef render(PastelEffect& effect, SxImageRgbaBytes& photo, int sharedSeed = 77)
{
    RenderContext context = contextFor(photo);
    // Puts the shared generator in a known state, so that an earlier test cannot influence this
    // render. Tests pass different values here to show that the drawing does not depend on it.
    seedSharedRandom(sharedSeed);
    // Several tests render an unchanged layer a second time to see which steps it reuses. Marking
    // it dirty makes that second render run.
    effect.markDirty();
    SxImageRgbaBytes* output = effect.renderIfNeeded(&context);
    EXPECT_NE(output, nullptr);
    EXPECT_TRUE(effect.lastRenderResult.wasOk()) << effect.lastRenderResult.getErrorMessage();
    // The clone keeps this picture separate from the layer's own output, so a test can compare it
    // with what the same layer draws later.
    return ImageRef(output != nullptr ? output->clone() : new SxImageRgbaBytes());
}

} // namespace

//==================================================================================================
// Parameters and keys

TEST(PastelEffect, ResetSaveAndLoadKeepTheKeysAndMissingKeysReadZero)
{
    // These values differ from the defaults, so the expectations below hold only if the reset
    // really replaces them: 0.9 has to become 0.25, style 2 has to become 1 and seed 55 has to
    // become 0.
    PastelEffect pastel;
    pastel.brushSize = 0.9f;
    pastel.brushStyle = 2;
    pastel.seed = 55.0f;
    pastel.resetToDefaults();
    SxPropertySet saved;
    pastel.saveToPropertySet(saved, {});
    // The fallback of -1 matches none of the expected values, so a key that was not written fails
    // the check instead of passing by chance. That matters most for the seed, whose expected value
    // is 0.
    EXPECT_EQ(saved.getIntValue("brushStyle", -1), 1);
    EXPECT_FLOAT_EQ(saved.getFloatValue("seed", -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(saved.getFloatValue("mBrushSize", -1.0f), 0.25f);
    EXPECT_FLOAT_EQ(saved.getFloatValue("brushThickness", -1.0f), 0.75f);
    EXPECT_FLOAT_EQ(saved.getFloatValue("mVariation", -1.0f), 0.125f);
    EXPECT_FLOAT_EQ(saved.getFloatValue("strokeColorShift", -1.0f), 0.0f);
    // Saved with six significant digits: the random strength comes back within that.
    EXPECT_NEAR(saved.getFloatValue("overlayStrength", -1.0f), pastel.overlayStrength, 1.0e-5f);

    PastelEffect changed;
    changed.brushSize = 0.6f;
    changed.brushThickness = 0.3f;
    changed.brushStyle = 2;
    changed.variation = 0.4f;
    changed.seed = 61.0f;
    changed.strokeColorShift = 0.7f;
    SxPropertySet set;
    changed.saveToPropertySet(set, {});
    PastelEffect loaded;
    loaded.loadFromPropertySet(set, {});
    EXPECT_FLOAT_EQ(loaded.brushSize, 0.6f);
    EXPECT_FLOAT_EQ(loaded.brushThickness, 0.3f);
    EXPECT_EQ(loaded.brushStyle, 2);
    EXPECT_FLOAT_EQ(loaded.variation, 0.4f);
    EXPECT_FLOAT_EQ(loaded.seed, 61.0f);
    EXPECT_FLOAT_EQ(loaded.strokeColorShift, 0.7f);

    // The layer still holds the values loaded above, such as size 0.6 and style 2. Zeros
    // afterwards show that a missing key overwrites the parameter: it neither keeps the old value
    // nor falls back to the reset default, which for the style would be 1.
    SxPropertySet bare;
    loaded.loadFromPropertySet(bare, {});
    EXPECT_EQ(loaded.brushStyle, 0);
    for (float value :
         {loaded.brushSize, loaded.brushThickness, loaded.variation, loaded.seed, loaded.strokeColorShift})
        EXPECT_FLOAT_EQ(value, 0.0f);
}

TEST(PastelEffect, RandomStartsStayInTheirRangesAndPressureNeverFallsBelowTheFloor)
{
    // The starting values are random, so one sample could land inside the ranges by luck. Fifty
    // layers make a wrong range likely to show.
    for (int i = 0; i < 50; ++i)
    {
        PastelEffect pastel;
        pastel.randomizeDefaults();
        EXPECT_GE(pastel.brushSize, 0.25f);
        EXPECT_LE(pastel.brushSize, 0.6f);
        EXPECT_GE(pastel.brushThickness, 0.5f);
        EXPECT_LE(pastel.brushThickness, 1.0f);
        EXPECT_GE(pastel.variation, 0.25f);
        EXPECT_LE(pastel.variation, 0.6f);
        EXPECT_GE(pastel.seed, 0.0f);
        EXPECT_LE(pastel.seed, 100.0f);
        EXPECT_EQ(pastel.brushStyle, 1); // only presets and files change it
        for (float x : {0.0f, 0.5f, 0.95f, 1.0f})
        {
            // The bounds meet at x = 0, where the pressure must be exactly 0.15. At x = 1 it may
            // lie anywhere from 0.15 to 1.0, so the input limits the pressure but does not fix it.
            const float pressure = pastel.strokePressure(x);
            EXPECT_GE(pressure, 0.15f);
            EXPECT_LE(pressure, x * 0.85f + 0.15f);
        }
    }
    PastelEffect pastel;
    pastel.brushThickness = 0.5f;
    EXPECT_FLOAT_EQ(pastel.strokeThicknessFactor(), 1.0f);
    // Both values are passed by reference and may be changed by the call. The scale goes in as 0.5
    // and comes back as 0.25, while the strength stays at 0.9.
    float grainScale = 0.5f, grainStrength = 0.9f;
    MaskRef grain(pastel.getPaperGrain(grainScale, grainStrength));
    ASSERT_NE(grain, nullptr);
    // Every render reads the grain: the process's decoded one, not a 16-megabyte copy each time.
    MaskRef cached(loadBundleAlphaImageCached("Canvas", "Charcoal_Uneven_t"));
    // Compares addresses, not pixels: an equal copy would fail here, because the point is that
    // both calls hand out the same image.
    EXPECT_EQ(grain.get(), cached.get());
    EXPECT_FLOAT_EQ(grainScale, 0.25f);
    EXPECT_FLOAT_EQ(grainStrength, 0.9f);
    EXPECT_EQ(PastelEffect().getTypeName(), "Pastel");
    EXPECT_EQ(layerClassName(PastelEffect()), "PastelEffect");
}

TEST(PastelEffect, BrushStylesScaleDensitySizeAndPressure)
{
    ImageRef photo = makeTestPhoto(400, 300);
    struct Case
    {
        // Each row gives the factors a style applies to the caller's values. Style 1 is the
        // default after a reset, which is why 0.85 and 1.15 turn up again in other tests' expected
        // sizes and counts.
        int style;
        float density, size, pressure;
    } cases[] = {{0, 1.0f, 1.0f, 1.0f}, {1, 1.15f, 0.85f, 1.0f}, {2, 1.5f, 0.7f, 0.65f}};
    RenderContext context = contextFor(*photo);
    for (const Case& c : cases)
    {
        PastelEffect pastel;
        fixParameters(pastel, 4.0f);
        pastel.brushStyle = c.style;
        // The density starts at 2 to show that the style multiplies what it is given and does not
        // replace it: style 1 turns 2 into 2.3. The calls change these variables, so they are set
        // afresh for each style.
        float density = 2.0f, size = 1.0f, pressure = 1.0f, scale = 1.0f;
        juce::String description;
        ImageRef atlas(pastel.loadBrushAtlas(density, size, pressure, description, &context, scale));
        ASSERT_NE(atlas, nullptr) << c.style;
        EXPECT_FALSE(description.isEmpty());
        EXPECT_FLOAT_EQ(density, 2.0f * c.density) << c.style;
        EXPECT_FLOAT_EQ(size, c.size) << c.style;
        EXPECT_FLOAT_EQ(pressure, c.pressure) << c.style;
        EXPECT_FLOAT_EQ(scale, 1.0f);

        // The render uses them: stroke size (brushSize * 20 + 20) * s * size factor.
        render(pastel, *photo);
        // With the default brush size of 0.25 the base is 0.25 * 20 + 20 = 25. The render scale is
        // 400 / 1024 = 0.390625, so style 2 gives 25 * 0.390625 * 0.7, about 6.84 pixels.
        EXPECT_FLOAT_EQ(pastel.lastReport.strokeSize, 25.0f * context.renderScale * c.size) << c.style;
        EXPECT_FLOAT_EQ(pastel.lastReport.density, pastel.strokeThicknessFactor() * c.density) << c.style;
        EXPECT_FLOAT_EQ(pastel.lastReport.pressureFactor, c.pressure) << c.style;
    }
    // Small brushes: the quarter-size atlas at a quarter scale.
    PastelEffect small;
    // Set after the loop, so the full-size cases above are not affected. The scale of 0.25 that
    // comes back has to travel with the atlas: the sprite sheet is given both when it loads.
    context.smallBrushes = true;
    float density = 1, size = 1, pressure = 1, scale = 1;
    juce::String description;
    ImageRef atlas(small.loadBrushAtlas(density, size, pressure, description, &context, scale));
    EXPECT_NE(atlas, nullptr);
    EXPECT_FLOAT_EQ(scale, 0.25f);
    // Any other style has no atlas: no strokes, the underpainting alone, no failure.
    RecordingPastel other;
    fixParameters(other, 4.0f);
    other.brushStyle = 3;
    ImageRef drawn = render(other, *photo);
    EXPECT_FLOAT_EQ(other.textureScale, -1.0f) << "the renderer was not called";
    EXPECT_EQ(other.lastReport.spriteCount, 0);
    // No strokes were laid, so an almost opaque pixel in the middle of the picture can only come
    // from the underpainting.
    EXPECT_GT(drawn->getPixel(200, 150).a, 200);
}

//==================================================================================================
// Paper settings and relief

TEST(PastelEffect, WithoutPaperKeysTheFallbackPathIsTaken)
{
    ImageRef photo = makeTestPhoto(400, 300);
    const float s = 400.0f / 1024.0f;

    // In a manager whose shared settings hold no paper keys: canvas style 0, depth 0, scale 0.
    PaperSettingsStack stack(-1);
    // A raw pointer is kept beside the manager, because the test needs the recorded fields after
    // the layer has been appended.
    auto* pastel = new RecordingPastel();
    fixParameters(*pastel, 9.0f);
    pastel->draw = false;
    stack.manager.appendLayer(pastel);
    render(*pastel, *photo);
    EXPECT_EQ(pastel->lastReport.paper.style, 0);
    EXPECT_FLOAT_EQ(pastel->lastReport.paper.depth, 0.0f);
    EXPECT_FLOAT_EQ(pastel->lastReport.grainScale, 0.0f);
    // The stroke texture scale is (paper scale + 0.05) * s. A missing canvas scale reads as 0,
    // which leaves 0.05 * s; the layer without a manager below uses 0.25 and gets 0.3 * s.
    EXPECT_FLOAT_EQ(pastel->textureScale, 0.05f * s);
    EXPECT_FLOAT_EQ(pastel->spill, 1.0f);
    EXPECT_TRUE(pastel->hadBackground) << "strokes are drawn over the underpainting";
    const PastelReliefReport& relief = pastel->lastReport.reliefPass;
    EXPECT_EQ(relief.texture, "Canvas_2_Large_t");
    // Depth 0 does not mean flat paper. The formula (depth * 2.25 + 0.15) * 0.5 * 4 still leaves
    // 0.3 for style 0.
    EXPECT_NEAR(relief.depth, 0.3, 1e-6);
    // 0.4375 is the style 0 relief scale for canvas scale 0: (0 * 0.25 - 0.125 + 1) * 0.5.
    EXPECT_FLOAT_EQ(relief.scale, 0.4375f * s);
    EXPECT_FALSE(relief.multiplied);

    // Without a manager the grain keeps its own scale.
    RecordingPastel alone;
    // This layer is never appended, so it has no shared settings to read. Its own grain scale of
    // 0.25 then feeds both the stroke texture and the relief, where it gives (0.0625 - 0.125 + 1)
    // * 0.5 = 0.46875 times s.
    fixParameters(alone, 9.0f);
    alone.draw = false;
    render(alone, *photo);
    EXPECT_FLOAT_EQ(alone.lastReport.grainScale, 0.25f);
    EXPECT_FLOAT_EQ(alone.textureScale, 0.3f * s);
    EXPECT_EQ(alone.lastReport.reliefPass.texture, "Canvas_2_Large_t");
    EXPECT_FLOAT_EQ(alone.lastReport.reliefPass.scale, (0.25f * 0.25f - 0.125f + 1.0f) * 0.5f * s);
}

TEST(PastelEffect, EachPaperStyleRaisesItsOwnTexture)
{
    // Depth 0.5 and canvas scale 0.4: I = (0.4 * 0.25 - 0.125 + 1) * f.
    struct Case
    {
        int style;
        const char* texture;
        float scaleFactor;
        // Expected lighting depth, (canvas depth * gain + 0.15) * style factor * 4. The gain is
        // 2.25 except for style 2, where it is 0.25: at canvas depth 0.5 that style is lit at
        // 0.825, while style 1 reaches 3.825.
        double depth;
        // True for style 2 alone, whose shallow lighting is followed by darkening through the
        // texture.
        bool multiplied;
    } cases[] = {{0, "Canvas_2_Large_t", 0.5f, (0.5 * 2.25 + 0.15) * 0.5 * 4, false},
                 {1, "Parchment_t", 0.25f, (0.5 * 2.25 + 0.15) * 0.75 * 4, false},
                 {2, "Charcoal_Course_t", 0.5f, (0.5 * 0.25 + 0.15) * 0.75 * 4, true},
                 {3, "Watercolor_Large_t", 0.2f, (0.5 * 2.25 + 0.15) * 1.0 * 4, false},
                 {4, "Canvas_Small_t", 0.75f, (0.5 * 2.25 + 0.15) * 0.5 * 4, false}};
    ImageRef photo = makeTestPhoto(300, 200);
    for (const Case& c : cases)
    {
        // A new manager for each style, so the row's settings and layer do not mix with those of
        // the row before.
        PaperSettingsStack stack(c.style, 0.5f, 0.4f);
        auto* pastel = new RecordingPastel();
        fixParameters(*pastel, 2.0f);
        pastel->draw = false;
        stack.manager.appendLayer(pastel);
        render(*pastel, *photo);
        const PastelReliefReport& relief = pastel->lastReport.reliefPass;
        const float s = 300.0f / 1024.0f;
        EXPECT_EQ(relief.texture, c.texture) << c.style;
        // The common part is 0.4 * 0.25 - 0.125 + 1 = 0.975. For style 3 that makes 0.975 * 0.2 *
        // 0.293, about 0.057, where 0.293 is the render scale of a 300-pixel-wide photo.
        EXPECT_FLOAT_EQ(relief.scale, 0.975f * c.scaleFactor * s) << c.style;
        EXPECT_NEAR(relief.depth, c.depth, 1e-5) << c.style;
        EXPECT_EQ(relief.multiplied, c.multiplied) << c.style;
        EXPECT_FLOAT_EQ(pastel->textureScale, 0.45f * s) << "the canvas scale replaces the grain scale";
    }
    // A style outside 0..4 names no texture: the drawing stays unlit.
    ImageRef flat(new SxImageRgbaBytes(64, 64));
    flat->fill(sxPackColour(255, 120, 130, 140));
    ImageRef before(flat->clone());
    PastelReliefReport report;
    report.texture = "stale";
    // An unknown style counts as success, not as an error, and must leave the pixels exactly as
    // they were. The two lookups below cover both ends of the range and report "no texture"
    // through a null name.
    EXPECT_TRUE(applyPastelRelief(*flat, {7, 0.5f, 0.4f}, 1.0f, &report).wasOk());
    EXPECT_TRUE(flat->equals(*before));
    EXPECT_EQ(pastelReliefFor(7).name, nullptr);
    EXPECT_EQ(abstractPastelReliefFor(-1).name, nullptr);
}

TEST(PastelEffect, CharcoalPaperLightsShallowlyThenDarkensThroughTheTextureTwice)
{
    // The relief against the same steps done by hand, for two depths: with depth 1 the texture
    // darkens at full strength, with depth 0 it is moved 95 % toward white. The darkening lays the
    // texture at the lighting's scale (render scale 1.5 here), so its tooth lies under the lit one.
    ImageRef picture = makeTestPhoto(240, 160);
    MaskRef texture(loadBundleAlphaImage("Canvas", "Charcoal_Course_t"));
    ASSERT_NE(texture, nullptr);
    for (float depth : {0.0f, 1.0f})
    {
        const PastelPaperSettings paper{2, depth, 0.5f};
        const float s = 1.5f;
        // Works out as (0.125 - 0.125 + 1) * 0.5 = 0.5, so at render scale 1.5 both the lighting
        // and the tooth lay the texture at 0.75.
        const float factor = (0.5f * 0.25f - 0.125f + 1.0f) * 0.5f;
        ImageRef expected(picture->clone());
        // A copy is softened because the tooth below is tiled from the texture as decoded.
        // Softening the texture itself would weaken the darkening as well as the lighting.
        SxImageAlphaByte softened(*texture);
        softened.blendTowardWhite(pastelReliefSoftening);
        // The lighting comes before the darkening. Its depth is 0.15 * 0.75 * 4 = 0.45 for paper
        // depth 0 and 0.4 * 0.75 * 4 = 1.2 for paper depth 1.
        ASSERT_TRUE(applyBumpMapLighting(*expected, softened, factor * s, -45.0f, 55.0f,
                                         float((depth * 0.25 + 0.15) * 0.75 * 4.0), 1.0f, 1.0f)
                        .wasOk());
        SxImageAlphaByte tooth(240, 160);
        tileScaledAlphaTexture(tooth, *texture, factor * s, 0.0f, 0.0f);
        tooth.blendTowardWhite((1.0f - depth) * 0.95f);
        // Multiplying twice squares the tooth's effect: where the mask is half, about a quarter of
        // the light remains. One pass, or one pass with another strength, would not match the
        // relief pixel for pixel.
        multiplyByMask(*expected, *expected, tooth, 1.0f);
        multiplyByMask(*expected, *expected, tooth, 1.0f);

        ImageRef actual(picture->clone());
        PastelReliefReport report;
        ASSERT_TRUE(applyPastelRelief(*actual, paper, s, &report).wasOk());
        EXPECT_TRUE(actual->equals(*expected)) << depth;
        EXPECT_TRUE(report.multiplied);
        EXPECT_FLOAT_EQ(report.whiteAmount, (1.0f - depth) * 0.95f);
        EXPECT_FLOAT_EQ(report.multiplyFactor, factor * s);
        // Darker on average than the picture: the tooth only takes light away.
        double before = 0, after = 0;
        for (float v : luminance(*picture))
            before += v;
        for (float v : luminance(*actual))
            after += v;
        // Both sums run over the same number of pixels, so comparing them is the same as comparing
        // the average luminance.
        EXPECT_LT(after, before) << depth;
    }
}

TEST(PastelEffect, ThePaperIsSoftenedOncePerProcessAndLeftAsDecoded)
{
    ImageRef picture = makeTestPhoto(120, 80);
    SxGrayImageCache& cache = SxGrayImageCache::getInstance();
    // The cache is shared by the whole process, so images held from earlier tests are dropped
    // before its bytes are counted.
    cache.clear();
    const SxOwned<SxImageAlphaByte> paper(loadBundleAlphaImageCached("Canvas", "Charcoal_Course_t"));
    ASSERT_NE(paper, nullptr);
    // Measured after the paper has been loaded, so the decoded paper is already included and any
    // growth below comes from the softened one. A mask takes one byte per pixel, which gives the
    // expected step of width * height.
    const size_t held = cache.getHeldBytes();
    const size_t paperBytes = size_t(paper->width) * size_t(paper->height);
    ImageRef first(picture->clone()), second(picture->clone());
    ASSERT_TRUE(applyPastelRelief(*first, {2, 0.4f, 0.5f}, 1.0f).wasOk());
    EXPECT_EQ(cache.getHeldBytes(), held + paperBytes) << "the softened paper, kept";
    ASSERT_TRUE(applyPastelRelief(*second, {2, 0.4f, 0.5f}, 1.0f).wasOk());
    EXPECT_EQ(cache.getHeldBytes(), held + paperBytes) << "and read again";
    EXPECT_TRUE(first->equals(*second));
    // Loaded separately from the cached paper and compared with it. Had the softening been done in
    // place, the cached image would now differ, and other users of that texture would get the
    // softened version.
    MaskRef decoded(loadBundleAlphaImage("Canvas", "Charcoal_Course_t"));
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(sameMask(*paper, *decoded));
}

TEST(PastelEffect, SmoothCanvasLightsTheInvertedTexture)
{
    // One flat colour, so any difference between the pictures comes from the lighting and not from
    // the photo.
    ImageRef picture(new SxImageRgbaBytes(200, 150));
    picture->fill(sxPackColour(255, 150, 140, 130));
    MaskRef texture(loadBundleAlphaImage("Canvas", "Canvas_Small_t"));
    ASSERT_NE(texture, nullptr);
    // The inversion comes before the softening. In the other order the blend toward white would be
    // turned into a blend toward black, and the result would no longer match.
    texture->invert();
    // (0.0625 - 0.125 + 1) * 0.75 = 0.703125, doubled by the render scale of 2. The depth passed
    // to the lighting is (0.6 * 2.25 + 0.15) * 0.5 * 4 = 3.
    const float factor = (0.25f * 0.25f - 0.125f + 1.0f) * 0.75f;
    ImageRef expected(picture->clone());
    SxImageAlphaByte softened(*texture);
    softened.blendTowardWhite(pastelReliefSoftening);
    ASSERT_TRUE(applyBumpMapLighting(*expected, softened, factor * 2.0f, -45.0f, 55.0f,
                                     float((0.6 * 2.25 + 0.15) * 0.5 * 4.0), 1.0f, 1.0f)
                    .wasOk());
    ImageRef actual(picture->clone());
    ASSERT_TRUE(applyPastelRelief(*actual, {4, 0.6f, 0.25f}, 2.0f).wasOk());
    EXPECT_TRUE(actual->equals(*expected));
    // The file's own texture lights the other way round.
    texture->invert();
    SxImageAlphaByte softenedFile(*texture);
    softenedFile.blendTowardWhite(pastelReliefSoftening);
    ImageRef unflipped(picture->clone());
    ASSERT_TRUE(applyBumpMapLighting(*unflipped, softenedFile, factor * 2.0f, -45.0f, 55.0f,
                                     float((0.6 * 2.25 + 0.15) * 0.5 * 4.0), 1.0f, 1.0f)
                    .wasOk());
    // Shows that the equality above means something: if the inverted and the plain texture gave
    // the same picture, that check could not tell them apart.
    EXPECT_FALSE(actual->equals(*unflipped));
}

//==================================================================================================
// Renders

TEST(PastelEffect, RendersRepeatWhateverTheSharedGeneratorHolds)
{
    ImageRef photo = makeTestPhoto(480, 360);
    PaperSettingsStack stack(1, 0.4f, 0.3f);
    auto* pastel = new RecordingPastel();
    auto* twin = new RecordingPastel();
    fixParameters(*pastel, 12.0f);
    fixParameters(*twin, 12.0f);
    stack.manager.appendLayer(pastel);
    stack.manager.appendLayer(twin);

    // Two layers, so that neither reuses what the other drew: only the settings decide.
    ImageRef first = render(*pastel, *photo, 5);
    ImageRef other = render(*twin, *photo, 6);
    EXPECT_TRUE(first->equals(*other));
    // The exact comparison is intended: the pressure is drawn from the layer's seed, so the same
    // seed has to give the same bits, not merely a close value.
    EXPECT_EQ(twin->lastReport.pressure, pastel->lastReport.pressure);
    ASSERT_EQ(twin->strokes.size(), pastel->strokes.size());
    for (size_t i = 0; i < pastel->strokes.size(); i += 97)
    {
        EXPECT_EQ(twin->strokes[i].x, pastel->strokes[i].x);
        EXPECT_EQ(twin->strokes[i].textureStrength, pastel->strokes[i].textureStrength);
    }
    // The generator continues from seed + 1000 after the render.
    seedSharedRandom(12 + 1000);
    // The value the generator gives first when started at 1012. The render below reseeds it with 5
    // before drawing, so meeting this value again proves that the render itself leaves the
    // generator at seed + 1000, even when its settings have not changed.
    const float expectedNext = sharedRandomFloat();
    render(*pastel, *photo, 5);
    EXPECT_EQ(sharedRandomFloat(), expectedNext);

    writePicturePng(*onPaper(*first), outputFolder.getChildFile("pastel_generated_photo.png"), false);
}

TEST(PastelEffect, TheFullSizeRenderDrawsThePreviewsStrokesScaled)
{
    // The preview and the saved picture of one photo: twice the size, twice the render scale, and
    // the generator left in another state by whatever ran before.
    ImageRef small = makeTestPhoto(320, 240), large = makeTestPhoto(640, 480);
    RecordingPastel preview, saved;
    fixParameters(preview, 42.0f);
    fixParameters(saved, 42.0f);
    preview.draw = saved.draw = false;
    render(preview, *small, 3);
    // The context is built here and not by the render helper, because the low-memory flag has to
    // be set on it. The generator is also seeded differently and moved on by one value, so any
    // dependence on its state would show in the strokes.
    RenderContext context = contextFor(*large);
    context.lowMemory = true;
    seedSharedRandom(977);
    sharedRandomFloat();
    saved.markDirty();
    saved.renderIfNeeded(&context);

    // Guards the comparisons below, which would pass without checking anything if no strokes had
    // been recorded.
    ASSERT_GT(preview.strokes.size(), 100u);
    EXPECT_EQ(saved.lastReport.spriteCount, preview.lastReport.spriteCount);
    ASSERT_EQ(saved.strokes.size(), preview.strokes.size());
    EXPECT_EQ(saved.lastReport.pressure, preview.lastReport.pressure);
    // The paper offset doubles with the picture, so the grain stays in the same place on the
    // drawing. The tolerance of two pixels leaves room for rounding at either size.
    EXPECT_NEAR(saved.offsetX, 2.0f * preview.offsetX, 2.0f);
    EXPECT_NEAR(saved.offsetY, 2.0f * preview.offsetY, 2.0f);
    // Grid corners and jitter are whole pixels at each size: a few pixels apart at most.
    int misplaced = 0;
    for (size_t i = 0; i < preview.strokes.size(); ++i)
    {
        const auto &a = preview.strokes[i], &b = saved.strokes[i];
        // A preview stroke at x 100 has to lie between 197 and 203 in the large picture. Misses
        // are counted and checked once after the loop, so one shifted grid does not print
        // thousands of failures.
        misplaced += std::abs(b.x - 2.0f * a.x) > 3.0f || std::abs(b.y - 2.0f * a.y) > 3.0f ? 1 : 0;
        EXPECT_EQ(b.textureStrength, a.textureStrength);
    }
    EXPECT_EQ(misplaced, 0);
}

namespace
{
/** One layer rendered again after a change, beside a fresh layer of the same settings. */
struct KeptStepsCase
{
    const char* change;
    // Applied twice in a test, first for the layer that kept its steps and then for the fresh one,
    // while the manager and the photo are shared by both. It must therefore set fixed values: a
    // change that adds to the old value would give the two layers different settings.
    std::function<void(PastelEffect&, LayerManager&, ImageRef&)> apply;
    // What the report must say about the steps made from the photo, which come before the strokes.
    // No row keeps the strokes without keeping these too.
    bool photoStepsKept;
    bool strokesKept;
    bool withFinish = false; ///< both layers start with an artistic finish
};

/** Samples the colours from a copy of at most 320 pixels, as a small preview would: the sampling
    copy of the full 1350-pixel limit costs most of a small picture's render. */
struct SmallSamplingOwner : FakeOwner
{
    SxRect getThumbnailSizeLimit() override { return {0.0f, 0.0f, 320.0f, 320.0f}; }
};

/** A second artistic finish, to change the name to. */
juce::String otherFinishName()
{
    // The starting finish is taken out of the list, so the name returned always differs from the
    // one startWithFinish sets.
    juce::StringArray names;
    getBundleEntryNames(names, "Artistic_Overlay", false);
    names.removeString("Artistic_01");
    return names.isEmpty() ? juce::String() : names[0];
}

void startWithFinish(PastelEffect& p)
{
    // Call this after fixParameters, which sets the overlay strength to 0 and would switch the
    // finish off again.
    p.overlayTextureFileName = "Artistic_01";
    p.overlayStrength = 0.5f;
}

class PastelKeptSteps : public ::testing::TestWithParam<KeptStepsCase>
{
};
} // namespace

// Renders a layer, changes one thing and renders it again, then compares the result with a layer
// that had nothing to reuse. The reports show which steps were skipped; the pixel comparison shows
// that skipping them was right.
TEST_P(PastelKeptSteps, AChangeRedoesOnlyWhatDependsOnItAndDrawsAsAFreshLayer)
{
    const KeptStepsCase& c = GetParam();
    ImageRef photo = makeTestPhoto(240, 180);
    PaperSettingsStack stack(0, 0.4f, 0.5f);
    SmallSamplingOwner owner;
    auto* pastel = new PastelEffect();
    fixParameters(*pastel, 8.0f);
    if (c.withFinish)
        startWithFinish(*pastel);
    pastel->layerCallback = &owner;
    stack.manager.appendLayer(pastel);
    ImageRef before = render(*pastel, *photo);
    EXPECT_FALSE(pastel->lastReport.reusedPhotoSteps);

    // The photo is changed inside the same image object, so the layer cannot notice the new pixel
    // just by seeing that it was handed another picture.
    c.apply(*pastel, stack.manager, photo);
    ImageRef again = render(*pastel, *photo);
    EXPECT_EQ(pastel->lastReport.reusedPhotoSteps, c.photoStepsKept);
    EXPECT_EQ(pastel->lastReport.reusedStrokes, c.strokesKept);

    auto* fresh = new PastelEffect();
    fixParameters(*fresh, 8.0f);
    if (c.withFinish)
        startWithFinish(*fresh);
    fresh->layerCallback = &owner;
    stack.manager.appendLayer(fresh);
    c.apply(*fresh, stack.manager, photo);
    ImageRef expected = render(*fresh, *photo);
    EXPECT_FALSE(fresh->lastReport.reusedPhotoSteps);
    EXPECT_TRUE(again->equals(*expected));
    EXPECT_EQ(pastel->lastReport.spriteCount, fresh->lastReport.spriteCount);
    // The condition is false only when both kinds of step are kept. That skips the row that
    // changes nothing, but also the paper depth and style rows, which share its flags although
    // their relief changes.
    if (c.photoStepsKept != c.strokesKept || !c.photoStepsKept)
    {
        EXPECT_FALSE(expected->equals(*before)) << "the change must show, or the row guards nothing";
    }
}

// Paper depth and style reach only the relief, so the strokes survive them. Paper scale also sets
// the scale of the strokes' texture, so the strokes are redone. Colour enhance, colour shift, the
// finish and the photo itself feed the photo's steps, and with those the strokes go too. The last
// argument removes the spaces from the names, because GoogleTest does not accept spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Changes, PastelKeptSteps,
    ::testing::Values(
        KeptStepsCase{"nothing", [](PastelEffect&, LayerManager&, ImageRef&) {}, true, true},
        KeptStepsCase{"brush size", [](PastelEffect& p, LayerManager&, ImageRef&) { p.brushSize = 0.6f; }, true, false},
        KeptStepsCase{"stroke variation", [](PastelEffect& p, LayerManager&, ImageRef&) { p.seed = 61.0f; }, true,
                      false},
        KeptStepsCase{"paper depth",
                      [](PastelEffect&, LayerManager& m, ImageRef&) { m.sharedSettings.setFloat("canvasDepth", 0.8f); },
                      true, true},
        KeptStepsCase{"paper style",
                      [](PastelEffect&, LayerManager& m, ImageRef&) { m.sharedSettings.setInt("canvasStyle", 2); },
                      true, true},
        KeptStepsCase{"paper scale",
                      [](PastelEffect&, LayerManager& m, ImageRef&) { m.sharedSettings.setFloat("canvasScale", 1.0f); },
                      true, false},
        KeptStepsCase{"colour enhance", [](PastelEffect& p, LayerManager&, ImageRef&) { p.saturation = 0.5f; }, false,
                      false},
        KeptStepsCase{"colour shift", [](PastelEffect& p, LayerManager&, ImageRef&) { p.strokeColorShift = 0.4f; },
                      false, false},
        KeptStepsCase{"stroke volume", [](PastelEffect& p, LayerManager&, ImageRef&) { p.brushThickness = 0.1f; }, true,
                      false},
        KeptStepsCase{"variation", [](PastelEffect& p, LayerManager&, ImageRef&) { p.variation = 0.9f; }, true, false},
        KeptStepsCase{"brush style", [](PastelEffect& p, LayerManager&, ImageRef&) { p.brushStyle = 2; }, true, false},
        KeptStepsCase{"artistic finish strength",
                      [](PastelEffect& p, LayerManager&, ImageRef&) { p.overlayStrength = 1.0f; }, false, false, true},
        KeptStepsCase{"artistic finish name",
                      [](PastelEffect& p, LayerManager&, ImageRef&) { p.overlayTextureFileName = otherFinishName(); },
                      false, false, true},
        KeptStepsCase{"one photo pixel",
                      [](PastelEffect&, LayerManager&, ImageRef& photo)
                      { photo->setPixel(sxPackColour(255, 1, 2, 3), 120, 90); },
                      false, false}),
    [](const ::testing::TestParamInfo<KeptStepsCase>& info)
    { return juce::String(info.param.change).removeCharacters(" ").toStdString(); });

TEST(PastelEffect, ACancelledRenderStopsBeforeTheStrokesAndTheNextKeepsThePhotosSteps)
{
    ImageRef photo = makeTestPhoto(240, 180);
    PaperSettingsStack stack(0, 0.4f, 0.5f);
    auto* pastel = new PastelEffect();
    fixParameters(*pastel, 8.0f);
    stack.manager.appendLayer(pastel);

    LayerManager replaced; // a manager whose render under way a newer one replaces
    // Cancelled before the render starts, so the outcome does not depend on timing between
    // threads.
    replaced.cancelRender();
    // Only the layer's pointer is switched; the layer stays in the stack. It has to be set back
    // before the next normal render, which needs the stack's paper settings.
    pastel->manager = &replaced;
    RenderContext context = contextFor(*photo);
    // Called directly because the render helper expects an output and a good result, and a
    // cancelled render need not give either.
    pastel->renderIfNeeded(&context);
    EXPECT_EQ(pastel->lastReport.spriteCount, 0) << "no strokes laid";
    EXPECT_EQ(pastel->lastReport.spriteDrawing, 0.0) << "nor drawn";
    pastel->manager = &stack.manager;

    ImageRef again = render(*pastel, *photo);
    // The photo's steps do not depend on the paper, so those made under the other manager, which
    // has no paper keys, still fit here.
    EXPECT_TRUE(pastel->lastReport.reusedPhotoSteps) << "the cancelled render made them for this one";
    auto* fresh = new PastelEffect();
    fixParameters(*fresh, 8.0f);
    stack.manager.appendLayer(fresh);
    ImageRef expected = render(*fresh, *photo);
    EXPECT_TRUE(again->equals(*expected));
}

TEST(PastelEffect, ACancelledRenderWhoseSmoothingFailedLeavesTheNextRenderToMakeItAgain)
{
    ImageRef photo = makeTestPhoto(240, 180);
    PaperSettingsStack stack(0, 0.4f, 0.5f);
    auto* pastel = new PastelEffect();
    fixParameters(*pastel, 8.0f);
    stack.manager.appendLayer(pastel);

    LayerManager replaced;
    replaced.cancelRender();
    pastel->manager = &replaced;
    {
        // The fault lasts as long as this block. It has to end before the render further down,
        // which would otherwise hit it as well.
        test_support::ScopedRenderFault fault("pastel underpainting", test_support::RenderFault::outOfMemory);
        RenderContext context = contextFor(*photo);
        EXPECT_NO_THROW(pastel->renderIfNeeded(&context)) << "the cancelled render waits for nothing of it";
        // Without this check the test could pass with the fault never triggered, since a render
        // that meets no fault does not throw either.
        EXPECT_EQ(fault.reached(), 1);
    }
    pastel->manager = &stack.manager;

    ImageRef again;
    EXPECT_NO_THROW(again = render(*pastel, *photo)) << "the failure belonged to the cancelled render";
    ASSERT_NE(again.get(), nullptr);
    // The smoothing failed, so there was no complete set of photo steps to take over. Reusing part
    // of one would give a picture unlike the fresh layer's.
    EXPECT_FALSE(pastel->lastReport.reusedPhotoSteps);
    auto* fresh = new PastelEffect();
    fixParameters(*fresh, 8.0f);
    stack.manager.appendLayer(fresh);
    ImageRef expected = render(*fresh, *photo);
    EXPECT_TRUE(again->equals(*expected));
}

namespace
{
/** A pastel whose artistic finish fails as a GL failure would, while failFinish is set. */
class FailingFinishPastel : public PastelEffect
{
public:
    bool failFinish = false;
    // Reports the failure as a returned result, while the injected faults in the test below are
    // thrown. Both ways of failing must leave nothing behind for the next render.
    juce::Result applyArtisticOverlay(SxImageRgbaBytes* image, RenderContext* context) override
    {
        if (failFinish)
            return juce::Result::fail("GL error 0x505");
        return PastelEffect::applyArtisticOverlay(image, context);
    }
};
} // namespace

TEST(PastelEffect, AFailedStepKeepsNothingAndTheNextRenderDrawsAsAFreshLayer)
{
    ImageRef photo = makeTestPhoto(240, 180);
    PaperSettingsStack stack(0, 0.4f, 0.5f);
    SmallSamplingOwner owner;
    // The finish (whose overlay is blurred at every render) only where it fails.
    ImageRef expected[2];
    // The flag doubles as the array index: expected[0] is the drawing without a finish and
    // expected[1] the one with it.
    for (bool withFinish : {false, true})
    {
        auto* fresh = new PastelEffect();
        fixParameters(*fresh, 8.0f);
        if (withFinish)
            startWithFinish(*fresh);
        fresh->layerCallback = &owner;
        stack.manager.appendLayer(fresh);
        expected[withFinish] = render(*fresh, *photo);
        // With no strokes to draw, the fault planted in the stroke step would never be reached.
        ASSERT_GT(fresh->lastReport.spriteCount, 0) << "strokes to draw";
    }

    const struct
    {
        // For the first two rows this is the name under which the fault is planted. For the finish
        // it only selects the branch below, where failFinish causes the failure.
        const char* step;
        test_support::RenderFault fault;
    } cases[] = {{"pastel underpainting", test_support::RenderFault::outOfMemory},
                 {"pastel strokes", test_support::RenderFault::glFailure},
                 {"artistic finish", test_support::RenderFault::glFailure}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        const bool finish = juce::String(c.step) == "artistic finish";
        auto* pastel = new FailingFinishPastel();
        fixParameters(*pastel, 8.0f);
        if (finish)
            startWithFinish(*pastel);
        pastel->layerCallback = &owner;
        stack.manager.appendLayer(pastel);
        RenderContext context = contextFor(*photo);
        if (finish)
        {
            // A failed blend is a value: the render ends, says so and keeps nothing.
            pastel->failFinish = true;
            pastel->markDirty();
            pastel->renderIfNeeded(&context);
            EXPECT_EQ(pastel->lastRenderResult.getErrorMessage(), "GL error 0x505");
            pastel->failFinish = false;
        }
        else
        {
            test_support::ScopedRenderFault fault(c.step, c.fault);
            pastel->markDirty();
            EXPECT_ANY_THROW(pastel->renderIfNeeded(&context));
            EXPECT_EQ(fault.reached(), 1);
            // The layer must still count as unrendered after the exception, so that a later call
            // tries again and does not treat the broken render as finished.
            EXPECT_TRUE(pastel->dirty);
        }
        ImageRef again = render(*pastel, *photo);
        EXPECT_FALSE(pastel->lastReport.reusedPhotoSteps);
        EXPECT_FALSE(pastel->lastReport.reusedStrokes);
        EXPECT_TRUE(again->equals(*expected[finish]));
        // A second render with nothing changed. It checks the way back: one failure must not stop
        // the layer from keeping steps once a render has succeeded.
        ImageRef kept = render(*pastel, *photo);
        EXPECT_TRUE(pastel->lastReport.reusedStrokes) << "a good render keeps its steps again";
        EXPECT_TRUE(kept->equals(*expected[finish]));
    }
}

TEST(PastelEffect, StrokesCoverTheGridInThePhotosColoursOverTheUnderpainting)
{
    ImageRef photo = makeTestPhoto(640, 480);
    RecordingPastel pastel;
    fixParameters(pastel, 3.0f);
    ImageRef drawn = render(pastel, *photo);
    ASSERT_EQ(drawn->width, 640);

    // The grid: c = P * 0.25 + 1.2 cells per smallest extent, one more row and column each side.
    RenderContext context = contextFor(*photo);
    // loadBrushAtlas multiplies these in place: style 1 raises the density by 1.15 and lowers the
    // size to 0.85. They must not be used for the grid before that call.
    float density = pastel.strokeThicknessFactor(), size = 1, pressure = 1, scale = 1;
    juce::String description;
    SpriteSheet sheet;
    sheet.load(pastel.loadBrushAtlas(density, size, pressure, description, &context, scale), description, scale);
    // 25 * 0.625 * 0.85, about 13.3 pixels, for the default brush size and a photo 640 pixels
    // wide.
    const float strokeSize = (pastel.brushSize * 20.0f + 20.0f) * context.renderScale * size;
    const float extent = sheet.getSmallestFittedExtent(strokeSize, strokeSize);
    const float c = pastel.lastReport.pressure * 0.25f + 1.2f;
    // Fractions of a cell are cut off. With an extent of 10, c = 1.4 and density 1, 640 pixels
    // give 89.6 and so 89 columns, and 480 give 67 rows. One more on each side makes 91 * 69 =
    // 6279 strokes.
    const int cols = int(640.0f / extent * c * density), rows = int(480.0f / extent * c * density);
    EXPECT_EQ(int(pastel.strokes.size()), (cols + 2) * (rows + 2));
    EXPECT_EQ(pastel.entryCount, sheet.getNumEntries());
    for (const auto& stroke : pastel.strokes)
    {
        EXPECT_GE(stroke.textureStrength, 0.15f);
        // The ceiling rises with the pressure P: at P = 0.8 no stroke may exceed 0.83. The small
        // extra allows for float rounding.
        EXPECT_LE(stroke.textureStrength, pastel.lastReport.pressure * 0.85f + 0.15f + 1e-5f);
    }

    // Opaque everywhere (the underpainting fills what the strokes leave), close to the photo.
    double difference = 0;
    int samples = 0;
    for (int y = 0; y < 480; y += 5)
        for (int x = 0; x < 640; x += 5)
        {
            const SxPixel d = drawn->getPixel(x, y), p = photo->getPixel(x, y);
            EXPECT_EQ(d.a, 255) << x << "," << y;
            difference += std::abs(int(d.r) - int(p.r)) + std::abs(int(d.g) - int(p.g)) + std::abs(int(d.b) - int(p.b));
            ++samples;
        }
    // The sum covers three channels at each sampled pixel, so this is the mean error of one
    // channel, which has to stay below 30 of 255.
    EXPECT_LT(difference / samples / 3.0, 30.0);
    // A photo with transparent parts keeps them transparent.
    ImageRef holed(photo->clone());
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 100; ++x)
            holed->setPixel(0, x, y);
    PastelEffect clipped;
    fixParameters(clipped, 3.0f);
    ImageRef clippedDrawing = render(clipped, *holed);
    // x 30 lies far inside the 100-pixel transparent strip. Strokes and underpainting have to be
    // cut by the photo's alpha there, although the grid covers the whole picture.
    EXPECT_EQ(clippedDrawing->getPixel(30, 240).a, 0);
}

TEST(PastelEffect, GoldenPastelOfTheGeneratedPhoto)
{
    ImageRef photo = makeTestPhoto(320, 240);
    PaperSettingsStack stack(0, 0.5f, 0.25f);
    auto* pastel = new PastelEffect();
    fixParameters(*pastel, 21.0f);
    stack.manager.appendLayer(pastel);
    ImageRef drawn = render(*pastel, *photo, 11);
    // Seed, paper, photo size and generator state are all fixed above, so the stored picture is
    // compared within a tolerance meant for GPU rounding and not for random variation.
    EXPECT_TRUE(test_support::matchesGolden(drawn->createJuceImage(), "layers/pastel_generated",
                                            test_support::golden::gpuRounding));
}

TEST(PastelEffect, StrokeColourShiftSpreadsTheHuesOfOneColour)
{
    // Strokes well inside the test photo's flat dark disc all take its colour; a colour shift
    // spreads their hues (up to half of 2.56 turns either way).
    ImageRef photo = makeTestPhoto(300, 200);
    auto hueSpread = [&](float shift)
    {
        RecordingPastel pastel;
        fixParameters(pastel, 7.0f);
        // Has to follow fixParameters, whose reset puts the shift back to 0.
        pastel.strokeColorShift = shift;
        pastel.draw = false;
        render(pastel, *photo);
        // The limits start the wrong way round, so the first stroke sets both. If no stroke
        // qualified, the spread would be -1, which the count below catches.
        float lo = 1.0f, hi = 0.0f;
        int inside = 0;
        for (const auto& stroke : pastel.strokes)
        {
            // Positions are measured as fractions of the picture, as in makeTestPhoto. The disc
            // there has a radius of 0.2 (0.04 squared); only strokes within 0.1 of its centre
            // count, which keeps them away from the edge, where other colours could mix in.
            const float dx = stroke.x / 300.0f - 0.35f, dy = stroke.y / 200.0f - 0.55f;
            if (dx * dx + dy * dy > 0.01f)
                continue;
            const SxPixel p = SxPixel::fromPacked(stroke.colour);
            const float hue = juce::Colour(p.r, p.g, p.b).getHue();
            lo = std::min(lo, hue);
            hi = std::max(hi, hue);
            ++inside;
        }
        EXPECT_GT(inside, 100);
        return hi - lo;
    };
    EXPECT_LT(hueSpread(0.0f), 0.02f);
    EXPECT_GT(hueSpread(1.0f), 0.3f);
}

//==================================================================================================
// The abstract variant

TEST(PastelAbstract, RendersThroughItsOwnPath)
{
    ImageRef photo = makeTestPhoto(400, 300);
    const float s = 400.0f / 1024.0f;
    PaperSettingsStack stack(0, 0.0f, 0.0f);
    auto* abstract = new RecordingAbstract();
    fixParameters(*abstract, 14.0f);
    stack.manager.appendLayer(abstract);
    EXPECT_EQ(abstract->getTypeName(), "Pastel Abstract");
    EXPECT_EQ(layerClassName(*abstract), "PastelAbstract");
    // createInstance hands over a new layer that the caller must delete, hence the unique_ptr. The
    // cast checks that the variant makes its own kind and not a plain pastel.
    std::unique_ptr<Layer> made(abstract->createInstance());
    EXPECT_NE(dynamic_cast<PastelAbstract*>(made.get()), nullptr);

    ImageRef first = render(*abstract, *photo, 3);
    // A copy, because the second render clears the recorder's list.
    const auto firstStrokes = abstract->strokes;
    const float firstOffset = abstract->offsetX;
    // Its own relief: the newsprint, depth 3 at scale 0.25 x s; spill off; no background pass.
    const PastelReliefReport& relief = abstract->lastReport.reliefPass;
    EXPECT_EQ(relief.texture, "Newsprint_t");
    EXPECT_NEAR(relief.depth, 3.0, 1e-6);
    EXPECT_FLOAT_EQ(relief.scale, 0.25f * s);
    EXPECT_FLOAT_EQ(abstract->spill, 0.0f);
    EXPECT_FALSE(abstract->hadBackground);
    // Nothing is added to the canvas scale here: the plain pastel would give 0.05 * s for the same
    // setting of 0.
    EXPECT_FLOAT_EQ(abstract->textureScale, 0.0f);
    // Colours come from a copy fitted into the whole limit, sizes from brushSize * 25 + 15.
    EXPECT_NEAR(abstract->lastReport.sampleScale, 1350.0f / 400.0f, 0.01f);
    // (6.25 + 15) * 0.390625 * 0.85, about 7.06 pixels; 0.85 is the size factor of the default
    // brush style.
    EXPECT_FLOAT_EQ(abstract->lastReport.strokeSize, (0.25f * 25.0f + 15.0f) * s * 0.85f);

    // Same places, new texture strengths and paper offset: those come from the system generator.
    render(*abstract, *photo, 3);
    ASSERT_EQ(abstract->strokes.size(), firstStrokes.size());
    int sameTexture = 0;
    for (size_t i = 0; i < firstStrokes.size(); ++i)
    {
        // Positions and angles follow the layer's seed, so they repeat exactly. Only the values
        // taken from the system generator may differ between the two renders.
        EXPECT_EQ(abstract->strokes[i].x, firstStrokes[i].x);
        EXPECT_EQ(abstract->strokes[i].orientation, firstStrokes[i].orientation);
        sameTexture += abstract->strokes[i].textureStrength == firstStrokes[i].textureStrength ? 1 : 0;
    }
    // A few equal strengths can occur by chance, so up to a tenth is tolerated instead of
    // demanding that none match.
    EXPECT_LT(sameTexture, int(firstStrokes.size()) / 10);
    EXPECT_NE(abstract->offsetX, firstOffset);

    // Not the plain pastel's picture: no smoothing, another relief, denser strokes.
    auto* pastel = new PastelEffect();
    fixParameters(*pastel, 14.0f);
    stack.manager.appendLayer(pastel);
    ImageRef plain = render(*pastel, *photo, 3);
    EXPECT_FALSE(plain->equals(*first));
    writePicturePng(*onPaper(*first), outputFolder.getChildFile("pastel_abstract_generated_photo.png"), false);
}

TEST(PastelAbstract, AChangeAfterKeptStepsDrawsAsAFreshLayer)
{
    // Its texture strengths and paper offset come from the system generator: every render starts it
    // at the same place, so that two renders of the same settings give the same picture.
    ImageRef photo = makeTestPhoto(160, 120);
    PaperSettingsStack stack(0, 0.4f, 0.5f);
    SmallSamplingOwner owner;
    // Saved once and put back before each draw. The shared seed alone is not enough for this
    // variant, whose texture strengths and paper offset would otherwise differ from render to
    // render.
    const int64_t systemState = systemRandomState();
    const auto draw = [&](PastelEffect& layer)
    {
        restoreSystemRandomState(systemState);
        return render(layer, *photo);
    };
    const struct
    {
        const char* change;
        std::function<void(PastelEffect&)> apply;
        // Only the reuse of the photo's steps is expected here; whether strokes were reused is not
        // checked for this variant.
        bool photoStepsKept;
        bool withFinish = false;
    } cases[] = {
        {"brush size", [](PastelEffect& p) { p.brushSize = 0.6f; }, true},
        {"stroke volume", [](PastelEffect& p) { p.brushThickness = 0.1f; }, true},
        {"variation", [](PastelEffect& p) { p.variation = 0.9f; }, true},
        {"stroke variation", [](PastelEffect& p) { p.seed = 61.0f; }, true},
        {"colour enhance", [](PastelEffect& p) { p.saturation = 0.5f; }, false},
        {"colour shift", [](PastelEffect& p) { p.strokeColorShift = 0.4f; }, false},
        {"artistic finish strength", [](PastelEffect& p) { p.overlayStrength = 1.0f; }, false, true},
        {"artistic finish name", [](PastelEffect& p) { p.overlayTextureFileName = otherFinishName(); }, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        auto* abstract = new PastelAbstract();
        fixParameters(*abstract, 8.0f);
        if (c.withFinish)
            startWithFinish(*abstract);
        abstract->layerCallback = &owner;
        stack.manager.appendLayer(abstract);
        ImageRef before = draw(*abstract);
        c.apply(*abstract);
        ImageRef again = draw(*abstract);
        EXPECT_EQ(abstract->lastReport.reusedPhotoSteps, c.photoStepsKept);

        auto* fresh = new PastelAbstract();
        fixParameters(*fresh, 8.0f);
        if (c.withFinish)
            startWithFinish(*fresh);
        fresh->layerCallback = &owner;
        c.apply(*fresh);
        stack.manager.appendLayer(fresh);
        ImageRef expected = draw(*fresh);
        // Holds only because both draws began from the same system generator state; a layer that
        // reused its photo steps must also take the same random values as one that made them.
        EXPECT_TRUE(again->equals(*expected));
        EXPECT_FALSE(expected->equals(*before)) << "the change must show, or the row guards nothing";
    }
}

//==================================================================================================
// Panel and registry

TEST(PastelEffect, PanelHoldsItsControlsBoundToTheParameters)
{
    PastelEffect pastel;
    pastel.buildControlPanel();
    ASSERT_FALSE(pastel.tabPages.empty());
    SxMainTabComponent& page = *pastel.tabPages[0];
    EXPECT_EQ(page.getName(), "Adjust");
    page.setBounds(0, 0, 256, 520);
    // The controls get their positions here, from the bounds set just before. The order of the
    // rows can be tested only after that.
    page.resizeParts();
    struct Row
    {
        const char* id;
        const char* caption;
    } rows[] = {{"layerOpacitySlider", "Layer Opacity"},
                {"brushSizeSlider", "Stroke Size"},
                {"brushThicknessSlider", "Stroke Volume"},
                {"seedSlider", "Stroke Variation"},
                {"colorEnhanceSlider", "Color Enhance"},
                {"strokeColorVariationSlider", "Stroke Color Shift"},
                {"artisticFinishStrengthSlider", "Artistic Finish"}};
    int lastTop = -1;
    for (const Row& row : rows)
    {
        auto* slider = dynamic_cast<SxLabelSlider*>(findById(page, row.id));
        ASSERT_NE(slider, nullptr) << row.id;
        EXPECT_EQ(slider->getLabel()->getText(), row.caption);
        const int top = slider->getScreenBounds().getY();
        // Equal tops are allowed because stroke size and stroke volume stand side by side. The
        // table must list the controls from top to bottom, or this fails.
        EXPECT_GE(top, lastTop) << row.id << " lies below the row before it";
        lastTop = top;
    }
    // Size and volume share one row; the seed slider runs to 100.
    EXPECT_EQ(findById(page, "brushSizeSlider")->getScreenY(), findById(page, "brushThicknessSlider")->getScreenY());
    auto* seed = dynamic_cast<SxLabelSlider*>(findById(page, "seedSlider"));
    EXPECT_DOUBLE_EQ(seed->getSlider()->getMaximum(), 100.0);
    // There is no control for the brush style, which fits the rule that only presets and files
    // change it.
    EXPECT_EQ(findById(page, "brushStyle"), nullptr);

    const juce::Image picture = paintPanelPage(page, 520);
    writePicturePng(SxImageRgbaBytes(picture), outputFolder.getChildFile("pastel_panel.png"), false);
    pastel.clearControls();
}

TEST(PastelEffect, ARegisteredPrototypeMakesPastelLayersByClassName)
{
    // The registries outlive a single test, so entries left by others are removed first. They are
    // cleared again at the end because the registry was given the address of a local prototype
    // that is about to be destroyed.
    clearLayerRegistries();
    PastelEffect prototype;
    registerLayerPrototype(&prototype);
    std::unique_ptr<Layer> made(createLayerByClassName("PastelEffect"));
    EXPECT_NE(dynamic_cast<PastelEffect*>(made.get()), nullptr);
    EXPECT_EQ(createLayerByClassName("PastelAbstract"), nullptr) << "the abstract variant is not registered";
    clearLayerRegistries();
}

//==================================================================================================
// The sample photos

class PastelLikeness : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PastelLikeness, DrawingFollowsTonesAndStructureOfThePhoto)
{
    // The photo is scaled down to at most 640 pixels a side, and the drawing is made at that size.
    ImageRef photo = loadPhoto(GetParam(), samplePhotoSide);
    ASSERT_NE(photo, nullptr) << photosFolder().getChildFile(GetParam()).getFullPathName();
    PaperSettingsStack stack(0, 0.35f, 0.3f);
    auto* pastel = new RecordingPastel();
    fixParameters(*pastel, 30.0f);
    stack.manager.appendLayer(pastel);
    ImageRef output = render(*pastel, *photo);
    ImageRef picture = onPaper(*output);
    const juce::String stem = photosFolder().getChildFile(GetParam()).getFileNameWithoutExtension();
    writePicturePng(*picture, outputFolder.getChildFile("pastel_" + stem + ".png"), false);

    // Tones: the drawing's luminance, blurred past the strokes, against the photo's.
    const float radius = float(std::max(photo->width, photo->height)) / 60.0f;
    // The clones only provide targets of the right size; the blur reads from the unblurred
    // pictures. For a longest side of 640 the radius is about 10.7 pixels.
    ImageRef blurredDrawing(picture->clone()), blurredPhoto(photo->clone());
    boxBlurRgbaFractional(*picture, *blurredDrawing, radius);
    boxBlurRgbaFractional(*photo, *blurredPhoto, radius);
    // Correlation ignores an overall shift or scaling of brightness, so a drawing that is evenly
    // paler than the photo is not marked down. What counts is that light and dark fall in the same
    // places.
    const double r = correlation(luminance(*blurredDrawing), luminance(*blurredPhoto));
    std::printf("%s: luminance correlation %.3f\n", GetParam(), r);
    EXPECT_GT(r, 0.95);

    // Structure: on the photo's strongest edges, the nearest strokes run along the edge.
    const double meanDegrees = meanEdgeAngleDifference(*blurredPhoto, pastel->strokes);
    std::printf("%s: mean stroke angle difference on edges %.1f degrees\n", GetParam(), meanDegrees);
    EXPECT_LT(meanDegrees, 12.0);
}

INSTANTIATE_TEST_SUITE_P(SamplePhotos, PastelLikeness, ::testing::ValuesIn(samplePhotoNames));
