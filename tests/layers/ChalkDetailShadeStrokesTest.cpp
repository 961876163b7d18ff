// The Detail and Shade stroke layouts and the detail mask, on small synthetic sheets and pictures.
#include "imaging/SxRandom.h"
#include "layers/ChalkDetailStrokes.h"
#include "layers/ChalkShadeStrokes.h"
#include "tests/layers/ChalkLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace chalk_layout_test;

namespace
{
// Uniform coverage: every pixel holds the same value, so a test can predict the opacity of a
// stroke without knowing where it lands.
MaskRef makeMask(int width, int height, uint8_t value)
{
    MaskRef mask(new SxImageAlphaByte(width, height));
    mask->fill(value);
    return mask;
}

// Sets only the stroke size and leaves the rest at the struct's defaults; a test that depends on
// pressure, density, variation or style has to set it afterwards.
ChalkDetailSettings detailSettings(float size)
{
    ChalkDetailSettings settings;
    settings.strokeSize = size;
    return settings;
}

// Size, style and direction are fixed here, while pressure and variation keep their defaults until
// a test overrides them. The direction is 7 pi / 4 in radians.
ChalkShadeSettings shadeSettings(float size, int style)
{
    ChalkShadeSettings settings;
    settings.strokeSize = size;
    settings.shadeStyle = style;
    settings.shadeDirection = 5.497787f;
    return settings;
}

/** Every value of a layout that a repeat must reproduce. */
std::vector<float> describe(const ChalkSpriteBatch& batch)
{
    // Values are gathered in list order, so two layouts with the same strokes in a different order
    // compare as unequal. The paper offset comes first, which makes a changed offset show up even
    // when no stroke moved.
    std::vector<float> values{batch.paperOffsetX, batch.paperOffsetY};
    for (const Sprite* s : batch.list)
        values.insert(values.end(), {s->translation.x, s->translation.y, s->size.x, s->size.y, s->orientation,
                                     s->textureStrength, s->opacity, float(s->sheetIndex), float(s->colour)});
    return values;
}

// Takes the translation as the corner of the unrotated box, so the orientation plays no part. A
// 100 x 20 stroke at (10, 40) has its centre at (60, 50).
SxPoint centreOf(const Sprite& s)
{
    return {s.translation.x + s.size.x / 2.0f, s.translation.y + s.size.y / 2.0f};
}
} // namespace

//==================================================================================================
// Detail

TEST(ChalkDetailStrokes, GridIsDenserThanFillAndFollowsPressureAndDensity)
{
    // One 100 x 20 entry fitted into 100 x 100: the smallest extent is 20. k = pressure / 4 + 1.8.
    auto sheet = makeSheet({{100, 20}});
    // The direction, sampling and mask images are all 41 x 31, a tenth of the 410 x 310 canvas,
    // which matches the 0.1 factors passed below. A full mask lets every grid point yield a
    // stroke, so the number of strokes equals the size of the grid.
    auto direction = makeDirectionImage(41, 31, 0.0f);
    auto sampling = makeSolid(41, 31, sxPackColour(255, 10, 20, 30));
    auto mask = makeMask(41, 31, 255);
    struct Case
    {
        float pressure, density;
        // Along each axis the step count is rounded down, raised to at least one, and two more are
        // added. With pressure 1 the width gives 410 / 20 * 2.05 = 42.03, so 42 + 2 columns; with
        // density 0.001 it gives 0.04, which becomes 1 + 2.
        int expected;
    } cases[] = {
        {0.0f, 1.0f, (36 + 2) * (27 + 2)}, // 410 / 20 * 1.8 = 36.9, 310 / 20 * 1.8 = 27.9
        {1.0f, 1.0f, (42 + 2) * (31 + 2)}, // k = 2.05
        {0.0f, 2.0f, (73 + 2) * (55 + 2)}, // twice the density
        {0.0f, 0.001f, (1 + 2) * (1 + 2)}, // less than one step: one column and row
    };
    for (const Case& c : cases)
    {
        ChalkDetailSettings settings = detailSettings(100.0f);
        settings.pressure = c.pressure;
        settings.density = c.density;
        ChalkSpriteBatch batch;
        seedSharedRandom(7);
        generateChalkDetailSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, *mask, 410, 310, settings, batch);
        EXPECT_EQ(int(batch.list.size()), c.expected) << c.pressure << " " << c.density;
    }
}

