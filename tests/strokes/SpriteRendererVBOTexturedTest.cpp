#include "strokes/SpriteRendererVBOTextured.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <random>

namespace
{
constexpr uint32_t solidRed = sxPackColour(255, 255, 0, 0);

/** Renders the list into a fresh canvas of the size with the batch renderer. */
ImagePtr renderBatch(SpriteSheet& sheet, SpriteList& list, int width, int height,
                     const SxImageAlphaByte* paper = nullptr, const SxImageRgbaBytes* background = nullptr,
                     int maxTileSize = 4000)
{
    ImagePtr canvas(new SxImageRgbaBytes(width, height));
    SpriteRendererVBOTextured renderer(&sheet, paper, 1.0f);
    renderer.setMaxTileSize(maxTileSize);
    renderer.render(*canvas, list, width, height, true, background, true, true, 0.0f, 1.0f);
    return canvas;
}

/** Random sprites over the canvas, many of them across the given vertical and horizontal lines. */
void addScatteredSprites(OwnedSprites& sprites, const SpriteSheet& sheet, int count, int width, int height, float lineX,
                         float lineY, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const float w = 4.0f + unit(random) * 30.0f, h = 3.0f + unit(random) * 12.0f;
        float cx = unit(random) * float(width), cy = unit(random) * float(height);
        if (i % 3 == 0)
            cx = lineX + (unit(random) - 0.5f) * 20.0f;
        if (i % 4 == 0)
            cy = lineY + (unit(random) - 0.5f) * 20.0f;
        const uint32_t colour =
            sxPackColour(uint8_t(128 + random() % 128), uint8_t(random()), uint8_t(random()), uint8_t(random()));
        Sprite& s = sprites.add(sheet, int(random() % 2), cx - w / 2, cy - h / 2, w, h, unit(random) * 6.3f, colour);
        s.setOpacity(0.4f + unit(random) * 0.6f);
        s.setTextureStrength(unit(random));
    }
}
} // namespace

using SpriteRendererVBOTexturedTest = GpuTest;

TEST_F(SpriteRendererVBOTexturedTest, OneSpriteCoversItsQuad)
{
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 20.0f, 12.0f, 10.0f, 6.0f, 0.0f, solidRed);
    ImagePtr canvas = renderBatch(*sheet, sprites.list, 64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 20 && x < 30 && y >= 12 && y < 18;
            ASSERT_EQ(canvas->getPixel(x, y).toPacked(), inside ? solidRed : 0u) << x << "," << y;
        }
}

TEST_F(SpriteRendererVBOTexturedTest, PositiveOrientationTurnsClockwiseOnTheCanvas)
{
    // Entry 1 is opaque in its left half. A quarter turn about the centre (25, 15) makes the
    // 10 x 6 quad stand 6 x 10 and, with y growing downwards, brings its left half to the top.
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    sprites.add(*sheet, 1, 20.0f, 12.0f, 10.0f, 6.0f, 1.5707963f, solidRed);
    ImagePtr canvas = renderBatch(*sheet, sprites.list, 64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool footprint = x >= 22 && x < 28 && y >= 10 && y < 20;
            const SxPixel p = canvas->getPixel(x, y);
            if (!footprint)
            {
                ASSERT_EQ(p.toPacked(), 0u) << x << "," << y;
            }
            else if (y < 14)
            {
                ASSERT_EQ(p.toPacked(), solidRed) << x << "," << y;
            }
            else if (y >= 16)
            {
                ASSERT_EQ(p.a, 0) << x << "," << y;
            }
        }
}

