// The CPU sprite renderer: the same pictures as the GL batch renderers it stands in for, tiles that
// join without a trace whatever sprites cross them, and the choice of path.
#include "strokes/SpriteCpuRenderer.h"
#include "gpu/GfxSoftwareRasteriser.h"
#include "strokes/SpriteRenderPath.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteRendererColorBrush.h"
#include "strokes/SpriteRendererRelief.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>

namespace
{
/** The CPU renderer against the software rasteriser: the sampler's 1/256 texel steps, the 8-bit
    colour and the blender's rounding are copied, but a texel weight or a float may still round a
    step the other way, and a pixel centre on a stamp's edge may fall either side of it. */
constexpr test_support::GoldenTolerance cpuAgainstGpu{"cpuAgainstGpu", 3, 0.01};

/** Whether at most the tolerance's share of pixels has a channel differing by more than its limit.
    Colours are compared premultiplied: the colour of a nearly transparent pixel, made large again
    by the read-back's division, is not what anyone sees. */
::testing::AssertionResult withinTolerance(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b,
                                           const test_support::GoldenTolerance& tolerance)
{
    // The loop reads both images at the same coordinates, so the sizes must agree first.
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    size_t differing = 0;
    int largest = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const uint8_t* p = a.getLinePointer(y) + x * 4;
            const uint8_t* q = b.getLinePointer(y) + x * 4;
            // Byte 0 is the alpha and is compared as it is; the three colour bytes are scaled by
            // it first. With alpha 2 in both images, colours 255 and 128 become 2 and 1, a
            // difference of 1 instead of 127.
            int pixel = std::abs(int(p[0]) - int(q[0]));
            for (int c = 1; c < 4; ++c)
                pixel = std::max(pixel, std::abs(p[c] * p[0] / 255 - q[c] * q[0] / 255));
            largest = std::max(largest, pixel);
            // A pixel counts once, by its worst channel, and a difference equal to the limit is
            // still accepted: with cpuAgainstGpu 3 passes and 4 counts.
            differing += pixel > tolerance.maxChannelDifference ? 1 : 0;
        }
    // For a 160 x 112 picture a share of 0.01 lets 179 of the 17920 pixels exceed the limit. How
    // far they exceed it does not decide the result; the largest difference is only reported.
    const double fraction = double(differing) / (double(a.width) * double(a.height));
    if (fraction <= tolerance.maxDifferingFraction)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fraction * 100.0 << " % of the pixels differ by more than "
                                         << tolerance.maxChannelDifference << " (largest " << largest << ", "
                                         << tolerance.name << ")";
}

/** A 64 x 16 atlas of four entries: a soft round stamp in warm colours (its alpha a relief), hard
    stripes, a stamp transparent all over, and a ramp of alpha along x. */
std::unique_ptr<SpriteSheet> makeShadedSheet()
{
    auto* atlas = new SxImageRgbaBytes(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Entries are 16 pixels wide and side by side, so the quotient names the entry and the
            // remainder is the column within it.
            const int entry = x / 16, lx = x % 16;
            const float dx = float(lx) - 7.5f, dy = float(y) - 7.5f;
            uint8_t alpha = 0;
            // The soft stamp falls from 253 beside its centre to 0 about 8 pixels out. The stripes
            // alternate in blocks of 3 x 5 pixels and never drop below 40, which the full-coverage
            // check of the tile test relies on. Entry 2 matches no branch and keeps alpha 0; the
            // ramp runs from 0 to 15 * 17 = 255.
            if (entry == 0)
                alpha = uint8_t(std::clamp(255.0f - (dx * dx + dy * dy) * 4.0f, 0.0f, 255.0f));
            else if (entry == 1)
                alpha = (lx / 3 + y / 5) % 2 == 0 ? 255 : 40;
            else if (entry == 3)
                alpha = uint8_t(lx * 17);
            // Colour is written even where alpha is 0, so the transparent entry still holds
            // colours that must not show up in a picture. The largest values, 120 + 120 and 40 +
            // 180, stay within a byte.
            atlas->setPixel(sxPackColour(alpha, uint8_t(120 + lx * 8), uint8_t(40 + y * 12), uint8_t(200 - lx * 6)), x,
                            y);
        }
    auto sheet = std::make_unique<SpriteSheet>();
    // The tests pick entries by their place in this list, 0 to 3, so the order must match the
    // branches above.
    sheet->load(
        atlas,
        makeSheetDescription(
            {{"soft", 0, 0, 16, 16}, {"stripes", 16, 0, 16, 16}, {"empty", 32, 0, 16, 16}, {"ramp", 48, 0, 16, 16}}),
        1.0f);
    return sheet;
}