// Sheet, direction and canvas stay the same while mask value, photo grey and style vary. Because
// mask and photo are uniform, every stroke of a case must have the same opacity and colour, and no
// particular stroke has to be picked out.
TEST(ChalkDetailStrokes, OpacityComesFromTheMaskAndInEveryStyleButTheFirstFromTheDarkness)
{
    auto sheet = makeSheet({{100, 20}});
    auto direction = makeDirectionImage(30, 20, 0.0f);
    const uint32_t strokeColour = sxPackColour(255, 40, 30, 90);
    struct Case
    {
        uint8_t mask;
        uint8_t grey;
        int style;
        // The expected value is mask / 255, multiplied by 1 - grey / 255 for styles other than 0.
        // Mask 200 over grey 128 gives 0.784 * 0.498 = 0.39, while style 0 ignores the grey and
        // keeps mask 128 at 0.50.
        float opacity; // 0: every stroke dropped
    } cases[] = {
        {255, 200, 0, 1.0f},
        {128, 200, 0, 128.0f / 255.0f},
        {2, 200, 0, 0.0f}, // 0.008: flat areas draw nothing
        {255, 0, 1, 1.0f},
        {255, 255, 1, 0.0f}, // white gives transparent strokes however strong the detail
        {200, 128, 1, 200.0f * (1.0f - 128.0f / 255.0f) / 255.0f},
        // The other styles keep the photo's colours but are weighted by its darkness too.
        {255, 255, 2, 0.0f},
        {200, 128, 2, 200.0f * (1.0f - 128.0f / 255.0f) / 255.0f},
        {255, 64, 3, 1.0f - 64.0f / 255.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.mask) << " " << int(c.grey) << " style " << c.style);
        // Equal channels make the brightness equal to the grey value, so the expected darkness
        // does not depend on how the channels are weighted.
        const uint32_t photoColour = sxPackColour(255, c.grey, c.grey, c.grey);
        auto sampling = makeSolid(30, 20, photoColour);
        auto mask = makeMask(30, 20, c.mask);
        ChalkDetailSettings settings = detailSettings(100.0f);
        setChalkDetailStyle(settings, c.style, strokeColour);
        ChalkSpriteBatch batch;
        seedSharedRandom(2);
        generateChalkDetailSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, *mask, 300, 200, settings, batch);
        // The exact comparison is sound because dropped cases are written as a literal zero in the
        // table, not computed.
        if (c.opacity == 0.0f)
        {
            EXPECT_TRUE(batch.list.empty());
            continue;
        }
        // Without this check an empty batch would skip the loop below and pass unnoticed.
        ASSERT_FALSE(batch.list.empty());
        for (const Sprite* s : batch.list)
        {
            EXPECT_NEAR(s->opacity, c.opacity, 1e-4f);
            EXPECT_EQ(s->colour, c.style == 1 ? strokeColour : photoColour);
        }
    }
}

TEST(ChalkDetailStrokes, StrokesLieWhereTheMaskIsAndAlongTheContours)
{
    // Detail only in the left half of the mask: no stroke centre lies right of it.
    auto sheet = makeSheet({{100, 20}, {60, 30}});
    const float angle = -0.7f;
    auto direction = makeDirectionImage(40, 30, angle);
    auto sampling = makeSolid(40, 30, sxPackColour(255, 90, 90, 90));
    MaskRef mask = makeMask(40, 30, 0);
    // Columns 0 to 19 of 40 are filled; at a factor of 0.1 they cover canvas x from 0 to 200,
    // hence the limit of 201 with one pixel of slack.
    for (int y = 0; y < 30; ++y)
        std::fill_n(mask->getLinePointer(y), 20, uint8_t(255));
    ChalkDetailSettings settings = detailSettings(60.0f);
    settings.pressure = 0.6f;
    settings.variation = 0.5f;
    ChalkSpriteBatch batch;
    seedSharedRandom(4);
    generateChalkDetailSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, *mask, 400, 300, settings, batch);
    ASSERT_GT(batch.list.size(), 100u);
    for (const Sprite* s : batch.list)
    {
        EXPECT_LT(centreOf(*s).x, 201.0f);
        EXPECT_NEAR(s->orientation, angle, 0.02);
        EXPECT_GE(s->textureStrength, 0.15f);
        // Texture strength runs from 0.15 up to pressure * 0.85 + 0.15, which is 0.66 for the
        // pressure of 0.6 set above.
        EXPECT_LE(s->textureStrength, 0.6f * 0.85f + 0.15f + 1e-6f);
    }
    // The layout leaves the paper offset to the effect, which draws it before seeding.
    EXPECT_EQ(batch.paperOffsetX, 0.0f);

    // Strokes draw on the shared random generator, so it has to be seeded again with the same
    // value right before the second run for the two layouts to match exactly.
    ChalkSpriteBatch again;
    seedSharedRandom(4);
    generateChalkDetailSprites(*sheet, *direction, 0.1f, 0.1f, *sampling, 0.1f, *mask, 400, 300, settings, again);
    EXPECT_EQ(describe(batch), describe(again));

    // The batch still holds the strokes of the repeat run, so this also shows that a layout with
    // an empty sheet clears what was there before.
    SpriteSheet empty;
    generateChalkDetailSprites(empty, *direction, 0.1f, 0.1f, *sampling, 0.1f, *mask, 400, 300, settings, again);
    EXPECT_TRUE(again.list.empty());
}

