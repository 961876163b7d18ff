/*
 * Renders stamps through the charcoal renderer and compares the canvas alpha with values worked
 * out by hand, or one render with another. The tests fill a CharcoalSetup, and renderCharcoal
 * builds a new renderer from it for each call, so no renderer state passes between renders. Two
 * effects are separated: paper darkness scales the alpha, and a photo fades strokes whose anchor
 * brightness differs from it. The later tests repeat renders with small tiles, where paper and
 * photo must stay aligned with the whole canvas.
 */
#include "strokes/SpriteRendererCharcoal.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <cmath>
#include <random>

namespace
{
constexpr uint32_t opaqueBlack = sxPackColour(255, 0, 0, 0);

// Settings for one render. The pointers are borrowed, so the paper and photo must outlive the
// renderCharcoal call; a null photo means there is none.
struct CharcoalSetup
{
    const SxImageAlphaByte* paper = nullptr;
    float paperScale = 1.0f;
    SxPoint offset;
    const SxImageRgbaBytes* photo = nullptr;
    float spill = 0.0f;
    // A canvas side longer than this is rendered in several tiles.
    int maxTileSize = 4000;
};

ImagePtr renderCharcoal(SpriteSheet& sheet, SpriteList& list, int width, int height, const CharcoalSetup& setup)
{
    ImagePtr canvas(new SxImageRgbaBytes(width, height));
    SpriteRendererCharcoal renderer(&sheet, setup.paper, setup.paperScale, setup.offset.x, setup.offset.y, setup.photo,
                                    setup.spill);
    renderer.setMaxTileSize(setup.maxTileSize);
    renderer.render(*canvas, list, width, height, true, nullptr, true, true, 0.0f, 1.0f);
    // Rendering in tiles must leave the caller's own photo as the source, even when it is null or
    // empty.
    EXPECT_EQ(renderer.getSourcePhoto(), setup.photo);
    return canvas;
}

/** The photo brightness the charcoal fade compares: sqrt(0.241 r^2 + 0.691 g^2 + 0.068 b^2). */
float brightnessOf(uint8_t r, uint8_t g, uint8_t b)
{
    // The weights add up to 1, so a grey gives its own level: 120 in all channels is 120 / 255 =
    // 0.47.
    const float fr = r / 255.0f, fg = g / 255.0f, fb = b / 255.0f;
    return std::sqrt(0.241f * fr * fr + 0.691f * fg * fg + 0.068f * fb * fb);
}

/** A photo with a smooth colour gradient (so a misplaced crop shows) and opaque alpha. */
ImagePtr makeGradientPhoto(int width, int height)
{
    // Blue changes with every pixel, while red over 4100 columns changes only about every 16. The
    // max() in the divisors keeps a photo one pixel wide or high from dividing by zero.
    ImagePtr photo(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo->setPixel(sxPackColour(255, uint8_t(x * 255 / std::max(width - 1, 1)),
                                         uint8_t(y * 255 / std::max(height - 1, 1)), uint8_t((x + y) % 256)),
                            x, y);
    return photo;
}

// Pulls strokes towards the lines x = lineX and y = lineY so that many cross a tile edge. Even i
// lies within 15 pixels of the first line, multiples of 3 within 15 of the second, so i = 6 lands
// near the crossing and i = 1 anywhere on the canvas.
void addStrokesAroundLines(OwnedSprites& sprites, const SpriteSheet& sheet, int count, int width, int height,
                           float lineX, float lineY, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const float w = 6.0f + unit(random) * 40.0f, h = 3.0f + unit(random) * 10.0f;
        float cx = unit(random) * float(width), cy = unit(random) * float(height);
        if (i % 2 == 0)
            cx = lineX + (unit(random) - 0.5f) * 30.0f;
        if (i % 3 == 0)
            cy = lineY + (unit(random) - 0.5f) * 30.0f;
        // The sprite is placed by its corner, hence the half sizes taken off the centre. Alpha
        // runs from 160 to 255, so it cannot wrap in the uint8_t.
        Sprite& s = sprites.add(sheet, int(random() % 2), cx - w / 2, cy - h / 2, w, h, unit(random) * 6.3f,
                                sxPackColour(uint8_t(160 + random() % 96), uint8_t(random() % 80), 40, 20));
        s.setTextureStrength(unit(random));
        // The first option is the anchor brightness that the spill compares with the photo.
        s.setOptions(unit(random), 0, 0);
    }
}
} // namespace

using SpriteRendererCharcoalTest = GpuTest;