/** Strokes of every size and angle, some reaching off the canvas. */
void addScatteredStrokes(OwnedSprites& sprites, const SpriteSheet& sheet, int count, int width, int height,
                         uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const float w = 3.0f + unit(random) * 40.0f, h = 3.0f + unit(random) * 20.0f;
        // Subtracting half the size makes the random range apply to the centre, which falls
        // between 20 pixels before the canvas and 20 pixels past it.
        const float x = unit(random) * float(width + 40) - 20.0f - w / 2;
        const float y = unit(random) * float(height + 40) - 20.0f - h / 2;
        // C++ leaves open in which order these arguments draw from the generator, so the strokes
        // may differ between compilers. The tests here compare pictures made from the same list in
        // the same run and do not depend on exact strokes; a stored picture would.
        Sprite& s = sprites.add(sheet, int(random() % 4), x, y, w, h, unit(random) * 6.2831853f,
                                sxPackColour(uint8_t(140 + random() % 116), uint8_t(random() % 200),
                                             uint8_t(random() % 120), uint8_t(random() % 160)));
        s.setOpacity(0.3f + unit(random) * 0.7f);
        // Reaches up to 1.2, so strengths above 1 are compared as well.
        s.setTextureStrength(unit(random) * 1.2f);
        s.setOptions(unit(random), 0.0f, 0.0f);
    }
}

ImagePtr renderBy(SpriteRenderPath path, SpriteRendererVBOTextured& renderer, SpriteList& list, int width, int height,
                  bool colourMode, const SxImageRgbaBytes* background)
{
    // The choice of path holds until this function returns. Both paths go through the same render
    // call, so a difference between two pictures comes from the path and not from how the renderer
    // was set up.
    const ScopedSpriteRenderPath forced(path);
    ImagePtr canvas(new SxImageRgbaBytes(width, height));
    canvas->fill(sxPackColour(9, 9, 9, 9)); // every pixel must be replaced
    EXPECT_TRUE(renderer.render(*canvas, list, width, height, colourMode, background, true, true, 0.0f, 1.0f).wasOk());
    return canvas;
}

/** A warm opaque background with a little texture. */
ImagePtr makeBackground(int width, int height)
{
    ImagePtr background(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            background->setPixel(
                sxPackColour(255, uint8_t(220 + (x * 7 + y * 3) % 30), uint8_t(210 + (x + y) % 20), 190), x, y);
    return background;
}

// The members are built with the fixture object, before SetUp runs, so they must not need anything
// GpuTest::SetUp prepares. Each test gets a new fixture and therefore the same starting data. The
// 20 x 20 paper is smaller than the canvas and has to repeat across it, while the 40 x 28 photo is
// a quarter of the canvas in each direction.
class SpriteCpuRenderer : public GpuTest
{
protected:
    static constexpr int width = 160, height = 112;
    std::unique_ptr<SpriteSheet> sheet = makeShadedSheet();
    MaskPtr paper = makeNoiseMask(20, 20, 7);
    ImagePtr photo = makeNoiseImage(40, 28, 3);
    ImagePtr background = makeBackground(width, height);
    OwnedSprites sprites;

    void SetUp() override
    {
        // The base class goes first, as an override replaces its SetUp unless it is called here.
        GpuTest::SetUp();
        addScatteredStrokes(sprites, *sheet, 160, width, height, 11);
    }
};
} // namespace