TEST_F(SpriteRendererVBOTexturedTest, StampsCompositeOverEachOtherAndTheBackground)
{
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 0, 0, 8, 8, 0, sxPackColour(128, 255, 0, 0)); // half-transparent red
    sprites.add(*sheet, 0, 4, 0, 8, 8, 0, sxPackColour(128, 0, 255, 0)); // half-transparent green
    ImagePtr background(new SxImageRgbaBytes(16, 8));
    for (int x = 8; x < 16; ++x)
        for (int y = 0; y < 8; ++y)
            background->setPixel(sxPackColour(255, 0, 0, 255), x, y); // opaque blue on the right half

    ImagePtr canvas = renderBatch(*sheet, sprites.list, 16, 8, nullptr, background.get());
    const struct
    {
        int x;
        int a, r, g, b;
    } expected[] = {
        {1, 128, 255, 0, 0},   // red alone over transparent
        {5, 192, 85, 170, 0},  // green over red: the "over" operator, straight colour read back
        {9, 255, 0, 128, 127}, // green over opaque blue
        {14, 255, 0, 0, 255},  // background only
    };
    for (const auto& e : expected)
    {
        const SxPixel p = canvas->getPixel(e.x, 3);
        EXPECT_NEAR(p.a, e.a, 1) << e.x;
        EXPECT_NEAR(p.r, e.r, 1) << e.x;
        EXPECT_NEAR(p.g, e.g, 1) << e.x;
        EXPECT_NEAR(p.b, e.b, 1) << e.x;
    }
}

TEST_F(SpriteRendererVBOTexturedTest, EverySpriteIsDrawnAcrossBatchBoundaries)
{
    // Each sprite fills its own 2 x 2 cell with a colour that names it; null entries are skipped.
    // "Sparse first batch" puts 1999 nulls into the first batch, so a later batch holds more
    // sprites than the first.
    const struct
    {
        const char* name;
        int sprites;
        int nullsAfterFirst;
    } cases[] = {{"one batch", 2000, 0}, {"one more", 2001, 0}, {"sparse first batch", 2001, 1999}, {"three", 4001, 0}};

    auto sheet = makeTestSheet();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int columns = 64;
        const int rows = (c.sprites + columns - 1) / columns;
        OwnedSprites sprites;
        auto colourOf = [](int i) { return sxPackColour(255, uint8_t(i), uint8_t(i >> 8), 0x55); };
        for (int i = 0; i < c.sprites; ++i)
        {
            sprites.add(*sheet, 0, float(2 * (i % columns)), float(2 * (i / columns)), 2, 2, 0, colourOf(i));
            if (i == 0)
                sprites.list.insert(sprites.list.end(), size_t(c.nullsAfterFirst), nullptr);
        }
        ImagePtr canvas = renderBatch(*sheet, sprites.list, 2 * columns, 2 * rows);
        int missing = 0;
        for (int i = 0; i < c.sprites; ++i)
            for (int k = 0; k < 4; ++k)
                missing +=
                    canvas->getPixel(2 * (i % columns) + k % 2, 2 * (i / columns) + k / 2).toPacked() != colourOf(i);
        EXPECT_EQ(missing, 0);
    }
}

TEST_F(SpriteRendererVBOTexturedTest, OneListEqualsTheSameSpritesDrawnInTwoRenders)
{
    // The 2001st sprite (the second batch) lands on top of the 2000th, exactly as when it is drawn
    // in a render of its own over the first result.
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    std::mt19937 random(3);
    for (int i = 0; i < 2001; ++i)
        sprites.add(*sheet, 0, float(random() % 90), float(random() % 50), 10, 10, 0,
                    sxPackColour(255, uint8_t(random()), uint8_t(random()), uint8_t(random())));
    ImagePtr together = renderBatch(*sheet, sprites.list, 100, 60);

    SpriteList first(sprites.list.begin(), sprites.list.begin() + 2000);
    SpriteList last(sprites.list.begin() + 2000, sprites.list.end());
    ImagePtr part = renderBatch(*sheet, first, 100, 60);
    ImagePtr apart = renderBatch(*sheet, last, 100, 60, nullptr, part.get());
    EXPECT_TRUE(apart->equals(*together));

    // One renderer, two passes over the same canvas without a background: the second replaces the
    // first with the same picture.
    ImagePtr again(new SxImageRgbaBytes(100, 60));
    SpriteRendererVBOTextured renderer(sheet.get(), nullptr, 1.0f);
    renderer.render(*again, sprites.list, 100, 60, true, nullptr, true, true, 0.0f, 1.0f);
    renderer.render(*again, sprites.list, 100, 60, true, nullptr, true, true, 0.0f, 1.0f);
    EXPECT_TRUE(again->equals(*together));
}