TEST(ChalkDetailStrokes, MaskMarksDetailAndOutlineSizeWidensIt)
{
    // A light picture with a dark disc (radius 20) and a thin dark line.
    ImageRef picture(new SxImageRgbaBytes(160, 120));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const bool disc = (x - 50) * (x - 50) + (y - 60) * (y - 60) < 400;
            const bool line = x == 120;
            const uint8_t v = disc || line ? 40 : 220;
            picture->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    // Each call builds a fresh mask from the same picture, so two results differ by the radius
    // alone.
    auto detailWith = [&](float radius)
    {
        MaskRef mask(new SxImageAlphaByte(*picture));
        makeChalkDetailMask(*mask, *picture, radius, 1.0f);
        return mask;
    };
    MaskRef narrow = detailWith(3.0f), wide = detailWith(40.0f);
    // Widening to int makes a failed expectation print a number instead of a character.
    auto at = [](const MaskRef& m, int x, int y) { return int(m->getLinePointer(y)[x]); };
    // The line stands out, the flat paper does not.
    EXPECT_GT(at(narrow, 120, 60), 150);
    EXPECT_LT(at(narrow, 150, 20), 10);
    // A narrow radius finds only the disc's rim; a wide one brings out the whole disc.
    EXPECT_LT(at(narrow, 50, 60), 40);
    // The sample point is the disc's centre, 20 pixels from the rim: a radius of 3 does not reach
    // the edge from there, while 40 reaches past it.
    EXPECT_GT(at(wide, 50, 60), 150);

    // A flat photo has no detail; a transparent one gives none either.
    ImageRef flat(new SxImageRgbaBytes(60, 40));
    flat->fill(sxPackColour(255, 120, 130, 140));
    MaskRef flatMask(new SxImageAlphaByte(*flat));
    makeChalkDetailMask(*flatMask, *flat, 5.0f, 1.0f);
    // A right edge of 0 means no pixel lies above the threshold. The flat photo may leave values
    // up to 2, whereas the transparent picture below must leave none at all.
    EXPECT_EQ(flatMask->findBoundsAbove(2).right, 0.0f);
    // Fading works on a clone, so the colours under the zero alpha are still those of the disc and
    // the line; the missing detail comes from the transparency.
    ImageRef clear(picture->clone());
    clear->fadeAlpha(1.0f);
    MaskRef clearMask(new SxImageAlphaByte(*picture));
    makeChalkDetailMask(*clearMask, *clear, 3.0f, 1.0f);
    EXPECT_EQ(clearMask->findBoundsAbove(0).right, 0.0f);
}

//==================================================================================================
// Shade