TEST_F(SpriteCpuRenderer, DrawsWhatEachGlRendererDraws)
{
    using Make = std::function<std::unique_ptr<SpriteRendererVBOTextured>()>;
    struct Case
    {
        const char* name;
        Make make;
        bool colourMode;
        bool overBackground;
    };
    // The lambdas in the table capture these locals by reference and run later in the loop, so the
    // locals have to stay in scope as long as the table.
    SpriteSheet* s = sheet.get();
    const SxImageAlphaByte* grain = paper.get();
    const SxImageRgbaBytes* source = photo.get();
    const uint32_t warmLight = sxPackColour(200, 255, 240, 200);
    const std::vector<Case> cases = {
        {"batch", [&] { return std::make_unique<SpriteRendererVBOTextured>(s, nullptr, 1.0f); }, true, true},
        {"batch, grey mode", [&] { return std::make_unique<SpriteRendererVBOTextured>(s, nullptr, 1.0f); }, false,
         true},
        {"batch over transparency", [&] { return std::make_unique<SpriteRendererVBOTextured>(s, nullptr, 1.0f); }, true,
         false},
        {"batch with paper", [&] { return std::make_unique<SpriteRendererVBOTextured>(s, grain, 0.7f); }, true, true},
        {"charcoal with spill",
         [&] { return std::make_unique<SpriteRendererCharcoal>(s, grain, 1.3f, 3.0f, 5.0f, source, 0.7f); }, true,
         true},
        {"charcoal without photo",
         [&] { return std::make_unique<SpriteRendererCharcoal>(s, grain, 0.5f, 0.0f, 0.0f, nullptr, 0.7f); }, true,
         false},
        {"charcoal, grey mode",
         [&] { return std::make_unique<SpriteRendererCharcoal>(s, grain, 1.0f, 0.0f, 0.0f, source, 0.7f); }, false,
         true},
        {"colour brush", [&] { return std::make_unique<SpriteRendererColorBrush>(s, 0.35f, nullptr, 1.0f); }, true,
         true},
        {"colour brush on paper", [&] { return std::make_unique<SpriteRendererColorBrush>(s, 0.6f, grain, 0.8f); },
         true, true},
        {"relief",
         [&]
         { return std::make_unique<SpriteRendererVBOTextured_Depth>(s, grain, 1.0f, 135.0f, 45.0f, 1.0f, warmLight); },
         true, true},
        {"relief with spill",
         [&]
         {
             return std::make_unique<SpriteRendererVBOTextured_Spill>(s, grain, 1.0f, source, 0.8f, 60.0f, 30.0f, 0.7f,
                                                                      warmLight);
         },
         true, true},
        {"relief with spill, no paper",
         [&]
         {
             return std::make_unique<SpriteRendererVBOTextured_Spill>(s, nullptr, 1.0f, source, 0.8f, 60.0f, 30.0f,
                                                                      0.7f, warmLight);
         },
         true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SxImageRgbaBytes* under = c.overBackground ? background.get() : nullptr;
        // Each path gets a renderer of its own, so nothing the GL drawing leaves in the object can
        // reach the CPU drawing.
        const auto glRenderer = c.make();
        const ImagePtr gl =
            renderBy(SpriteRenderPath::gpu, *glRenderer, sprites.list, width, height, c.colourMode, under);
        const auto cpuRenderer = c.make();
        const ImagePtr cpu =
            renderBy(SpriteRenderPath::cpu, *cpuRenderer, sprites.list, width, height, c.colourMode, under);
        EXPECT_TRUE(withinTolerance(*gl, *cpu, cpuAgainstGpu));
        // Something was drawn: a renderer that drew nothing would match only a blank GL picture.
        if (c.overBackground)
        {
            // The threshold is 160 * 112 / 4 = 4480 of the picture's 71680 bytes. Cases over
            // transparency skip this check, having no background to compare with.
            EXPECT_GT(countDifferentBytes(*cpu, *background), size_t(width * height / 4));
        }
    }
}

TEST_F(SpriteCpuRenderer, ReliefWithoutPaperFailsAndLeavesTheCanvas)
{
    const ScopedSpriteRenderPath forced(SpriteRenderPath::cpu);
    // The null is the paper. This renderer must refuse to draw without one, whereas the spill
    // renderer is drawn without paper in the last case of the test above.
    SpriteRendererVBOTextured_Depth renderer(sheet.get(), nullptr, 1.0f, 0.0f, 45.0f, 1.0f, 0xffffffffu);
    ImagePtr canvas = makeNoiseImage(width, height, 1);
    // The same size and seed give the same noise, so this stands for the canvas as it was before
    // the failed call.
    const ImagePtr before = makeNoiseImage(width, height, 1);
    EXPECT_TRUE(renderer.render(*canvas, sprites.list, width, height, true, nullptr, true, true, 0.0f, 1.0f).failed());
    EXPECT_EQ(countDifferentBytes(*canvas, *before), 0u);
}

TEST_F(SpriteCpuRenderer, TilesOfAnySizeGiveTheSameBytes)
{
    // Awkward sprites for the binning: across tile borders, partly or wholly off the canvas, below
    // a pixel, larger than the canvas, of zero or non-finite size, missing, or of a transparent entry.
    OwnedSprites awkward;
    const SpriteSheet& s = *sheet;
    awkward.add(s, 0, 60.0f, 60.0f, 10.0f, 10.0f, 0.0f, sxPackColour(255, 200, 0, 0)); // over the corner of 4 tiles
    awkward.add(s, 1, -12.0f, 30.0f, 30.0f, 14.0f, 0.4f, sxPackColour(200, 0, 90, 0)); // off the left edge
    awkward.add(s, 3, float(width) - 8.0f, float(height) - 6.0f, 25.0f, 25.0f, 2.0f, sxPackColour(255, 0, 0, 200));
    awkward.add(s, 0, float(width) + 50.0f, 10.0f, 10.0f, 10.0f, 0.0f, sxPackColour(255, 9, 9, 9)); // wholly outside
    awkward.add(s, 1, 33.3f, 77.7f, 0.4f, 0.3f, 0.0f, sxPackColour(255, 0, 0, 0));                  // tiny
    awkward.add(s, 1, -200.0f, -150.0f, 600.0f, 450.0f, 0.3f, sxPackColour(90, 30, 60, 90));        // huge
    awkward.add(s, 0, 20.0f, 20.0f, 0.0f, 12.0f, 0.0f, sxPackColour(255, 255, 255, 255));           // zero width
    awkward.add(s, 0, std::numeric_limits<float>::quiet_NaN(), 5.0f, 8.0f, 8.0f, 0.0f, sxPackColour(255, 1, 2, 3));
    awkward.add(s, 0, 40.0f, 40.0f, std::numeric_limits<float>::infinity(), 8.0f, 0.0f, sxPackColour(255, 1, 2, 3));
    awkward.add(s, 2, 70.0f, 20.0f, 30.0f, 30.0f, 0.7f, sxPackColour(255, 0, 0, 0)); // transparent entry
    // Only the draw list gets the null, not the owned sprites, so the indices into owned used
    // further down still follow the order of the add calls.
    awkward.list.insert(awkward.list.begin() + 3, nullptr);
    SpriteList all = sprites.list;
    all.insert(all.end(), awkward.list.begin(), awkward.list.end());

    SpriteCpuShading shading;
    shading.stamp = SpriteCpuShading::Stamp::charcoal;
    shading.charcoalField.paper = paper.get();
    shading.charcoalField.photo = photo.get();
    // Photo pixels per canvas pixel: 40 / 160 and 28 / 112, both 0.25, which stretches the photo
    // over the whole canvas.
    shading.charcoalField.photoScale = {40.0f / float(width), 28.0f / float(height)};
    shading.spill = 0.5f;

    ImagePtr onePiece(new SxImageRgbaBytes(width, height));
    // A tile limit of 1 << 20 is far beyond both sides of the canvas, so this picture is drawn in
    // one piece and serves as the reference.
    renderSpritesOnCpu(*onePiece, all, sheet.get(), shading, background.get(), 1 << 20);
    // Size 8 divides the canvas evenly into 20 x 14 tiles. Size 13 leaves a last column of 160 -
    // 12 * 13 = 4 pixels and a last row of 8, and 64 leaves 32 and 48. No byte may differ, so a
    // pixel's result must not depend on where its tile starts.
    for (int tileSize : {8, 13, 64})
    {
        SCOPED_TRACE(tileSize);
        ImagePtr tiled(new SxImageRgbaBytes(width, height));
        renderSpritesOnCpu(*tiled, all, sheet.get(), shading, background.get(), tileSize);
        EXPECT_EQ(countDifferentBytes(*onePiece, *tiled), 0u);
    }

    // The huge stamp reaches every pixel; the ones off the canvas or of no size leave no trace.
    ImagePtr hugeOnly(new SxImageRgbaBytes(width, height)), nothing(new SxImageRgbaBytes(width, height));
    // This stamp is 600 x 450 and centred at (100, 75), so it covers the canvas at its angle, and
    // it uses the stripes entry, which has no fully transparent pixel.
    SpriteList huge = {awkward.owned[5].get()};
    // In order: the sprite outside the canvas, the one of zero width, the one at a NaN position,
    // the one of infinite width, and a missing sprite.
    SpriteList invisible = {awkward.owned[3].get(), awkward.owned[6].get(), awkward.owned[7].get(),
                            awkward.owned[8].get(), nullptr};
    SpriteCpuShading plain;
    renderSpritesOnCpu(*hugeOnly, huge, sheet.get(), plain, nullptr, 16);
    renderSpritesOnCpu(*nothing, invisible, sheet.get(), plain, nullptr, 16);
    size_t covered = 0;
    // Looks at the alpha byte of each pixel, the first of four.
    for (int i = 0; i < width * height; ++i)
        covered += hugeOnly->data[i * 4] != 0 ? 1 : 0;
    EXPECT_EQ(covered, size_t(width * height));
    ImagePtr transparent(new SxImageRgbaBytes(width, height));
    transparent->fill(0);
    EXPECT_EQ(countDifferentBytes(*nothing, *transparent), 0u);
}

TEST_F(SpriteCpuRenderer, VectorLoopsGiveTheScalarBytes)
{
    // Without the vector loops both drawings below would take the scalar path and the comparison
    // would prove nothing.
    if (!spriteCpuVectorLoopsInUse())
        GTEST_SKIP() << "no AVX2 on this processor";
    // Stamps across tile edges and canvas edges, one larger than the canvas, one of a transparent
    // entry, drawn twice over the same pixels: every lane of the vector rows, their tails and the
    // blend over what is already drawn.
    OwnedSprites extra;
    extra.add(*sheet, 3, -200.0f, -150.0f, 600.0f, 450.0f, 0.3f, sxPackColour(90, 30, 60, 90));
    extra.add(*sheet, 2, 70.0f, 20.0f, 30.0f, 30.0f, 0.7f, sxPackColour(255, 0, 0, 0));
    SpriteList all = sprites.list;
    all.insert(all.end(), extra.list.begin(), extra.list.end());
    all.insert(all.end(), sprites.list.begin(), sprites.list.end());

    struct Case
    {
        const char* name;
        float spill;
        bool withBackground;
        int tileSize;
    };
    const Case cases[] = {
        {"spill, over the background", 0.5f, true, 64},
        {"no spill, transparent", 0.0f, false, 64},
        {"strong spill, tiles narrower than a vector row", 2.0f, true, 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteCpuShading shading;
        shading.stamp = SpriteCpuShading::Stamp::charcoal;
        shading.charcoalField.paper = paper.get();
        shading.charcoalField.photo = photo.get();
        shading.charcoalField.photoScale = {40.0f / float(width), 28.0f / float(height)};
        shading.spill = c.spill;
        const SxImageRgbaBytes* under = c.withBackground ? background.get() : nullptr;

        ImagePtr vector(new SxImageRgbaBytes(width, height)), scalar(new SxImageRgbaBytes(width, height));
        renderSpritesOnCpu(*vector, all, sheet.get(), shading, under, c.tileSize);
        {
            const ScopedScalarSpriteLoops scalarOnly;
            // Confirms that the switch took effect; otherwise the vector picture would be compared
            // with another vector picture.
            EXPECT_FALSE(spriteCpuVectorLoopsInUse());
            renderSpritesOnCpu(*scalar, all, sheet.get(), shading, under, c.tileSize);
        }
        EXPECT_EQ(countDifferentBytes(*vector, *scalar), 0u);
        // An empty list gives the background alone, or transparency when there is none, so the
        // same check serves every case. More than 17920 of the 71680 bytes must differ from it.
        ImagePtr untouched(new SxImageRgbaBytes(width, height));
        renderSpritesOnCpu(*untouched, {}, sheet.get(), shading, under, c.tileSize);
        EXPECT_GT(countDifferentBytes(*vector, *untouched), size_t(width * height)); // the stamps drew
    }
    // The scalar-only setting must end with its scope, or later drawings would silently stay on
    // the slower loops.
    EXPECT_TRUE(spriteCpuVectorLoopsInUse());
}

TEST_F(SpriteCpuRenderer, NoSpritesGiveTheBackgroundAsTheGlPassReadsItBack)
{
    SpriteRendererVBOTextured renderer(sheet.get(), paper.get(), 1.0f);
    SpriteList none;
    // Half-transparent pixels lose a little in the premultiplied round trip, the same either way.
    const ImagePtr translucent = makeNoiseImage(width, height, 21);
    // With no stamps there is no sampling or edge to round differently, so the two paths must
    // agree in every byte here, without the tolerance used for drawn strokes.
    const ImagePtr gl = renderBy(SpriteRenderPath::gpu, renderer, none, width, height, true, translucent.get());
    const ImagePtr cpu = renderBy(SpriteRenderPath::cpu, renderer, none, width, height, true, translucent.get());
    EXPECT_EQ(countDifferentBytes(*gl, *cpu), 0u);
    // With neither sprites nor background the result must be fully transparent, which also shows
    // that the 9s renderBy fills in are overwritten.
    const ImagePtr empty = renderBy(SpriteRenderPath::cpu, renderer, none, width, height, true, nullptr);
    ImagePtr transparent(new SxImageRgbaBytes(width, height));
    transparent->fill(0);
    EXPECT_EQ(countDifferentBytes(*empty, *transparent), 0u);
}

TEST_F(SpriteCpuRenderer, AWholeWidePictureInOnePassMatchesTheGlTiles)
{
    // Wider than the GL renderer's largest tile: stamps over its tile edge at x = 4000 and at the end.
    constexpr int wide = 4272, tall = 24;
    OwnedSprites row;
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i)
    {
        // Every third stamp starts between 3985 and 4014. At 18 pixels wide, one starting at 3985
        // reaches 4003 before it is turned, across the edge at 4000. The others start anywhere up
        // to 4271, so some run off the right end.
        const float x = i % 3 == 0 ? 3985.0f + float(random() % 30) : float(random() % wide);
        Sprite& s = row.add(*sheet, int(random() % 4), x, float(random() % tall) - 6.0f, 18.0f, 10.0f,
                            float(random() % 628) / 100.0f, sxPackColour(255, 40, 40, 60));
        s.setTextureStrength(0.8f);
    }
    const ImagePtr paperBackground = makeBackground(wide, tall);
    SpriteRendererCharcoal renderer(sheet.get(), paper.get(), 1.0f, 0.0f, 0.0f, nullptr, 0.0f);
    const ImagePtr gl = renderBy(SpriteRenderPath::gpu, renderer, row.list, wide, tall, true, paperBackground.get());
    const ImagePtr cpu = renderBy(SpriteRenderPath::cpu, renderer, row.list, wide, tall, true, paperBackground.get());
    EXPECT_TRUE(withinTolerance(*gl, *cpu, cpuAgainstGpu));
}

TEST(SpriteRenderPath, SoftwareRasterisersAreKnownByName)
{
    struct Case
    {
        const char* name;
        bool software;
    };
    // The matching names differ in case and wording, and the Intel entry shows that "Mesa" alone
    // must not count as software, since hardware drivers carry it too.
    for (const Case& c :
         {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"softpipe", true}, Case{"Software Rasterizer", true},
          Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, Case{"", false}})
        EXPECT_EQ(gfxIsSoftwareRendererName(c.name), c.software) << c.name;
    // A null name must be accepted and counts as not software, like the empty one.
    EXPECT_FALSE(gfxIsSoftwareRendererName(nullptr));
}

