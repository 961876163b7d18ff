// The Fill stroke layout and the shared chalk steps, on small synthetic sheets and pictures.
#include "layers/ChalkFillStrokes.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxRandom.h"
#include "layers/ChalkStrokeSteps.h"
#include "tests/layers/ChalkLayoutTestSupport.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace chalk_layout_test;

namespace
{
// Sets only the stroke size. The other fields keep the defaults of ChalkFillSettings, so a test
// that depends on pressure, density or variation must set them itself.
ChalkFillSettings plainSettings(float size)
{
    ChalkFillSettings settings;
    settings.strokeSize = size;
    return settings;
}
} // namespace

// The expected count is columns times rows, each one the canvas side times k times density,
// divided by the smallest extent, cut to a whole number, held at 1 or more, plus 2. At full
// pressure 300 * 1.25 / 20 = 18.75 gives 18 + 2 rows.
TEST(ChalkFillStrokes, GridCountFollowsSmallestExtentPressureAndDensity)
{
    // One 100 x 20 entry fitted into 100 x 100 stays 100 x 20: the smallest extent is 20.
    auto sheet = makeSheet({{100, 20}});
    auto direction = makeDirectionImage(40, 30, 0.0f);
    auto sampling = makeSolid(40, 30, sxPackColour(255, 10, 20, 30));
    struct Case
    {
        float pressure, density;
        int expected;
    } cases[] = {
        {0.0f, 1.0f, (20 + 2) * (15 + 2)}, // 400 / 20 and 300 / 20
        {1.0f, 1.0f, (25 + 2) * (18 + 2)}, // k = 1.25
        {0.0f, 2.0f, (40 + 2) * (30 + 2)}, // twice the density
        {0.0f, 0.001f, (1 + 2) * (1 + 2)}, // less than one step: one column and row
    };
    for (const Case& c : cases)
    {
        ChalkFillSettings settings = plainSettings(100.0f);
        settings.pressure = c.pressure;
        settings.density = c.density;
        ChalkSpriteBatch batch;
        // Reseeded for each case so that a failing case can be repeated alone, whatever ran before
        // it.
        seedSharedRandom(7);
        generateChalkFillSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, 400, 300, settings, nullptr, batch);
        EXPECT_EQ(int(batch.list.size()), c.expected) << c.pressure << " " << c.density;
    }
}

TEST(ChalkFillStrokes, SameSeedRepeatsAnotherSeedDiffers)
{
    // Three entries of different shape let the choice of sheet entry vary with the seed as well as
    // the positions.
    auto sheet = makeSheet({{100, 20}, {80, 30}, {60, 12}});
    auto direction = makeDirectionImage(50, 50, 0.3f);
    auto sampling = makeSolid(50, 50, sxPackColour(255, 200, 100, 50));
    ChalkFillSettings settings = plainSettings(90.0f);
    settings.pressure = 0.5f;
    settings.variation = 0.5f;
    // Reseeds the shared generator, lays out once and flattens the result into plain numbers. The
    // sprites are read in list order, so a changed drawing order counts as a difference too.
    auto layout = [&](int seed)
    {
        ChalkSpriteBatch batch;
        seedSharedRandom(seed);
        generateChalkFillSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, 500, 500, settings, nullptr, batch);
        std::vector<float> values{batch.paperOffsetX, batch.paperOffsetY};
        for (const Sprite* s : batch.list)
            values.insert(values.end(), {s->translation.x, s->translation.y, s->size.x, s->size.y, s->orientation,
                                         s->textureStrength, float(s->sheetIndex)});
        return values;
    };
    // An exact comparison of floats is right here: the same seed must lead through the same
    // arithmetic, so a tolerance would only hide an extra or missing random draw.
    EXPECT_EQ(layout(3), layout(3));
    EXPECT_NE(layout(3), layout(4));
}

TEST(ChalkFillStrokes, StrokesTakeDirectionColourAndBrightnessFromTheirPictures)
{
    auto sheet = makeSheet({{100, 20}});
    // The direction picture stores the angle in whole bytes around 128 with a reach of 120. The
    // lost fractions can turn the angle by roughly 1/120, about 0.01, which the tolerance of 0.02
    // below allows for.
    const float angle = 0.4f;
    auto direction = makeDirectionImage(30, 20, angle);
    // White makes the expected brightness in options[0] exactly 1. Another colour here would need
    // another value in that check.
    const uint32_t colour = sxPackColour(255, 255, 255, 255);
    auto sampling = makeSolid(30, 20, colour);
    ChalkFillSettings settings = plainSettings(100.0f);
    settings.pressure = 1.0f;
    ChalkSpriteBatch batch;
    seedSharedRandom(1);
    generateChalkFillSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, 300, 200, settings, nullptr, batch);
    ASSERT_FALSE(batch.list.empty());
    for (const Sprite* s : batch.list)
    {
        EXPECT_NEAR(s->orientation, angle, 0.02);
        EXPECT_EQ(s->colour, colour);
        EXPECT_NEAR(s->options[0], 1.0f, 1e-6f);
        EXPECT_GE(s->textureStrength, 0.15f);
        EXPECT_LE(s->textureStrength, 1.0f);
        // Every stroke's centre lies within half a stroke and one step of the canvas.
        const float cx = s->translation.x + s->size.x / 2.0f, cy = s->translation.y + s->size.y / 2.0f;
        // The 51 is half of the 100-pixel stroke plus one pixel of slack. Centres may therefore
        // lie from -51 to 366 across and from -51 to 266 down.
        EXPECT_GE(cx, -51.0f);
        EXPECT_LE(cx, 300.0f + 15.0f + 51.0f);
        EXPECT_GE(cy, -51.0f);
        EXPECT_LE(cy, 200.0f + 15.0f + 51.0f);
    }
    // The offset is expected in a half-open range of the canvas width: 0 is allowed, 300 is not.
    EXPECT_GE(batch.paperOffsetX, 0.0f);
    EXPECT_LT(batch.paperOffsetX, 300.0f);
}

