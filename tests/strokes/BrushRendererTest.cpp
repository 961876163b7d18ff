// The one-sprite-at-a-time brush renderers: stamp placement, the target's start, the kept atlas
// texture, sequences of passes and the source copy.
#include "strokes/BrushRenderer.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <array>

namespace
{
// The arguments run alpha, red, green, blue.
constexpr uint32_t red = sxPackColour(255, 255, 0, 0);
constexpr uint32_t blue = sxPackColour(255, 0, 0, 255);

/** The bounds of the pixels whose alpha is above the threshold: (left, top, right, bottom), or
    (-1, -1, -1, -1) when there are none. */
std::array<int, 4> alphaBounds(const SxImageRgbaBytes& image, int threshold = 0)
{
    std::array<int, 4> b{-1, -1, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.getPixel(x, y).a > threshold)
            {
                // The first pixel found sets all four sides. A negative left side can serve as the
                // mark for "none yet" because x never goes below zero.
                if (b[0] < 0)
                    b = {x, y, x, y};
                // Right and bottom are the last pixels inside, not one past them: a sprite at x =
                // 10 that is 8 wide ends at 17.
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            }
    return b;
}
} // namespace

using BrushRendererTest = GpuTest;

TEST_F(BrushRendererTest, OneSpriteCoversExactlyItsRectangleInItsColour)
{
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 10, 12, 8, 6, 0, red);
    BrushRenderer renderer(sheet.get());
    ImagePtr canvas(new SxImageRgbaBytes(40, 30));
    canvas->fill(sxPackColour(255, 0, 255, 0)); // whatever the canvas held is replaced
    ASSERT_TRUE(renderer.render(*canvas, sprites.list, nullptr, true, true).wasOk());
    EXPECT_EQ(alphaBounds(*canvas), (std::array<int, 4>{10, 12, 17, 17}));
    EXPECT_EQ(canvas->getPixel(10, 12).toPacked(), red);
    EXPECT_EQ(canvas->getPixel(17, 17).toPacked(), red);
    // The green fill is gone and the pixel is fully zero, because without a background a fresh
    // target starts out transparent.
    EXPECT_EQ(canvas->getPixel(30, 5).toPacked(), 0u);
    // The last argument of render finishes the sequence, after which no target is kept.
    EXPECT_FALSE(renderer.hasTarget());

    // Opacity and the colour's alpha multiply the stamp's alpha.
    sprites.list[0]->setOpacity(0.5f);
    sprites.list[0]->setColour(sxPackColour(128, 255, 0, 0));
    ASSERT_TRUE(renderer.render(*canvas, sprites.list, nullptr, true, true).wasOk());
    // 128 times 0.5 gives 64, with one step allowed for rounding. Red still reads 255 below, so
    // the colour comes back without being multiplied by the alpha.
    EXPECT_NEAR(canvas->getPixel(12, 14).a, 64, 1);
    EXPECT_EQ(canvas->getPixel(12, 14).r, 255);
}

TEST_F(BrushRendererTest, BackgroundShowsWhereNoSpriteLandsAndAnEmptyListStillReadsBack)
{
    auto sheet = makeTestSheet();
    BrushRenderer renderer(sheet.get());
    ImagePtr background(new SxImageRgbaBytes(24, 24));
    background->fill(blue);
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 8, 8, 8, 8, 0, red);

    ImagePtr canvas(new SxImageRgbaBytes(24, 24));
    ASSERT_TRUE(renderer.render(*canvas, sprites.list, background.get(), true, true).wasOk());
    EXPECT_EQ(canvas->getPixel(2, 2).toPacked(), blue);
    EXPECT_EQ(canvas->getPixel(12, 12).toPacked(), red);

    // No sprites: the background, or without one a cleared target, comes back.
    const SpriteList none;
    // A grey that neither result contains, so a render that skipped the read-back for an empty
    // list would be noticed.
    canvas->fill(sxPackColour(255, 9, 9, 9));
    ASSERT_TRUE(renderer.render(*canvas, none, background.get(), true, true).wasOk());
    EXPECT_TRUE(canvas->equals(*background));
    ASSERT_TRUE(renderer.render(*canvas, none, nullptr, true, true).wasOk());
    EXPECT_EQ(alphaBounds(*canvas)[0], -1);
    // alphaBounds looks at alpha alone; this check adds that the colour channels are cleared as
    // well.
    EXPECT_EQ(canvas->getPixel(5, 5).toPacked(), 0u);
}

