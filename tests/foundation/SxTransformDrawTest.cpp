#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
uint8_t& at(SxImageAlphaByte& mask, int x, int y)
{
    return mask.data[size_t(y) * size_t(mask.width) + size_t(x)];
}

SxImageAlphaByte filledMask(int w, int h, uint8_t v)
{
    SxImageAlphaByte m(w, h);
    m.fill(v);
    return m;
}

// An 8 x 6 quad whose pixels are x 6..13, y 7..12 (c0 at (6, 7), c3 at (14, 13)).
SxTransform boxTransform()
{
    return SxTransform(10, 10, 0, 8, 6);
}

TEST(SxTransformDraw, AlphaImageFillsExactlyTheQuad)
{
    SxTransform t = boxTransform();
    SxImageAlphaByte target(20, 20);
    const SxImageAlphaByte source = filledMask(3, 3, 255);
    t.drawAlphaImage(target, source, nullptr, false, false, 1.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            const bool inside = x >= 6 && x <= 13 && y >= 7 && y <= 12; // far edges x 14, y 13 stay
            EXPECT_EQ(at(target, x, y), inside ? 255 : 0) << x << ", " << y;
        }
}

TEST(SxTransformDraw, AlphaImageValues)
{
    struct Case
    {
        const char* name;
        uint8_t targetValue, sourceValue;
        bool soft, bilinear;
        float opacity;
        int expected;
    } cases[] = {
        {"onto empty", 0, 255, false, false, 1.0f, 255},
        {"accumulates: 128 + (255 - 128) * 127 / 255", 128, 255, false, false, 0.5f, 191},
        {"soft changes nothing inside", 128, 255, true, false, 0.5f, 191},
        {"bilinear of a flat source", 40, 100, false, true, 1.0f, 40 + (215 * 100) / 255},
        {"opacity truncates: 255 * 0.1 = 25.5 gives 25", 0, 255, false, false, 0.1f, 25},
        {"zero source leaves the target", 77, 0, true, true, 1.0f, 77},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxTransform t = boxTransform();
        SxImageAlphaByte target = filledMask(20, 20, c.targetValue);
        const SxImageAlphaByte source = filledMask(4, 4, c.sourceValue);
        t.drawAlphaImage(target, source, nullptr, c.soft, c.bilinear, c.opacity);
        EXPECT_EQ(at(target, 9, 9), c.expected);
        EXPECT_EQ(at(target, 6, 7), c.expected);
        EXPECT_EQ(at(target, 14, 9), c.targetValue); // far edge
        EXPECT_EQ(at(target, 5, 9), c.targetValue);
    }
}

TEST(SxTransformDraw, NearestSamplingMapsTheSourceOntoTheQuad)
{
    // 2 x 2 source: each source pixel covers a 4 x 3 quarter of the quad.
    SxImageAlphaByte source(2, 2);
    source.data[0] = 10;
    source.data[1] = 20;
    source.data[2] = 30;
    source.data[3] = 40;
    SxTransform t = boxTransform();
    SxImageAlphaByte target(20, 20);
    t.drawAlphaImage(target, source, nullptr, false, false, 1.0f);
    for (int y = 7; y <= 12; ++y)
        for (int x = 6; x <= 13; ++x)
        {
            const int expected = (y < 10 ? 10 : 30) + (x < 10 ? 0 : 10);
            EXPECT_EQ(at(target, x, y), expected) << x << ", " << y;
        }

    // Turned a quarter (u pointing up the rows), the source's first column lands at the bottom.
    SxImageAlphaByte columns(2, 1);
    columns.data[0] = 10;
    columns.data[1] = 200;
    SxTransform turned(10, 10, M_PI / 2, 4, 4);
    SxImageAlphaByte rotatedTarget(20, 20);
    turned.drawAlphaImage(rotatedTarget, columns, nullptr, false, false, 1.0f);
    EXPECT_EQ(at(rotatedTarget, 9, 11), 10);
    EXPECT_EQ(at(rotatedTarget, 9, 9), 200);
}

TEST(SxTransformDraw, BilinearSamplingBlendsNeighbours)
{
    SxImageAlphaByte source(2, 1);
    source.data[0] = 0;
    source.data[1] = 255;
    SxTransform t(4, 0.5f, 0, 8, 1); // columns 0..7 of row 0
    SxImageAlphaByte target(8, 1);
    t.drawAlphaImage(target, source, nullptr, false, true, 1.0f);
    // x = 2 * u: 0 at the left, halfway at u = 0.25, the last column past the source's end.
    EXPECT_EQ(target.data[0], 0);
    EXPECT_EQ(target.data[2], 127);
    EXPECT_EQ(target.data[4], 255);
    EXPECT_EQ(target.data[7], 255);
    for (int x = 1; x < 8; ++x)
        EXPECT_GE(target.data[x], target.data[x - 1]);
}

