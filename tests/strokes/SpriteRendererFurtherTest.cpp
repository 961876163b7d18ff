// The colour-brush, relief and spill batch renderers: what each does to a stamp, and that the spill
// renderer's tiles equal one piece.
#include "strokes/SpriteRenderPath.h"
#include "strokes/SpriteRendererColorBrush.h"
#include "strokes/SpriteRendererRelief.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr uint32_t white = sxPackColour(255, 255, 255, 255);

ImagePtr renderWith(SpriteRendererVBOTextured& renderer, SpriteList& list, int width, int height,
                    juce::Result* result = nullptr)
{
    ImagePtr canvas(new SxImageRgbaBytes(width, height));
    const juce::Result r = renderer.render(*canvas, list, width, height, true, nullptr, true, true, 0.0f, 1.0f);
    if (result != nullptr)
        *result = r;
    else
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    return canvas;
}

/** A 64 x 64 plateau of alpha in opaque-white colour: 1 inside radius 21.5, falling to 0 at radius 24
    over 2.5 texels (as steep as the grain of a real stamp), one entry "hill". */
std::unique_ptr<SpriteSheet> makeHillSheet()
{
    auto* atlas = new SxImageRgbaBytes(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float r = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f);
            const float alpha = std::clamp((24.0f - r) / 2.5f, 0.0f, 1.0f);
            atlas->setPixel(sxPackColour(uint8_t(alpha * 255.0f + 0.5f), 255, 255, 255), x, y);
        }
    auto sheet = std::make_unique<SpriteSheet>();
    sheet->load(atlas, makeSheetDescription({{"hill", 0, 0, 64, 64}}), 1.0f);
    return sheet;
}

/** A spill renderer that notes the photo of every pass. */
class SpillProbe : public SpriteRendererVBOTextured_Spill
{
public:
    using SpriteRendererVBOTextured_Spill::SpriteRendererVBOTextured_Spill;
    struct Pass
    {
        int width, height;
        bool texture;
    };
    std::vector<Pass> passes;

    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override
    {
        SpriteRendererVBOTextured_Spill::setExtraUniforms(canvas, freshTarget);
        const SxImageRgbaBytes* photo = getPhotoSource().getPassPhoto();
        passes.push_back(
            {photo != nullptr ? photo->width : 0, photo != nullptr ? photo->height : 0, getPhotoSource().hasTexture()});
    }
};

int largestDifference(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    int largest = 0;
    for (size_t i = 0; i < size_t(a.width) * size_t(a.height) * 4; ++i)
        largest = std::max(largest, std::abs(int(a.data[i]) - int(b.data[i])));
    return largest;
}
} // namespace

using SpriteRendererFurther = GpuTest;