TEST_F(BrushRendererTest, TheSameSheetKeepsItsAtlasTextureAndAnotherIsUploadedAnew)
{
    auto opaque = makeTestSheet();
    // The same entry over a fully transparent atlas: a renderer that kept the old texture would
    // still draw.
    auto* clearAtlas = new SxImageRgbaBytes(32, 16);
    SpriteSheet transparent;
    transparent.load(clearAtlas, makeSheetDescription({{"solid", 0, 0, 16, 16}, {"half", 16, 0, 16, 16}}), 1.0f);

    // The sprites are made from the opaque sheet and later drawn with the transparent one. That
    // works as a test because entry 0 has the same rectangle in both.
    OwnedSprites sprites;
    sprites.add(*opaque, 0, 4, 4, 8, 8, 0, red);
    BrushRenderer renderer(opaque.get());
    ImagePtr canvas(new SxImageRgbaBytes(16, 16));
    ASSERT_TRUE(renderer.render(*canvas, sprites.list, nullptr, true, true).wasOk());
    const unsigned int texture = renderer.getAtlasTexture();
    ASSERT_NE(texture, 0u);
    // The sheet carries the texture's name too, not just the renderer.
    EXPECT_EQ(opaque->atlasTexture, texture);

    renderer.setSheet(opaque.get());
    EXPECT_EQ(renderer.getAtlasTexture(), texture);
    ASSERT_TRUE(renderer.render(*canvas, sprites.list, nullptr, true, true).wasOk());
    EXPECT_EQ(renderer.getAtlasTexture(), texture);
    EXPECT_EQ(canvas->getPixel(8, 8).toPacked(), red);

    renderer.setSheet(&transparent);
    EXPECT_EQ(renderer.getSheet(), &transparent);
    // Changing the sheet only drops the texture. The new atlas is uploaded by the next render, so
    // zero is the right value between the two calls.
    EXPECT_EQ(renderer.getAtlasTexture(), 0u);
    ASSERT_TRUE(renderer.render(*canvas, sprites.list, nullptr, true, true).wasOk());
    EXPECT_NE(renderer.getAtlasTexture(), 0u);
    // A non-zero name alone would not tell which atlas is bound; the empty pixel, where red was
    // drawn before, does.
    EXPECT_EQ(canvas->getPixel(8, 8).a, 0);
}