TEST(SxTransformDraw, ClippingAndTargetsOffTheQuad)
{
    const SxImageAlphaByte source = filledMask(4, 4, 255);

    SxTransform off(-300, 50, 0, 100, 100); // wholly left of the target
    SxImageAlphaByte target(64, 64);
    off.drawAlphaImage(target, source, nullptr, true, true, 1.0f);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(target.data[i], 0);

    SxTransform t = boxTransform();
    const SxRect clip(8, 8, 9, 20);
    t.drawAlphaImage(target, source, &clip, false, false, 1.0f);
    int set = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (at(target, x, y) != 0)
            {
                ++set;
                EXPECT_TRUE(x >= 8 && x <= 9 && y >= 8 && y <= 12) << x << ", " << y;
            }
    EXPECT_EQ(set, 10);

    // A sliver 2e30 long, tilted so that its rows cross the target's rows at up to 1e30 to the
    // right: the span of columns a row may cover stays inside the int range (it once wrapped to
    // a span from INT_MIN), and only the sliver's near end, at rows 40 to 42, is drawn.
    SxTransform sliver(1e30f, 32, 1e-29, 2e30f, 4);
    SxImageAlphaByte untouched(64, 64);
    sliver.drawAlphaImage(untouched, source, nullptr, true, true, 1.0f);
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(at(untouched, x, y), 0) << x << ", " << y;

    // A clip reaching beyond the target stays inside it.
    const SxRect wide(-50, -50, 500, 500);
    SxTransform big(32, 32, 0.4, 200, 200);
    big.drawAlphaImage(target, source, &wide, true, false, 1.0f);
    EXPECT_EQ(at(target, 63, 63), 255);
}

TEST(SxTransformDraw, CoverageWithASoftFringe)
{
    // Quad from 7.5 to 13.5: the pixels at 7 are half a pixel outside.
    SxTransform t(10.5f, 10.5f, 0, 6, 6);
    SxImageAlphaByte hard(20, 20), soft(20, 20);
    t.drawCoverage(hard, nullptr, false);
    t.drawCoverage(soft, nullptr, true);
    EXPECT_EQ(at(hard, 8, 10), 255);
    EXPECT_EQ(at(hard, 7, 10), 0);
    EXPECT_EQ(at(soft, 8, 10), 255);
    EXPECT_EQ(at(soft, 7, 10), 127);
    EXPECT_EQ(at(soft, 7, 7), 63); // a quarter at the corner
    EXPECT_EQ(at(soft, 6, 10), 0);
    EXPECT_EQ(at(soft, 13, 10), 255);
    EXPECT_EQ(at(hard, 13, 10), 255);
    EXPECT_EQ(at(soft, 14, 10), 127); // the fringe lies beyond the far edges too
    EXPECT_EQ(at(soft, 15, 10), 0);
}

TEST(SxTransformDraw, FrameMaskBand)
{
    SxTransform t(25, 25, 0, 50, 50); // pixels 0..49; band = 0.08 * 50 = 4
    SxImageAlphaByte mask = filledMask(60, 60, 200);
    t.drawFrameMask(mask, 1.0f, nullptr);
    EXPECT_EQ(at(mask, 0, 25), 255);
    EXPECT_EQ(at(mask, 3, 25), 255);
    EXPECT_EQ(at(mask, 25, 2), 255);
    EXPECT_EQ(at(mask, 25, 25), 0);
    EXPECT_EQ(at(mask, 10, 25), 0);
    EXPECT_EQ(at(mask, 50, 25), 0);   // outside the quad, inside the area
    EXPECT_EQ(at(mask, 55, 25), 200); // beyond the area grown by 2
    // The inner edge is soft over one pixel.
    const int edge = at(mask, 4, 25);
    EXPECT_GT(edge, 0);
    EXPECT_LE(edge, 255);

    SxImageAlphaByte cleared = filledMask(60, 60, 200);
    t.drawFrameMask(cleared, 0.05f, nullptr);
    for (int y = 0; y <= 51; ++y)
        for (int x = 0; x <= 51; ++x)
            ASSERT_EQ(at(cleared, x, y), 0) << x << ", " << y;
    EXPECT_EQ(at(cleared, 55, 55), 200);
}