TEST_F(SpriteRendererCharcoalTest, PaperDarknessScalesAlphaByTextureStrength)
{
    // Darkness 1 - 191/255 = 0.251; strength s gives min(0.251 (0.1 + 0.9 s) / 0.35, 1).
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(16, 16, 191);
    const float darkness = 1.0f - 191.0f / 255.0f;
    for (float strength : {0.0f, 0.25f, 1.0f})
    {
        SCOPED_TRACE(strength);
        OwnedSprites sprites;
        sprites.add(*sheet, 0, 0, 0, 8, 8, 0, opaqueBlack).setTextureStrength(strength);
        CharcoalSetup setup;
        setup.paper = paper.get();
        ImagePtr canvas = renderCharcoal(*sheet, sprites.list, 8, 8, setup);
        // Strengths 0, 0.25 and 1 give alphas of about 18, 59 and 183, so the upper limit of 1 is
        // not reached here.
        EXPECT_NEAR(canvas->getPixel(3, 3).a, std::min(darkness * (0.1f + 0.9f * strength) / 0.35f, 1.0f) * 255.0f,
                    1.0f);
    }
}

TEST_F(SpriteRendererCharcoalTest, PaperGrainIsAnchoredToTheCanvasByTheOffset)
{
    // A paper with one dark column at x = 5: the stamp shows only there, shifted by the offset.
    auto sheet = makeTestSheet();
    // White paper has darkness 0 and hides the stamp; the black column has darkness 1, which at
    // strength 1 gives 1 / 0.35, capped to full alpha.
    MaskPtr paper = makeUniformMask(16, 4, 255);
    for (int y = 0; y < 4; ++y)
        paper->data[y * 16 + 5] = 0;
    for (float offset : {0.0f, 3.0f})
    {
        SCOPED_TRACE(offset);
        OwnedSprites sprites;
        sprites.add(*sheet, 0, 0, 0, 16, 4, 0, opaqueBlack).setTextureStrength(1.0f);
        CharcoalSetup setup;
        setup.paper = paper.get();
        setup.offset = {offset, 0.0f};
        ImagePtr canvas = renderCharcoal(*sheet, sprites.list, 16, 4, setup);
        // Canvas column x shows paper column x + offset, so an offset of 3 moves the dark column
        // from 5 to 2.
        const int darkColumn = 5 - int(offset);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(canvas->getPixel(x, 1).a, x == darkColumn ? 255 : 0) << x;
    }
}