TEST_F(BrushRendererTest, EveryPassOfASequenceDrawsAndAMisfitTargetStartsFresh)
{
    auto sheet = makeTestSheet();
    ImagePtr source(new SxImageRgbaBytes(30, 10));
    source->fill(blue);
    // Sprites 6 wide at these positions cover x 2 to 7, 12 to 17 and 22 to 27. They never overlap,
    // so each sampled pixel belongs to a single pass.
    const int positions[3] = {2, 12, 22};

    for (bool sourceCopy : {false, true})
    {
        SCOPED_TRACE(sourceCopy ? "source copy" : "plain");
        BrushRenderer plain(sheet.get());
        BrushRendererSrcCopy copy(sheet.get());
        ImagePtr canvas(new SxImageRgbaBytes(30, 10));
        // One list per pass, each with only its own stamp. Earlier stamps can therefore reach the
        // canvas only through the target kept between calls.
        OwnedSprites sprites[3];
        for (int pass = 0; pass < 3; ++pass)
        {
            sprites[pass].add(*sheet, 0, float(positions[pass]), 2, 6, 6, 0, red);
            // The first pass clears, the middle one neither clears nor finishes, and the last one
            // closes the target.
            const bool fresh = pass == 0, finish = pass == 2;
            const juce::Result result = sourceCopy
                                            ? copy.render(*canvas, *source, sprites[pass].list, nullptr, fresh, finish)
                                            : plain.render(*canvas, sprites[pass].list, nullptr, fresh, finish);
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            // The canvas holds every stamp drawn so far.
            for (int drawn = 0; drawn <= pass; ++drawn)
                EXPECT_EQ(canvas->getPixel(positions[drawn] + 3, 5).toPacked(), sourceCopy ? blue : red)
                    << "pass " << pass << ", stamp " << drawn;
            // The target stays open after passes 0 and 1 and is released after pass 2.
            EXPECT_EQ(sourceCopy ? copy.hasTarget() : plain.hasTarget(), !finish);
        }

        // A target of 30 x 10 is left open; a canvas of another size starts a fresh target, and so
        // does a call without a target.
        OwnedSprites one;
        one.add(*sheet, 0, 1, 1, 4, 4, 0, red);
        auto renderOn = [&](SxImageRgbaBytes& c, bool fresh, bool finish)
        {
            return sourceCopy ? copy.render(c, *source, one.list, nullptr, fresh, finish)
                              : plain.render(c, one.list, nullptr, fresh, finish);
        };
        ASSERT_TRUE(renderOn(*canvas, true, false).wasOk());
        ImagePtr other(new SxImageRgbaBytes(12, 20));
        other->fill(sxPackColour(255, 0, 255, 0));
        // Asks to continue, but the open target is 30 x 10 and this canvas 12 x 20. Had the green
        // fill or anything older survived, the bounds would be wider than the stamp's 1 to 4.
        ASSERT_TRUE(renderOn(*other, false, true).wasOk());
        EXPECT_EQ(alphaBounds(*other), (std::array<int, 4>{1, 1, 4, 4}));
        ImagePtr third(new SxImageRgbaBytes(8, 8));
        // The call before finished its sequence, so there is nothing to continue and a new target
        // is started although fresh is false.
        ASSERT_TRUE(renderOn(*third, false, true).wasOk());
        EXPECT_EQ(alphaBounds(*third), (std::array<int, 4>{1, 1, 4, 4}));
    }
}

TEST_F(BrushRendererTest, SourceCopyRevealsTheSourceStretchedOverTheCanvas)
{
    auto sheet = makeTestSheet();
    // Two texels over 40 pixels make each 20 wide, which puts their centres at 10 and 30, with a
    // blend from red to blue between them.
    ImagePtr source(new SxImageRgbaBytes(2, 1));
    source->setPixel(red, 0, 0);
    source->setPixel(blue, 1, 0);
    OwnedSprites sprites;
    // Covers the whole canvas, so every pixel shows the source. The green is there to prove that
    // the sprite's colour has no effect.
    sprites.add(*sheet, 0, 0, 0, 40, 20, 0, sxPackColour(255, 0, 255, 0)).setOpacity(1.0f);
    BrushRendererSrcCopy renderer(sheet.get());
    ImagePtr canvas(new SxImageRgbaBytes(40, 20));
    ASSERT_TRUE(renderer.render(*canvas, *source, sprites.list, nullptr, true, true).wasOk());
    // Texel centres at x = 10 and 30; clamped beyond them.
    EXPECT_EQ(canvas->getPixel(3, 10).toPacked(), red);
    EXPECT_EQ(canvas->getPixel(36, 10).toPacked(), blue);
    const SxPixel middle = canvas->getPixel(20, 10);
    // The centre of pixel 20 lies at 20.5, which is 0.525 of the way from 10 to 30: about 121 red
    // and 134 blue. The tolerance of 12 around 128 takes in both.
    EXPECT_NEAR(middle.r, 128, 12);
    EXPECT_NEAR(middle.b, 128, 12);
    EXPECT_EQ(middle.g, 0) << "the sprite's own colour is not used";
    EXPECT_EQ(middle.a, 255);
}