TEST(ChalkShadeStrokes, GridSpacingAndCrossingStrokesByStyle)
{
    // Smallest extent 20; spacing 3 (2.5 for style 2) extents; style 0 doubles every cell.
    auto sheet = makeSheet({{100, 20}});
    // The spacing in pixels is the style's factor times the smallest extent, 3 * 20 = 60 or 2.5 *
    // 20 = 50. Pressure divides it by pressure / 4 + 1, and each axis again gets its rounded-down
    // step count plus two.
    auto sampling = makeSolid(41, 31, sxPackColour(255, 10, 20, 30));
    struct Case
    {
        int style;
        float pressure;
        int expected;
    } cases[] = {
        {1, 0.0f, (6 + 2) * (5 + 2)},     // 410 / 60 = 6.8, 310 / 60 = 5.2
        {0, 0.0f, 2 * (6 + 2) * (5 + 2)}, // cross-hatching
        {2, 0.0f, (8 + 2) * (6 + 2)},     // 410 / 50 = 8.2, 310 / 50 = 6.2
        {1, 1.0f, (8 + 2) * (6 + 2)},     // k = 1.25: 8.5 and 6.5
        {5, 0.0f, (6 + 2) * (5 + 2)},     // any other style hatches like 1
    };
    for (const Case& c : cases)
    {
        ChalkShadeSettings settings = shadeSettings(100.0f, c.style);
        settings.pressure = c.pressure;
        ChalkSpriteBatch batch;
        seedSharedRandom(7);
        generateChalkShadeSprites(*sheet, *sampling, 0.1f, 410, 310, settings, nullptr, batch);
        EXPECT_EQ(int(batch.list.size()), c.expected) << c.style << " " << c.pressure;
    }
    EXPECT_FLOAT_EQ(chalkShadeSpacing(2), 2.5f);
    EXPECT_FLOAT_EQ(chalkShadeSpacing(0), 3.0f);
}

TEST(ChalkShadeStrokes, EveryStrokeRunsAlongTheShadeDirectionWhateverThePhoto)
{
    auto sheet = makeSheet({{100, 20}, {80, 40}});
    struct Case
    {
        int style;
        float direction;
    } cases[] = {{0, 5.497787f}, {1, 5.497787f}, {0, 0.3f}, {2, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.direction);
        ChalkShadeSettings settings = shadeSettings(80.0f, c.style);
        settings.shadeDirection = c.direction;
        settings.pressure = 0.5f;
        // Seeding inside the lambda starts both photos from the same random state, so any
        // difference in placement could only come from the colour.
        auto layoutOver = [&](uint32_t colour)
        {
            auto sampling = makeSolid(50, 40, colour);
            ChalkSpriteBatch batch;
            seedSharedRandom(9);
            generateChalkShadeSprites(*sheet, *sampling, 0.1f, 500, 400, settings, nullptr, batch);
            return batch;
        };
        ChalkSpriteBatch dark = layoutOver(sxPackColour(255, 20, 20, 20));
        ChalkSpriteBatch light = layoutOver(sxPackColour(255, 240, 230, 220));
        ASSERT_EQ(dark.list.size(), light.list.size());
        // Angles are compared unwrapped: for 5.497787 the crossing angle is about 7.069, beyond 2
        // pi, so a layout that reduced its angles to one turn would fail here.
        const float along = c.direction, across = float(double(c.direction) + M_PI / 2.0);
        size_t crossing = 0;
        for (size_t i = 0; i < dark.store.size(); ++i)
        {
            const Sprite& s = dark.store[i];
            const bool isAlong = std::fabs(s.orientation - along) < 1e-5f;
            const bool isAcross = std::fabs(s.orientation - across) < 1e-5f;
            EXPECT_TRUE(isAlong || (c.style == 0 && isAcross)) << s.orientation;
            crossing += isAcross ? 1 : 0;
            // Placed the same over another photo; only the colour follows it.
            EXPECT_EQ(s.translation.x, light.store[i].translation.x);
            // Exact equality is intended. If the photo's colour changed how many random numbers a
            // stroke uses, later strokes would shift and these comparisons would fail.
            EXPECT_EQ(s.orientation, light.store[i].orientation);
            EXPECT_EQ(s.opacity, 1.0f);
            EXPECT_GE(s.textureStrength, 1.3f);
            // With pressure 0.5 the range is 2 * 0.65 = 1.3 up to 2 * 0.975 = 1.95.
            EXPECT_LE(s.textureStrength, 2.0f * (0.5f * 0.65f + 0.65f) + 1e-5f);
        }
        EXPECT_EQ(crossing, c.style == 0 ? dark.list.size() / 2 : 0u);
    }
    // The default direction, 7 pi / 4 with y down, runs the hatching up to the right.
    ChalkSpriteBatch batch;
    auto sampling = makeSolid(50, 40, sxPackColour(255, 20, 20, 20));
    // No seed is needed, since only the orientation is examined and in style 1 it equals the shade
    // direction for every stroke.
    generateChalkShadeSprites(*sheet, *sampling, 0.1f, 500, 400, shadeSettings(80.0f, 1), nullptr, batch);
    ASSERT_FALSE(batch.list.empty());
    EXPECT_GT(std::cos(batch.list[0]->orientation), 0.7f);
    EXPECT_LT(std::sin(batch.list[0]->orientation), -0.7f);
}