TEST_F(SpriteRendererCharcoalTest, SpillFadesStrokesWherePhotoBrightnessDiffers)
{
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(8, 8, 0); // full darkness: the paper leaves alpha alone
    ImagePtr photo(new SxImageRgbaBytes(8, 8));
    photo->fill(sxPackColour(255, 120, 120, 120));
    const float k1 = brightnessOf(120, 120, 120);

    const struct
    {
        const char* name;
        float spill;
        // Lies above the photo's 0.47 in some cases and below it in another, since a difference in
        // either direction must fade the stroke.
        float anchor;
        // Follows 1 - 1.65 x spill x difference, not below 0. A difference of 0.2 leaves 0.67 at
        // full spill and 0.835 at half; the removing case exceeds 1 / 1.65 by 0.01, so its fade
        // passes 1 and has to be clamped.
        float expectedAlpha;
    } cases[] = {
        {"no spill: the photo has no say", 0.0f, 0.0f, 1.0f},
        {"same brightness keeps the stroke", 1.0f, k1, 1.0f},
        {"a difference of 0.2 fades it by 0.33", 1.0f, k1 + 0.2f, 1.0f - 0.2f * 1.65f},
        {"a difference of 1 / 1.65 removes it", 1.0f, k1 - 1.0f / 1.65f - 0.01f, 0.0f},
        {"half the spill, half the fade", 0.5f, k1 + 0.2f, 1.0f - 0.2f * 1.65f * 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedSprites sprites;
        Sprite& s = sprites.add(*sheet, 0, 0, 0, 8, 8, 0, opaqueBlack);
        s.setTextureStrength(1.0f);
        s.setOptions(c.anchor, 0, 0);
        CharcoalSetup setup;
        setup.paper = paper.get();
        setup.photo = photo.get();
        setup.spill = c.spill;
        ImagePtr canvas = renderCharcoal(*sheet, sprites.list, 8, 8, setup);
        EXPECT_NEAR(canvas->getPixel(4, 4).a, c.expectedAlpha * 255.0f, 1.5f);
    }
}

TEST_F(SpriteRendererCharcoalTest, ThePhotoIsStretchedOverTheCanvas)
{
    // A photo half the canvas size, dark on its left half: strokes anchored at the bright value
    // vanish over the canvas's left half.
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(8, 8, 0);
    ImagePtr photo(new SxImageRgbaBytes(20, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            photo->setPixel(x < 10 ? sxPackColour(255, 0, 0, 0) : sxPackColour(255, 255, 255, 255), x, y);
    OwnedSprites sprites;
    Sprite& s = sprites.add(*sheet, 0, 0, 0, 40, 20, 0, opaqueBlack);
    s.setTextureStrength(1.0f);
    s.setOptions(1.0f, 0, 0);
    CharcoalSetup setup;
    setup.paper = paper.get();
    setup.photo = photo.get();
    setup.spill = 1.0f;
    ImagePtr canvas = renderCharcoal(*sheet, sprites.list, 40, 20, setup);
    // Columns 5 and 35 fall on photo columns 2 and 17, well away from the seam, so filtering
    // between black and white cannot affect them.
    EXPECT_EQ(canvas->getPixel(5, 10).a, 0);
    EXPECT_EQ(canvas->getPixel(35, 10).a, 255);
}

TEST_F(SpriteRendererCharcoalTest, TiledRenderEqualsOnePiece)
{
    auto sheet = makeTestSheet();
    // 53 and 41 divide neither 128 nor 4000, so grain that started afresh at a tile edge would not
    // match the single piece.
    MaskPtr paper = makeNoiseMask(53, 41, 7);
    const struct
    {
        const char* name;
        int width, height, tile;
        // With a 1 x 1 photo, the last 100 of 4100 columns cover only a small fraction of a photo
        // pixel, yet that tile must still match.
        int photoWidth, photoHeight; // 0: no photo
    } cases[] = {
        {"wider than a tile, photo at canvas size", 4100, 16, 4000, 4100, 16},
        {"wider and taller, photo of another size", 300, 200, 128, 211, 97},
        {"without a photo", 300, 200, 128, 0, 0},
        {"a photo much smaller than a tile", 4100, 16, 4000, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedSprites sprites;
        // On the 16-pixel-high canvases the line y = 4000 is far below the picture, so every third
        // stroke falls outside it; the other even ones still gather at x = 4000.
        addStrokesAroundLines(sprites, *sheet, 500, c.width, c.height, float(c.tile), float(c.tile), 17);
        ImagePtr photo = c.photoWidth > 0 ? makeGradientPhoto(c.photoWidth, c.photoHeight) : nullptr;
        CharcoalSetup setup;
        setup.paper = paper.get();
        setup.paperScale = 0.75f;
        setup.offset = {13.0f, 7.0f};
        setup.photo = photo.get();
        setup.spill = 0.8f;
        // Larger than any canvas here, so this render is the single piece the tiled one is
        // measured against.
        setup.maxTileSize = 8192;
        ImagePtr whole = renderCharcoal(*sheet, sprites.list, c.width, c.height, setup);
        setup.maxTileSize = c.tile;
        ImagePtr tiled = renderCharcoal(*sheet, sprites.list, c.width, c.height, setup);
        expectSameUpToEdgeRounding(*whole, *tiled, c.tile);
        // Two blank canvases would also compare equal.
        EXPECT_GT(whole->findAlphaBoundsAbove(0).right, float(c.tile)); // something drawn past the tile edge
    }
}

TEST_F(SpriteRendererCharcoalTest, EmptyPhotoSwitchesSpillOff)
{
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(8, 8, 0);
    // Not null but without pixels, so a null check alone would not switch the spill off.
    ImagePtr empty(new SxImageRgbaBytes());
    OwnedSprites sprites;
    Sprite& s = sprites.add(*sheet, 0, 0, 0, 300, 8, 0, opaqueBlack);
    s.setTextureStrength(1.0f);
    s.setOptions(1.0f, 0, 0);
    for (int tile : {4000, 100})
    {
        SCOPED_TRACE(tile);
        CharcoalSetup setup;
        setup.paper = paper.get();
        setup.photo = empty.get();
        setup.spill = 1.0f;
        setup.maxTileSize = tile;
        ImagePtr canvas = renderCharcoal(*sheet, sprites.list, 300, 8, setup);
        // With tiles of 100 this pixel lies in an inner tile. Any black photo brightness used
        // against the anchor of 1 would have removed the stroke.
        EXPECT_EQ(canvas->getPixel(150, 4).a, 255);
    }
}