TEST_F(SpriteRendererVBOTexturedTest, TiledRenderEqualsOnePieceAndRestoresTranslations)
{
    auto sheet = makeTestSheet();
    MaskPtr paper = makeNoiseMask(37, 29, 11);
    const struct
    {
        const char* name;
        int width, height, tile;
        float lineX, lineY;
    } cases[] = {{"wider than a tile", 4100, 16, 4000, 4000, 8}, {"wider and taller", 300, 200, 128, 128, 128}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedSprites sprites;
        addScatteredSprites(sprites, *sheet, 600, c.width, c.height, c.lineX, c.lineY, 21);
        std::vector<SxPoint> before;
        for (const Sprite* s : sprites.list)
            before.push_back(s->translation);

        ImagePtr whole = renderBatch(*sheet, sprites.list, c.width, c.height, paper.get(), nullptr, 8192);
        ImagePtr tiled = renderBatch(*sheet, sprites.list, c.width, c.height, paper.get(), nullptr, c.tile);
        expectSameUpToEdgeRounding(*whole, *tiled, c.tile);

        for (size_t i = 0; i < sprites.list.size(); ++i)
        {
            EXPECT_EQ(sprites.list[i]->translation.x, before[i].x);
            EXPECT_EQ(sprites.list[i]->translation.y, before[i].y);
        }
    }
}

TEST_F(SpriteRendererVBOTexturedTest, EmptyListGivesTheBackgroundOrTransparency)
{
    auto sheet = makeTestSheet();
    SpriteList empty = {nullptr};
    ImagePtr canvas(new SxImageRgbaBytes(8, 8));
    canvas->fill(solidRed);
    SpriteRendererVBOTextured renderer(sheet.get(), nullptr, 1.0f);
    renderer.render(*canvas, empty, 8, 8, true, nullptr, true, true, 0, 1);
    EXPECT_EQ(canvas->findAlphaBoundsAbove(0), SxRect(8, 8, 0, 0));

    ImagePtr background = makeNoiseImage(8, 8, 4);
    for (int i = 0; i < 64; ++i)
        background->data[i * 4] = 255;
    renderer.render(*canvas, empty, 8, 8, true, background.get(), true, true, 0, 1);
    EXPECT_TRUE(canvas->equals(*background));
    EXPECT_NEAR(renderer.getSizeScale(), 8.0f / 1024.0f, 1e-7f);
}

TEST_F(SpriteRendererVBOTexturedTest, PaperModulatesAlphaByTextureStrength)
{
    // Paper value 191 is darkness 1 - 191/255 = 0.251. Strength 0 ignores the paper; 0.7 gives
    // min(contrast(0.251, 0.0875) x 1.65, 1) = 0.378; at 0.175, halfway to full effect, the factor
    // is 0.5 + 0.5 x 0.378 x ... = (1 - t) + t x min(contrast(paper, s / 8) (2 - s / 2), 1).
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(16, 16, 191);
    const float darkness = 1.0f - 191.0f / 255.0f;
    for (float strength : {0.0f, 0.175f, 0.7f})
    {
        SCOPED_TRACE(strength);
        OwnedSprites sprites;
        sprites.add(*sheet, 0, 0, 0, 8, 8, 0, solidRed).setTextureStrength(strength);
        ImagePtr canvas = renderBatch(*sheet, sprites.list, 8, 8, paper.get());
        const float t = std::min(strength / 0.35f, 1.0f);
        const float contrast = (darkness - 0.5f) * (strength * 0.125f + 1.0f) + 0.5f;
        const float factor = (1.0f - t) + t * std::min(contrast * (1.0f + (1.0f - strength * 0.5f)), 1.0f);
        EXPECT_NEAR(canvas->getPixel(4, 4).a, factor * 255.0f, 1.0f);
        EXPECT_EQ(canvas->getPixel(4, 4).r, 255);
    }
}
