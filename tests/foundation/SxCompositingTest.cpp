// Blending of single pixels and the compositing, mixing and drawing operations of colour images.
// Expected values are worked by hand from the blending rules (single-precision reciprocal in the
// source-over rule, double-precision rounding in the masked rule).
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Checks colour blending from the single pixel upwards, so that the one-pixel rules, once compared
// with hand-worked numbers, can serve as the reference for whole images. Colours are written as
// four plain integers, turned into a packed word or a pixel for the call, and compared as packed
// words with a readable message on failure. The image tests fill small uniform images and look at
// chosen pixels, while one large random image is compared with the pixel rules. Line and circle
// tests reduce an image to rows of text and compare shapes only.
struct Argb
{
    int a, r, g, b;
};

// Each channel is narrowed to a byte without a range check, so table values must stay within
// 0..255; 256 would silently become 0.
uint32_t packed(Argb c)
{
    return sxPackColour(uint8_t(c.a), uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
}

SxPixel pixel(Argb c)
{
    return SxPixel::fromPacked(packed(c));
}

::testing::AssertionResult samePixel(SxPixel actual, Argb expected)
{
    // Comparing packed words checks all four channels at once, so a wrong colour fails even where
    // the alpha agrees.
    if (actual.toPacked() == packed(expected))
        return ::testing::AssertionSuccess();
    // The casts make the message show numbers; a byte-sized channel would be streamed as a
    // character.
    return ::testing::AssertionFailure() << "got (" << int(actual.a) << ", " << int(actual.r) << ", " << int(actual.g)
                                         << ", " << int(actual.b) << "), expected (" << expected.a << ", " << expected.r
                                         << ", " << expected.g << ", " << expected.b << ")";
}

void fillRandom(SxImageRgbaBytes& image, unsigned seed)
{
    // The standard fixes this generator's sequence for a given seed, so a failing pixel fails
    // again on the next run. All 32 bits go into the pixel, which makes the alpha random as well.
    std::mt19937 random(seed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.setPixel(uint32_t(random()), x, y);
}
} // namespace

//==================================================================================================
// One pixel

TEST(SxPixelBlend, BlendOverFollowsTheSourceOverRule)
{
    struct Case
    {
        const char* what;
        Argb dst, colour, expected;
    };
    // In the third row the exact quotients are whole numbers, 1281 / 61 = 21, 183 / 61 = 3 and 549
    // / 61 = 9, yet each channel comes out one lower. Dividing directly, or using a double
    // reciprocal, may therefore break this row while the others still pass.
    const Case cases[] = {
        {"half red over opaque black keeps 127 of the black", {255, 0, 0, 0}, {128, 255, 0, 0}, {255, 128, 0, 0}},
        {"over a transparent pixel gives the colour", {0, 0, 0, 0}, {128, 10, 20, 30}, {128, 10, 20, 30}},
        // The float reciprocal 1/61 rounds below: 1281 * float(1/61) truncates to 20, not 21.
        {"the single-precision reciprocal decides the last bit", {60, 21, 0, 7}, {1, 21, 183, 129}, {61, 20, 2, 8}},
        {"alpha 0 leaves the pixel", {90, 1, 2, 3}, {0, 255, 255, 255}, {90, 1, 2, 3}},
        {"alpha 255 replaces the pixel", {90, 1, 2, 3}, {255, 4, 5, 6}, {255, 4, 5, 6}},
    };
    for (const auto& c : cases)
    {
        // Blending changes the pixel in place, so each case needs a fresh one.
        SxPixel p = pixel(c.dst);
        p.blendOver(packed(c.colour));
        EXPECT_TRUE(samePixel(p, c.expected)) << c.what;
    }
}

TEST(SxPixelBlend, OpacityScalesTheAlphaBeforeBlending)
{
    // One pixel runs through all three steps. The first must leave it untouched, because the
    // second step's numbers start from {255, 50, 60, 70}.
    SxPixel p = pixel({255, 50, 60, 70});
    p.blendOverWithOpacity(packed({1, 255, 255, 255}), 0.5f); // trunc(0.5) = 0
    EXPECT_TRUE(samePixel(p, {255, 50, 60, 70}));

    p.blendOverWithOpacity(packed({200, 255, 0, 100}), 0.5f); // alpha 100
    // Alpha 100 keeps 155 of the destination: red (100 * 255 + 155 * 50) / 255 = 130.39, green
    // 36.47 and blue 81.76, all truncated.
    EXPECT_TRUE(samePixel(p, {255, 130, 36, 81}));

    p.blendOverWithOpacity(packed({255, 9, 8, 7}), 1.0f);
    EXPECT_TRUE(samePixel(p, {255, 9, 8, 7}));
}

TEST(SxPixelBlend, BlendPixelOverRoundsTheOpacityProduct)
{
    SxPixel p = pixel({30, 40, 50, 60});
    p.blendPixelOver(pixel({255, 1, 2, 3}), 255);
    EXPECT_TRUE(samePixel(p, {255, 1, 2, 3})) << "full opacity copies the source";

    p = pixel({255, 0, 0, 0});
    p.blendPixelOver(pixel({255, 200, 100, 50}), 128); // alpha (255 * 128 + 128) rounded to 128
    // Only the opacity product is rounded. The blend after it truncates: red 128 * 200 / 255 =
    // 100.39 gives 100.
    EXPECT_TRUE(samePixel(p, {255, 100, 50, 25}));

    p = pixel({30, 40, 50, 60});
    p.blendPixelOver(pixel({10, 255, 255, 255}), 10); // (100 + 128) >> 8 = 0
    EXPECT_TRUE(samePixel(p, {30, 40, 50, 60}));
}

TEST(SxPixelBlend, MixTowardsTruncatesAndClampsEveryChannel)
{
    SxPixel p = pixel({0, 100, 200, 50});
    p.mixTowards(packed({255, 0, 255, 250}), 0.25f);
    // Alpha 0 + 255 * 0.25 = 63.75 and green 200 + 55 * 0.25 = 213.75 lose their fractions; red
    // moves down from 100 to 75.
    EXPECT_TRUE(samePixel(p, {63, 75, 213, 100}));

    p = pixel({0, 100, 200, 50});
    p.mixTowards(packed({255, 0, 255, 250}), 1.5f); // overshoots: 382, -50, 282.5, 350
    // Clamping has to come before the value is stored as a byte, since 382 would otherwise wrap to
    // 126 and -50 to 206.
    EXPECT_TRUE(samePixel(p, {255, 0, 255, 255}));
}

TEST(SxPixelBlend, MixingStaysBetweenTheTwoValues)
{
    // s * t + d * (1 - t) in float can land just below both ends, and truncation then takes a
    // whole step off: an opaque pixel mixed toward an opaque colour lost its opacity.
    const struct
    {
        // Equal ends leave exactly one valid result and neighbouring ends only two, so a loss of a
        // single step is visible. The pair 0 and 255 covers the full range.
        int from, to;
    } ends[] = {{255, 255}, {200, 200}, {254, 255}, {255, 254}, {1, 2}, {0, 255}};
    // Each t lies within 0..1. Beyond that the result may leave the two ends, as the overshoot in
    // the previous test does before clamping.
    for (const float t :
         {1.0f / 3.0f, 0.292516798f, 0.18753311f, 0.1254749f, 0.394382924f, 3.13529745e-06f, 0.0f, 1.0f})
    {
        for (const auto& e : ends)
        {
            SxPixel p = pixel({e.from, e.from, e.from, e.from});
            p.mixTowards(packed({e.to, e.to, e.to, e.to}), t);
            EXPECT_GE(int(p.a), std::min(e.from, e.to)) << e.from << " to " << e.to << " by " << t;
            EXPECT_LE(int(p.a), std::max(e.from, e.to)) << e.from << " to " << e.to << " by " << t;
            // The bounds above look at alpha only; with equal ends this also holds red, green and
            // blue to their exact values.
            if (e.from == e.to)
            {
                EXPECT_TRUE(samePixel(p, {e.from, e.from, e.from, e.from})) << e.from << " by " << t;
            }
        }
        // Raised toward opaque, an opaque picture stays opaque.
        SxImageRgbaBytes opaque(2, 1);
        opaque.fill(packed({255, 10, 20, 30}));
        opaque.raiseAlpha(t);
        EXPECT_TRUE(samePixel(opaque.getPixel(1, 0), {255, 10, 20, 30})) << t;
    }
}

//==================================================================================================
// Images over images

TEST(SxCompositing, CompositeOverBlendsInsideTheRectangleOnly)
{
    SxImageRgbaBytes dst(4, 3), src(4, 3);
    dst.fill(packed({255, 0, 0, 0}));
    src.fill(packed({128, 255, 0, 0}));
    // The arguments are x, y, width and height, so this covers columns 1 and 2 of row 1.
    const SxRect rect(1, 1, 2, 1);
    dst.compositeOver(src, &rect);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool inside = y == 1 && (x == 1 || x == 2);
            EXPECT_TRUE(samePixel(dst.getPixel(x, y), inside ? Argb{255, 128, 0, 0} : Argb{255, 0, 0, 0}))
                << x << "," << y;
        }

    // A rectangle reaching beyond the images stops at their edges.
    const SxRect beyond(-5, -5, 40, 40);
    // Pixel (3, 2) lay outside the first rectangle and is blended here for the first time, so the
    // single-blend value still applies. The two pixels painted earlier are now blended twice and
    // would not match it.
    dst.compositeOver(src, &beyond);
    EXPECT_TRUE(samePixel(dst.getPixel(3, 2), {255, 128, 0, 0}));
}