TEST(ChalkShadeStrokes, StrokesStayCloseToTheirGridPointsAndRepeatForASeed)
{
    auto sheet = makeSheet({{100, 20}});
    auto sampling = makeSolid(60, 60, sxPackColour(255, 90, 90, 90));
    ChalkShadeSettings settings = shadeSettings(100.0f, 1);
    settings.variation = 0.6f;
    ChalkSpriteBatch batch;
    seedSharedRandom(3);
    generateChalkShadeSprites(*sheet, *sampling, 0.1f, 600, 600, settings, nullptr, batch);
    // 600 / 60 = 10 steps of 60: a stroke strays at most a tenth of a stroke (10) from its point.
    ASSERT_EQ(batch.list.size(), 12u * 12u);
    for (const Sprite* s : batch.list)
    {
        const SxPoint c = centreOf(*s);
        // Distance to the nearest multiple of 60. This finds the stroke's own grid point because a
        // stray of 10 is well below half a step: a centre at 130 rounds to 120 and gives 10.
        const float dx = c.x - std::round(c.x / 60.0f) * 60.0f, dy = c.y - std::round(c.y / 60.0f) * 60.0f;
        EXPECT_LE(std::fabs(dx), 11.0f);
        EXPECT_LE(std::fabs(dy), 11.0f);
    }
    // Unlike the detail layout, this one sets the paper offset itself, within the canvas width, so
    // the offset takes part in the seed comparisons below.
    EXPECT_GE(batch.paperOffsetX, 0.0f);
    EXPECT_LT(batch.paperOffsetX, 600.0f);

    ChalkSpriteBatch again, other;
    seedSharedRandom(3);
    generateChalkShadeSprites(*sheet, *sampling, 0.1f, 600, 600, settings, nullptr, again);
    seedSharedRandom(4);
    generateChalkShadeSprites(*sheet, *sampling, 0.1f, 600, 600, settings, nullptr, other);
    EXPECT_EQ(describe(batch), describe(again));
    EXPECT_NE(describe(batch), describe(other));
}

TEST(ChalkShadeStrokes, ColourShiftSeesEveryStrokeAndCrossingStrokesStayNearTheFirst)
{
    auto sheet = makeSheet({{100, 20}});
    auto sampling = makeSolid(60, 60, sxPackColour(255, 90, 90, 90));
    ChalkShadeSettings settings = shadeSettings(100.0f, 0);
    int shifted = 0;
    ChalkSpriteBatch batch;
    seedSharedRandom(5);
    generateChalkShadeSprites(
        *sheet, *sampling, 0.1f, 600, 600, settings,
        [&](SxPixel& p)
        {
            ++shifted;
            p.g = 1;
        },
        batch);
    // Crossing strokes are counted too, so each of them gets its own call instead of inheriting
    // the colour of the stroke it crosses.
    EXPECT_EQ(shifted, int(batch.list.size()));
    // Store order: each first stroke is followed by its crossing stroke, within two tenths of it.
    for (size_t i = 0; i + 1 < batch.store.size(); i += 2)
    {
        const SxPoint a = centreOf(batch.store[i]), b = centreOf(batch.store[i + 1]);
        EXPECT_LE(std::fabs(a.x - b.x), 11.0f);
        EXPECT_LE(std::fabs(a.y - b.y), 11.0f);
        EXPECT_EQ(SxPixel::fromPacked(batch.store[i + 1].colour).g, 1);
    }
    // A canvas of zero size yields no strokes, and the batch filled above must come back empty.
    generateChalkShadeSprites(*sheet, *sampling, 0.1f, 0, 0, settings, nullptr, batch);
    EXPECT_TRUE(batch.list.empty());
}