TEST(ChalkFillStrokes, ColourShiftSeesEveryStrokeAndEmptyInputsPlaceNothing)
{
    auto sheet = makeSheet({{100, 20}});
    auto direction = makeDirectionImage(30, 20, 0.0f);
    auto sampling = makeSolid(30, 20, sxPackColour(255, 90, 90, 90));
    int shifted = 0;
    ChalkSpriteBatch batch;
    // No seed is set, because the checks below hold for any random layout: they compare the
    // callback count with the stroke count and look at one channel.
    generateChalkFillSprites(
        *sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, 300, 200, plainSettings(100.0f),
        [&](SxPixel& p)
        {
            ++shifted;
            p.r = 1;
        },
        batch);
    // One call of the callback for each placed stroke. A call for a stroke that is later dropped,
    // or one shared by several strokes, would break the equality.
    EXPECT_EQ(shifted, int(batch.list.size()));
    // The sampling picture has red 90, so a 1 shows that the stroke stores the pixel as the
    // callback left it.
    EXPECT_EQ(SxPixel::fromPacked(batch.list.front()->colour).r, 1);

    SpriteSheet empty;
    // The batch still holds the strokes of the first call. An empty list afterwards shows that old
    // strokes are cleared even when the sheet has no entries.
    generateChalkFillSprites(empty, *direction, 0.1f, 0.1f, *sampling, 0.1f, 300, 200, plainSettings(100.0f), nullptr,
                             batch);
    EXPECT_TRUE(batch.list.empty());
    generateChalkFillSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, 0, 0, plainSettings(100.0f), nullptr,
                             batch);
    EXPECT_TRUE(batch.list.empty());
}

TEST(ChalkFillStrokes, SliverAtlasDoesNotAskForMillionsOfStrokes)
{
    // A 4000 x 1 entry fitted into 100 pixels is 0.025 high: the grid must stay bounded.
    auto sheet = makeSheet({{4000, 1}, {100, 20}});
    auto direction = makeDirectionImage(30, 20, 0.0f);
    auto sampling = makeSolid(30, 20, sxPackColour(255, 90, 90, 90));
    ChalkSpriteBatch batch;
    generateChalkFillSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, 4000, 3000, plainSettings(100.0f),
                             nullptr, batch);
    // Capacity is checked, not size, because reserving the memory is already the cost. With a step
    // of 0.025 the canvas would need 160000 columns by 120000 rows.
    EXPECT_LE(batch.store.capacity(), size_t(maxChalkGridSprites));
}

//==================================================================================================

TEST(ChalkStrokeSteps, SamplingImageFitsTheThumbnailLimit)
{
    // The longer side becomes 1351, one more than the 1350 limit, and the other side is cut to a
    // whole number: 2000 * 1351 / 3000 = 900.67 gives 900. A smaller picture is enlarged, as the
    // 1000 x 800 case shows.
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{3000, 2000, 1351, 900}, {1000, 800, 1351, 1080}, {500, 2000, 337, 1351}};
    for (const Case& c : cases)
    {
        auto* colour = new SxImageRgbaBytes(c.width, c.height);
        colour->fill(sxPackColour(255, 40, 80, 120));
        float scale = 0.0f;
        ImageRef sampling(makeChalkSamplingImage(colour, false, SxRect(0, 0, 1350, 1350), scale));
        EXPECT_EQ(sampling->width, c.expectedWidth);
        EXPECT_EQ(sampling->height, c.expectedHeight);
        // The scale comes from the final whole width, not from the limit: 337 / 500 = 0.674, while
        // 1351 / 2000 would give 0.6755.
        EXPECT_FLOAT_EQ(scale, float(c.expectedWidth) / float(c.width));
        EXPECT_EQ(sampling->getPixel(c.expectedWidth / 2, c.expectedHeight / 2).toPacked(),
                  sxPackColour(255, 40, 80, 120));
    }
    auto* colour = new SxImageRgbaBytes(60, 40);
    float scale = 0.0f;
    ImageRef same(makeChalkSamplingImage(colour, true, SxRect(0, 0, 1350, 1350), scale));
    // Here the input itself comes back unscaled. Only `same` wraps it, since a second ImageRef
    // made from `colour` would hold the same object twice.
    EXPECT_EQ(same.get(), colour);
    EXPECT_EQ(scale, 1.0f);
}