TEST(SxCompositing, WholeImageCompositesMatchThePixelRuleOnEveryThreadSplit)
{
    // Large enough to be split across threads; every pixel must equal the one-pixel rule.
    SxImageRgbaBytes dst(700, 401), src(700, 401);
    // Different seeds give the two images different content, so mixing up source and destination
    // cannot go unnoticed.
    fillRandom(dst, 1);
    fillRandom(src, 2);
    // The copies are taken before any compositing. dst itself stays unchanged, because the
    // expected pixels below are worked from it.
    SxImageRgbaBytes over(dst), withOpacity(dst);
    over.compositeOver(src);
    withOpacity.compositeOverWithOpacity(src, 0.7f); // opacity trunc(178.5) = 178

    // Every seventh row from 0 to 399 is compared over its full width: 58 rows spread over the
    // height, 40600 pixels in all.
    for (int y = 0; y < dst.height; y += 7)
        for (int x = 0; x < dst.width; ++x)
        {
            SxPixel expected = dst.getPixel(x, y);
            expected.blendOver(src.getPixel(x, y).toPacked());
            // An assertion that stops at the first difference avoids thousands of messages when a
            // whole band of rows is wrong.
            ASSERT_EQ(over.getPixel(x, y).toPacked(), expected.toPacked()) << x << "," << y;

            SxPixel expectedOpacity = dst.getPixel(x, y);
            // Opacity takes the rounding pixel rule with an integer from 0 to 255, not the float
            // variant, so 178 has to be the same truncated value the image call uses.
            expectedOpacity.blendPixelOver(src.getPixel(x, y), 178);
            ASSERT_EQ(withOpacity.getPixel(x, y).toPacked(), expectedOpacity.toPacked()) << x << "," << y;
        }
}