TEST_F(SpriteRendererFurther, ColourBrushPullsTheStampsColoursTowardsTheSpriteColourBySepia)
{
    // A two-colour stamp: red, alpha 200, on the left; green, opaque, on the right.
    auto* atlas = new SxImageRgbaBytes(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            atlas->setPixel(x < 8 ? sxPackColour(200, 255, 0, 0) : sxPackColour(255, 0, 255, 0), x, y);
    SpriteSheet sheet;
    sheet.load(atlas, makeSheetDescription({{"two", 0, 0, 16, 16}}), 1.0f);
    OwnedSprites sprites;
    sprites.add(sheet, 0, 0, 0, 32, 32, 0, sxPackColour(255, 0, 0, 255)).setOpacity(0.5f);

    struct Case
    {
        float sepia;
        const SxImageAlphaByte* paper;
        SxPixel left, right; // at (4, 16) and (28, 16)
    };
    MaskPtr blankPaper = makeUniformMask(8, 8, 0); // darkness 1: no effect at texture strength 0
    const Case cases[] = {
        {0.0f, nullptr, {100, 255, 0, 0}, {128, 0, 255, 0}},
        {1.0f, nullptr, {100, 0, 0, 255}, {128, 0, 0, 255}},
        {0.0f, blankPaper.get(), {100, 255, 0, 0}, {128, 0, 255, 0}},
        {1.0f, blankPaper.get(), {100, 0, 0, 255}, {128, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sepia " << c.sepia << (c.paper != nullptr ? " with paper" : ""));
        SpriteRendererColorBrush renderer(&sheet, c.sepia, c.paper, 1.0f);
        ImagePtr canvas = renderWith(renderer, sprites.list, 32, 32);
        for (const auto& [x, expected] : {std::pair{4, c.left}, std::pair{28, c.right}})
        {
            const SxPixel p = canvas->getPixel(x, 16);
            EXPECT_NEAR(p.a, expected.a, 2) << x;
            EXPECT_NEAR(p.r, expected.r, 2) << x;
            EXPECT_NEAR(p.g, expected.g, 2) << x;
            EXPECT_NEAR(p.b, expected.b, 2) << x;
        }
    }
}

TEST_F(SpriteRendererFurther, ReliefDepthZeroIsFlatAndDepthOneLightsTheSideFacingTheLight)
{
    auto sheet = makeHillSheet();
    MaskPtr paper = makeNoiseMask(32, 32, 9);
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 16, 16, 96, 96, 0, sxPackColour(255, 128, 128, 128)).setTextureStrength(0.2f);
    sprites.add(*sheet, 0, 100, 40, 64, 64, 0.6f, sxPackColour(255, 90, 140, 60)).setTextureStrength(0.8f);

    SpriteRendererVBOTextured plainRenderer(sheet.get(), paper.get(), 1.0f);
    ImagePtr plain = renderWith(plainRenderer, sprites.list, 180, 128);

    // Depth 0: normalised height 10000, almost flat; light from the right (azimuth 90).
    SpriteRendererVBOTextured_Depth flatRenderer(sheet.get(), paper.get(), 1.0f, 90.0f, 45.0f, 0.0f, white);
    ImagePtr flat = renderWith(flatRenderer, sprites.list, 180, 128);
    EXPECT_LE(largestDifference(*plain, *flat), 2);

    // Depth 1: normalised height 25; the right flank of the first hill faces the light. Its edge
    // (atlas radius 21.5 to 24) lies 32 to 36 pixels from the centre at this size.
    SpriteRendererVBOTextured_Depth steepRenderer(sheet.get(), paper.get(), 1.0f, 90.0f, 45.0f, 1.0f, white);
    ImagePtr lit = renderWith(steepRenderer, sprites.list, 180, 128);
    const int cy = 16 + 48;
    for (int dx : {33, 34})
    {
        const SxPixel rightLit = lit->getPixel(64 + dx, cy), rightPlain = plain->getPixel(64 + dx, cy);
        const SxPixel leftLit = lit->getPixel(64 - dx, cy), leftPlain = plain->getPixel(64 - dx, cy);
        EXPECT_GT(rightLit.r, rightPlain.r + 10) << dx;
        EXPECT_LT(leftLit.r, leftPlain.r - 10) << dx;
        EXPECT_EQ(rightLit.a, rightPlain.a) << "alpha is not lit";
        EXPECT_EQ(leftLit.a, leftPlain.a);
    }
    // Top and bottom flanks are lit alike: the light lies in the picture's x direction.
    EXPECT_NEAR(lit->getPixel(64, cy - 34).r, lit->getPixel(64, cy + 34).r, 3);
    EXPECT_NEAR(lit->getPixel(64, cy).r, plain->getPixel(64, cy).r, 2) << "the flat top is not lit";
}

TEST_F(SpriteRendererFurther, ReliefWithoutPaperDrawsNothing)
{
    auto sheet = makeHillSheet();
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 0, 0, 32, 32, 0, white);
    SpriteRendererVBOTextured_Depth renderer(sheet.get(), nullptr, 1.0f, 90.0f, 45.0f, 1.0f, white);
    ImagePtr canvas(new SxImageRgbaBytes(32, 32));
    canvas->fill(sxPackColour(255, 1, 2, 3));
    const juce::Result result = renderer.render(*canvas, sprites.list, 32, 32, true, nullptr, true, true, 0.0f, 1.0f);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(canvas->getPixel(16, 16).toPacked(), sxPackColour(255, 1, 2, 3));
}

TEST_F(SpriteRendererFurther, SpillWithoutPhotoIsTheReliefAndBindsNoPhoto)
{
    const ScopedSpriteRenderPath throughGl(SpriteRenderPath::gpu); // the GL passes' photo textures
    // On a canvas whose larger side is 1024 the spill renderer's depth term equals the relief's.
    auto sheet = makeHillSheet();
    MaskPtr paper = makeNoiseMask(32, 32, 4);
    OwnedSprites sprites;
    for (int i = 0; i < 12; ++i)
        sprites.add(*sheet, 0, float(i * 85), 2, 60, 60, float(i) * 0.5f, sxPackColour(255, 120, 90, 60))
            .setTextureStrength(float(i) / 12.0f);
    SpriteRendererVBOTextured_Depth relief(sheet.get(), paper.get(), 1.0f, 135.0f, 40.0f, 0.8f, white);
    SpillProbe spill(sheet.get(), paper.get(), 1.0f, nullptr, 1.0f, 135.0f, 40.0f, 0.8f, white);
    ImagePtr a = renderWith(relief, sprites.list, 1024, 64);
    ImagePtr b = renderWith(spill, sprites.list, 1024, 64);
    EXPECT_TRUE(a->equals(*b));
    ASSERT_EQ(spill.passes.size(), 1u);
    EXPECT_EQ(spill.passes[0].width, 0);
    EXPECT_FALSE(spill.passes[0].texture);
}

TEST_F(SpriteRendererFurther, SpillFadesWhereThePhotoIsBrighterThanTheStrokesAnchor)
{
    const ScopedSpriteRenderPath throughGl(SpriteRenderPath::gpu); // the GL passes' photo textures
    // k2 = 0: the stamp stays where the photo is black (k1 = 0) and goes where it is white (k1 = 1).
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(8, 8, 0);
    ImagePtr photo(new SxImageRgbaBytes(64, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            photo->setPixel(x < 32 ? sxPackColour(255, 0, 0, 0) : white, x, y);
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 0, 0, 64, 32, 0, sxPackColour(255, 40, 40, 40)).setOptions(0.0f, 0, 0);
    SpillProbe spill(sheet.get(), paper.get(), 1.0f, photo.get(), 1.0f, 90.0f, 45.0f, 0.0f, white);
    ImagePtr canvas = renderWith(spill, sprites.list, 64, 32);
    for (int y : {4, 16, 28})
    {
        EXPECT_GT(canvas->getPixel(8, y).a, 250);
        EXPECT_GT(canvas->getPixel(28, y).a, 250);
        EXPECT_EQ(canvas->getPixel(36, y).a, 0);
        EXPECT_EQ(canvas->getPixel(60, y).a, 0);
    }
    ASSERT_EQ(spill.passes.size(), 1u);
    EXPECT_TRUE(spill.passes[0].texture);
}

TEST_F(SpriteRendererFurther, SpillTilesEqualOnePieceAndCropThePhotoInProportion)
{
    const ScopedSpriteRenderPath throughGl(SpriteRenderPath::gpu); // the GL passes' photo textures
    // 4100 x 16 is two tiles of the default size; a photo of half the width is cut in half-size
    // pieces. Solid stamps (a flat relief), so that what differs between the paths is where the
    // photo and the paper are sampled: a steep relief would magnify sub-pixel rounding anywhere.
    auto sheet = makeTestSheet();
    MaskPtr paper = makeNoiseMask(64, 64, 21);
    ImagePtr photo(new SxImageRgbaBytes(2050, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2050; ++x)
            photo->setPixel(sxPackColour(255, uint8_t(x / 9), uint8_t(255 - x / 9), uint8_t(y * 30)), x, y);
    OwnedSprites sprites;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 600; ++i)
    {
        Sprite& s = sprites.add(*sheet, 0, unit(random) * 4100.0f - 10.0f, unit(random) * 16.0f - 10.0f, 24, 24,
                                unit(random) * 6.28f, sxPackColour(255, 60, 50, 40));
        s.setOptions(unit(random), 0, 0);
        s.setTextureStrength(unit(random));
    }
    // Stamps across the tile edge at x = 4000.
    for (int i = 0; i < 8; ++i)
        sprites.add(*sheet, 0, 3988.0f + float(i), float(i), 24, 24, 0.3f * float(i), sxPackColour(255, 20, 20, 20));

    SpillProbe whole(sheet.get(), paper.get(), 1.0f, photo.get(), 0.7f, 120.0f, 50.0f, 0.6f, white);
    whole.setMaxTileSize(8192);
    SpillProbe tiled(sheet.get(), paper.get(), 1.0f, photo.get(), 0.7f, 120.0f, 50.0f, 0.6f, white);
    ImagePtr one = renderWith(whole, sprites.list, 4100, 16);
    ImagePtr two = renderWith(tiled, sprites.list, 4100, 16);
    ASSERT_EQ(whole.passes.size(), 1u);
    EXPECT_EQ(whole.passes[0].width, 2050);
    ASSERT_EQ(tiled.passes.size(), 2u);
    expectSameUpToEdgeRounding(*one, *two, 4000);

    // Tiles of 64 over a 256 x 64 canvas with a 128 x 32 photo: crops of 32 x 32 and the margin.
    ImagePtr halfPhoto(new SxImageRgbaBytes(128, 32));
    halfPhoto->fill(white);
    SpillProbe small(sheet.get(), paper.get(), 1.0f, halfPhoto.get(), 0.7f, 120.0f, 50.0f, 0.6f, white);
    small.setMaxTileSize(64);
    renderWith(small, sprites.list, 256, 64);
    ASSERT_EQ(small.passes.size(), 4u);
    for (const auto& pass : small.passes)
    {
        EXPECT_GE(pass.width, 32);
        EXPECT_LE(pass.width, 32 + 5);
        EXPECT_EQ(pass.height, 32);
    }
}