TEST(SxTransformDraw, FrameMasksOfPlacementsWithoutAreaOrWithDamagedNumbers)
{
    const float inf = std::numeric_limits<float>::infinity();
    const SxTransform transforms[] = {
        SxTransform(25, 25, 0, 0, 0), // what an empty stored record loads as
        SxTransform(25, 25, 0, 0, 40),
        SxTransform(25, 25, 0, 1e30f, 1e30f),
        SxTransform(std::nanf(""), 25, 0, 10, 10),
        SxTransform(25, 25, std::nan(""), 10, 10),
        SxTransform(25, 25, 0, inf, 10),
    };
    // Their coverage and band are not numbers or far past int's range; the sanitizers fail the
    // test on any conversion that is undefined.
    for (const auto& transform : transforms)
    {
        SxTransform t = transform;
        SxImageAlphaByte mask = filledMask(30, 30, 200);
        t.drawFrameMask(mask, 1.0f, nullptr);
        t.drawFrameMask(mask, 0.0f, nullptr);
    }

    SxTransform empty(25, 25, 0, 0, 0);
    SxImageAlphaByte untouched = filledMask(30, 30, 200);
    empty.drawFrameMask(untouched, 1.0f, nullptr);
    EXPECT_EQ(at(untouched, 25, 25), 200) << "no area, no frame";
}

TEST(SxTransformDraw, ColourImagesThroughTheQuad)
{
    const uint32_t black = 0x000000ffu;
    const uint32_t red = 0x0000ffffu; // A 255, R 255

    SxImageRgbaBytes source(4, 4);
    source.fill(red);
    SxImageRgbaBytes target(20, 20);
    target.fill(black);
    SxTransform t = boxTransform();
    t.drawImage(target, source, nullptr, false, false, 1.0f);
    EXPECT_EQ(target.getPixel(9, 9).toPacked(), red);
    EXPECT_EQ(target.getPixel(14, 9).toPacked(), black);

    // Half opacity over opaque black: alpha 127 gives red 127.
    target.fill(black);
    t.drawImage(target, source, nullptr, true, true, 0.5f);
    const SxPixel half = target.getPixel(9, 9);
    EXPECT_EQ(half.a, 255);
    EXPECT_EQ(half.r, 127);

    // A mask as colour: m = 128 gives alpha 128 of the colour.
    SxImageAlphaByte mask = filledMask(4, 4, 128);
    SxImageRgbaBytes clear(20, 20);
    t.drawAlphaImageAsColour(clear, mask, red, nullptr, false, false, 1.0f);
    EXPECT_EQ(clear.getPixel(9, 9).a, 128);
    EXPECT_EQ(clear.getPixel(9, 9).r, 255);
    EXPECT_EQ(clear.getPixel(5, 9).toPacked(), 0u);

    // Through a second transform: only where both quads hold the pixel, sampled by the second.
    SxImageRgbaBytes halves(2, 1);
    halves.setPixel(red, 0, 0);
    halves.setPixel(0xff0000ffu, 1, 0);  // opaque blue
    SxTransform through(8, 10, 0, 8, 6); // x 4..11
    through.updateCorners();
    SxImageRgbaBytes out(20, 20);
    t.drawImageThrough(out, halves, through, nullptr, false);
    EXPECT_EQ(out.getPixel(5, 9).toPacked(), 0u);  // only in `through`
    EXPECT_EQ(out.getPixel(7, 9).toPacked(), red); // first half of `through`
    EXPECT_EQ(out.getPixel(10, 9).toPacked(), 0xff0000ffu);
    EXPECT_EQ(out.getPixel(12, 9).toPacked(), 0u); // only in this quad
}

TEST(SxTransformDraw, EveryPixelIsWhatTheMappingSays)
{
    // Turned and clipped quads: the rows skipped beside the quad and the bands shared among the
    // cores must leave exactly the pixels that the point mapping puts inside.
    SxImageAlphaByte source(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            source.data[y * 64 + x] = uint8_t((x * 4) ^ (y * 3));
    struct Case
    {
        double angle;
        int width, height;
    } cases[] = {{0.6, 700, 520}, {-2.1, 700, 520}, {0.0, 700, 520}, {1.2, 2000, 1400}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        SxTransform t(c.width / 2.0f, c.height / 2.0f, c.angle, c.width * 0.65f, c.height * 0.6f);
        SxImageAlphaByte target(c.width, c.height);
        t.drawAlphaImage(target, source, nullptr, false, false, 1.0f);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                float u = float(x), v = float(y);
                t.canvasToUnit(u, v);
                int expected = 0;
                if (u >= 0 && u < 1 && v >= 0 && v < 1)
                    expected = source.data[std::min(int(64 * v), 63) * 64 + std::min(int(64 * u), 63)];
                ASSERT_EQ(at(target, x, y), expected) << x << ", " << y;
            }
    }
}
} // namespace