TEST(SxCompositing, MaskedCompositesRoundTheirChannels)
{
    struct Case
    {
        const char* what;
        int operation; // 0 through mask, 1 through inverse mask, 2 through mask with opacity 0.5
        Argb dst, src;
        int mask;
        Argb expected;
    };
    // Alpha is truncated while the colours are rounded. In the second row alpha 194.82 becomes
    // 194, and blue 30 - 30 * 156 / 194.82 = 5.98 becomes 6. In the last row h = 155 * 78 / 255 +
    // 100 = 147.41, so red is 10 + 240 * 78 / 147.41 = 136.99, giving 137.
    const Case cases[] = {
        // g = 128, h = 255: red (128 * 201) / 255 = 100.89 rounds to 101 (truncation would give 100).
        {"rounds where source-over truncates", 0, {255, 0, 0, 0}, {255, 201, 100, 50}, 128, {255, 101, 50, 25}},
        // g = 200 * 200 / 255 = 156, h = 155 * 156 / 255 + 100 = 194.82.
        {"partly transparent destination", 0, {100, 10, 20, 30}, {200, 250, 128, 0}, 200, {194, 202, 106, 6}},
        {"mask 0 leaves the destination", 0, {100, 10, 20, 30}, {255, 250, 128, 0}, 0, {100, 10, 20, 30}},
        {"inverse of 55 is 200", 1, {100, 10, 20, 30}, {200, 250, 128, 0}, 55, {194, 202, 106, 6}},
        {"inverse of 255 leaves the destination", 1, {100, 10, 20, 30}, {255, 250, 128, 0}, 255, {100, 10, 20, 30}},
        // g = trunc(200 * 0.5 * 200 / 255) = 78.
        {"opacity scales the mask", 2, {100, 10, 20, 30}, {200, 250, 128, 0}, 200, {147, 137, 77, 14}},
    };
    for (const auto& c : cases)
    {
        // The images are uniform, so checking the last pixel, (1, 1), also shows that the work
        // reached the end of the image.
        SxImageRgbaBytes dst(2, 2), src(2, 2);
        SxImageAlphaByte mask(2, 2);
        dst.fill(packed(c.dst));
        src.fill(packed(c.src));
        mask.fill(uint8_t(c.mask));
        // The opacity is fixed at 0.5 in the last branch, so expected values for operation 2 have
        // to be worked for that number.
        if (c.operation == 0)
            dst.compositeThroughMask(src, mask);
        else if (c.operation == 1)
            dst.compositeThroughInverseMask(src, mask);
        else
            dst.compositeThroughMaskWithOpacity(src, mask, 0.5f);
        EXPECT_TRUE(samePixel(dst.getPixel(1, 1), c.expected)) << c.what;
    }
}