TEST(ChalkStrokeSteps, ColourShiftKeepsRangeAndDrawsTheStatedNumberOfValues)
{
    // Value 255 shifted upward stays 255; the value style draws two numbers, the hue style one.
    auto drawsAfter = [](int style, float shift, SxPixel& pixel)
    {
        seedSharedRandom(11);
        shiftChalkStrokeColour(pixel, style, shift);
        return sharedRandomFloat();
    };
    seedSharedRandom(11);
    const float first = sharedRandomFloat(), second = sharedRandomFloat(), third = sharedRandomFloat();
    ASSERT_GT(first, 0.0f);

    // The fields run alpha, red, green, blue. An alpha of 200 rather than 255 lets the check below
    // notice a shift that touches it.
    SxPixel white{200, 255, 255, 255};
    const float afterValueShift = drawsAfter(1, 100.0f, white);
    EXPECT_EQ(afterValueShift, third);
    EXPECT_EQ(white.a, 200);
    // A shift of 100 moves the value by at least 100 * 0.5 * 255 one way or the other: clamped.
    EXPECT_TRUE((white.r == 255 && white.g == 255 && white.b == 255) || (white.r == 0 && white.g == 0 && white.b == 0));

    SxPixel red{255, 200, 30, 30};
    const float afterHueShift = drawsAfter(0, 1.0f, red);
    EXPECT_EQ(afterHueShift, second);
    EXPECT_NE(red.toPacked(), (SxPixel{255, 200, 30, 30}).toPacked());
}

TEST(ChalkStrokeSteps, BackgroundFillCoversDarkAreasAndFadesWithStrength)
{
    // Left half dark, right half light.
    ImageRef colour(new SxImageRgbaBytes(120, 60));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const uint8_t v = x < 60 ? 30 : 230;
            colour->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    MaskRef grain(new SxImageAlphaByte(16, 16));
    grain->fill(255);

    ImageRef background(colour->clone());
    applyChalkBackgroundFill(*colour, *background, 0.1f, 0.0f, 0.5f, *grain, 0.25f, 0.8f);
    // The whole packed value must be zero, so at strength 0 the colour channels are cleared along
    // with the alpha.
    EXPECT_EQ(background->getPixel(10, 10).toPacked(), 0u);

    // The fill writes into the background picture, so the second run starts from a new clone
    // instead of the emptied one.
    background.reset(colour->clone());
    applyChalkBackgroundFill(*colour, *background, 0.1f, 1.0f, 0.5f, *grain, 0.25f, 0.8f);
    // Both points lie 50 pixels from the seam at x = 60, so a soft transition between the halves
    // does not reach them.
    const SxPixel dark = background->getPixel(10, 30), light = background->getPixel(110, 30);
    EXPECT_GT(dark.a, light.a + 100);
    EXPECT_LE(dark.a, 192); // 0.75 of full strength
    EXPECT_LT(dark.r, 60);
}

TEST(ChalkStrokeSteps, SmudgedImageIsASofterCopyAndShuffleIsARepeatablePermutation)
{
    ImageRef effect(new SxImageRgbaBytes(80, 80));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if ((x / 4 + y / 4) % 2 == 0)
                effect->setPixel(sxPackColour(255, 20, 40, 60), x, y);
    MaskRef grain(new SxImageAlphaByte(8, 8));
    grain->fill(255);
    ImageRef smudged(makeChalkSmudgedImage(*effect, *grain, 0.25f, 0.5f));
    ASSERT_EQ(smudged->width, 80);
    // The checkerboard's hard alpha steps become a soft, nearly even cover.
    int lowest = 255, highest = 0;
    // Reads only the middle 40 columns, where the picture's borders have little influence. Before
    // smudging, alpha along this row jumps between 0 and 255.
    for (int x = 20; x < 60; ++x)
    {
        lowest = std::min<int>(lowest, smudged->getPixel(x, 40).a);
        highest = std::max<int>(highest, smudged->getPixel(x, 40).a);
    }
    EXPECT_GT(lowest, 60);
    EXPECT_LT(highest - lowest, 80);

    // The lists below point into this vector, so it must not grow or move once they are filled.
    std::vector<Sprite> store(50);
    SpriteList list, again;
    for (Sprite& s : store)
        list.push_back(&s);
    again = list;
    seedSharedRandom(5);
    shuffleSpriteList(list);
    seedSharedRandom(5);
    shuffleSpriteList(again);
    EXPECT_EQ(list, again);
    // A set drops duplicates, so 50 distinct pointers mean that the shuffle neither lost a sprite
    // nor repeated one.
    EXPECT_EQ(std::set<Sprite*>(list.begin(), list.end()).size(), store.size());
}