TEST(SpriteRenderPath, OverrideThenEnvironmentThenTheRasteriser)
{
    // Worked out from the machine running the test, so the expectations hold with a hardware
    // driver as well as with a software rasteriser.
    const SpriteRenderPath automatic = gfxIsSoftwareRasteriser() ? SpriteRenderPath::cpu : SpriteRenderPath::gpu;
    const char* saved = std::getenv("TAMSOR_SPRITE_RENDERER");
    // The text is copied because the pointer from getenv may stop being valid once the variable is
    // changed. The checks below are EXPECTs, which do not end the test, so a failed one still gets
    // to the restore at the end.
    const std::string savedValue = saved != nullptr ? saved : "";
    unsetenv("TAMSOR_SPRITE_RENDERER");
    EXPECT_EQ(chooseSpriteRenderPath(), automatic);
    setenv("TAMSOR_SPRITE_RENDERER", "gpu", 1);
    EXPECT_EQ(chooseSpriteRenderPath(), SpriteRenderPath::gpu);
    setenv("TAMSOR_SPRITE_RENDERER", "cpu", 1);
    EXPECT_EQ(chooseSpriteRenderPath(), SpriteRenderPath::cpu);
    {
        // The environment still says cpu here, so getting gpu shows that the override comes first.
        const ScopedSpriteRenderPath forced(SpriteRenderPath::gpu);
        EXPECT_EQ(chooseSpriteRenderPath(), SpriteRenderPath::gpu);
    }
    // A value that is neither name is ignored and the choice falls back to the automatic one.
    setenv("TAMSOR_SPRITE_RENDERER", "something else", 1);
    EXPECT_EQ(chooseSpriteRenderPath(), automatic);
    // Tests the pointer and not the copied text, so a variable that was set but empty is put back
    // as empty and one that was not set is removed again.
    if (saved != nullptr)
        setenv("TAMSOR_SPRITE_RENDERER", savedValue.c_str(), 1);
    else
        unsetenv("TAMSOR_SPRITE_RENDERER");
}