TEST(SxCompositing, MaskWithOpacityClipsItsRectangleToTheSource)
{
    SxImageRgbaBytes dst(3, 3), src(3, 3);
    SxImageAlphaByte mask(3, 3);
    src.fill(packed({255, 200, 100, 50}));
    mask.fill(255);

    // A default-constructed rectangle must not be read as an empty one, or nothing would be
    // painted. Opposite corners are checked to see the whole source arrive.
    const SxRect unset;
    dst.compositeThroughMaskWithOpacity(src, mask, 1.0f, &unset);
    EXPECT_TRUE(samePixel(dst.getPixel(0, 0), {255, 200, 100, 50})) << "unset means the whole source";
    EXPECT_TRUE(samePixel(dst.getPixel(2, 2), {255, 200, 100, 50}));

    // Without clearing, pixel (1, 1) would still hold the first call's colour and the clipping
    // check below would fail.
    dst.clear();
    // This rectangle reaches to column and row 12, but only pixel (2, 2) lies within the 3 by 3
    // source.
    const SxRect corner(2, 2, 10, 10);
    dst.compositeThroughMaskWithOpacity(src, mask, 1.0f, &corner);
    EXPECT_TRUE(samePixel(dst.getPixel(2, 2), {255, 200, 100, 50}));
    EXPECT_TRUE(samePixel(dst.getPixel(1, 1), {0, 0, 0, 0}));
}

//==================================================================================================
// A colour through a mask

TEST(SxCompositing, FillColourThroughMaskScalesTheColourAlpha)
{
    SxImageRgbaBytes dst(3, 1);
    dst.fill(packed({255, 0, 0, 255}));
    SxImageAlphaByte mask(3, 1);
    mask.data[0] = 0;
    mask.data[1] = 128; // alpha trunc(200 / 255 * 128) = 100
    mask.data[2] = 255;
    dst.fillColourThroughMask(packed({200, 255, 0, 0}), mask);
    EXPECT_TRUE(samePixel(dst.getPixel(0, 0), {255, 0, 0, 255}));
    // Alpha 100 over opaque blue gives red 100 * 255 / 255 = 100 and leaves blue at 155.
    EXPECT_TRUE(samePixel(dst.getPixel(1, 0), {255, 100, 0, 155}));

    SxImageRgbaBytes opaque(1, 1);
    SxImageAlphaByte full(1, 1);
    full.fill(255);
    opaque.fillColourThroughMask(packed({255, 1, 2, 3}), full);
    EXPECT_TRUE(samePixel(opaque.getPixel(0, 0), {255, 1, 2, 3}));

    // The inverse: mask 0 paints the full colour, made opaque; 255 leaves the pixel.
    SxImageRgbaBytes inverse(2, 1);
    inverse.fill(packed({40, 1, 2, 3}));
    SxImageAlphaByte m(2, 1);
    // Element 0 is not set, so the test relies on a new mask starting out as zeros.
    m.data[1] = 255;
    inverse.fillColourThroughInverseMask(packed({255, 9, 8, 7}), m);
    EXPECT_TRUE(samePixel(inverse.getPixel(0, 0), {255, 9, 8, 7}));
    EXPECT_TRUE(samePixel(inverse.getPixel(1, 0), {40, 1, 2, 3}));
}

TEST(SxCompositing, FillColourThroughMaskAtOffsetsAndSkipsWhatFallsOutside)
{
    SxImageRgbaBytes dst(4, 4);
    SxImageAlphaByte mask(3, 3);
    mask.fill(255);
    dst.fillColourThroughMaskAt(packed({255, 10, 20, 30}), mask, 2, -1);
    // Mask rows 1..2 land on rows 0..1, mask columns 0..1 on columns 2..3.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Mask column 2 would fall on column 4 and mask row 0 on row -1. All 16 pixels are
            // checked because an unclipped write could turn up in a neighbouring row.
            const bool painted = x >= 2 && y <= 1;
            EXPECT_EQ(dst.getPixel(x, y).a, painted ? 255 : 0) << x << "," << y;
        }

    SxImageRgbaBytes limited(4, 4);
    // The rectangle selects part of the mask. With offset 0, 0 mask and image coordinates
    // coincide, so only pixel (1, 1) is painted.
    const SxRect maskRect(1, 1, 1, 1);
    limited.fillColourThroughMaskAt(packed({255, 10, 20, 30}), mask, 0, 0, &maskRect);
    EXPECT_EQ(limited.getPixel(1, 1).a, 255);
    EXPECT_EQ(limited.getPixel(0, 0).a, 0);
    EXPECT_EQ(limited.getPixel(2, 2).a, 0);
}

TEST(SxCompositing, FlattenOntoColourPutsPixelsOverTheBackground)
{
    SxImageRgbaBytes image(3, 1);
    image.setPixel(packed({0, 1, 2, 3}), 0, 0);
    image.setPixel(packed({255, 4, 5, 6}), 1, 0);
    // With k = 255 - 128 = 127, green is (32385 + 12800) / 255 = 177.19 and blue (32385 + 25600) /
    // 255 = 227.39, both truncated.
    image.setPixel(packed({128, 0, 100, 200}), 2, 0);
    image.flattenOntoColour(packed({255, 255, 255, 255}));
    EXPECT_TRUE(samePixel(image.getPixel(0, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(samePixel(image.getPixel(1, 0), {255, 4, 5, 6}));
    // k = 127: (127 * 255 + 128 * c) / 255 in integers.
    EXPECT_TRUE(samePixel(image.getPixel(2, 0), {255, 127, 177, 227}));
}

//==================================================================================================
// Alpha and mixing

TEST(SxCompositing, AlphaOperationsTruncate)
{
    SxImageRgbaBytes image(2, 2);
    // The first three operations build on each other's result, so the alpha of pixel (1, 1) runs
    // 200, 100, 20, 4.
    image.fill(packed({200, 1, 2, 3}));
    SxImageAlphaByte mask(2, 2);
    mask.fill(128);
    image.multiplyAlphaByMask(mask); // 128 / 255 * 200 = 100.39
    EXPECT_TRUE(samePixel(image.getPixel(1, 1), {100, 1, 2, 3}));

    SxImageRgbaBytes other(2, 2);
    other.fill(packed({51, 0, 0, 0}));
    const SxRect corner(1, 1, 1, 1);
    image.multiplyAlphaByAlphaOf(other, &corner); // 51 / 255 * 100 = 20
    EXPECT_EQ(image.getPixel(1, 1).a, 20);
    EXPECT_EQ(image.getPixel(0, 0).a, 100);
    const SxRect zeros(0, 0, 0, 0);
    image.multiplyAlphaByAlphaOf(other, &zeros); // all zeros: clipped to the whole image
    EXPECT_EQ(image.getPixel(0, 0).a, 20);
    EXPECT_EQ(image.getPixel(1, 1).a, 4);

    image.fill(packed({200, 1, 2, 3}));
    // Fading by 0.25 leaves three quarters: 200 * 0.75 = 150, and only inside the corner
    // rectangle.
    image.fadeAlpha(0.25f, &corner);
    EXPECT_EQ(image.getPixel(1, 1).a, 150);
    EXPECT_EQ(image.getPixel(0, 0).a, 200);

    image.fill(packed({100, 1, 2, 3}));
    image.raiseAlpha(0.5f); // 100 + 155 * 0.5
    EXPECT_TRUE(samePixel(image.getPixel(0, 1), {177, 1, 2, 3}));
}

TEST(SxCompositing, MixingMovesEveryChannelTowardTheOther)
{
    SxImageRgbaBytes image(2, 1), other(2, 1);
    image.fill(packed({0, 100, 200, 255}));
    other.fill(packed({255, 0, 0, 0}));
    SxImageAlphaByte mask(2, 1);
    mask.data[0] = 255;
    mask.data[1] = 0;

    // Each of the three operations works on its own copy, so all start from the same channel
    // values.
    SxImageRgbaBytes mixed(image);
    mixed.mixWith(other, 0.5f);
    EXPECT_TRUE(samePixel(mixed.getPixel(0, 0), {127, 50, 100, 127}));

    SxImageRgbaBytes masked(image);
    masked.mixWithThroughMask(other, mask, 0.5f);
    EXPECT_TRUE(samePixel(masked.getPixel(0, 0), {127, 50, 100, 127}));
    // Mask 0 brings the weight down to nothing whatever the amount, while mask 255 above gives the
    // same result as the unmasked mix.
    EXPECT_TRUE(samePixel(masked.getPixel(1, 0), {0, 100, 200, 255}));

    SxImageRgbaBytes toward(image);
    toward.mixTowardsColour(packed({255, 0, 0, 0}), 0.25f);
    EXPECT_TRUE(samePixel(toward.getPixel(1, 0), {63, 75, 150, 191}));
}

//==================================================================================================
// Lines and circles

namespace
{
// Draws one string per image row, with a mark wherever alpha is not 0. Colour and strength are
// lost, so these tests check only which pixels were touched, and they rely on a new image being
// transparent.
std::vector<std::string> picture(const SxImageRgbaBytes& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y)
    {
        std::string row;
        for (int x = 0; x < image.width; ++x)
            row += image.getPixel(x, y).a != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST(SxCompositing, DrawLineClipsAndWalksTheLongerAxis)
{
    SxImageRgbaBytes image(12, 7);
    // The line starts ten columns left of the image and includes its end point, so row 5 is
    // painted from column 0 to 10 and column 11 stays empty.
    image.drawLine(-10, 5, 10, 5, packed({255, 1, 1, 1}));
    image.drawLine(2, 0, 4, 4, packed({255, 1, 1, 1}));               // steep: walks rows, x = 2 + (y * 2) / 4
    // Cut to whole numbers both ends are (20, 1), so neither axis has a length to divide by.
    image.drawLine(20.5f, 1.2f, 20.9f, 1.9f, packed({255, 1, 1, 1})); // one pixel, outside
    const std::vector<std::string> expected = {
        "..#.........", "..#.........", "...#........", "...#........", "....#.......", "###########.", "............",
    };
    EXPECT_EQ(picture(image), expected);

    // End points from damaged data, far past int's range or not numbers, convert safely.
    SxImageRgbaBytes far(4, 3);
    // Converting a float beyond int's range, or one that is not a number, is undefined in C++, so
    // the coordinates need limiting before the conversion. Here row 1 must be painted from edge to
    // edge.
    far.drawLine(-1e30f, 1, 1e30f, 1, packed({255, 1, 1, 1}));
    far.drawLine(std::nanf(""), 0, 2, std::nanf(""), packed({255, 1, 1, 1})); // (0, 0) to (2, 0)
    EXPECT_EQ(picture(far), (std::vector<std::string>{"###.", "####", "...."}));
}

TEST(SxCompositing, CirclesFollowTheMidpointWalk)
{
    SxImageRgbaBytes dot(5, 5);
    // Radius 0 still paints the centre pixel.
    dot.fillCircle(2, 2, 0, packed({255, 1, 1, 1}));
    EXPECT_EQ(picture(dot), (std::vector<std::string>{".....", ".....", "..#..", ".....", "....."}));

    SxImageRgbaBytes disc(9, 9);
    disc.fillCircle(4, 4, 3, packed({255, 1, 1, 1}));
    const std::vector<std::string> filled = {
        ".........", "...###...", "..#####..", ".#######.", ".#######.",
        ".#######.", "..#####..", "...###...", ".........",
    };
    EXPECT_EQ(picture(disc), filled);

    SxImageRgbaBytes ring(9, 9);
    ring.drawCircle(4, 4, 3, packed({255, 1, 1, 1}));
    // The outline uses the same outermost pixels as the filled disc of that radius, so a ring
    // drawn over a disc adds nothing outside it.
    const std::vector<std::string> outline = {
        ".........", "...###...", "..#...#..", ".#.....#.", ".#.....#.",
        ".#.....#.", "..#...#..", "...###...", ".........",
    };
    EXPECT_EQ(picture(ring), outline);

    SxImageRgbaBytes clipped(4, 4);
    clipped.fillCircle(0, 0, 2, packed({255, 1, 1, 1}));
    clipped.drawCircle(3, 3, 5, packed({255, 1, 1, 1}));
    // Radius 2 around the corner reaches columns 0 to 2 of row 0. Column 3 is only 3 away from the
    // second centre, well inside its radius of 5, so the ring leaves it empty.
    EXPECT_EQ(picture(clipped)[0], "###.");
}
